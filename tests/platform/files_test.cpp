/*
 * Checks how the program's paths (GBK, backslashes, letter case ignored) meet a disk that uses
 * UTF-8 and exact case, and the Win32-style calls that take such paths. The fixture builds a small
 * tree in a temporary folder and makes it the program directory, so relative names resolve there.
 * Tests mostly prepare files by their disk names through dir_, reach them by program names in
 * another case, and compare what comes back. After a failure GetLastError is read before the next
 * call can replace it.
 */
#include "platform/win/files.h"
#include "platform/win/error.h"
#include "platform/win/gbk.h"
#include "platform/win/sync.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// "测试" in GBK and in UTF-8; U+661E is "\x95\x5c" in GBK (second byte '\') and "昞" in UTF-8.
const char kGbkName[] = "\xb2\xe2\xca\xd4";
const char kUtf8Name[] = "测试";

class Files : public ::testing::Test {
protected:
    Files() {
        std::filesystem::create_directories(dir_ / "Skins/Common");
        std::filesystem::create_directories(dir_ / kUtf8Name);
        dir_.Write("Skins/Common/Dice1.BMP", "d");
        dir_.Write(std::string(kUtf8Name) + "/昞.txt", "g");
        OverrideProgramDirectory(dir_.path().c_str());
    }
    // The override outlives the fixture object unless it is cleared. The destructor body runs
    // before dir_ is destroyed, so the override never names a folder whose owner is gone.
    ~Files() override { OverrideProgramDirectory(nullptr); }

