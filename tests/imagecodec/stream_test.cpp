// The memory and standard I/O streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "imagecodec/PicFile.h"
#include "support.h"

namespace {

TEST(MemFile, ReadReturnsWholeItems) {
    BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CPicMemFile f(data, 10);
    BYTE out[12] = {};
    EXPECT_EQ(f.Read(out, 4, 3), 2u);  // 10 bytes copied, two whole items
    EXPECT_EQ(out[9], 9);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(out, 1, 1), 0u);
    EXPECT_EQ(f.Read(nullptr, 1, 1), 0u);
}

// Origins are 0 for the start, 1 for the current position and 2 for the end; 3 is refused. From
// the end of 10 bytes, +100 gives 110, and -2 from there gives 108, while the size stays 10
// because a seek alone adds no bytes.
TEST(MemFile, SeekClampsBelowAndAllowsPastTheEnd) {
    BYTE data[10] = {};
    CPicMemFile f(data, 10);
    EXPECT_TRUE(f.Seek(-5, 0));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_FALSE(f.Seek(0, 3));
    EXPECT_TRUE(f.Seek(100, 2));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_EQ(f.Error(), 1);
    EXPECT_TRUE(f.Seek(-2, 1));
    EXPECT_EQ(f.Tell(), 108);
    EXPECT_EQ(f.Size(), 10);
}

// The array passed in is only borrowed. Two bytes written at position 10 do not fit, so the old
// content must be carried over to a new block, and the caller's array has to stay as it was.
TEST(MemFile, WritePastACallersBlockMovesToAnOwnedBlock) {
    BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CPicMemFile f(data, 10);
    f.Seek(10, 0);
    const BYTE more[2] = {11, 12};
    EXPECT_EQ(f.Write(more, 1, 2), 2u);
    EXPECT_NE(f.GetBuffer(), data);
    EXPECT_EQ(f.Size(), 12);
    EXPECT_EQ(f.GetBuffer()[0], 1);
    EXPECT_EQ(f.GetBuffer()[11], 12);
    EXPECT_EQ(data[9], 10);
    EXPECT_TRUE(f.PutC(13));
    EXPECT_EQ(f.Size(), 13);
}

TEST(MemFile, GrowthIsRoundedTo64K) {
    BYTE data[10] = {};
    CPicMemFile f(data, 10);
    f.Seek(70000, 0);
    EXPECT_TRUE(f.PutC(1));
    EXPECT_EQ(f.Size(), 70001);
    f.Seek(20, 0);
    EXPECT_EQ(f.GetC(), 0);  // the gap reads as zero
    // A second growth reallocates the owned block.
    const BYTE one = 7;
    // With 64K steps, 70001 bytes take a block of 131072, so position 200000 lies outside it and
    // forces growth once more.
    f.Seek(200000, 0);
    EXPECT_EQ(f.Write(&one, 1, 1), 1u);
    EXPECT_EQ(f.GetBuffer()[200000], 7);
}

// -1 tells a stream without a block from an empty position 0.
TEST(MemFile, WithoutBlock) {
    CPicMemFile f;
    const BYTE b = 1;
    EXPECT_EQ(f.Write(&b, 1, 1), 0u);
    EXPECT_FALSE(f.PutC(1));
    EXPECT_FALSE(f.Seek(0, 0));
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_EQ(f.Error(), -1);
    EXPECT_TRUE(f.Eof());
    EXPECT_FALSE(f.Flush());
}

TEST(MemFile, GetSStopsAfterNewline) {
    BYTE data[] = {'a', 'b', '\n', 'c'};
    CPicMemFile f(data, sizeof(data));
    char s[8];
    // A buffer of one character has room for the terminator alone, so nothing may be consumed.
    ASSERT_NE(f.GetS(s, 1), nullptr);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_STREQ(f.GetS(s, 8), "ab\n");
    EXPECT_STREQ(f.GetS(s, 8), "c");
    EXPECT_EQ(f.GetS(s, 8), nullptr);
    EXPECT_EQ(f.Scanf("%d", s), 0);
}

TEST(IOFile, OverAFile) {
    const std::string path = TempPath("io.bin");
    {
        CPicIOFile out;
        ASSERT_TRUE(out.Open(path.c_str(), "wb"));
        EXPECT_FALSE(out.Open(path.c_str(), "wb"));  // already attached
        // Eight characters here and the '!' below make the size of 9 checked after reopening.
        EXPECT_EQ(out.Write("hello\n42", 1, 8), 8u);
        EXPECT_TRUE(out.PutC('!'));
        EXPECT_TRUE(out.Flush());
    }
    CPicIOFile in;
    ASSERT_TRUE(in.Open(path.c_str(), "rb"));
    EXPECT_EQ(in.Size(), 9);
    EXPECT_EQ(in.Tell(), 0);
    char s[16];
    EXPECT_STREQ(in.GetS(s, 16), "hello\n");
    int v = 0;
    EXPECT_EQ(in.Scanf("%d", &v), 1);
    EXPECT_EQ(v, 42);
    // Scanning the number must stop at the first character that is no digit and leave it unread.
    EXPECT_EQ(in.GetC(), '!');
    EXPECT_EQ(in.GetC(), -1);
    EXPECT_TRUE(in.Eof());
    EXPECT_TRUE(in.Close());
    std::remove(path.c_str());

    CPicIOFile none;
    EXPECT_FALSE(none.Open((path + ".missing").c_str(), "rb"));
    EXPECT_EQ(none.GetC(), -1);
    EXPECT_EQ(none.Size(), -1);
    EXPECT_TRUE(none.Eof());
}

}  // namespace
