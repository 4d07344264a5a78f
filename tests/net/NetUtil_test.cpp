/*
 * Checks NetUtil's helpers for numbers, strings, paths, system versions and random text, mostly
 * with tables of inputs and the results they must give. Buffers start with known junk, so a result
 * left unwritten or written too far shows up. The path lookup test points the program directory at
 * a temporary folder, which GetModuleDirectory and PathExists then work from, and takes that back
 * at its end.
 */
#include "net/NetUtil.h"
#include "platform/win/win.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

TEST(NetUtil, PowersOfTwo) {
    // Values below 1 give 0, and others round down: 9 lies between 8 and 16, so it gives 3.
    const int logs[][2] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {8, 3}, {9, 3}, {0x7FFFFFFF, 30}};
    for (const auto& c : logs)
        EXPECT_EQ(FloorLog2(c[0]), std::uint32_t(c[1])) << c[0];
    // Exponent 31 still fits in 32 bits; 32 gives 0 instead of wrapping round to 1.
    const std::uint32_t powers[][2] = {{0, 1}, {5, 32}, {31, 0x80000000u}, {32, 0}};
    for (const auto& c : powers)
        EXPECT_EQ(PowerOfTwo(int(c[0])), c[1]) << c[0];
    EXPECT_EQ(PowerOfTwo(-3), 1u);
}

TEST(NetUtil, CopyString) {
    char dst[8] = "zzzzzzz";
    // The count is only an upper limit: copying ends at the source's terminator, or this call
    // would run far past the 8 bytes.
    CopyString(dst, "abc", 0xFFFFFFFFu);
    EXPECT_STREQ(dst, "abc");
    // A copy cut short by the count adds no terminator: w and x replace a and b, and the old c and
    // its terminator remain.
    CopyString(dst, "wxyz", 2);
    EXPECT_STREQ(dst, "wxc");
    // A null on either side leaves the destination as it was.
    CopyString(nullptr, "a", 1);
    CopyString(dst, nullptr, 1);
    EXPECT_STREQ(dst, "wxc");
}

TEST(NetUtil, ExtractPathParts) {
    const char* path = "C:\\Games\\Tavo\\tavo.exe";
    struct Case {
        // A sum of bits that choose the parts: 1 drive, 2 directory, 4 name, 8 extension. So 12 =
        // 4 + 8 gives the name with its extension.
        int flags;
        const char* want;
    } cases[] = {{3, "C:\\Games\\Tavo\\"}, {12, "tavo.exe"}, {1, "C:"}, {8, ".exe"}, {0, ""}};
    for (const auto& c : cases) {
        // The junk proves that flags 0 write an empty string and do not just leave the buffer
        // alone.
        char out[MAX_PATH] = "junk";
        ExtractPathParts(path, c.flags, out);
        EXPECT_STREQ(out, c.want) << c.flags;
    }
    // A path far longer than MAX_PATH never overruns the caller's buffer.
    std::string longPath = "C:\\" + std::string(300, 'd') + "\\" + std::string(300, 'f') + ".x";
    // The 8 bytes beyond MAX_PATH are a guard zone: the 606-character path is cut to MAX_PATH - 1
    // characters and a terminator, so the '#' at MAX_PATH must survive.
    char out[MAX_PATH + 8];
    std::memset(out, '#', sizeof out);
    ExtractPathParts(longPath.c_str(), 15, out);
    EXPECT_EQ(std::strlen(out), MAX_PATH - 1);
    EXPECT_EQ(out[MAX_PATH], '#');
}

TEST(NetUtil, ProgramDirectoryAndPathExists) {
    TempFolder temp;
    const std::string& dir = temp.path();
    std::filesystem::create_directories(dir + "/Sub");
    temp.Write("file.txt", "");
    OverrideProgramDirectory(dir.c_str());
    char out[MAX_PATH];
    EXPECT_TRUE(GetModuleDirectory(out));
    EXPECT_EQ(std::string(out), FromDiskPath(dir) + "\\");
    // The second argument asks for a directory (TRUE) or a file (FALSE), and the kind must match;
    // upper and lower case count as equal.
    EXPECT_TRUE(PathExists("SUB", TRUE));
    EXPECT_FALSE(PathExists("sub", FALSE));
    EXPECT_TRUE(PathExists("File.TXT", FALSE));
    EXPECT_FALSE(PathExists("file.txt", TRUE));
    EXPECT_FALSE(PathExists("none", FALSE));
    OverrideProgramDirectory(nullptr);
}

