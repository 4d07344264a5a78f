/*
 * Pins down how CByteBuffer sizes its storage and moves its contents. Capacity goes up in steps of
 * 1024 bytes and stays when data leaves, Read and Discard take bytes from the front, and a request
 * larger than the capacity is refused whole. The checks in a test act on the same buffer one after
 * another, so their order matters.
 */
#include "net/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ByteBuffer, CapacityGrowsInWholeKiB) {
    CByteBuffer b;
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
    EXPECT_EQ(b.GetAt(0), nullptr);
    b.Clear();
    EXPECT_EQ(b.GetCapacity(), 1024u);

    std::vector<unsigned char> data(600, 7);
    // The sizes are running totals on one buffer: 1500 bytes need two KiB, 500 more still fit in
    // 2048, and 2100 need a third.
    struct Step {
        std::uint32_t append;
        std::uint32_t size;
        std::uint32_t capacity;
    } steps[] = {{1500, 1500, 2048}, {500, 2000, 2048}, {100, 2100, 3072}, {0, 2100, 3072}};
    CByteBuffer g;
    for (const auto& s : steps) {
        std::vector<unsigned char> chunk(s.append, 1);
        g.Append(chunk.data(), s.append);
        EXPECT_EQ(g.GetSize(), s.size);
        EXPECT_EQ(g.GetCapacity(), s.capacity);
    }
    g.Discard(2100);
    g.Clear();
    EXPECT_EQ(g.GetCapacity(), 3072u);  // never shrinks
    g.Reserve(3073);
    EXPECT_EQ(g.GetCapacity(), 4096u);
    g.ReserveForSize(5000);
    EXPECT_EQ(g.GetCapacity(), 5120u);
}

TEST(ByteBuffer, ReadsDiscardsAndPrepends) {
    CByteBuffer b;
    b.Append("cdef", 4);
    b.Prepend("ab", 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetAt(0)), b.GetSize()), "abcdef");
    char out[16] = {};
    EXPECT_EQ(b.Read(out, 2), 2u);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(b.Discard(1), 1u);
    EXPECT_EQ(*b.GetAt(0), 'd');
    EXPECT_EQ(b.Read(out, 10), 3u);  // asks for more than it holds
    EXPECT_EQ(std::string(out, 3), "def");
    EXPECT_EQ(b.GetSize(), 0u);
    b.Append("xy", 2);
    EXPECT_EQ(b.Read(out, 1025), 0u);  // more than the capacity: nothing happens
    EXPECT_EQ(b.Discard(1025), 0u);
    EXPECT_EQ(b.GetSize(), 2u);
}

}  // namespace
