#include "net/FileLog.h"
#include "platform/win/win.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

SYSTEMTIME g_now;

class FileLog : public ::testing::Test {
protected:
    FileLog() {
        OverrideProgramDirectory(dir_.path().c_str());
        SetNow(2012, 3, 5, 9, 7, 3);
        SetLocalTimeHook([](SYSTEMTIME* st) { *st = g_now; });
    }
    ~FileLog() override {
        // The prefix and flags outlive FileLogTerm: leave the defaults for later tests.
        FileLogInit("WUBLog", FILELOG_DEFAULT_FLAGS);
        FileLogTerm();
        SetLocalTimeHook(nullptr);
        OverrideProgramDirectory(nullptr);
    }
    static void SetNow(int y, int mo, int d, int h, int mi, int s) {
        g_now = SYSTEMTIME{WORD(y), WORD(mo), 0, WORD(d), WORD(h), WORD(mi), WORD(s), 0};
    }
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    TempFolder dir_;
};

TEST_F(FileLog, LinesAcrossMidnightGoToTwoFiles) {
    FileLogInit("Game", 0xA001D);
    SetNow(2012, 3, 5, 23, 59, 59);
    FileLogPrintf("len = %ld", 42L);
    SetNow(2012, 3, 6, 0, 0, 1);
    FileLogPrintf("%s", "next day");
    EXPECT_EQ(dir_.Read("Game20120305.log"), "2012/03/05  23:59:59  len = 42\r\n");
    EXPECT_EQ(dir_.Read("Game20120306.log"), "2012/03/06  00:00:01  next day\r\n");
}

