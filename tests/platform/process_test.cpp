// Starting programs, command lines and web addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "tests/platform/temp_folder.h"

namespace {

using tavo::win::QuoteCommandLineArgument;
using tavo::win::SplitCommandLine;

TEST(CommandLine, SplitsAsTheCRuntimeDoes) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Backslashes count only before a quote: each pair gives one, and an odd one left over makes
    // the quote a plain character. So three and a quote give \" and two and a quote give one
    // backslash and open a quoted part, in which the blank of "b c" stays. A doubled quote inside
    // quotes gives one quote, and a quote opened at the very end still gives an empty argument.
    const Case cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
        {"C:\\dir\\a.exe  one\ttwo ", {"C:\\dir\\a.exe", "one", "two"}},
        {"p \"a b\" c\"d e\"f", {"p", "a b", "cd ef"}},
        {"p a\\\\b \\\"x \"", {"p", "a\\\\b", "\"x", ""}},
        {"p a\\\\\\\"b a\\\\\"b c\"", {"p", "a\\\"b", "a\\b c"}},
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {"p \"\" x", {"p", "", "x"}},
        // A double-byte character whose second byte is a backslash escapes nothing.
        {"p \"x\x81\x5C\" y", {"p", "x\x81\x5C", "y"}},
        // The program name takes no escapes.
        {"\"0|h\\|1\" rest", {"0|h\\|1", "rest"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotingIsUndoneBySplitting) {
    // The hard cases are a backslash at the end, which would escape a closing quote put after it,
    // a backslash before a quote, and the character \x81\x5C, whose second byte only looks like a
    // backslash.
    const std::string args[] = {"",       "plain",    "two words", "q\"uote",
                                "tail\\", "a\\\\\"b", "\x81\x5C",  "\\\\server\\share\\"};
    for (const std::string& a : args) {
        // The "p" takes the place of the program name, which is split without escapes; the quoted
        // argument has to come second to be read by the full rules.
        std::vector<std::string> back = SplitCommandLine("p " + QuoteCommandLineArgument(a));
        ASSERT_EQ(back.size(), 2u) << a;
        EXPECT_EQ(back[1], a);
    }
    EXPECT_EQ(QuoteCommandLineArgument("a b"), "\"a b\"");
    // Put in quotes although it has no blank, and the final byte is not doubled, since it belongs
    // to the character before it.
    EXPECT_EQ(QuoteCommandLineArgument("x\x81\x5C"), "\"x\x81\x5C\"");
}

class Processes : public ::testing::Test {
protected:
    // The peer inherits this environment, because Run passes no environment of its own to
    // CreateProcess.
    void SetUp() override { setenv("TAVO_PEER_OUT", (dir_ / "out.txt").c_str(), 1); }
    void TearDown() override { unsetenv("TAVO_PEER_OUT"); }

    // Starts the peer with the command line and returns what it wrote; exitCode gets its code.
    std::string Run(LPCSTR application, std::string line, STARTUPINFO* si, DWORD* exitCode) {
        // The line is taken by value, which gives CreateProcess a writable buffer and leaves the
        // caller's text alone for the comparison.
        PROCESS_INFORMATION pi{};
        if (!CreateProcess(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           si, &pi)) {
            ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
            return {};
        }
        // The file is read only after the peer has ended, when it is complete. The 20 seconds are
        // just a bound.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, exitCode));
        // No time to wait: once the process has ended its thread must count as ended too. Both
        // handles belong to the caller and are closed separately.
        EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(pi.hProcess));
        EXPECT_TRUE(CloseHandle(pi.hThread));
        return dir_.Read("out.txt");
    }

    TempFolder dir_;
};

TEST_F(Processes, TheQuotedRelaunchTextArrivesByteForByte) {
    // The relaunch's 15 fields between double quotes, with a title holding blanks, GBK text
    // and a double-byte character whose second byte is a backslash.
    std::string text =
        "\"7|127.0.0.1|3|1048577|0|1001|5|2|0|1|\xB1\xEA\xCC\xE2 a  b \x81\x5C|21299|16388|64|"
        "0\"";
    STARTUPINFO si{};
    si.cb = sizeof si;
    // The show command counts only with this flag set; wShowWindow alone would be ignored.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = 3;  // SW_SHOWMAXIMIZED
    DWORD code = 0;
    // The program is named apart from the line, so the peer's command line is the fields alone. It
    // writes that line, a newline and the show command, hence the "\n3".
    EXPECT_EQ(Run(PROCESS_PEER_PATH, text, &si, &code), text + "\n3");
    EXPECT_EQ(code, 7u);

    // The hall's form: the program's path, then the quoted fields; no show command given.
    std::string hall = "\"" + std::string(PROCESS_PEER_PATH) + "\" \"1|host|2|3|0|4|5|6|1\"";
    // With no program given, the first quoted word of the line names it, and the peer still sees
    // the whole line. The "-" is what it writes when no show command reached it.
    EXPECT_EQ(Run(nullptr, hall, nullptr, &code), hall + "\n-");
}

TEST_F(Processes, MissingProgramsAndExeNamesAreFoundOrRefused) {
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = "x";
    // The program named separately is the one looked for; the "x" of the line does not take its
    // place.
    EXPECT_FALSE(CreateProcess((dir_ / "none").c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(
        CreateProcess(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A Windows program name finds the program without the ending.
    DWORD code = 0;
    std::string exe = std::string(PROCESS_PEER_PATH) + ".exe";
    EXPECT_EQ(Run(exe.c_str(), "\"only\"", nullptr, &code), "\"only\"\n-");
    DWORD dummy = 0;
    EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(0x7FFFFF00), &dummy));
}

struct Opened {
    std::vector<std::string> urls;
};

bool Record(const char* url, void* context) {
    // The address is copied into a string, so the list does not depend on how long the pointer
    // stays valid.
    static_cast<Opened*>(context)->urls.push_back(url);
    return true;
}

TEST(ShellExecute, OpensOnlyWebAddressesAndNeverThroughAShell) {
    Opened opened;
    // The hook takes the place of the browser and keeps a pointer to a local, so it has to be
    // removed before this function ends.
    tavo::win::SetShellExecuteHookForTesting(&Record, &opened);
    // ShellExecute returns its result as a handle: values above 32 mean success, smaller ones are
    // error codes.
    auto code = [](HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); };
    // The framework's way: the browser program first, then the "open" verb.
    EXPECT_EQ(code(ShellExecute(nullptr, nullptr, "iexplore", "http://a.example/x", nullptr, 1)),
              SE_ERR_FNF);
    EXPECT_GT(
        code(ShellExecute(nullptr, "open", "http://a.example/x?y=1&z=2", nullptr, nullptr, 1)), 32);
    EXPECT_GT(code(ShellExecute(nullptr, nullptr, "HTTPS://b.example/", "", nullptr, 1)), 32);
    // Other schemes, a plain path, and web addresses with a blank or a newline in them: a good
    // start alone is not enough.
    const char* refused[] = {"file:///etc/passwd",  "javascript:alert(1)", "http://a b/",
                             "http://a.example/\n", "ftp://c.example/",    "/bin/sh"};
    for (const char* file : refused) {
        EXPECT_EQ(code(ShellExecute(nullptr, "open", file, nullptr, nullptr, 1)), SE_ERR_FNF)
            << file;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(code(ShellExecute(nullptr, "print", "http://a.example/", nullptr, nullptr, 1)),
              SE_ERR_FNF);
    tavo::win::SetShellExecuteHookForTesting(nullptr, nullptr);
    // Comparing the whole list also proves that no refused address reached the hook, and that the
    // "&" and the capitals arrived unchanged.
    EXPECT_EQ(opened.urls,
              (std::vector<std::string>{"http://a.example/x?y=1&z=2", "HTTPS://b.example/"}));
}

TEST(ShellExecute, TheOpenersWordsAreKeptWhenItFindsNoBrowser) {
    // An opener of the test's own, found first on PATH: it says why it opens nothing.
    TempFolder bin;
    bin.Write("xdg-open", "#!/bin/sh\necho \"no browser for $1\"\nexit 3\n");
    // Without the execute permission the script could not be started as a program.
    ASSERT_EQ(chmod((bin / "xdg-open").c_str(), 0755), 0);
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecute(nullptr, "open", "http://a.example/", nullptr, nullptr, 1));
    // Put back before the checks, so that nothing later finds the test's opener.
    setenv("PATH", path.c_str(), 1);
    // The opener's exit code 3 comes back as an error code, and what it printed is kept with the
    // newline that echo adds.
    EXPECT_EQ(code, SE_ERR_NOASSOC);
    EXPECT_STREQ(tavo::win::LastShellExecuteOutput(), "no browser for http://a.example/\n");
}

}  // namespace
