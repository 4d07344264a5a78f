/*
 * Checks reading and writing ini files through the private profile calls. Each test gets a
 * temporary folder of its own, puts exact bytes into game.ini through dir_, and then reads values
 * with Get and Int or changes them with Put. After writes the whole file is usually compared byte
 * for byte, because lines that were not addressed must survive unchanged. The file does not exist
 * until a test writes it, which the tests for missing and new files rely on.
 */
#include "platform/win/ini.h"
#include "platform/win/files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Ini : public ::testing::Test {
protected:
    // Reads one value with a buffer size of the caller's choice, which must be from 1 to 300: a
    // size of 0 would leave buf unset. Also checks on every call that the returned count is the
    // length of the text without its zero.
    std::string Get(const char* section, const char* key, const char* def = "dflt",
                    DWORD size = 64) {
        char buf[300];
        DWORD n = GetPrivateProfileString(section, key, def, buf, size, file_.c_str());
        EXPECT_EQ(n, std::string(buf).size());
        return buf;
    }
    UINT Int(const char* section, const char* key, INT def = 7) {
        return GetPrivateProfileInt(section, key, def, file_.c_str());
    }
    void Put(const char* section, const char* key, const char* value) {
        EXPECT_TRUE(WritePrivateProfileString(section, key, value, file_.c_str()));
    }

    TempFolder dir_;
    // Must stay below dir_, since members are initialised in order and this one is built from it.
    std::string file_ = FromDiskPath(dir_ / "game.ini");
};

TEST_F(Ini, ReadsValuesAsWindowsDoes) {
    dir_.Write("game.ini",
               "; comment=no\r\n"
               "top=outside any section\r\n"
               "[SKIN]\r\n"
               "  Path  =  c:\\skins\\a.ini  \r\n"
               "Quoted=\"  spaced  \"\r\n"
               "Single='x'\r\n"
               "Half=\"x\r\n"
               "Empty=\r\n"
               "Gbk=\xb2\xe2\xca\xd4\r\n"
               "path=second key of the same name\r\n"
               "[ GameSet ]\r\n"
               "Silence=1\r\n"
               "[skin]\r\n"
               "Late=from a second SKIN section\r\n");
    // Names match without case, blanks around names and values are dropped, and the first of two
    // equal keys wins. One pair of matching quotes is removed and protects the blanks inside it;
    // the lone quote of "Half" stays.
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"SKIN", "Path", "c:\\skins\\a.ini"},
        {"skin", "PATH", "c:\\skins\\a.ini"},
        {"SKIN", "Quoted", "  spaced  "},
        {"SKIN", "Single", "x"},
        {"SKIN", "Half", "\"x"},
        {"SKIN", "Empty", ""},
        {"SKIN", "Gbk", "\xb2\xe2\xca\xd4"},
        {"GAMESET", "silence", "1"},
        {"SKIN", "Late", "dflt"},  // only the first section of a name counts
        {"SKIN", "top", "dflt"},   // keys before any section belong to none
        {"SKIN", "; comment", "dflt"},
        {"SKIN", "Missing", "dflt"},
        {"NOPE", "Path", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.want) << c.key;
    // A default loses its trailing blanks as well, and a null default counts as empty text.
    EXPECT_EQ(Get("SKIN", "Missing", "trailing  "), "trailing");
    EXPECT_EQ(Get("SKIN", "Missing", nullptr), "");
}

TEST_F(Ini, MissingFileGivesDefaults) {
    EXPECT_EQ(Get("SKIN", "Path"), "dflt");
    EXPECT_EQ(Int("GAMESET", "QuickCatch", 1), 1u);
}

