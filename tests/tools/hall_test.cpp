// The local hall as a program: its platform folder, the clients' command lines, the snapshot
// and the other copy-data messages it sends over the hall link, what it makes of the
// messages and exit records it receives, its control channel, vanishing, and starting real
// client processes. The test process plays the client's main frame.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/win/gbk.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/common/ToolText.h"
#include "tools/hall/HallCore.h"

namespace {

const std::string kTables = TAVO_SOURCE_DIR "/tools/common/demo-tables.ini";

// A copy-data message that reached the test's frame, deciphered unless its type is unknown.
struct Received {
    int type = 0;
    HWND sender = nullptr;
    Bytes raw;
    Bytes plain;
};
std::deque<Received> g_received;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        Received r;
        r.type = static_cast<int>(cds->dwData);
        r.sender = reinterpret_cast<HWND>(wParam);
        const auto* p = static_cast<const unsigned char*>(cds->lpData);
        r.raw.assign(p, p + cds->cbData);
        DecipherHallPayload(p, static_cast<int>(cds->cbData), r.plain);
        g_received.push_back(r);
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The hall as a child process, its output read by a thread so that the test's thread can
// handle the hall's messages while it waits for a line.
class HallProcess {
public:
    HallProcess(const std::string& name, std::vector<std::string> args)
        : m_folder(name), m_lineReady(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
        signal(SIGPIPE, SIG_IGN);  // a command to a hall that has ended fails, nothing more
        std::filesystem::create_directories(HallDir());
        std::filesystem::create_directories(SystemDir());
        std::vector<std::string> all = {"/usr/bin/env", "TAVO_PROGRAM_DIR=" + HallDir(),
                                        "TAVO_SYSTEM_DIR=" + SystemDir(), TAVO_HALL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        m_child.Start(all);
        m_reader = std::thread([this] {
            for (;;) {
                std::string line = m_child.ReadLine(60000);
                std::lock_guard lock(m_mutex);
                if (line.empty()) {
                    m_ended = true;
                } else {
                    m_lines.push_back(line);
                }
                SetEvent(m_lineReady);
                if (line.empty()) return;
            }
        });
    }
    ~HallProcess() {
        // The hall ends on "quit" (or has ended); the reader sees the end of its output before
        // the pipes are closed under it.
        m_child.WriteLine("quit");
        m_reader.join();
        m_child.Stop();
        CloseHandle(m_lineReady);
    }
    std::string HallDir() const { return m_folder.Path() + "/hall"; }
    std::string SystemDir() const { return m_folder.Path() + "/system"; }
    bool Command(const std::string& line) { return m_child.WriteLine(line); }
    pid_t Pid() const { return m_child.Pid(); }

    // The next line, handling the messages sent to this thread meanwhile; "" at the end of the
    // output or after the wait.
    std::string Line(int timeoutMs = kWaitMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_lines.empty()) {
                    std::string line = m_lines.front();
                    m_lines.pop_front();
                    return line;
                }
                if (m_ended) return "";
            }
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= static_cast<DWORD>(timeoutMs)) return "";
            MsgWaitForMultipleObjects(1, &m_lineReady, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
            Pump();
        }
    }
    // Lines until one that begins with prefix (which is returned); "" when none came.
    std::string LineStarting(const std::string& prefix) {
        for (std::string line = Line(); !line.empty(); line = Line()) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return "";
    }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

private:
    TempFolder m_folder;
    ChildProcess m_child;
    HANDLE m_lineReady;
    std::thread m_reader;
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    bool m_ended = false;
};

struct CommandLineSeen {
    int userId = 0;
    HWND window = nullptr;
    std::vector<std::string> fields;
};

