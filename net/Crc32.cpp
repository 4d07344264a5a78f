#include "net/Crc32.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/win/win.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "net/CpuFeatures.h"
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

std::uint32_t LoadWordLe(const unsigned char* p) {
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

// The constants below are bit-reflected powers of x modulo the polynomial: folding a 128-bit
// value forward by D bits multiplies its low half by x^(D+32) and its high half by x^(D-32).

// Adds the 16-byte blocks of p (n a multiple of 16) to the folded value x, then reduces it to 32
// bits (Barrett).
TAVO_CLMUL_TARGET std::uint32_t FinishClmul(__m128i x1, const unsigned char* p, std::size_t n) {
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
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

// Folds 64 bytes at a time with carry-less multiplies. n is at least 64 and a multiple of 16.
TAVO_CLMUL_TARGET std::uint32_t FoldClmul(std::uint32_t crc, const unsigned char* p,
                                          std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);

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
    return FinishClmul(x1, p, n);
}

#define TAVO_WIDE_TARGET __attribute__((target("vpclmulqdq,avx512f,pclmul,sse4.1")))

TAVO_WIDE_TARGET inline __m512i Load512(const unsigned char* p) {
    return _mm512_loadu_si512(p);
}

// x's four 128-bit lanes times k's, added to next.
TAVO_WIDE_TARGET inline __m512i Fold512(__m512i x, __m512i k, __m512i next) {
    const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

// The same folding sixteen 16-byte lanes at a time (256 bytes) on processors with 512-bit
// carry-less multiplies. n is at least 256 and a multiple of 16.
TAVO_WIDE_TARGET std::uint32_t FoldWide(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const long long a = 0x011542778a, b = 0x01322d1430, c = 0x0154442bd4, d = 0x01c6e41596;
    const __m512i by2048 = _mm512_set_epi64(b, a, b, a, b, a, b, a);
    const __m512i by512 = _mm512_set_epi64(d, c, d, c, d, c, d, c);
    __m512i x0 = _mm512_xor_si512(Load512(p), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, crc));
    __m512i x1 = Load512(p + 64);
    __m512i x2 = Load512(p + 128);
    __m512i x3 = Load512(p + 192);
    p += 256;
    n -= 256;
    while (n >= 256) {
        x0 = Fold512(x0, by2048, Load512(p));
        x1 = Fold512(x1, by2048, Load512(p + 64));
        x2 = Fold512(x2, by2048, Load512(p + 128));
        x3 = Fold512(x3, by2048, Load512(p + 192));
        p += 256;
        n -= 256;
    }
    x0 = Fold512(x0, by512, x1);
    x0 = Fold512(x0, by512, x2);
    x0 = Fold512(x0, by512, x3);
    while (n >= 64) {
        x0 = Fold512(x0, by512, Load512(p));
        p += 64;
        n -= 64;
    }
    // The four lanes into the last one: by 384, 256 and 128 bits.
    const __m512i lanes = _mm512_set_epi64(0, 0, 0x00ccaa009e, 0x01751997d0, 0x015a546366,
                                           0x00f1da05aa, 0x0174359406, 0x003db1ecdc);
    const __m512i t = Fold512(x0, lanes, _mm512_setzero_si512());
    // (The zero-masked extracts: the plain ones trip a false warning of GCC 12.)
    __m128i x = _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, t, 0),
                              _mm512_maskz_extracti32x4_epi32(0xF, t, 1));
    x = _mm_xor_si128(x, _mm512_maskz_extracti32x4_epi32(0xF, t, 2));
    x = _mm_xor_si128(x, _mm512_maskz_extracti32x4_epi32(0xF, x0, 3));
    return FinishClmul(x, p, n);
}

const bool kHasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
const bool kHasWideClmul = kHasClmul && CpuHasVpclmulqdq() && __builtin_cpu_supports("avx512f");
#else
const bool kHasClmul = false;
const bool kHasWideClmul = false;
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
        std::uint32_t a = LoadWordLe(data) ^ crc;
        std::uint32_t b = LoadWordLe(data + 4);
        crc = kSlices[7][a & 0xFF] ^ kSlices[6][(a >> 8) & 0xFF] ^ kSlices[5][(a >> 16) & 0xFF] ^
              kSlices[4][a >> 24] ^ kSlices[3][b & 0xFF] ^ kSlices[2][(b >> 8) & 0xFF] ^
              kSlices[1][(b >> 16) & 0xFF] ^ kSlices[0][b >> 24];
        data += 8;
        n -= 8;
    }
    return UpdateBytewise(crc, data, n);
}

std::uint32_t UpdateClmul(std::uint32_t crc, const unsigned char* data, std::size_t n) {
#ifdef TAVO_CRC_CLMUL
    if (kHasClmul && n >= 64) {
        const std::size_t blocks = n & ~static_cast<std::size_t>(15);
        crc = FoldClmul(crc, data, blocks);
        data += blocks;
        n -= blocks;
    }
#endif
    return UpdateSliced(crc, data, n);
}

std::uint32_t UpdateWide(std::uint32_t crc, const unsigned char* data, std::size_t n) {
#ifdef TAVO_CRC_CLMUL
    if (kHasWideClmul && n >= 256) {
        const std::size_t blocks = n & ~static_cast<std::size_t>(15);
        crc = FoldWide(crc, data, blocks);
        data += blocks;
        n -= blocks;
    }
#endif
    return UpdateClmul(crc, data, n);
}

std::uint32_t UpdateFast(std::uint32_t crc, const unsigned char* data, std::size_t n) {
    return UpdateWide(crc, data, n);
}

bool HasCarrylessMultiply() {
    return kHasClmul;
}

bool HasWideCarrylessMultiply() {
    return kHasWideClmul;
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