TEST_F(FileLog, DefaultsUntilReplaced) {
    // In a fresh process a null name and zero flags mean "WUBLog" and 0x80008.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FileLogInit(nullptr, 0);
            FileLogPrintf("x");
            bool ok = Files() == std::set<std::string>{"WUBLog20120305.log"} &&
                      dir_.Read("WUBLog20120305.log") == "2012/03/05  09:07:03  x\r\n";
            std::filesystem::remove_all(dir_.path());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Later, a null name or zero flags keep what an earlier call set, also across FileLogTerm.
    struct Case {
        const char* name;
        std::uint32_t flags;
        const char* file;  // null: nothing written
        const char* line;
    } cases[] = {
        {"Game", 0x80000, "Game20120305.log", "2012/03/05  09:07:03  x"},
        {nullptr, 0, "Game20120305.log", "2012/03/05  09:07:03  x"},
        {"Table", 0, "Table20120305.log", "2012/03/05  09:07:03  x"},
        {nullptr, 0x80008, "Table20120305.log", "2012/03/05  09:07:03  x\r\n"},
        {"Game", 0x8, nullptr, nullptr},
        {nullptr, 0x20015, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        FileLogInit(c.name, c.flags);
        FileLogPrintf("x");
        FileLogTerm();
        if (c.file) {
            EXPECT_EQ(Files(), std::set<std::string>{c.file}) << c.flags;
            EXPECT_EQ(dir_.Read(c.file), c.line);
            std::filesystem::remove(dir_ / c.file);
        } else {
            EXPECT_TRUE(Files().empty()) << c.flags;
        }
    }
}

TEST_F(FileLog, CallsOutsideInitAndTermAreHarmless) {
    FileLogPrintf("before");
    FileLogWrite("before");
    FileLogInit("Game", 0);
    FileLogTerm();
    FileLogPrintf("after");
    FileLogTerm();
    EXPECT_TRUE(Files().empty());
    // A folder that cannot hold the file: the line is dropped.
    OverrideProgramDirectory((dir_ / "missing/folder").c_str());
    FileLogInit("Game", 0);
    FileLogPrintf("dropped");
    EXPECT_TRUE(Files().empty());
}

// A message too long for a line (4095 bytes as written, in UTF-8) is cut to one, never inside a
// character or an escape, and ends with a mark of the bytes cut (a server's text of 900 KB went
// in cut at 4095 bytes without a word). (The bound counted the program's GBK bytes: a line of
// Chinese text took half as many bytes again on disk.)
TEST_F(FileLog, LongMessagesAreCutWithAMark) {
    FileLogInit("Game", 0x80000);
    const std::string prefix = "2012/03/05  09:07:03  ";
    const auto times = [](int n, const std::string& s) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string gbk = "\xb2\xe2", utf8 = "\xe6\xb5\x8b";  // "测"
    const struct {
        std::string message;
        std::string line;
    } cases[] = {
        {std::string(5000, 'x'), std::string(4074, 'x') + " [... 926 bytes cut]"},
        {std::string(4095, 'x'), std::string(4095, 'x')},
        // The cut would split the character after the 4073 y's: it goes whole.
        {std::string(4073, 'y') + times(20, gbk), std::string(4073, 'y') + " [... 60 bytes cut]"},
        // Three bytes on disk for each of two in the program.
        {times(2100, gbk), times(1358, utf8) + " [... 2226 bytes cut]"},
        // An escape goes whole too.
        {std::string(4072, 'z') + times(10, "\x1b"),
         std::string(4072, 'z') + " [... 40 bytes cut]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.size());
        FileLogPrintf("%s", c.message.c_str());
        const std::string written = dir_.Read("Game20120305.log");
        EXPECT_LE(written.size(), prefix.size() + 4095);
        EXPECT_EQ(written, prefix + c.line);
        std::filesystem::remove(dir_ / "Game20120305.log");
    }
}

// Each call is one line, whatever line breaks the message holds (a server's text could start
// lines of its own, with a time of its choosing): they are written as "\n".
TEST_F(FileLog, LineBreaksInAMessageStayInItsLine) {
    FileLogInit("Game", 0xA001D);
    FileLogPrintf("message box: %s", "a\r\nb\rc\nd\r\n\r\n2012/03/05  00:00:00  forged");
    EXPECT_EQ(
        dir_.Read("Game20120305.log"),
        "2012/03/05  09:07:03  message box: a\\nb\\nc\\nd\\n\\n2012/03/05  00:00:00  forged\r\n");
}

// Every byte of a message shows on its line, and only as itself when it is a character: control
// bytes and the backslash are escaped, and what is no GBK character is one U+FFFD. (A server's
// escape sequence coloured the terminal that showed the log, a lone lead byte took the backslash
// of "\n" as its second byte and the line break was gone, and a "\n" typed in a chat read as a
// line break.)
TEST_F(FileLog, EveryByteShowsOnItsLine) {
    FileLogInit("Game", 0x80000);
    const std::string replacement = "\xef\xbf\xbd";
    const struct {
        const char* message;
        std::string line;
    } cases[] = {
        {"abc\xB0\r\nxyz", "abc" + replacement + "\\nxyz"},
        {"abc\xB0", "abc" + replacement},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"ring\a back\b feed\f tab\t del\x7f", "ring\\x07 back\\x08 feed\\x0c tab\\t del\\x7f"},
        {"typed \\n, C:\\game\n", "typed \\\\n, C:\\\\game\\n"},
        // A character whose second byte is a backslash stays one character; one without a
        // counterpart is one U+FFFD, and a '?' stays itself.
        {"\x95\x5c?", "\xe6\x98\x9e?"},
        {"\xAA\xA1?", replacement + "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FileLogPrintf("%s", c.message);
        EXPECT_EQ(dir_.Read("Game20120305.log"), "2012/03/05  09:07:03  " + c.line);
        std::filesystem::remove(dir_ / "Game20120305.log");
    }
}

// A UTF-8 text (of the tools' logs) shows as a GBK text shows on the client's log line, and
// only whole, well-formed UTF-8 characters stay as themselves.
TEST(VisibleLogTextUtf8, EveryByteShowsAsOnTheClientsLog) {
    const std::string replacement = "\xef\xbf\xbd";
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"A\tB\x1b[31mC\r\nD\rE\\n\x7f", "A\\tB\\x1b[31mC\\nD\\nE\\\\n\\x7f"},
        {"\xe6\xb5\x8b\xe8\xaf\x95 \xf0\x9f\x80\x84 \xc2\xa0",
         "\xe6\xb5\x8b\xe8\xaf\x95 \xf0\x9f\x80\x84 \xc2\xa0"},
        // C1 control characters (U+0085, U+009B: a terminal's CSI) are escaped byte by byte.
        {"\xc2\x85\xc2\x9b", "\\xc2\\x85\\xc2\\x9b"},
        // A GBK text, a stray continuation byte, an overlong form, a surrogate, a code point
        // past U+10FFFF and a character cut short: each byte that starts no character is one
        // U+FFFD, and the next byte is looked at on its own.
        {"\xb2\xe2", replacement + replacement},
        {"\x80|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80",
         replacement + "|" + replacement + replacement + "|" + replacement + replacement +
             replacement + "|" + replacement + replacement + replacement + replacement},
        {"ab\xe6\xb5", "ab" + replacement + replacement},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VisibleLogTextUtf8(c.text), c.shown);
    }
}

// The program's texts are GBK; the file holds UTF-8, so that a person's terminal shows it.
TEST_F(FileLog, TheFileHoldsUtf8) {
    FileLogInit("Game", 0x80000);
    FileLogPrintf("%s", "\xb2\xe2\xca\xd4 ok");  // "测试" in GBK
    EXPECT_EQ(dir_.Read("Game20120305.log"), "2012/03/05  09:07:03  \xe6\xb5\x8b\xe8\xaf\x95 ok");
}

TEST_F(FileLog, ConcurrentWritersProduceWholeLines) {
    FileLogInit("Game", 0xA001D);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                FileLogPrintf("thread %d line %03d", t, i);
        });
    }
    for (auto& th : threads)
        th.join();
    std::istringstream in(dir_.Read("Game20120305.log"));
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_EQ(line.size(), 22u + 17u + 1u) << line;
        EXPECT_EQ(line.back(), '\r');
        lines.insert(line.substr(22));
    }
    EXPECT_EQ(lines.size(), 400u);
}

}  // namespace