CommandLineSeen ParseCommandLineLine(const std::string& line) {
    const auto words = ToolWords(line);
    CommandLineSeen c;
    if (words.size() < 4 || words[0] != "command-line") return c;
    c.userId = std::atoi(words[1].c_str());
    c.window = UlongToHwnd(static_cast<DWORD>(std::strtoul(words[2].c_str(), nullptr, 10)));
    std::string quoted = ToolRestAfter(line, 3);
    EXPECT_EQ(quoted.front(), '"');
    EXPECT_EQ(quoted.back(), '"');
    quoted = quoted.substr(1, quoted.size() - 2);
    std::size_t start = 0;
    for (std::size_t bar; (bar = quoted.find('|', start)) != std::string::npos; start = bar + 1)
        c.fields.push_back(quoted.substr(start, bar - start));
    c.fields.push_back(quoted.substr(start));
    return c;
}

std::string Profile(const std::string& file, const char* section, const char* key) {
    char value[300] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, file.c_str());
    return value;
}

class Hall : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "Hall Test Frame";
        RegisterClass(&wc);
        frame = CreateWindowEx(0, "Hall Test Frame", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        g_received.clear();
    }
    void TearDown() override { DestroyWindow(frame); }

    // Starts the hall without clients and reads its ready line and command lines.
    void StartHall(const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--tables",       kTables, "--server",
                                         "127.0.0.1:4321", "--web", "127.0.0.1:8080",
                                         "--no-launch"};
        args.insert(args.end(), extra.begin(), extra.end());
        hall = std::make_unique<HallProcess>(name, args);
        const std::string ready = hall->Line();
        ASSERT_EQ(ready.rfind("tavo-hall ready table=0 platform=", 0), 0u) << ready;
        for (int i = 0; i < 5; ++i) {
            lines.push_back(ParseCommandLineLine(hall->Line()));
            ASSERT_EQ(lines.back().fields.size(), 15u);
        }
    }
    HWND HallWindowOf(int userId) {
        for (const auto& c : lines)
            if (c.userId == userId) return c.window;
        return nullptr;
    }
    // Announces the frame as user's game window and takes the snapshot that answers it.
    Received Announce(int userId) {
        DWORD_PTR reply = 0;
        EXPECT_TRUE(SendMessageTimeout(HallWindowOf(userId), WM_HALL_GAME_WINDOW,
                                       reinterpret_cast<WPARAM>(frame), 0, SMTO_NORMAL, kWaitMs,
                                       &reply));
        EXPECT_EQ(hall->Line(), "game-window " + std::to_string(userId) +
                                    " frame=" + std::to_string(HandleToUlong(frame)) + " table=0");
        EXPECT_EQ(
            hall->LineStarting("snapshot ").rfind("snapshot " + std::to_string(userId) + " ", 0),
            0u);
        return Take();
    }
    Received Take() {
        HallProcess::Pump();
        EXPECT_FALSE(g_received.empty());
        if (g_received.empty()) return {};
        Received r = g_received.front();
        g_received.pop_front();
        return r;
    }
    PlayerRecord RecordOf(const Received& r) {
        PlayerRecord p{};
        EXPECT_TRUE(DecodePlayerRecord(
            CWireReader(r.plain.data(), static_cast<int>(r.plain.size())), 0, &p));
        return p;
    }

    HWND frame = nullptr;
    std::unique_ptr<HallProcess> hall;
    std::vector<CommandLineSeen> lines;
};

TEST(HallProgram, AnswersHelp) {
    ChildProcess p;
    ASSERT_TRUE(p.Start({TAVO_HALL_PATH, "--help"}));
    EXPECT_EQ(p.ReadLine(kWaitMs), "usage: tavo-hall --tables FILE --server HOST:PORT [options]");
}

