// CRC-32 and AES against published values and against each other's fast and plain paths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/Aes.h"
#include "net/Crc32.h"
#include "platform/win/win.h"

namespace {

std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

std::vector<unsigned char> Hex(const char* text) {
    std::vector<unsigned char> v;
    // Takes two digits at a time; a single digit left at the end is ignored.
    for (std::size_t i = 0; text[i] && text[i + 1]; i += 2) {
        unsigned value = 0;
        std::sscanf(text + i, "%2x", &value);
        v.push_back(static_cast<unsigned char>(value));
    }
    return v;
}

// Restores the AES path choice when a test ends.
struct HardwareSetting {
    // SetHardwareAllowed returns the former choice, which the destructor puts back, even when an
    // ASSERT leaves the test early. The object needs a name: an unnamed one would end in the same
    // statement and the setting with it.
    explicit HardwareSetting(bool allowed) : previous(aes_detail::SetHardwareAllowed(allowed)) {}
    ~HardwareSetting() { aes_detail::SetHardwareAllowed(previous); }
    bool previous;
};

TEST(NetCrc32, TableAndCheckValue) {
    CCrc32 crc;
    EXPECT_EQ(crc.Table()[0], 0u);
    // The entries and the check value below belong to the CRC-32 with the reflected polynomial,
    // the same one zlib computes.
    EXPECT_EQ(crc.Table()[1], 0x77073096u);
    EXPECT_EQ(crc.Table()[255], 0x2D02EF8Du);
    const char* digits = "123456789";
    EXPECT_EQ(crc.Compute(reinterpret_cast<const unsigned char*>(digits), 9), 0xCBF43926u);
    // Null data gives 0 whatever length is passed, the same result as for no bytes at all.
    EXPECT_EQ(crc.Compute(nullptr, 5), 0u);
    EXPECT_EQ(crc.Compute(reinterpret_cast<const unsigned char*>(digits), 0), 0u);
}

TEST(NetCrc32, EveryPathAgreesWithZlib) {
    // Just enough for the longest case: 100000 bytes from offset 3.
    const auto data = RandomBytes(100003, 1);
    CCrc32 crc;
    // Lengths around the 16-, 64- and 256-byte steps of the folding paths, odd offsets included.
    for (std::size_t n : {1u,   15u,  16u,  17u,  63u,  64u,  65u,  127u, 128u,  200u,  255u,
                          256u, 257u, 271u, 319u, 320u, 511u, 512u, 575u, 4000u, 4060u, 100000u}) {
        for (std::size_t offset : {0u, 3u}) {
            const unsigned char* p = data.data() + offset;
            const auto expected = static_cast<std::uint32_t>(crc32(0, p, n));
            SCOPED_TRACE(testing::Message() << "n=" << n << " offset=" << offset);
            EXPECT_EQ(crc.Compute(p, static_cast<std::uint32_t>(n)), expected);
            // The detail functions take and return the raw register: the caller starts it at all
            // ones and inverts the result, which Compute does itself.
            EXPECT_EQ(~crc32_detail::UpdateBytewise(0xFFFFFFFFu, p, n), expected);
            EXPECT_EQ(~crc32_detail::UpdateSliced(0xFFFFFFFFu, p, n), expected);
            // Each processor path (each falls back to the next where the processor lacks it).
            EXPECT_EQ(~crc32_detail::UpdateClmul(0xFFFFFFFFu, p, n), expected);
            EXPECT_EQ(~crc32_detail::UpdateWide(0xFFFFFFFFu, p, n), expected);
            // Update continues a running register across calls.
            std::uint32_t reg = 0xFFFFFFFFu;
            // Splits the data in two. For n = 1 the first call gets 0 bytes and must leave the
            // register as it is; for n = 15 the parts are 7 and 8 bytes.
            crc.Update(p, static_cast<int>(n / 2), &reg);
            crc.Update(p + n / 2, static_cast<int>(n - n / 2), &reg);
            EXPECT_EQ(~reg, expected);
        }
    }
}

TEST(NetCrc32, BackgroundComputeReportsProgressThenTheResult) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "NetCrcTestWindow";
    RegisterClass(&wc);
    const HWND parent = CreateWindowEx(0, "NetCrcTestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, nullptr, nullptr);
    // The bar receives the progress messages and its parent the final one, so the test needs this
    // pair of windows.
    const HWND bar = CreateWindowEx(0, "NetCrcTestWindow", "", WS_CHILD, 0, 0, 0, 0, parent,
                                    nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent && bar);
    const auto data = RandomBytes(250000, 9);
    CCrc32 crc;
    // With a window given, the work runs on a thread of its own and the call returns that thread's
    // handle as a number. The data must stay in place until the thread has finished.
    const std::uint32_t thread = crc.Compute(data.data(), 250000, bar);
    ASSERT_NE(thread, 0u);

    std::vector<std::pair<UINT, WPARAM>> progress;
    bool done = false;
    const DWORD start = GetTickCount();
    // Gives up after 10 seconds. The unsigned difference stays right even if the tick count wraps
    // round to 0 in between.
    while (!done && GetTickCount() - start < 10000) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == bar) progress.emplace_back(msg.message, msg.wParam);
            if (msg.hwnd == parent && msg.message == WM_CRC_DONE) {
                // The final message names the thread, so a receiver can tell several computations
                // apart, and carries the CRC in lParam.
                EXPECT_EQ(msg.wParam, static_cast<WPARAM>(thread));
                EXPECT_EQ(static_cast<std::uint32_t>(msg.lParam),
                          static_cast<std::uint32_t>(crc32(0, data.data(), 250000)));
                done = true;
            }
        }
        // Sleeps until a message arrives, for at most a second, instead of spinning.
        if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
    EXPECT_TRUE(done);
    // Position 0, range 0..100, then after each 102,400-byte block the share before it.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_USER + 2, 0}, {WM_USER + 6, 0}, {WM_USER + 2, 0}, {WM_USER + 2, 40}, {WM_USER + 2, 81}};
    // Shares are rounded down: 102,400 of 250,000 bytes is 40.96 percent, sent as 40, and 204,800
    // is 81.92, sent as 81. No position of 100 is sent.
    EXPECT_EQ(progress, expected);
    const HANDLE handle = UlongToHandle(thread);
    // The final message is posted while the thread may still be running, so the test waits for its
    // end before closing the handle, which is the caller's to close.
    EXPECT_EQ(WaitForSingleObject(handle, 60000), WAIT_OBJECT_0);
    CloseHandle(handle);
    DestroyWindow(bar);
    DestroyWindow(parent);
}

