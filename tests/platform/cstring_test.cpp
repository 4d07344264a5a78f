/*
 * Pins down the edge behaviour of the string, list, map and array classes from the two platform
 * headers. Each test builds its own objects and shares just the two double-byte constants below.
 * The string tests run edits in sequence on one object, so a later expected length or text depends
 * on the calls before it. Out-of-range indexes and counts are expected to clamp or give an empty
 * or zero result.
 */
#include "platform/win/cstring.h"
#include "platform/win/collections.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A GBK character whose second byte is 0x5C ('\') and one whose second byte is 'A'.
const char kBackslashChar[] = "\x95\x5c";
const char kAChar[] = "\xb0\x41";

TEST(CString, FormatHasNoLengthLimit) {
    std::string big(10000, 'x');
    CString s;
    s.Format("[%s|%d]", big.c_str(), 42);
    // The 5 is the bracket pair, the bar and the two digits of 42.
    EXPECT_EQ(s.GetLength(), 10000 + 5);
    EXPECT_EQ(s.Right(4), "|42]");
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, SubstringsClampTheirBounds) {
    const CString s("abcdef");
    // Mid(-3, 2) expects "ab": a negative start moves to 0 without using up the count.
    struct Case {
        CString got;
        const char* want;
    } cases[] = {
        {s.Mid(2), "cdef"},   {s.Mid(2, 2), "cd"}, {s.Mid(4, 10), "ef"},    {s.Mid(10), ""},
        {s.Mid(-3, 2), "ab"}, {s.Mid(1, -1), ""},  {s.Left(3), "abc"},      {s.Left(99), "abcdef"},
        {s.Left(-1), ""},     {s.Right(2), "ef"},  {s.Right(99), "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(s.GetAt(5), 'f');
    EXPECT_EQ(s.GetAt(6), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
}

TEST(CString, SearchesMatchWholeCharactersOnly) {
    // A backslash search must not stop inside the double-byte character.
    CString path = CString("dir") + kBackslashChar + "\\file";
    // "dir" fills bytes 0 to 2 and the double-byte character 3 and 4, so a plain byte search would
    // wrongly return 4.
    EXPECT_EQ(path.Find('\\'), 5);
    EXPECT_EQ(path.ReverseFind('\\'), 5);
    EXPECT_EQ(path.Find("\\f"), 5);
    EXPECT_EQ(path.Find('\\', 6), -1);
    EXPECT_EQ(path.Find("x", 99), -1);
    EXPECT_EQ(path.Find(""), 0);

    CString a = CString(kAChar) + "A";
    EXPECT_EQ(a.Find('A'), 2);
    EXPECT_EQ(a.Replace('A', 'B'), 1);
    EXPECT_EQ(a, CString(kAChar) + "B");
    // Lowercasing byte by byte would turn the trail byte 0x41 into 0x61 and so change the
    // character.
    a.MakeLower();
    EXPECT_EQ(a, CString(kAChar) + "b");
    a.MakeUpper();
    EXPECT_EQ(a, CString(kAChar) + "B");

    CString r = CString(kBackslashChar) + "\\" + kBackslashChar + "\\";
    // The string holds four 0x5C bytes, but two are trail bytes, so two replacements are expected.
    EXPECT_EQ(r.Replace("\\", "/"), 2);
    EXPECT_EQ(r, CString(kBackslashChar) + "/" + kBackslashChar + "/");
    EXPECT_EQ(r.Remove('/'), 2);
    EXPECT_EQ(r, CString(kBackslashChar) + kBackslashChar);
}

TEST(CString, EditingAndTrimming) {
    CString s("  a b \t\r\n");
    s.TrimLeft();
    s.TrimRight();
    EXPECT_EQ(s, "a b");
    EXPECT_EQ(s.Insert(1, "XY"), 5);
    EXPECT_EQ(s, "aXY b");
    EXPECT_EQ(s.Insert(99, '!'), 6);
    // Insert and Delete return the new length, here 6 - 2 = 4, whereas Replace and Remove return
    // the number of matches.
    EXPECT_EQ(s.Delete(1, 2), 4);
    EXPECT_EQ(s, "a b!");
    EXPECT_EQ(s.Delete(3, 99), 3);
    EXPECT_EQ(s.Replace("b", ""), 1);
    EXPECT_EQ(s, "a ");
    CString t("xx12xx");
    t.TrimLeft('x');
    t.TrimRight('x');
    EXPECT_EQ(t, "12");
}

TEST(CString, BufferAccessAndComparison) {
    CString s("ab");
    char* p = s.GetBuffer(10);
    // 11 covers the 10 requested characters plus the terminator; ReleaseBuffer then takes the
    // length from the terminator.
    std::snprintf(p, 11, "%s", "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    s.GetBufferSetLength(2);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s, "he");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    // As signed chars 0xB0 would be negative and sort before 'a'.
    EXPECT_LT(CString("a"), CString("\xb0\xa1"));  // bytes compare unsigned
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
}

TEST(Collections, ListsAndMaps) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    POSITION mid = list.AddTail("c");
    list.InsertBefore(mid, "x");
    list.RemoveAt(list.Find("x"));
    std::string walked;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        walked += list.GetNext(pos);
    EXPECT_EQ(walked, "abc");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.RemoveHead(), "a");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.RemoveHead(), "");

    CMapStringToPtr map;
    int one = 1, two = 2;
    map.SetAt("b", &two);
    map.SetAt("a", &one);
    void* v = nullptr;
    EXPECT_TRUE(map.Lookup("a", v));
    EXPECT_EQ(v, &one);
    std::string keys;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString key;
        // The call advances pos before the entry is removed. "b" was added first, yet "ab" is
        // expected, so the walk follows key order.
        map.GetNextAssoc(pos, key, v);
        keys += key;
        map.RemoveKey(key);  // removing the entry just returned keeps the walk valid
    }
    EXPECT_EQ(keys, "ab");
    EXPECT_TRUE(map.IsEmpty());

    CByteArray bytes;
    bytes.Add(1);
    // Inserts two copies of 9 ahead of the 1, giving 9, 9, 1.
    bytes.InsertAt(0, 9, 2);
    EXPECT_EQ(bytes.GetSize(), 3);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes.GetAt(7), 0);
    bytes.RemoveAt(0, 99);
    EXPECT_EQ(bytes.GetSize(), 0);

    // Double words keep their full width; a write out of range lands nowhere.
    CDWordArray ids;
    ids.Add(0xFFFFFFFFu);
    // Growing from one element to four must zero the skipped slots 1 and 2.
    ids.SetAtGrow(3, 0x80000001u);
    EXPECT_EQ(ids.GetSize(), 4);
    EXPECT_EQ(ids[0], 0xFFFFFFFFu);
    EXPECT_EQ(ids.GetAt(2), 0u);
    EXPECT_EQ(ids[3], 0x80000001u);
    // The later read of ids[9] must still give 0, so the stored 5 may not survive in any fallback
    // slot.
    ids[9] = 5;
    EXPECT_EQ(ids.GetSize(), 4);
    EXPECT_EQ(ids[9], 0u);
}

}  // namespace