TEST_F(Hall, WritesThePlatformFolderAndACommandLinePerPerson) {
    StartHall("folder", {"--proxy", "socks5:127.0.0.1:1080:me:secret"});
    // Seated players in chair order, then the looker; each with a hall window of its own.
    const int users[] = {1001, 1002, 1003, 1004, 1005};
    for (int i = 0; i < 5; ++i) {
        const auto& f = lines[i].fields;
        SCOPED_TRACE(users[i]);
        EXPECT_EQ(lines[i].userId, users[i]);
        EXPECT_EQ(f[HCL_GAME_ID], "1");
        EXPECT_EQ(f[HCL_SERVER_HOST], "127.0.0.1");
        EXPECT_EQ(f[HCL_ROOM_ID], "101");
        EXPECT_EQ(f[HCL_HALL_WND], std::to_string(HandleToUlong(lines[i].window)));
        EXPECT_TRUE(IsWindow(lines[i].window));
        EXPECT_EQ(f[HCL_USER_ID], std::to_string(users[i]));
        EXPECT_EQ(f[HCL_TABLE_NO], "0");
        EXPECT_EQ(f[HCL_CHAIR], i < 4 ? std::to_string(i) : "0");
        EXPECT_EQ(f[HCL_IS_LOOKER], i < 4 ? "0" : "1");
        EXPECT_EQ(f[HCL_IS_RELAUNCHED], "0");
        EXPECT_EQ(f[HCL_TITLE], "途窝麻将 - 本机房间 - 第1桌");
        EXPECT_EQ(f[HCL_SERVER_PORT], "4321");
        EXPECT_EQ(f[HCL_ROOM_OPTIONS], "0");
    }
    EXPECT_NE(lines[0].window, lines[1].window);

    // "ExePath" of the platform file names the hall in its own folder, and starts it.
    const std::string exePath = Profile(hall->SystemDir() + "/nirk.ini", "SYSTEM", "ExePath");
    EXPECT_EQ(ToDiskPath(exePath.c_str()), hall->HallDir() + "/tavo-hall");
    EXPECT_EQ(access(ToDiskPath(exePath.c_str()).c_str(), X_OK), 0);
    const std::string settings = hall->HallDir() + "/RozeZuzu.ini";
    EXPECT_EQ(Profile(settings, "PROXY", "Need"), "1");
    EXPECT_EQ(Profile(settings, "PROXY", "Sock"), "3");
    EXPECT_EQ(Profile(settings, "PROXY", "Host"), "127.0.0.1");
    EXPECT_EQ(Profile(settings, "PROXY", "Port"), "1080");
    EXPECT_EQ(Profile(settings, "PROXY", "User"), "me");
    EXPECT_EQ(Profile(settings, "PROXY", "pwd"), "secret");
    EXPECT_EQ(Profile(settings, HALL_WEB_SECTION, HALL_WEB_KEY_URL), "http://127.0.0.1:8080/");
    EXPECT_EQ(Profile(hall->HallDir() + "/users/1003.dat", "PLAYER", "FriendColor"), "8421440");
    EXPECT_EQ(Profile(hall->HallDir() + "/Share/Image/face/face.ini", "Remark", "1"), "微笑");
    for (const char* picture : {"/Share/Image/face/12.bmp", "/Share/Image/portrait/5_0.bmp"}) {
        const std::string bmp = ReadWholeFile(hall->HallDir() + picture);
        ASSERT_GT(bmp.size(), 54u) << picture;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
    }
    EXPECT_TRUE(std::filesystem::is_directory(hall->HallDir() + "/Share/advert"));
}