TEST_F(Ini, AFolderInPlaceOfTheFileGivesDefaults) {
    // An empty skin path names the program's folder: read as no file, never as a crash.
    char buf[64];
    const std::string folder = FromDiskPath(dir_.path());
    EXPECT_EQ(GetPrivateProfileString("SKIN", "Path", "dflt", buf, sizeof buf, folder.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(GetPrivateProfileString("SKIN", "Path", "dflt", buf, sizeof buf, ""), 4u);
}

TEST_F(Ini, LongValuesAreCutToTheBuffer) {
    dir_.Write("game.ini", "[A]\nk=abcdefghij\ng=ab\xb2\xe2\xca\xd4\n");
    // A size of 5 gives 4 characters and the zero; the full 10 letters need 11.
    EXPECT_EQ(Get("A", "k", "", 5), "abcd");
    EXPECT_EQ(Get("A", "k", "", 11), "abcdefghij");
    EXPECT_EQ(Get("A", "k", "", 1), "");
    EXPECT_EQ(Get("A", "g", "", 4), "ab");  // a double-byte character is never split
    EXPECT_EQ(Get("A", "g", "", 5), "ab\xb2\xe2");
    // The default is cut by the same rule as a value from the file.
    EXPECT_EQ(Get("A", "none", "0123456789", 4), "012");
    char untouched = 'z';
    // Called directly because Get needs at least one byte; with size 0 nothing may be written, not
    // even the zero.
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", &untouched, 0, file_.c_str()), 0u);
    EXPECT_EQ(untouched, 'z');
}

TEST_F(Ini, ParsesIntegersAsWindowsDoes) {
    dir_.Write("game.ini",
               "[N]\na=12\nb=-5\nc=+3\nd=12abc\ne=0x10\nf=abc\ng=\nh= 42 \ni=\"9\"\n"
               "j=4294967297\n");
    // Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0.
    // Text without digits is 0, but an empty value gives the default 7. 4294967297 is 2^32 + 1 and
    // wraps to 1.
    struct Case {
        const char* key;
        UINT want;
    } cases[] = {
        {"a", 12},      {"b", static_cast<UINT>(-5)},
        {"c", 3},       {"d", 12},
        {"e", 0},       {"f", 0},
        {"g", 7},       {"h", 42},
        {"i", 9},       {"j", 1},
        {"missing", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Int("N", c.key), c.want) << c.key;
}

TEST_F(Ini, CorruptLinesAreSkipped) {
    // "[broken" has no closing bracket, yet it ends section A, so "hidden" is found neither there
    // nor under "broken".
    std::string junk = "[A]\r\nno equals sign\r\n[broken\r\nhidden=1\r\n";
    // The length is given because a literal alone would stop at its first zero byte.
    junk += std::string("\x00\xff\xfe=\x01\r\n", 7);
    junk += "[B]\r\nk=\x01\x02\r\n[A]\r\nlate=2\r\n\r\n\r\n";
    junk += std::string("bin\0ary=val\0ue\r\n", 16);
    dir_.Write("game.ini", junk);
    EXPECT_EQ(Get("A", "no equals sign"), "dflt");
    EXPECT_EQ(Get("broken", "hidden"), "dflt");
    EXPECT_EQ(Get("A", "hidden"), "dflt");  // does not leak into the section before
    EXPECT_EQ(Get("B", "k"), "\x01\x02");
    // Writing keeps every line it does not touch, junk included.
    Put("B", "k", "v");
    std::string after = dir_.Read("game.ini");
    // The two-byte value of k is replaced by one byte, so the file shrinks by exactly one.
    EXPECT_EQ(after.size(), junk.size() - 2 + 1);
    EXPECT_NE(after.find("[broken\r\nhidden=1\r\n"), std::string::npos);
}

TEST_F(Ini, WritesKeepTheRestOfTheFile) {
    dir_.Write("game.ini",
               "; settings\r\n[SKIN]\r\nPath=old\r\nName=x\r\n\r\n[GAMESET]\r\nMusic=1\r\n");
    // The key line takes the spelling of the caller, "PATH", while the section header keeps its
    // own.
    Put("skin", "PATH", "new");
    // A new key goes after the last key of its section, before the blank line; a new section goes
    // to the end of the file.
    Put("SKIN", "Default", "2");
    Put("AI", "W1", "5");
    EXPECT_EQ(dir_.Read("game.ini"),
              "; settings\r\n[SKIN]\r\nPATH=new\r\nName=x\r\nDefault=2\r\n\r\n"
              "[GAMESET]\r\nMusic=1\r\n[AI]\r\nW1=5\r\n");
    // A null value deletes the key, and a null key deletes the whole section with its header.
    Put("SKIN", "Name", nullptr);
    Put("GAMESET", nullptr, nullptr);
    EXPECT_EQ(dir_.Read("game.ini"),
              "; settings\r\n[SKIN]\r\nPATH=new\r\nDefault=2\r\n\r\n[AI]\r\nW1=5\r\n");
    EXPECT_EQ(Int("SKIN", "Default"), 2u);
    EXPECT_EQ(Get("GAMESET", "Music"), "dflt");
}

TEST_F(Ini, WritesCreateTheFileAndFollowItsLineEnds) {
    Put("GAMESET", "QuickCatch", "1");
    Put("GAMESET", "Silence", "0");
    EXPECT_EQ(dir_.Read("game.ini"), "[GAMESET]\r\nQuickCatch=1\r\nSilence=0\r\n");

    dir_.Write("game.ini", "[A]\nx=1");   // LF only, no final line end
    Put("A", "y", "2\r\n[EVIL]\r\nz=3");  // a value cannot add lines
    // The value is cut at its first line break, leaving "2". The unfinished last line is ended
    // first, and the new line takes the LF style of the file.
    EXPECT_EQ(dir_.Read("game.ini"), "[A]\nx=1\ny=2\n");
    Put("A", "x", nullptr);
    // Deleting what is not there succeeds, since Put expects TRUE, and adds no empty section.
    Put("Missing", "x", nullptr);
    Put("Missing", nullptr, nullptr);
    EXPECT_EQ(dir_.Read("game.ini"), "[A]\ny=2\n");
}

TEST_F(Ini, FileNamesFollowThePathMapper) {
    dir_.Write("Game.INI", "[A]\nk=mixed case file\n");
    std::filesystem::create_directory(dir_ / "\xe6\xb5\x8b\xe8\xaf\x95");  // "测试" in UTF-8
    std::string mixed = FromDiskPath(dir_.path()) + "\\gAME.ini";
    char buf[64];
    GetPrivateProfileString("A", "k", "", buf, sizeof buf, mixed.c_str());
    EXPECT_STREQ(buf, "mixed case file");
    std::string gbkPath = FromDiskPath(dir_.path()) + "\\\xb2\xe2\xca\xd4\\x.ini";
    // The folder is named in GBK here and found on disk under its UTF-8 name; the file is created
    // but, as the last check shows, a missing folder is not.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", gbkPath.c_str()));
    EXPECT_EQ(dir_.Read("\xe6\xb5\x8b\xe8\xaf\x95/x.ini"), "[S]\r\nk=v\r\n");
    std::string noFolder = FromDiskPath(dir_.path()) + "\\none\\x.ini";
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", noFolder.c_str()));
}

}  // namespace