TEST(NetUtil, BytesToHexAppends) {
    const unsigned char bytes[] = {0x00, 0x1A, 0xFF};
    // The starting "x" shows that the digits are appended and do not replace the text.
    CString s("x");
    BytesToHex(bytes, 3, s);
    EXPECT_EQ(s, "x001aff");
}

TEST(NetUtil, VersionFlags) {
    struct Case {
        DWORD platform, major, minor;
        BYTE product;
        // Chooses the source of the product bits: the product type when TRUE, the registry text
        // when FALSE.
        BOOL extended;
        const char* registry;
        std::uint32_t want;
    } cases[] = {
        {0, 3, 1, 0, FALSE, "", 0x1},
        {1, 4, 0, 0, FALSE, "", 0x2},
        {1, 3, 95, 0, FALSE, "", 0x2},
        {1, 4, 10, 0, FALSE, "", 0x4},
        {1, 4, 90, 0, FALSE, "", 0x8},
        {2, 4, 0, 0, FALSE, "WinNT", 0x10 | 0x10000},
        {2, 5, 0, 0, FALSE, "ServerNT", 0x20 | 0x40000},
        {2, 5, 0, 0, FALSE, "LanmanNT", 0x20},
        {2, 5, 1, 1, TRUE, "", 0x40 | 0x20000},
        {2, 5, 2, 3, TRUE, "", 0x40000},  // 5.2: no version bit
        {2, 6, 0, 2, TRUE, "", 0x80 | 0x80000},
        {2, 6, 1, 1, TRUE, "", 0x100 | 0x20000},
        {2, 6, 2, 1, TRUE, "", 0x20000},  // 6.2: no version bit
        {2, 10, 0, 1, TRUE, "", 0x10000000 | 0x20000},
    };
    for (const auto& c : cases) {
        OSVERSIONINFOEX info{};
        info.dwPlatformId = c.platform;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        info.wProductType = c.product;
        EXPECT_EQ(OSVersionFlagsOf(info, c.extended, c.registry), c.want)
            << c.platform << " " << c.major << "." << c.minor;
    }
    // Starts at 1 to show that old bits are replaced, not combined with the new ones.
    std::uint32_t flags = 1;
    EXPECT_TRUE(GetOSVersionFlags(&flags));
    EXPECT_EQ(flags, 0x10000000u | 0x20000u);
}

TEST(NetUtil, RandomIds) {
    char id[32] = "";
    EXPECT_TRUE(MakeRandomId(id));
    EXPECT_EQ(std::strlen(id), 30u);
    EXPECT_EQ(std::strspn(id, "0123456789abcdef"), 30u);
    std::string first = id;
    // The buffer already holds an id, so the second call refuses and keeps it.
    EXPECT_FALSE(MakeRandomId(id));
    EXPECT_EQ(first, id);

    // A failing byte source still gives random text, not whatever the memory held.
    char a[32] = "", b[32] = "";
    // Clears the bytes and reports failure; if they were used anyway, the id would be thirty '0'
    // characters.
    auto failing = [](unsigned char* out, std::uint32_t n) -> BOOL {
        std::memset(out, 0, n);
        return FALSE;
    };
    EXPECT_TRUE(MakeRandomIdFrom(a, failing));
    EXPECT_TRUE(MakeRandomIdFrom(b, failing));
    EXPECT_EQ(std::strlen(a), 30u);
    EXPECT_NE(std::string(a), std::string(30, '0'));
    EXPECT_NE(std::string(a), std::string(b));

    unsigned char bytes[40] = {};
    EXPECT_TRUE(FillRandomBytes(bytes, 0));
    // 37 is not a multiple of 4 or 8; the byte after the last one asked for must stay 0.
    EXPECT_TRUE(FillRandomBytes(bytes, 37));
    EXPECT_EQ(bytes[37], 0);
}

}  // namespace