TEST_F(Hall, AnswersTheGameWindowWithTheEncipheredSnapshot) {
    StartHall("snapshot");
    const Received r = Announce(1001);
    EXPECT_EQ(r.type, HALL_DATA_TABLE_INFO);
    EXPECT_EQ(r.sender, HallWindowOf(1001));
    EXPECT_EQ(r.raw.size() % 16, 0u);  // whole blocks, the last one zero-filled
    HallSnapshot s;
    ASSERT_TRUE(
        DecodeHallSnapshot(CWireReader(r.plain.data(), static_cast<int>(r.plain.size())), &s));
    EXPECT_STREQ(s.room.roomName, "本机房间");
    EXPECT_STREQ(s.room.noticeHost, "127.0.0.1:8080");
    EXPECT_STREQ(s.room.advertUrl, "http://127.0.0.1:8080");
    EXPECT_STREQ(s.room.locationName, "本机演示区");
    EXPECT_EQ(s.room.noticeId, 1);
    EXPECT_EQ(s.room.noticeSeconds, 600);
    EXPECT_EQ(s.room.hasLevelNames, 1);
    EXPECT_STREQ(s.levelNames, "新手|入门|熟练|高手|大师|宗师");
    EXPECT_EQ(s.table.tableNo, 0);
    ASSERT_EQ(s.seated.size(), 4u);
    ASSERT_EQ(s.lookers.size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.seated[i].userId, 1001 + i);
        EXPECT_EQ(s.seated[i].chair, i);
        EXPECT_EQ(s.seated[i].isLooker, 0);
    }
    EXPECT_STREQ(s.seated[2].name, "西湖月");
    EXPECT_STREQ(s.seated[2].levelName, "高手");
    EXPECT_EQ(s.seated[2].expMinutes, 1500);
    EXPECT_STREQ(s.seated[1].nickname, "老松");
    EXPECT_EQ(s.lookers[0].userId, 1005);
    EXPECT_EQ(s.lookers[0].isLooker, 1);
    // The hall sends it again when asked.
    hall->Command("snapshot 1001");
    EXPECT_EQ(hall->LineStarting("ok"), "ok");
    EXPECT_EQ(Take().type, HALL_DATA_TABLE_INFO);
}

TEST_F(Hall, TheControlChannelSendsLookersExitsDetailsAndMore) {
    StartHall("control");
    hall->Command("details 1001 1002");
    EXPECT_EQ(hall->Line(), "error 1001 has announced no game window");
    Announce(1001);
    struct Case {
        const char* command;
        int type;
    };
    const Case cases[] = {
        {"looker-enter 1001 1006 2", HALL_DATA_LOOKER_ENTER},
        {"player-exit 1001 1003", HALL_DATA_PLAYER_EXIT},
        {"details 1001 1002", HALL_DATA_PLAYER_DETAILS},
        {"data13 1001", HALL_DATA_EXTENSION},
        {"send 1001 99 0102 plain", 99},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        hall->Command(k.command);
        EXPECT_EQ(hall->Line(), "ok");
        const Received r = Take();
        EXPECT_EQ(r.type, k.type);
        EXPECT_EQ(r.sender, HallWindowOf(1001));
        switch (k.type) {
            case HALL_DATA_LOOKER_ENTER: {
                const PlayerRecord p = RecordOf(r);
                EXPECT_EQ(p.userId, 1006);
                EXPECT_EQ(p.isLooker, 1);
                EXPECT_EQ(p.chair, 2);
                EXPECT_STREQ(p.name, "看客乙");
                break;
            }
            case HALL_DATA_PLAYER_EXIT: {
                HallPlayerExit e{};
                ASSERT_TRUE(DecodePlayerExit(CWireReader(r.plain.data(), 16), &e));
                EXPECT_EQ(e.hallWnd, HandleToUlong(HallWindowOf(1001)));
                EXPECT_EQ(e.userId, 1003);
                EXPECT_EQ(e.tableNo, 0);
                EXPECT_EQ(e.chair, 2);
                break;
            }
            case HALL_DATA_PLAYER_DETAILS:
                EXPECT_EQ(RecordOf(r).userId, 1002);
                EXPECT_EQ(RecordOf(r).chair, 1);
                break;
            case HALL_DATA_EXTENSION:
                EXPECT_EQ(r.plain, Bytes(16, 0));
                break;
            default:
                EXPECT_EQ(r.raw, (Bytes{1, 2}));
        }
    }
    using namespace std::string_literals;
    const std::pair<std::string, const char*> errors[] = {
        // A zero byte neither ends the line nor joins its start to the next line.
        {"snap\0shot 1001"s, "error line holds a zero byte"},
        {"details 1001 77", "error no user 77"},
        {"player-exit 1001 1005", "error 1005 is not seated at the table"},
        {"details 4242 1001", "error 4242 is not at the table"},
        {"send 1001 4 0g", "error not hexadecimal"},
        {"frobnicate", "error unknown command (see --help)"},
    };
    for (const auto& [command, answer] : errors) {
        hall->Command(command);
        EXPECT_EQ(hall->Line(), answer);
    }
}

