// Libraries built into the program: a program that links only the headless layer has none of
// the window layer's, sound's or skin's, and a registered library is reached by name and
// ordinal.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/win.h"

namespace {

int Answer() {
    return 42;
}

FARPROC Resolve(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return name == MAKEINTRESOURCE(7) ? tavo::win::AsFarProc(&Answer) : nullptr;
    return std::strcmp(name, "Answer") == 0 ? tavo::win::AsFarProc(&Answer) : nullptr;
}

TEST(Modules, OnlyRegisteredLibrariesLoad) {
    for (const char* name : {"riched20.dll", "zuDuze.dll", "bass.dll", "kernel32.dll"}) {
        EXPECT_EQ(LoadLibrary(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    tavo::win::RegisterBuiltinModule({"answer.dll", nullptr, &Resolve});
    HMODULE lib = LoadLibrary("C:\\Windows\\ANSWER.DLL");  // folders and case do not matter
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(LoadLibrary("answer.dll"), lib);
    auto byName = reinterpret_cast<int (*)()>(GetProcAddress(lib, "Answer"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName(), 42);
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(lib, MAKEINTRESOURCE(7))), byName);
    EXPECT_EQ(GetProcAddress(lib, "Question"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "Answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(FreeLibrary(nullptr));

    // A library whose presence test fails is not found.
    tavo::win::RegisterBuiltinModule({"absent.dll", [](LPCSTR) { return false; }, &Resolve});
    EXPECT_EQ(LoadLibrary("absent.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
