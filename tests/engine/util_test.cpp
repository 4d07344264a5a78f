/*
 * Checks the engine's helper functions against fixed expected results: hashing, text and file-name
 * handling, array growth, the memory pool, logging, error boxes, file reading and the clock. The
 * tests share no fixture, but several touch process-wide state. The log and error tests install
 * hooks and take them out again, and the log and file tests work on real files below the program
 * directory.
 */
#include "engine/base/EngineUtil.h"

#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The first sum multiplies by 31 and adds each byte: for "abc", 97 * 31 + 98 = 3105, then 3105 *
// 31 + 99 = 96354. For B0 A1 the bytes count as 176 and 161, so 176 * 31 + 161 = 5617.
TEST(EngineHash, MatchesValuesWorkedByHand) {
    struct Case {
        const char* text;
        std::uint32_t bkdr, js, rs;
    } cases[] = {
        {"abc", 96354, 446371745, 822160044},
        {"", 0, 1315423911, 0},
        {"\xB0\xA1", 5617, 615011094, 1825028337},  // bytes taken unsigned / signed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BKDRHash(c.text), c.bkdr);
        EXPECT_EQ(JSHash(c.text), c.js);
        EXPECT_EQ(RSHash(c.text), c.rs);
    }
}

TEST(EngineText, LowerCasesOnlySingleByteLetters) {
    // 0x41 is the letter A, but here it follows the lead byte 0xB0 and so is half of a double-byte
    // character. Lowering it would turn that character into another one; the Z after it is a
    // letter again.
    char text[] = "ABC\xB0\x41Z";
    StrLowerAscii(text);
    EXPECT_STREQ(text, "abc\xB0\x41z");
    char cut[] = "A\xB0";  // a lead byte before the terminator ends the walk
    StrLowerAscii(cut);
    EXPECT_STREQ(cut, "a\xB0");
}

TEST(EngineText, SplitsListsAndStripsQuotes) {
    std::vector<std::string> items;
    // The empty item between two commas counts, while the comma at the end opens no fourth item.
    EXPECT_EQ(SplitList("a,,b,", items), 3u);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitList("", items), 0u);  // adds nothing
    EXPECT_EQ(items.size(), 3u);

    EXPECT_EQ(StripQuotes("\"x\""), "x");
    EXPECT_EQ(StripQuotes("a\"b"), "a\"b");
    // Only the outer pair of quotes goes; the one in the middle stays.
    EXPECT_EQ(StripQuotes("\"a\"b\""), "a\"b");
    EXPECT_EQ(StringToInt("  -42x"), -42);
    EXPECT_EQ(StringToInt("4294967295"), -1);  // wraps to 32 bits
}

TEST(EngineText, TakesFileNameParts) {
    // The extension keeps its dot and is lowered, while the stem keeps its case. Both kinds of
    // slash end a folder, so the dot in "a.b/c" belongs to the folder, and only the last dot
    // counts in "y.tar.GZ".
    struct Case {
        const char* path;
        const char* ext;
        const char* stem;
    } cases[] = {
        {"skins\\Common\\Dice1.BMP", ".bmp", "Dice1"},
        {"a.b/c", "", "c"},
        {"noext", "", "noext"},
        {"x\\y.tar.GZ", ".gz", "y.tar"},
    };
    for (const Case& c : cases) {
        char ext[260], stem[260];
        EXPECT_STREQ(GetFileExt(c.path, ext), c.ext) << c.path;
        EXPECT_STREQ(GetFileStem(c.path, stem), c.stem) << c.path;
    }
    std::string longName(600, 'n');  // cut to the 260-byte buffer
    char stem[260];
    EXPECT_EQ(std::strlen(GetFileStem(longName.c_str(), stem)), 259u);
}

TEST(EngineArray, GrowsByExtraOrDoubles) {
    std::uint32_t count = 3;
    auto* a = static_cast<std::uint32_t*>(std::calloc(3, 4));
    a[2] = 7;
    // With an extra of 0 the count doubles from 3 to 6. Old items survive and the new ones are
    // zero.
    a = static_cast<std::uint32_t*>(GrowArray(a, 4, &count, 0));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(a[2], 7u);
    EXPECT_EQ(a[5], 0u);
    // The count passed in, not the real length of the array, is what grows: 3 + 10 = 13.
    count = 3;
    a = static_cast<std::uint32_t*>(GrowArray(a, 4, &count, 10));
    EXPECT_EQ(count, 13u);
    std::free(a);

    // Twice nothing is still nothing, so no memory is asked for and the count stays 0.
    count = 0;
    EXPECT_EQ(GrowArray(nullptr, 4, &count, 0), nullptr);
    EXPECT_EQ(count, 0u);
    count = 0x40000000;  // a size past 32 bits is refused
    EXPECT_EQ(GrowArray(nullptr, 8, &count, 0), nullptr);
    EXPECT_EQ(count, 0x40000000u);
}

