/*
 * Checks the last-error value and the system's message texts. The error is set in one thread and
 * read in another, then texts are fetched into a caller's buffer and into one the call allocates.
 * Each failing call is followed at once by GetLastError, since a later call may replace the value.
 */
#include "platform/win/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win/gbk.h"

namespace {
std::string GbkFromUtf8(const char* utf8) {
    return Utf8ToGbk(utf8);
}
}  // namespace

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // Starts at a value no check expects, so the test fails if the thread never stores its result.
    DWORD seenByOther = 12345;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FormatMessage, GivesTheSystemTextOfAnErrorInTheProgramsCodePage) {
    // As the engine's error report asks: the system table, the default language, 400 bytes.
    char text[400];
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                            ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                            sizeof text, nullptr);
    ASSERT_GT(n, 2u);
    EXPECT_EQ(std::string(text, n), GbkFromUtf8("系统找不到指定的文件。\r\n"));

    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence
    // the cast; the caller owns the text and frees it with LocalFree.
    LPSTR allocated = nullptr;
    n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 10061,
                      0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::strlen(allocated), n);
    EXPECT_EQ(LocalFree(allocated), nullptr);

    // Too small a buffer is refused rather than cut; unknown codes and other sources fail.
    char small[4] = "abc";
    EXPECT_EQ(
        FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(
        FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, sizeof text, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, text, sizeof text, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
