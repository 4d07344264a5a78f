/*
 * Gives a test program its own temporary program and system folders and reads and writes files
 * there. An environment object registered at load time owns both folders and sets the overrides
 * before the first test runs; the path helpers read from that object, so until then they return
 * empty strings.
 */
#include "tests/framework/FrameworkTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win/win.h"
#include "tests/platform/temp_folder.h"

namespace framework_test {

namespace {

class Folders : public ::testing::Environment {
public:
    // The trailing slash lets callers append a file name directly, as TodayLogPath does.
    void SetUp() override {
        program_ = program.path() + "/";
        system_ = system.path() + "/";
        // Child processes (the hall) see the same system folder.
        setenv("TAVO_SYSTEM_DIR", system.path().c_str(), 1);
        OverrideProgramDirectory(program.path().c_str());
        OverrideSystemDirectory(system.path().c_str());
    }
    void TearDown() override {
        OverrideProgramDirectory(nullptr);
        OverrideSystemDirectory(nullptr);
    }
    TempFolder program, system;
    std::string program_, system_;
};

// Registered during static initialization, so it is in place before main runs the tests.
// Googletest owns the object; do not delete it.
Folders* g_folders = static_cast<Folders*>(::testing::AddGlobalTestEnvironment(new Folders));

}  // namespace

const std::string& ProgramFolder() {
    return g_folders->program_;
}

const std::string& SystemFolder() {
    return g_folders->system_;
}

// An existing file is replaced, not appended to.
void WriteFile(const std::string& diskPath, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(diskPath).parent_path());
    std::ofstream(diskPath, std::ios::binary) << data;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& diskPath) {
    std::ifstream in(diskPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The local date is taken on each call, so the path changes at midnight.
std::string TodayLogPath() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[32];
    std::snprintf(name, sizeof name, "Game%04d%02d%02d.log", t.wYear, t.wMonth, t.wDay);
    return ProgramFolder() + name;
}

std::string ReadLogFile(const std::string& diskPath) {
    return Utf8ToGbk(ReadFile(diskPath));
}

std::string TodayLog() {
    return ReadLogFile(TodayLogPath());
}

}  // namespace framework_test
