#include "net/Crc32.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/win/win.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVO_CRC_CLMUL 1
#endif

namespace {

constexpr std::uint32_t Reflect(std::uint32_t v, int bits) {
    std::uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        if (v & (1u << i)) r |= 1u << (bits - 1 - i);
    }
    return r;
}

// Entry i: reflect8(i) shifted to the top, eight steps of the polynomial 0x04C11DB7, reflected.
constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = Reflect(i, 8) << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        table[i] = Reflect(c, 32);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

// Tables for slicing by eight: entry [k][i] is the register after byte i and k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<std::uint32_t, 256>, 8> s{};
    s[0] = kTable;
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i)
            s[k][i] = (s[k - 1][i] >> 8) ^ kTable[s[k - 1][i] & 0xFF];
    }
    return s;
}

constexpr auto kSlices = MakeSlices();

std::uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

#ifdef TAVO_CRC_CLMUL
#define TAVO_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

TAVO_CLMUL_TARGET inline __m128i Load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times the two constants of k (one per half), added to next.
TAVO_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds 64 bytes at a time with carry-less multiplies, then reduces to 32 bits (Barrett).
// n is at least 64 and a multiple of 16. The constants are powers of x modulo the
// polynomial, in the bit-reflected domain.
TAVO_CLMUL_TARGET std::uint32_t FoldClmul(std::uint32_t crc, const unsigned char* p,
                                          std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load128(p + 16);
    __m128i x3 = Load128(p + 32);
    __m128i x4 = Load128(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = Fold(x1, k1k2, Load128(p));
        x2 = Fold(x2, k1k2, Load128(p + 16));
        x3 = Fold(x3, k1k2, Load128(p + 32));
        x4 = Fold(x4, k1k2, Load128(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (n >= 16) {
        x1 = Fold(x1, k3k4, Load128(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // 64 bits to 32.
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

const bool kHasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
const bool kHasClmul = false;
#endif

// Progress bar messages (the common controls' values).
constexpr UINT kProgressSetPos = WM_USER + 2;
constexpr UINT kProgressSetRange32 = WM_USER + 6;
constexpr std::size_t kProgressBlock = 102400;

// What the background CRC thread works on; it frees it when done.
struct CrcContext {
    std::vector<unsigned char> data;
    HWND window = nullptr;
    HANDLE thread = nullptr;
};

DWORD WINAPI CrcThread(LPVOID parameter) {
    auto* context = static_cast<CrcContext*>(parameter);
    const HWND window = context->window;
    PostMessage(window, kProgressSetPos, 0, 0);
    PostMessage(window, kProgressSetRange32, 0, 100);
    const std::size_t size = context->data.size();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t offset = 0; offset < size; offset += kProgressBlock) {
        const std::size_t n = size - offset < kProgressBlock ? size - offset : kProgressBlock;
        crc = crc32_detail::UpdateFast(crc, context->data.data() + offset, n);
        PostMessage(window, kProgressSetPos,
                    static_cast<WPARAM>(static_cast<std::uint64_t>(offset) * 100 / size), 0);
    }
    if (IsWindow(window)) {
        PostMessage(GetParent(window), WM_CRC_DONE, reinterpret_cast<WPARAM>(context->thread),
                    static_cast<LPARAM>(~crc));
    }
    delete context;
    return 0;
}

}  // namespace

namespace crc32_detail {

std::uint32_t UpdateBytewise(std::uint32_t crc, const unsigned char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t UpdateSliced(std::uint32_t crc, const unsigned char* data, std::size_t n) {
    while (n >= 8) {
        std::uint32_t a = LoadLe32(data) ^ crc;
        std::uint32_t b = LoadLe32(data + 4);
        crc = kSlices[7][a & 0xFF] ^ kSlices[6][(a >> 8) & 0xFF] ^ kSlices[5][(a >> 16) & 0xFF] ^
              kSlices[4][a >> 24] ^ kSlices[3][b & 0xFF] ^ kSlices[2][(b >> 8) & 0xFF] ^
              kSlices[1][(b >> 16) & 0xFF] ^ kSlices[0][b >> 24];
        data += 8;
        n -= 8;
    }
    return UpdateBytewise(crc, data, n);
}

std::uint32_t UpdateFast(std::uint32_t crc, const unsigned char* data, std::size_t n) {
#ifdef TAVO_CRC_CLMUL
    if (kHasClmul && n >= 64) {
        std::size_t blocks = n & ~static_cast<std::size_t>(15);
        crc = FoldClmul(crc, data, blocks);
        data += blocks;
        n -= blocks;
    }
#endif
    return UpdateSliced(crc, data, n);
}

bool HasCarrylessMultiply() {
    return kHasClmul;
}

}  // namespace crc32_detail

CCrc32::CCrc32() : m_table(kTable.data()) {}

void CCrc32::Update(const unsigned char* data, int n, std::uint32_t* crc) const {
    if (!data || n <= 0 || !crc) return;
    *crc = crc32_detail::UpdateFast(*crc, data, static_cast<std::size_t>(n));
}

std::uint32_t CCrc32::Compute(const unsigned char* data, std::uint32_t n, HWND progress) {
    if (!data || n == 0) return 0;
    if (!progress) return ~crc32_detail::UpdateFast(0xFFFFFFFFu, data, n);
    auto* context = new CrcContext;
    context->data.assign(data, data + n);
    context->window = progress;
    context->thread = CreateThread(nullptr, 0, CrcThread, context, CREATE_SUSPENDED, nullptr);
    if (!context->thread) {
        delete context;
        return 0;
    }
    const HANDLE thread = context->thread;
    ResumeThread(thread);
    return HandleToUlong(thread);
}