TEST_F(Hall, TheControlChannelTakesLongLinesWholeAndRefusesTooLongOnes) {
    StartHall("longlines");
    Announce(1001);
    // A snapshot's size and more: the line is taken whole, sent once.
    const Bytes data = [] {
        Bytes b(3000);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(i * 7);
        return b;
    }();
    std::string hex;
    for (unsigned char c : data) {
        const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    hall->Command("send 1001 99 " + hex + " plain");
    EXPECT_EQ(hall->Line(), "ok");
    EXPECT_EQ(Take().raw, data);
    // One byte over the limit is refused whole; the channel goes on with the next line.
    hall->Command("send 1001 99 " + std::string(kToolLineLimit, '0'));
    EXPECT_EQ(hall->Line(), kToolLineTooLong);
    hall->Command("send 1001 99 0102 plain");
    EXPECT_EQ(hall->Line(), "ok");
    EXPECT_EQ(Take().raw, (Bytes{1, 2}));
    HallProcess::Pump();
    EXPECT_TRUE(g_received.empty());
}

TEST_F(Hall, AnswersDetailsLogsPassedUsersAndReadsExitRecords) {
    StartHall("messages");
    Announce(1002);
    const HWND hallWindow = HallWindowOf(1002);
    PostMessage(hallWindow, WM_HALL_SHOW_PLAYER_DETAILS, reinterpret_cast<WPARAM>(frame), 1005);
    EXPECT_EQ(hall->Line(), "details 1002 subject=1005 sent=1");
    const PlayerRecord p = RecordOf(Take());
    EXPECT_EQ(p.userId, 1005);
    EXPECT_EQ(p.isLooker, 1);
    PostMessage(hallWindow, WM_HALL_PASS_USER, reinterpret_cast<WPARAM>(frame), 1004);
    EXPECT_EQ(hall->Line(),
              "pass-user 1002 frame=" + std::to_string(HandleToUlong(frame)) + " user=1004");

    HallExitRecord record;
    record.frameWnd = HandleToUlong(frame);
    record.userId = 1002;
    record.tableNo = 0;
    record.chair = 1;
    record.requiredMajor = 4;
    record.disconnectedPlaying = 1;
    record.gameId = 1;
    record.requiredMinor = 2;
    unsigned char bytes[HALL_EXIT_RECORD_SIZE + 4] = {};
    EncodeHallExitRecord(record, bytes);
    const struct {
        int type;
        DWORD size;
        std::string line;
    } cases[] = {
        {HALL_EXIT_DISCONNECTED, HALL_EXIT_RECORD_SIZE,
         "exit 1002 type=5 frame=" + std::to_string(record.frameWnd) +
             " user=1002 table=0 chair=1 major=4 looker=0 disconnected=1 game=1 minor=2"},
        {HALL_EXIT_NORMAL, 100, "exit-refused 1002 type=2 bytes=100"},
        {HALL_EXIT_NORMAL, HALL_EXIT_RECORD_SIZE + 4, "exit-refused 1002 type=2 bytes=192"},
        {3, HALL_EXIT_RECORD_SIZE, "exit-refused 1002 type=3 bytes=188"},
    };
    for (const auto& c : cases) {
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(c.type), c.size, bytes};
        DWORD_PTR reply = 0;
        ASSERT_TRUE(SendMessageTimeout(hallWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(frame),
                                       reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kWaitMs,
                                       &reply));
        EXPECT_EQ(hall->Line(), c.line);
    }
}