struct AesVector {
    // Key and cipher text are hexadecimal text, turned into bytes by Hex; the key's length must
    // match bits.
    const char* key;
    int bits;
    const char* cipherText;
};

// The example vectors of the AES standard (plain text 00112233...eeff).
const AesVector kVectors[] = {
    {"000102030405060708090a0b0c0d0e0f", 128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", 192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 256,
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(NetAes, StandardVectorsOnBothPaths) {
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    for (bool hardware : {false, true}) {
        // Lasts for one round of the loop, so each path starts from the original choice.
        HardwareSetting setting(hardware);
        for (const auto& v : kVectors) {
            SCOPED_TRACE(testing::Message() << "bits=" << v.bits << " hardware=" << hardware);
            CAes aes;
            ASSERT_TRUE(aes.SetKey(Hex(v.key).data(), v.bits));
            unsigned char out[16], back[16];
            aes.EncryptBlock(plain.data(), out);
            EXPECT_EQ(std::vector<unsigned char>(out, out + 16), Hex(v.cipherText));
            aes.DecryptBlock(out, back);
            EXPECT_EQ(0, std::memcmp(back, plain.data(), 16));
        }
    }
}

TEST(NetAes, TableAndInstructionPathsAgreeOnBuffers) {
    // Without the instructions both runs would take the table path, and comparing them would prove
    // nothing.
    if (!aes_detail::HardwareAvailable()) GTEST_SKIP() << "no AES instructions";
    const auto key = RandomBytes(16, 2);
    const auto data = RandomBytes(4007, 3);
    // 4007 bytes are 250 whole blocks and 7 bytes more, so the output takes 251 blocks, 4016
    // bytes.
    std::vector<unsigned char> soft(4016), hard(4016), back(4016);
    int n = 0;
    CAes aes;
    ASSERT_TRUE(aes.SetKey(key.data(), 128));
    {
        // The inner braces end the setting right after this call, so the next encryption can use
        // the instructions again.
        HardwareSetting setting(false);
        ASSERT_TRUE(aes.EncryptBuffer(data.data(), 4007, soft.data(), &n));
    }
    ASSERT_TRUE(aes.EncryptBuffer(data.data(), 4007, hard.data(), &n));
    EXPECT_EQ(n, 4016);
    EXPECT_EQ(soft, hard);
    {
        // Here the table path deciphers what the instructions enciphered; further down the roles
        // are swapped.
        HardwareSetting setting(false);
        ASSERT_TRUE(aes.DecryptBuffer(hard.data(), 4016, back.data(), &n));
    }
    EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 4007));
    // The instructions decipher the table path's blocks the same way (sixteen at a time first
    // where the processor has the 512-bit instructions).
    std::vector<unsigned char> backHard(4016);
    ASSERT_TRUE(aes.DecryptBuffer(soft.data(), 4016, backHard.data(), &n));
    EXPECT_EQ(backHard, back);
    // The partial last block was zero-filled before it was enciphered.
    EXPECT_EQ(std::vector<unsigned char>(back.begin() + 4007, back.end()),
              std::vector<unsigned char>(9, 0));
}

TEST(NetAes, RefusesBadKeysAndPartialBlocks) {
    const auto key = RandomBytes(32, 4);
    CAes aes;
    for (int bits : {0, 64, 127, 129, 320})
        EXPECT_FALSE(aes.SetKey(key.data(), bits)) << bits;
    EXPECT_FALSE(aes.SetKey(nullptr, 128));
    // A refused key leaves the object without one, which is why EncryptBuffer fails below.
    EXPECT_FALSE(aes.HasKey());
    unsigned char out[32];
    int n = 0;
    EXPECT_FALSE(aes.EncryptBuffer(key.data(), 16, out, &n));  // no key schedule
    ASSERT_TRUE(aes.SetKey(key.data(), 128));
    // A null output only asks for the size: 17 is rounded up to 32. With a real output the same 17
    // bytes are refused, since part of a block cannot be deciphered.
    EXPECT_TRUE(aes.DecryptBuffer(key.data(), 17, nullptr, &n));  // size only
    EXPECT_EQ(n, 32);
    EXPECT_FALSE(aes.DecryptBuffer(key.data(), 17, out, &n));
    // No input is a success with no output; no block of fill is added.
    EXPECT_TRUE(aes.EncryptBuffer(key.data(), 0, out, &n));
    EXPECT_EQ(n, 0);
}

}  // namespace
