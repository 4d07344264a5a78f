// ShellExecute's browser opener, xdg-open, as PATH finds it: one that cannot be started is told
// apart from one that ran and failed, which is named by its exit status, what that means, and
// the last line it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/win.h"
#include "tests/platform/temp_folder.h"

namespace {

// While it lives, PATH is a folder of its own, holding the opener script given (none: no
// opener at all).
class OpenerOnPath {
public:
    explicit OpenerOnPath(const char* script) {
        if (script) {
            folder_.Write("xdg-open", std::string("#!/bin/sh\n") + script + "\n");
            chmod((folder_ / "xdg-open").c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", folder_.path().c_str(), 1);
    }
    ~OpenerOnPath() { setenv("PATH", saved_.c_str(), 1); }

private:
    TempFolder folder_;
    std::string saved_;
};

TEST(ShellExecuteOpener, ItsFailureIsToldApartFromItsAbsence) {
    struct Case {
        const char* name;
        const char* script;  // the opener's body; null: there is none
        bool opens;
        std::string said;  // LastShellExecuteFailure
    };
    const Case cases[] = {
        {"no opener", nullptr, false,
         std::string("xdg-open could not be started: ") + std::strerror(ENOENT)},
        {"no program for the address",
         "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3", false,
         "xdg-open ended with status 3 (it found no program to open the address): xdg-open: no "
         "method available for opening 'http://a.example/'"},
        {"its last line", "echo first\necho '  the browser failed  '\necho\nexit 4", false,
         "xdg-open ended with status 4 (opening the address failed): the browser failed"},
        {"nothing written", "exit 1", false,
         "xdg-open ended with status 1 (an error in its command line)"},
        {"ended by a signal", "kill -9 $$", false, "xdg-open was ended by signal 9"},
        {"opened", "exit 0", true, ""},
    };
    for (const Case& c : cases) {
        OpenerOnPath opener(c.script);
        const INT_PTR code = reinterpret_cast<INT_PTR>(
            ShellExecute(nullptr, "open", "http://a.example/", nullptr, nullptr, 1));
        EXPECT_EQ(code > 32, c.opens) << c.name;
        EXPECT_EQ(tavo::win::LastShellExecuteFailure(), c.said) << c.name;
    }
}

}  // namespace