TEST_F(Hall, VanishesWithItsWindows) {
    StartHall("vanish");
    const HWND hallWindow = HallWindowOf(1001);
    ASSERT_TRUE(IsWindow(hallWindow));
    hall->Command("vanish");
    EXPECT_EQ(hall->Line(), "ok");
    EXPECT_EQ(hall->Line(), "");  // its output ended: the process is gone
    EXPECT_FALSE(IsWindow(hallWindow));
}

// SIGTERM goes on to the clients that run (tests/mahjong/program_test.cpp); with none, the
// hall ends at once.
TEST_F(Hall, EndsOnSigtermWhenNoClientRuns) {
    StartHall("sigterm");
    ASSERT_EQ(kill(hall->Pid(), SIGTERM), 0);
    EXPECT_EQ(hall->Line(), "stopping clients=0");
    EXPECT_EQ(hall->Line(), "");  // its output ended: the process is gone
}

TEST_F(Hall, StartsAClientPerPersonAndEndsWhenTheyHaveEnded) {
    hall = std::make_unique<HallProcess>(
        "launch",
        std::vector<std::string>{"--tables", kTables, "--server", "127.0.0.1:4321", "--client",
                                 TAVO_FAKE_CLIENT_PATH, "--users", "1001,1005"});
    std::vector<std::string> seen, full;
    for (std::string line = hall->Line(); !line.empty(); line = hall->Line()) {
        full.push_back(line);
        seen.push_back(ToolWords(line)[0] + " " + ToolWords(line)[1]);
    }
    for (const char* expected :
         {"launched 1001", "launched 1005", "game-window 1001", "game-window 1005", "snapshot 1001",
          "snapshot 1005", "exit 1001", "exit 1005"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
    }
    // Both clients found what they looked for (status 0), then the hall ended.
    EXPECT_EQ(std::count(full.begin(), full.end(), "client-ended 1001 status=0"), 1);
    EXPECT_EQ(std::count(full.begin(), full.end(), "client-ended 1005 status=0"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "launched 1002"), 0);
}

// A controller that sends commands and does not read their answers: the hall stops reading
// commands (their answers and the commands waiting for them stay bounded), and once the
// controller reads, every command is answered.
TEST(HallProgram, StopsReadingCommandsWhileTheirAnswersAreNotRead) {
    TempFolder folder("pushback");
    std::filesystem::create_directories(folder.Path() + "/hall");
    std::filesystem::create_directories(folder.Path() + "/system");
    ChildProcess hall;
    hall.SetErrorsToPipe();
    ASSERT_TRUE(hall.Start({"/usr/bin/env", "TAVO_PROGRAM_DIR=" + folder.Path() + "/hall",
                            "TAVO_SYSTEM_DIR=" + folder.Path() + "/system", TAVO_HALL_PATH,
                            "--tables", kTables, "--server", "127.0.0.1:4321", "--no-launch"}));
    // Far more answers than the output pipe holds.
    constexpr int kCommands = 20000;
    std::thread writer([fd = hall.InputFd()] {
        const std::string line = "frobnicate\n";
        for (int i = 0; i < kCommands; ++i)
            if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
    });
    std::string errors, answers;
    EXPECT_TRUE(ReadUntil(hall.ErrorFd(), "commands wait for their answers to be read", &errors));
    int answered = 0;
    while (answered < kCommands &&
           ReadUntil(hall.OutputFd(), "error unknown command (see --help)", &answers))
        ++answered;
    EXPECT_EQ(answered, kCommands);
    writer.join();
    EXPECT_TRUE(hall.WriteLine("quit"));
    EXPECT_TRUE(ReadUntil(hall.OutputFd(), "ok", &answers));
}

// "quit" with more commands behind it, sent while the answers are not read: when the hall
// takes the quit, its reader thread stands in the command gate, full again at once. Every hall
// ends (its output ends within a minute) and with status 0: the commands left are dropped and
// freed. The halls run eight at a time.
TEST(HallProgram, EndsOnQuitWithCommandsWaitingBehindIt) {
    signal(SIGPIPE, SIG_IGN);  // the writer's lines after the quit may find the hall gone
    constexpr int kHalls = 8;
    constexpr int kRounds = 3;
    // Answers before the quit far beyond what the output pipe holds, so that the hall stops
    // reading commands until the test reads; then the quit and more commands.
    std::string input;
    for (int i = 0; i < 3000; ++i)
        input += "frobnicate\n";
    input += "quit\n";
    for (int i = 0; i < 200; ++i)
        input += "frobnicate\n";
    // One hall: "ended" when its output ended, "status=S" after that, or what went wrong.
    auto run = [&](int number, std::string* outcome) {
        TempFolder folder("quit-behind-" + std::to_string(number));
        std::filesystem::create_directories(folder.Path() + "/hall");
        std::filesystem::create_directories(folder.Path() + "/system");
        ChildProcess hall;
        hall.SetErrorsToPipe();
        if (!hall.Start({"/usr/bin/env", "TAVO_PROGRAM_DIR=" + folder.Path() + "/hall",
                         "TAVO_SYSTEM_DIR=" + folder.Path() + "/system", TAVO_HALL_PATH, "--tables",
                         kTables, "--server", "127.0.0.1:4321", "--no-launch"})) {
            *outcome = "not started";
            return;
        }
        std::thread writer([&] {
            for (std::size_t at = 0; at < input.size();) {
                const ssize_t n = write(hall.InputFd(), input.data() + at, input.size() - at);
                if (n <= 0) return;
                at += static_cast<std::size_t>(n);
            }
        });
        std::string errors, answers;
        if (!ReadUntil(hall.ErrorFd(), "commands wait for their answers to be read", &errors)) {
            *outcome = "the hall did not stop reading commands";
        } else {
            while (ReadUntil(hall.OutputFd(), "", &answers)) {
            }
            // ReadUntil ended at the end of the output or after a minute without any.
            pollfd p{hall.OutputFd(), POLLIN, 0};
            char byte = 0;
            if (poll(&p, 1, 0) != 1 || read(hall.OutputFd(), &byte, 1) != 0) {
                *outcome = "its output did not end";
                kill(hall.Pid(), SIGKILL);
            } else {
                // The status, leaving the process to be reaped by ChildProcess.
                siginfo_t info{};
                waitid(P_PID, static_cast<id_t>(hall.Pid()), &info, WEXITED | WNOWAIT);
                *outcome = (info.si_code == CLD_EXITED ? "status=" : "signal=") +
                           std::to_string(info.si_status);
            }
        }
        writer.join();
    };
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> outcomes(kHalls);
        std::vector<std::thread> halls;
        for (int i = 0; i < kHalls; ++i)
            halls.emplace_back(run, i, &outcomes[static_cast<std::size_t>(i)]);
        for (auto& t : halls)
            t.join();
        for (const std::string& outcome : outcomes)
            EXPECT_EQ(outcome, "status=0") << "round " << round;
    }
}

TEST(HallCore, ProxySettingsAreReadFromTheirShortForm) {
    HallProxy p;
    ASSERT_TRUE(ParseHallProxy("http:10.0.0.1:8080:u:p", &p));
    EXPECT_TRUE(p.need);
    EXPECT_EQ(p.type, 4);
    EXPECT_EQ(p.host, "10.0.0.1");
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.user, "u");
    for (const char* bad :
         {"socks6:h:1", "socks5:h", "socks5::80", "socks5:h:0", "socks5:h:x", "socks5:h:1:u"}) {
        EXPECT_FALSE(ParseHallProxy(bad, &p)) << bad;
    }
}

}  // namespace