    // Returns the names in the order the search gives them. An empty result means the first call
    // failed, and its error is left for the caller to read. After a successful start, the end of
    // the loop must be ERROR_NO_MORE_FILES, which is read before FindClose can change it.
    std::vector<std::string> Find(const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE h = FindFirstFile(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        // FindFirstFile has already filled in the first entry, so it is stored before FindNextFile
        // overwrites data.
        do {
            names.push_back(data.cFileName);
        } while (FindNextFile(h, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }

    TempFolder dir_;
};

TEST_F(Files, MapsProgramPathsToTheDisk) {
    const std::string root = dir_.path();
    const std::string gbkRoot = FromDiskPath(root);
    // Pairs a program path with the disk path it must become. In the third case the doubled
    // backslash, the "." and the "common\.." all fold away; in the fourth the drive letter is
    // dropped. In the GBK case the byte 0x5C after 0x95 belongs to a character, so only the
    // backslash before it separates two names.
    struct Case {
        std::string program;
        std::string disk;
    } cases[] = {
        {"skins\\common\\dice1.bmp", root + "/Skins/Common/Dice1.BMP"},
        {"SKINS/COMMON/DICE1.bmp", root + "/Skins/Common/Dice1.BMP"},
        {gbkRoot + "\\\\skins\\.\\common\\..\\Common\\dice1.bmp", root + "/Skins/Common/Dice1.BMP"},
        {"C:" + gbkRoot + "\\skins", root + "/Skins"},
        // An absolute path lower-cased as a whole (the engine does so) still finds the files.
        {GbkToLowerAscii(gbkRoot + "\\SKINS\\Common\\Dice1.bmp"), root + "/Skins/Common/Dice1.BMP"},
        {std::string(kGbkName) + "\\\x95\x5c.TXT", root + "/" + kUtf8Name + "/昞.txt"},
        {"skins\\new\\file.ini", root + "/Skins/new/file.ini"},  // missing parts kept as written
        {"", root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDiskPath(c.program.c_str()), c.disk) << c.program;
    EXPECT_EQ(FromDiskPath(root + "/" + kUtf8Name + "/x"), gbkRoot + "\\" + kGbkName + "\\x");

    // The 'd' is the byte the fixture wrote to Dice1.BMP, so reading it shows that the other
    // spelling opened that very file.
    FILE* f = FOpen("SKINS\\common\\DICE1.bmp", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'd');
    std::fclose(f);
    EXPECT_EQ(FOpen("skins\\missing.bmp", "rb"), nullptr);
}

TEST_F(Files, FindsEntriesInOrderWithWildcards) {
    dir_.Write("Skins/b.ini", "");
    dir_.Write("Skins/A.BMP", "");
    dir_.Write("Skins/c.bmp", "");
    dir_.Write("Skins/noext", "");
    // The dot entries come first, then the names sorted without regard to case: a plain byte order
    // would put "Common" before "b.ini". "c.bmp" precedes "Common" because '.' sorts before 'o'.
    // "*.*" also matches "noext", which has no dot.
    EXPECT_EQ(Find("skins\\*.*"),
              (std::vector<std::string>{".", "..", "A.BMP", "b.ini", "c.bmp", "Common", "noext"}));
    EXPECT_EQ(Find("skins\\*.bmp"), (std::vector<std::string>{"A.BMP", "c.bmp"}));
    EXPECT_EQ(Find("skins\\?.ini"), (std::vector<std::string>{"b.ini"}));
    EXPECT_EQ(Find("skins\\common\\DICE1.bmp"), (std::vector<std::string>{"Dice1.BMP"}));
    EXPECT_EQ(Find(std::string(kGbkName) + "\\*"),
              (std::vector<std::string>{".", "..", "\x95\x5c.txt"}));

    WIN32_FIND_DATA data;
    // The two errors tell apart a folder that exists but holds no match and a folder that does not
    // exist.
    EXPECT_EQ(FindFirstFile("skins\\*.zip", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFile("nowhere\\*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(12345)));
}

TEST_F(Files, ReportsAttributes) {
    dir_.Write("ro.bmp", "12345");
    chmod((dir_ / "ro.bmp").c_str(), 0444);
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile("RO.bmp", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The results live in the caller's struct, so they stay readable after the search is closed.
    FindClose(h);
    // The read-only flag comes from the file mode: 0444 has no write bit.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(GetFileAttributes("skins"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("skins\\common\\dice1.bmp"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes("skins\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Here the folder part is missing too, which gives the path error; above only the last part
    // was missing.
    EXPECT_EQ(GetFileAttributes("none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, CreatesAndDeletes) {
    EXPECT_TRUE(CreateDirectory("Temp", nullptr));
    // "Temp" already answers to "TEMP", so a second folder that differs only in case must not
    // appear.
    EXPECT_FALSE(CreateDirectory("TEMP", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created; the missing "a" is not made on the way.
    EXPECT_FALSE(CreateDirectory("a\\b", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    dir_.Write("Temp/n.txt", "x");
    EXPECT_FALSE(DeleteFile("temp"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFile("TEMP\\N.TXT"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp/n.txt"));
    EXPECT_FALSE(DeleteFile("temp\\n.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    dir_.Write("ro.txt", "x");
    chmod((dir_ / "ro.txt").c_str(), 0444);
    // A plain POSIX unlink looks at the permissions of the folder, not of the file, and would
    // succeed here. The refusal therefore has to come from DeleteFile checking the file itself.
    EXPECT_FALSE(DeleteFile("ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, ProgramAndSystemFolders) {
    char buf[MAX_PATH];
    std::string gbkRoot = FromDiskPath(dir_.path());
    DWORD n = GetModuleFileName(nullptr, buf, MAX_PATH);
    std::string module(buf, n);
    // rfind from position 0 is a starts-with test. Together with the next check, which finds no
    // further backslash, it shows that the module lies directly in the program folder.
    EXPECT_EQ(module.rfind(gbkRoot + "\\", 0), 0u);
    EXPECT_EQ(module.find('\\', gbkRoot.size() + 1), std::string::npos);
    // A buffer of 4 holds 3 characters and the zero; the return value is then the buffer size, not
    // the text length.
    EXPECT_EQ(GetModuleFileName(nullptr, buf, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buf), module.substr(0, 3));

    EXPECT_EQ(GetCurrentDirectory(MAX_PATH, buf), gbkRoot.size());
    EXPECT_EQ(std::string(buf), gbkRoot);
    // On success the length comes back without the zero, but for a buffer that is too small the
    // result is the size needed, zero included.
    EXPECT_EQ(GetCurrentDirectory(2, buf), gbkRoot.size() + 1);

    OverrideSystemDirectory((dir_ / "win/system32").c_str());
    // "\win\system32" adds 4 + 9 = 13 characters to the root.
    EXPECT_EQ(GetSystemDirectory(buf, MAX_PATH), gbkRoot.size() + 13);
    EXPECT_EQ(std::string(buf), gbkRoot + "\\win\\system32");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "win/system32"));
    // The Windows folder is taken as the parent of the overridden system folder.
    GetWindowsDirectory(buf, MAX_PATH);
    EXPECT_EQ(std::string(buf), gbkRoot + "\\win");
    // The fixture resets only the program directory, so this override must be cleared here or it
    // would reach later tests.
    OverrideSystemDirectory(nullptr);
}

TEST(SplitPath, SplitsOnWholeCharacters) {
    // The four parts joined together give the path back. A dot inside a folder name, as in "a.b",
    // starts no extension, while a name that begins with its only dot is all extension.
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"C:\\Games\\Tavo\\tavo.exe", "C:", "\\Games\\Tavo\\", "tavo", ".exe"},
        {"skins\\a.b\\skin.ini", "", "skins\\a.b\\", "skin", ".ini"},
        {"dir/file", "", "dir/", "file", ""},
        {".hidden", "", "", "", ".hidden"},
        {"\xb2\xe2\x95\x5c.txt", "", "", "\xb2\xe2\x95\x5c", ".txt"},  // 0x5C inside a character
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    // The directory part is 1 + 400 + 1 = 402 characters, too long for the buffer, and must be cut
    // to leave room for the zero. Parts passed as nullptr are not wanted and are skipped.
    std::string longPath = "\\" + std::string(400, 'd') + "\\f.x";
    char dir[_MAX_DIR];
    _splitpath(longPath.c_str(), nullptr, dir, nullptr, nullptr);
    EXPECT_EQ(std::string(dir).size(), _MAX_DIR - 1);
}

}  // namespace

namespace {

TEST_F(Files, FileHandlesReadWriteAndClose) {
    HANDLE h = CreateFile("Temp.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds either way; the last error tells a new file (ERROR_SUCCESS) from one
    // that was there (ERROR_ALREADY_EXISTS).
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));  // a closed handle fails cleanly
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Open again (other letter case), overwrite the start and cut the rest off.
    h = CreateFile("TEMP.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(WriteFile(h, "HEL", 3, &n, nullptr));
    // The file ends at the current position, which is 3 after writing "HEL", so the 11 bytes
    // shrink to 3.
    EXPECT_TRUE(SetEndOfFile(h));
    // Starts at a nonzero value to show that the call really stores the high half.
    DWORD high = 9;
    EXPECT_EQ(GetFileSize(h, &high), 3u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_BEGIN), 1u);
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "EL");
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, 0 bytes
    EXPECT_EQ(n, 0u);
    // The position is 3 after the reads, and 3 - 5 would lie before the start of the file.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(dir_.Read("Temp.txt"), "HEL");

    // Each open must fail with its own error. CREATE_NEW on "temp.txt" collides with "Temp.txt"
    // because names match without case, and OPEN_ALWAYS creates a file but not its folder.
    struct Case {
        const char* path;
        DWORD disposition;
        DWORD error;
    } failures[] = {
        {"none.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"none\\x.txt", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"temp.txt", CREATE_NEW, ERROR_FILE_EXISTS},
        {"skins", OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(CreateFile(c.path, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

}  // namespace