TEST(EngineMemoryPool, ChainsBlocksAndCountsBytes) {
    MemoryPool pool(24, 10);
    // The figures fit 8 bytes of header per item: 10 * (24 + 8) = 320, and a fresh block is a
    // single free chunk of 320 - 8 = 312.
    EXPECT_EQ(pool.m_dwBlockSize, 320u);
    EXPECT_EQ(pool.m_dwBlockCount, 1u);
    ASSERT_NE(pool.m_pFirst, nullptr);
    auto* chunk = static_cast<MemoryPool::ChunkHeader*>(pool.m_pFirst->firstFree);
    EXPECT_EQ(chunk->size, 312u);
    EXPECT_EQ(chunk->nextFree, nullptr);

    // The test links the new blocks itself, since Release finds them through next. The size
    // 0xFFFFFFFF gives a block of the default size, so the total is 320 + 100 + 320 = 740.
    pool.m_pFirst->next = pool.NewBlock(100);
    pool.m_pFirst->next->next = pool.NewBlock(0xFFFFFFFFu);
    EXPECT_EQ(pool.m_dwBlockCount, 3u);
    EXPECT_EQ(pool.m_dwTotal, 740u);
    pool.Release();  // frees the whole chain (ASan reports a leak otherwise)
    EXPECT_EQ(pool.m_pFirst, nullptr);
}

TEST(EngineLog, WritesDailyFilesInTheProgramDirectory) {
    EXPECT_EQ(GameLogFileName(2012, 3, 5), "Game20120305.log");
    EXPECT_EQ(GameLogLine(2012, 3, 5, 9, 7, 3, "text"), "2012/03/05     09:07:03      text\r\n");

    // The third field of SYSTEMTIME is the day of the week, so this is Monday, 5 March 2012,
    // 09:07:03.
    SetLocalTimeHook([](SYSTEMTIME* st) { *st = SYSTEMTIME{2012, 3, 1, 5, 9, 7, 3, 0}; });
    char name[] = "Game20120305.log";
    // The log is appended to, so a file left by an earlier run would spoil the comparison of the
    // whole text.
    DeleteFile(GetProgramPath(name));
    WriteGameLog("%s %d", "first", 1);
    WriteGameLog("%s", "测试");                          // GBK in the program, UTF-8 in the file
    WriteGameLog("%s", std::string(3000, 'x').c_str());  // cut at 1023 bytes
    // The hook goes before the first ASSERT, which would leave the test early and keep the fixed
    // time for later tests.
    SetLocalTimeHook(nullptr);
    std::uint32_t size = 0;
    char path[MAX_PATH];
    std::strcpy(path, GetProgramPath(name));
    char* data = ReadFileData(path, &size);
    ASSERT_NE(data, nullptr);
    std::string text(data, size);
    delete[] data;
    EXPECT_EQ(text,
              "2012/03/05     09:07:03      first 1\r\n"
              "2012/03/05     09:07:03      \xe6\xb5\x8b\xe8\xaf\x95\r\n"
              "2012/03/05     09:07:03      " +
                  std::string(1023, 'x') + "\r\n");
}

TEST(EngineError, ReportsTheLastErrorInABoxOfBoundedText) {
    // Static, so that the lambda can use them without a capture.
    static std::string shown, title;
    SetEngineWindowCalls({[](const char* text, const char* caption, bool errorIcon) {
                              shown = text;
                              title = caption;
                              EXPECT_TRUE(errorIcon);
                          },
                          nullptr, [] { return true; }});
    // The error code must be set right before the report, because the text ends with it and other
    // calls may change it.
    SetLastError(5);
    ReportLastError("字体创建");
    EXPECT_EQ(shown, "字体创建 由于以下错误而失败: 5");
    EXPECT_EQ(title, "错误");
    EXPECT_TRUE(IsMainWindowVisible());
    ReportLastError(std::string(1000, 'w').c_str());
    EXPECT_EQ(shown, std::string(399, 'w'));
    SetEngineWindowCalls({});
    EXPECT_FALSE(IsMainWindowVisible());
}

TEST(EngineFiles, ReadsWholeFilesByProgramPath) {
    const char* dir = GetProgramDir();
    ASSERT_NE(dir[0], 0);
    EXPECT_EQ(dir[std::strlen(dir) - 1], '\\');
    // The result is not checked, as the folder may remain from an earlier run.
    CreateDirectory(GetProgramPath("Data"), nullptr);
    FILE* f = FOpen(GetProgramPath("Data\\Read.BIN"), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("ab\0c", 1, 4, f);
    std::fclose(f);

    char path[MAX_PATH];
    std::snprintf(path, sizeof(path), "%sData/Read.BIN", dir);
    std::uint32_t size = 0;
    char* data = ReadFileData(path, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4u);
    // The fifth byte compared lies past the reported size: the buffer ends with an extra zero that
    // size does not count.
    EXPECT_EQ(std::memcmp(data, "ab\0c\0", 5), 0);
    EXPECT_EQ(std::strchr(path, '/'), nullptr);  // slashes became backslashes in place
    delete[] data;
    EXPECT_TRUE(ProgramFileExists("Data\\Read.BIN"));

    char missing[] = "no such file.bin";
    EXPECT_EQ(ReadFileData(missing, &size), nullptr);
    char empty[] = "";
    EXPECT_EQ(ReadFileData(empty, &size), nullptr);
    EXPECT_FALSE(ProgramFileExists("no such file.bin"));
}

TEST(EngineClock, TickModeFollowsGetTickCount) {
    EXPECT_EQ(GetClockMode(), 1u);
    DWORD before = GetTickCount();
    std::uint32_t now = UpdateEngineTime();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    EXPECT_GE(now - before, 0u);
    EXPECT_LE(now - before, 1000u);
    EXPECT_EQ(GetEngineTime(), now);
}
