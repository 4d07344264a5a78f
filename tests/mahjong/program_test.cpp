// The table client `tavo` as the demo runs it: the program of the build tree, started by the
// local hall over the proxy against the local game server, with the made art in its program
// folder and resources. It reaches its table in either table style without a resource-loading
// error in its log, and a signal closes it the way its player closes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStartMs = 120000;  // a client of the sanitised build on a loaded machine

// What the engine writes into the client's log when a picture, a sound or a script of its
// resources cannot be loaded (engine/render/ResourceManager.cpp, ImageLoader.cpp,
// PpsFormat.cpp): the file cannot be opened or read, a picture cannot be decoded, a ".pps"
// is malformed, or a preloaded resource is missing (the client then ends).
const char* const kResourceErrors[] = {"资源载入错误", "打开失败!", "读取失败!", "加载失败!",
                                       "pps:"};

struct Case {
    int style;  // [SKIN] Default of the game INI: 0 Classic, 1 Crimson
    int signal;
    bool toHall;  // the signal goes to the hall, which passes it on (as scripts/demo's Ctrl-C)
    // The client as `cmake --install` lays it out: one folder of its own with its art and
    // resources, started with no resource folders of the build or the repository.
    bool installed = false;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "style " << c.style << ", signal " << c.signal << (c.toHall ? " to the hall" : "")
         << (c.installed ? ", installed" : "");
}

class TavoProgram : public ClientTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        unsetenv("TAVO_PLAY_TRACE");
        unsetenv("TAVO_MESSAGEBOX_ANSWER");
        // A client that did not end (a failed test) must not keep the hall waiting for it.
        if (clientPid > 0) kill(clientPid, SIGKILL);
        ClientTest::TearDown();
    }

    bool HasResourceError(const std::string& log) const {
        for (const char* error : kResourceErrors)
            if (log.find(error) != std::string::npos) return true;
        return false;
    }

    pid_t clientPid = 0;

    // The client's program folder as scripts/demo lays it out: the made skins and sounds, and
    // the made INI file with the table style of the case (a copy: the client writes into it).
    void StageClientFolder(int style) {
        const fs::path client = files / "client";
        const fs::path art = TAVO_ART_DIR;
        fs::create_directories(client);
        fs::create_directory_symlink(art / "skins", client / "skins");
        fs::create_directory_symlink(art / "sound", client / "sound");
        std::string ini = framework_test::ReadFile(art / "Tavo.ini");
        const std::string key = "Default=0";
        const auto at = ini.find(key);
        ASSERT_NE(at, std::string::npos) << ini;
        ini.replace(at, key.size(), "Default=" + std::to_string(style));
        std::ofstream(client / "Tavo.ini", std::ios::binary) << ini;
    }

    // The next line of the hall's output that begins with prefix, or the client's end when
    // that comes first; every line read on the way (the client's own output is in the hall's)
    // is kept.
    std::string HallLine(const std::string& prefix, int timeoutMs = kStartMs) {
        return NextLine(
            hall,
            [&](const std::string& line) {
                hallLines.push_back(line);
                return line.rfind(prefix, 0) == 0 || line.rfind("client-ended", 0) == 0;
            },
            timeoutMs);
    }

    std::string Log() const {
        return framework_test::ReadLogFile(clientFolder /
                                           fs::path(ClientLogPath()).filename().string());
    }

    // Installs the client into the test's folder "installed" (cmake --install of this build).
    void Install() {
        const fs::path to = files / "installed";
        const std::string command = std::string(TAVO_CMAKE_COMMAND) + " --install \"" +
                                    TAVO_BINARY_DIR + "\" --prefix \"" + to.string() + "\" >\"" +
                                    files / "install.log" + "\" 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0)
            << framework_test::ReadFile(files / "install.log");
        clientFolder = to;
    }

    fs::path clientFolder = files / "client";

    std::vector<std::string> hallLines;
};

TEST_P(TavoProgram, ReachesItsTableWithoutResourceErrorsAndClosesOnASignal) {
    const Case c = GetParam();
    ToolSetup setup;
    if (c.installed) {
        ASSERT_NO_FATAL_FAILURE(Install());
        for (const char* made :
             {"tavo", "tavo-webview", "Tavo.ini", "skins", "sound", "res/dialog"})
            ASSERT_TRUE(fs::exists(clientFolder / made)) << made;
        ASSERT_FALSE(fs::is_symlink(clientFolder / "skins"));
        unsetenv("TAVO_RES_DIR");  // nothing but its own folder
        setup.clientPath = clientFolder / "tavo";
        setup.clientOwnFolder = true;
    } else {
        StageClientFolder(c.style);
        setup.clientPath = TAVO_CLIENT_PATH;
    }
    fs::create_directories(files / "trace");
    setenv("TAVO_PLAY_TRACE", (files / "trace").c_str(), 1);
    setenv("TAVO_MESSAGEBOX_ANSWER", "1", 1);  // a box (the engine's fatal one) waits for no one
    setup.users = {"1001"};
    setup.proxy = true;
    hall.SetErrorsToOutput();
    ASSERT_TRUE(StartTools(setup));
    const std::string launched = HallLine("launched 1001");
    const auto pidAt = launched.find("pid=");
    ASSERT_NE(pidAt, std::string::npos) << launched;
    const pid_t pid = clientPid = std::stoi(launched.substr(pidAt + 4));
    const std::string window = HallLine("game-window 1001");
    ASSERT_NE(window.find("table=0"), std::string::npos) << window << "\n" << Log();
    EXPECT_NE(HallLine("snapshot 1001").find("sent=1"), std::string::npos);

    // The table was entered (the log says so once the entry has been handled) and its scene
    // is up: the play trace shows where its start button is. A resource error ends the wait.
    const std::string trace = files / "trace/play-1001.trace";
    ASSERT_TRUE(Until(
        [&] {
            const std::string text = framework_test::ReadFile(trace), log = Log();
            return HasResourceError(log) || (text.find("\nview ") != std::string::npos &&
                                             text.find(" start=") != std::string::npos &&
                                             log.find("table entered") != std::string::npos);
        },
        kStartMs))
        << framework_test::ReadFile(trace) << Log();
    ASSERT_FALSE(HasResourceError(Log())) << Log();

    ASSERT_EQ(kill(c.toHall ? hall.Pid() : pid, c.signal), 0);
    if (c.toHall) {
        EXPECT_EQ(HallLine("stopping"), "stopping clients=1");
    }
    const std::string exit = HallLine("exit 1001");
    EXPECT_NE(exit.find("type=2"), std::string::npos) << exit;
    EXPECT_NE(exit.find("user=1001 table=0 chair=0"), std::string::npos) << exit;
    EXPECT_NE(HallLine("client-ended 1001").find("status=0"), std::string::npos);
    clientPid = 0;

    const std::string log = Log();
    for (const char* error : kResourceErrors)
        EXPECT_EQ(log.find(error), std::string::npos) << error << " in the client's log:\n" << log;
    // The window layer's and the skin library's own complaints go to the client's output.
    for (const std::string& line : hallLines) {
        EXPECT_EQ(line.find("cannot be loaded"), std::string::npos) << line;
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, TavoProgram,
                         ::testing::Values(Case{0, SIGTERM, true}, Case{1, SIGINT, false},
                                           Case{0, SIGINT, true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(c.installed ? "Installed" : "") +
                                    (c.style ? "Crimson" : "Classic") +
                                    (c.signal == SIGTERM ? "Sigterm" : "Sigint") +
                                    (c.toHall ? "ToHall" : "ToClient");
                         });

}  // namespace
