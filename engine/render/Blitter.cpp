// The blitter: one family of inner loops per source layout, placement and blending rule.
// Integer arithmetic only inside the loops; blends shift by 8.
#include "engine/render/Blitter.h"

#include "engine/base/EngineUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The largest temporary buffer a scaled draw may make (pixels).
constexpr std::int64_t kMaxScaledPixels = 16 << 20;

// The paths that draw (SetBlitPaths).
BlitPaths g_paths = BlitPaths::Best;
bool FastPaths() {
    return g_paths != BlitPaths::General;
}

// Blends colour s over d with weight a (0..255) on the three colour channels of packed
// 0xAARRGGBB pixels: (s * a + d * (255 - a)) >> 8 per channel. The alpha byte of the result is 0.
inline std::uint32_t Blend(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
    std::uint32_t na = 255 - a;
    std::uint32_t rb = (((s & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8) & 0xFF00FF;
    std::uint32_t g = (((s & 0xFF00) * a + (d & 0xFF00) * na) >> 8) & 0xFF00;
    return rb | g;
}

inline std::uint32_t Rgb(std::uint32_t c) {
    return c & 0xFFFFFF;
}
inline std::uint32_t AlphaOf(std::uint32_t c) {
    return c >> 24;
}

// Fade factor: alpha x 255 truncated (alpha is clamped first so the conversion is defined).
inline int FadeFactor(double alpha) {
    return static_cast<int>(std::clamp(alpha, -1e6, 1e6) * 255);
}

// A source pixel as the loops see it: its colour 0xAARRGGBB and whether it is keyed.
struct Px {
    std::uint32_t c;
    bool keyed;
};

struct Source {
    const std::uint8_t* pixels;
    std::int32_t rowLength;
    std::int32_t x, y, w, h;  // the region
    std::uint32_t colorKey;
    std::uint32_t lut[256];  // palette as 0xFFRRGGBB
};

struct Fetch32 {
    const Source& s;
    Px operator()(std::int32_t x, std::int32_t y) const {
        std::uint32_t c;
        std::memcpy(&c, s.pixels + (std::size_t(s.y + y) * s.rowLength + s.x + x) * 4, 4);
        return {c, AlphaOf(c) == 0};
    }
};
struct FetchIndex8 {
    const Source& s;
    Px operator()(std::int32_t x, std::int32_t y) const {
        std::uint8_t i = s.pixels[std::size_t(s.y + y) * s.rowLength + s.x + x];
        return {s.lut[i], i == s.colorKey};
    }
};
struct FetchIndex16 {
    const Source& s;
    Px operator()(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = s.pixels + (std::size_t(s.y + y) * s.rowLength + s.x + x) * 2;
        return {Rgb(s.lut[p[0]]) | (std::uint32_t{p[1]} << 24), p[0] == s.colorKey || p[1] == 0};
    }
};

struct Target {
    std::uint32_t* pixels;
    std::int32_t width, height;
    std::int32_t left, top;                   // the item's top-left corner
    std::int32_t clipL, clipT, clipR, clipB;  // inside the destination
};

// The region placed 1:1 from the top-left corner and clipped: where it lands in the destination
// (x0, y0), where that part starts in the region (sx, sy), and its size.
struct Placed {
    std::int32_t x0, y0, sx, sy, w, h;
};
Placed ClipUnrotated(const Target& t, const Source& s) {
    Placed p{t.left, t.top, 0, 0, s.w, s.h};
    if (p.x0 < t.clipL) {
        p.sx = t.clipL - p.x0;
        p.w -= p.sx;
        p.x0 = t.clipL;
    }
    if (p.y0 < t.clipT) {
        p.sy = t.clipT - p.y0;
        p.h -= p.sy;
        p.y0 = t.clipT;
    }
    if (std::int64_t{p.x0} + p.w > t.clipR) p.w = t.clipR - p.x0;
    if (std::int64_t{p.y0} + p.h > t.clipB) p.h = t.clipB - p.y0;
    return p;
}

// Unrotated placement: the region 1:1 from the top-left corner, clipped once.
template <class Fetch, class Write>
void DrawUnrotated(const Target& t, const Source& s, Fetch fetch, Write write) {
    Placed p = ClipUnrotated(t, s);
    if (p.w <= 0 || p.h <= 0) return;
    for (std::int32_t j = 0; j < p.h; ++j) {
        std::uint32_t* d = t.pixels + std::size_t(p.y0 + j) * t.width + p.x0;
        for (std::int32_t i = 0; i < p.w; ++i)
            write(d[i], fetch(p.sx + i, p.sy + j));
    }
}

// No row writer.
struct Unset {};

// The half sizes and the radius of the rotated square of a region.
struct Square {
    std::int32_t hw, hh, r;
};
Square RegionSquare(std::int32_t w, std::int32_t h) {
    Square q{(w + 1) / 2, (h + 1) / 2, 0};
    if (w >= 1 && h >= 1) {
        q.r = static_cast<std::int32_t>(
            std::floor(std::sqrt(double(q.hw) * q.hw + double(q.hh) * q.hh) + 0.5));
    }
    return q;
}

// Calls visit(i, j, dest pixel) for the pixels of the 2R x 2R square inside the clip.
template <class Visit>
void ForSquare(const Target& t, std::int32_t r, Visit visit) {
    std::int64_t side = 2 * std::int64_t{r};
    std::int64_t j0 = std::max<std::int64_t>(0, t.clipT - std::int64_t{t.top});
    std::int64_t j1 = std::min<std::int64_t>(side, t.clipB - std::int64_t{t.top});
    std::int64_t i0 = std::max<std::int64_t>(0, t.clipL - std::int64_t{t.left});
    std::int64_t i1 = std::min<std::int64_t>(side, t.clipR - std::int64_t{t.left});
    for (std::int64_t j = j0; j < j1; ++j) {
        std::int64_t row = (t.top + j) * t.width + t.left;
        for (std::int64_t i = i0; i < i1; ++i) {
            visit(static_cast<std::int32_t>(i - r), static_cast<std::int32_t>(j - r),
                  t.pixels[row + i]);
        }
    }
}

// DrawRotated when the fixed-point cosine or sine is 0 (quarter and half turns; tiny angles):
// the rule below then makes each source coordinate depend on one destination coordinate only,
// the row's (dy) or the column's (dx). The column's coordinates are worked out once, rows whose
// own coordinate misses the region are skipped, and each row walks only the columns that meet
// the region: the same pixels as the per-pixel walk, visiting a quarter of a long item's square.
// With true-colour sources and a row writer (see DrawRows), each row's pixels are gathered into
// a line, columns that miss the region as 0 (keyed), and written as a row.
template <class Fetch, class Write, class Row>
void DrawAxisTurned(const Target& t, const Source& s, const Square& q, std::int64_t c,
                    std::int64_t sn, Fetch fetch, Write write, Row row) {
    std::int64_t r = q.r, side = 2 * r;
    std::int64_t j0 = std::max<std::int64_t>(0, t.clipT - std::int64_t{t.top});
    std::int64_t j1 = std::min<std::int64_t>(side, t.clipB - std::int64_t{t.top});
    std::int64_t i0 = std::max<std::int64_t>(0, t.clipL - std::int64_t{t.left});
    std::int64_t i1 = std::min<std::int64_t>(side, t.clipR - std::int64_t{t.left});
    if (j0 >= j1 || i0 >= i1) return;
    // Cosine 0: the row gives x and the column y; sine 0: the row gives y and the column x.
    auto walk = [&](auto rowGivesX) {
        constexpr bool kRowX = decltype(rowGivesX)::value;
        const std::int64_t rowLimit = kRowX ? s.w : s.h, colLimit = kRowX ? s.h : s.w;
        std::vector<std::int32_t> col(static_cast<std::size_t>(i1 - i0));
        std::int64_t first = i1, last = i0 - 1;
        for (std::int64_t i = i0; i < i1; ++i) {
            std::int64_t dx = i - r;
            std::int64_t v = kRowX ? q.hh - ((-dx * sn) >> 10) : q.hw + ((dx * c) >> 10);
            bool in = v >= 0 && v < colLimit;
            col[static_cast<std::size_t>(i - i0)] = in ? static_cast<std::int32_t>(v) : -1;
            if (in) {
                first = std::min(first, i);
                last = i;
            }
        }
        constexpr bool kGather = std::is_same_v<Fetch, Fetch32> && !std::is_same_v<Row, Unset>;
        const std::size_t n = first <= last ? static_cast<std::size_t>(last - first + 1) : 0;
        // Gathering: each column's part of the source pixel's index (-1: no pixel) and the line.
        std::vector<std::int64_t> part(kGather ? n : 0);
        std::vector<std::uint32_t> line(kGather ? n : 0);
        for (std::size_t k = 0; k < part.size(); ++k) {
            std::int64_t v = col[static_cast<std::size_t>(first - i0) + k];
            part[k] = v < 0 ? -1 : kRowX ? (s.y + v) * std::int64_t{s.rowLength} : s.x + v;
        }
        for (std::int64_t j = j0; j < j1; ++j) {
            std::int64_t dy = j - r;
            std::int64_t u = kRowX ? q.hw + ((-dy * sn) >> 10) : q.hh - ((-dy * c) >> 10);
            if (u < 0 || u >= rowLimit) continue;
            std::uint32_t* d = t.pixels + (t.top + j) * t.width + t.left;
            if constexpr (kGather) {
                // Fetch32 of (x, y) reads pixel (s.y + y) * rowLength + s.x + x.
                std::int64_t rowPart = kRowX ? s.x + u : (s.y + u) * std::int64_t{s.rowLength};
                for (std::size_t k = 0; k < n; ++k) {
                    if (part[k] < 0) {
                        line[k] = 0;
                    } else {
                        std::memcpy(&line[k], s.pixels + (part[k] + rowPart) * 4, 4);
                    }
                }
                if (n)
                    row(d + first, reinterpret_cast<const std::uint8_t*>(line.data()),
                        static_cast<std::int32_t>(n));
                continue;
            }
            for (std::int64_t i = first; i <= last; ++i) {
                std::int32_t v = col[static_cast<std::size_t>(i - i0)];
                if (v < 0) continue;
                write(d[i], kRowX ? fetch(std::int32_t(u), v) : fetch(v, std::int32_t(u)));
            }
        }
    };
    if (c == 0) {
        walk(std::true_type{});
    } else {
        walk(std::false_type{});
    }
}

// Rotated placement, nearest source pixel (10-bit fixed-point sine and cosine). A row writer
// (true colour only) may stand in for write on the quarter-turn path.
template <class Fetch, class Write, class Row = Unset>
void DrawRotated(const Target& t, const Source& s, double angle, Fetch fetch, Write write,
                 Row row = {}) {
    Square q = RegionSquare(s.w, s.h);
    double rho = angle * 3.14159 / 180;
    std::int64_t c = static_cast<std::int32_t>(std::cos(rho) * 1024);
    std::int64_t sn = static_cast<std::int32_t>(std::sin(rho) * 1024);
    if (FastPaths() && (c == 0 || sn == 0))
        return DrawAxisTurned(t, s, q, c, sn, fetch, write, row);
    ForSquare(t, q.r, [&](std::int32_t dx, std::int32_t dy, std::uint32_t& d) {
        std::int64_t x = q.hw + ((dx * c - dy * sn) >> 10);
        std::int64_t y = q.hh - ((-dy * c - dx * sn) >> 10);
        if (x >= 0 && x < s.w && y >= 0 && y < s.h)
            write(d, fetch(std::int32_t(x), std::int32_t(y)));
    });
}

// Rotated placement with bilinear mixing (16.16 fixed point) and BlendSmoothPixel.
template <class Fetch>
void DrawSmooth(const Target& t, const Source& s, double angle, double alpha, Fetch fetch) {
    Square q = RegionSquare(s.w, s.h);
    double rho = angle * 3.14159 / 180;
    std::int64_t c16 = static_cast<std::int32_t>(std::cos(rho) * 65536);
    std::int64_t s16 = static_cast<std::int32_t>(std::sin(rho) * 65536);
    std::uint32_t k = static_cast<std::uint8_t>(FadeFactor(alpha));
    ForSquare(t, q.r, [&](std::int32_t dx, std::int32_t dy, std::uint32_t& d) {
        std::int64_t X = dx * c16 - dy * s16 + std::int64_t{s.w + 1} * 32768;
        std::int64_t Y = dx * s16 + dy * c16 + std::int64_t{s.h + 1} * 32768;
        std::int64_t x = X >> 16, y = Y >> 16;
        if (x < 0 || x >= s.w || y < 0 || y >= s.h) return;
        std::uint32_t m = fetch(std::int32_t(x), std::int32_t(y)).c;
        if (x > 0 && y > 0 && x < s.w - 1 && y < s.h - 1) {
            std::uint32_t fx = (X >> 8) & 255, fy = (Y >> 8) & 255, f = fx * fy >> 8;
            std::uint32_t w00 = 256 - fx - fy + f, w10 = fx - f, w01 = fy - f;
            std::uint32_t p10 = fetch(std::int32_t(x + 1), std::int32_t(y)).c;
            std::uint32_t p01 = fetch(std::int32_t(x), std::int32_t(y + 1)).c;
            std::uint32_t p11 = fetch(std::int32_t(x + 1), std::int32_t(y + 1)).c;
            std::uint32_t mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                std::uint32_t v = ((m >> shift) & 255) * w00 + ((p10 >> shift) & 255) * w10 +
                                  ((p01 >> shift) & 255) * w01 + ((p11 >> shift) & 255) * f;
                mixed |= ((v >> 8) & 255) << shift;
            }
            m = mixed;
        }
        // BlendSmoothPixel
        std::uint32_t a = AlphaOf(m) * k >> 8;
        if (AlphaOf(d) == 0) {
            d = Rgb(m) | (a << 24);
        } else {
            d = Blend(m, d, a) | (std::max(a, 255 - a) << 24);
        }
    });
}

// Blending rules of the members ---------------------------------------------------------------

struct Fade {
    bool full;        // full strength
    std::uint32_t k;  // fade factor when not full
    std::uint32_t Weight(std::uint32_t sa) const { return full ? sa : sa * k >> 8; }
};

// Members with alpha over the destination: copy onto transparent pixels, else blend.
struct WriteAlphaOver {
    Fade f;
    void operator()(std::uint32_t& d, Px p) const {
        if (p.keyed) return;
        std::uint32_t a = f.Weight(AlphaOf(p.c));
        std::uint32_t da = AlphaOf(d);
        if (da == 0) {
            d = Rgb(p.c) | (a << 24);
        } else {
            d = Blend(p.c, d, a) | (std::max(da, a) << 24);
        }
    }
};

// Members with alpha over a background colour: drawn when the source alpha passes the test.
template <class Pass>
struct WriteAlphaOverBack {
    Fade f;
    std::uint32_t back;
    Pass pass;
    void operator()(std::uint32_t& d, Px p) const {
        if (p.keyed || !pass(AlphaOf(p.c))) return;
        d = Blend(p.c, back, f.Weight(AlphaOf(p.c))) | 0xFF000000u;
    }
};

// Flag 8: only over opaque destination pixels, always blended, destination alpha kept.
template <class Pass>
struct WriteOnOpaque {
    Fade f;
    bool hasBack;
    std::uint32_t back;
    Pass pass;
    void operator()(std::uint32_t& d, Px p) const {
        if (p.keyed || AlphaOf(d) != 255 || !pass(AlphaOf(p.c))) return;
        d = Blend(p.c, hasBack ? back : d, f.Weight(AlphaOf(p.c))) | (d & 0xFF000000u);
    }
};

// Members without alpha at full strength: the pixel as it stands.
struct WriteSolid {
    void operator()(std::uint32_t& d, Px p) const {
        if (!p.keyed) d = p.c;
    }
};

// Members without alpha while fading: weight k over the destination or the background colour.
struct WriteSolidFade {
    std::uint32_t k;
    bool hasBack;
    std::uint32_t back;
    void operator()(std::uint32_t& d, Px p) const {
        if (!p.keyed) d = Blend(p.c, hasBack ? back : d, k) | 0xFF000000u;
    }
};

struct PassAll {
    bool operator()(std::uint32_t) const { return true; }
};
struct PassAtLeast {
    std::uint32_t threshold;
    bool operator()(std::uint32_t a) const { return a >= threshold; }
};
struct PassAbove {
    std::uint32_t threshold;
    bool operator()(std::uint32_t a) const { return a > threshold; }
};

struct Job {
    Target t;
    const Source& s;
    double alpha;
    std::uint32_t backColor;
    double angle;
    bool hasBack() const { return backColor != IMG_MAGENTA; }
    // The background colour as a packed 0x00RRGGBB pixel.
    std::uint32_t back() const {
        return ((backColor & 0xFF) << 16) | (backColor & 0xFF00) | ((backColor >> 16) & 0xFF);
    }
    std::uint32_t threshold() const { return backColor >> 24; }
    std::uint32_t k() const { return static_cast<std::uint32_t>(FadeFactor(alpha)) & 0xFFFF; }
};

// Rows for a row writer: h rows of w true-colour pixels, the destination's rows dPitch pixels
// apart and the source's sPitch bytes apart.
struct RowBlock {
    std::uint32_t* d;
    std::size_t dPitch;
    const std::uint8_t* src;
    std::size_t sPitch;
    std::int32_t w, h;
};

// One row of a block, as a block of its own.
RowBlock OneRow(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) {
    return RowBlock{d, 0, src, 0, w, 1};
}

// How many rows ahead the destination is fetched into the cache.
constexpr std::int32_t kPrefetchRows = 8;

// Asks for the destination pixels of row j + kPrefetchRows of the block. Each row of an item
// lies in another page of the frame, and the processor's own prefetcher stays within a page,
// so without this every row of an item would start by waiting for memory.
// Always inlined: GCC 12 drops the calls of a function that only prefetches (it finds that the
// function changes no memory), so the prefetches must be in the caller's own body.
__attribute__((always_inline)) inline void PrefetchAhead(const RowBlock& b, std::int32_t j) {
    if (j + kPrefetchRows >= b.h) return;
    const std::uint32_t* ahead = b.d + (j + kPrefetchRows) * b.dPitch;
    for (std::int32_t k = 0; k < b.w; k += 16)
        __builtin_prefetch(ahead + k, 1);
    __builtin_prefetch(ahead + b.w - 1, 1);
}

// Calls row(d, src, w) for each row of the block.
template <class Row>
void ForEachRow(const RowBlock& b, Row row) {
    for (std::int32_t j = 0; j < b.h; ++j) {
        PrefetchAhead(b, j);
        row(b.d + j * b.dPitch, b.src + j * b.sPitch, b.w);
    }
}

#if defined(__x86_64__)
#define TAVO_AVX2 __attribute__((target("avx2")))

// Blend on eight pixels: (s * a + d * (255 - a)) >> 8 on every byte, a being the weight (0..255)
// in the low byte of each pixel's lane (the other bytes of a are 0).
TAVO_AVX2 inline __m256i Blend8(__m256i sv, __m256i dv, __m256i a) {
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
    __m256i a16 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i alo = _mm256_unpacklo_epi32(a16, a16), ahi = _mm256_unpackhi_epi32(a16, a16);
    __m256i lo = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), alo),
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255, alo)));
    __m256i hi = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ahi),
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255, ahi)));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

// The weight of eight source alphas under a fade.
TAVO_AVX2 inline __m256i Weight8(__m256i sa, Fade f) {
    return f.full ? sa : _mm256_srli_epi32(_mm256_mullo_epi16(sa, _mm256_set1_epi32(int(f.k))), 8);
}

// WriteAlphaOver on eight pixels: keyed (alpha 0) source pixels leave the destination,
// transparent destination pixels take the colour with alpha a, others blend with weight a and
// keep the larger alpha.
TAVO_AVX2 inline __m256i AlphaOver8(__m256i sv, __m256i dv, Fade f) {
    const __m256i zero = _mm256_setzero_si256(), rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    __m256i sa = _mm256_srli_epi32(sv, 24);
    __m256i keyed = _mm256_cmpeq_epi32(sa, zero);
    __m256i copy = _mm256_cmpeq_epi32(_mm256_srli_epi32(dv, 24), zero);
    __m256i a = Weight8(sa, f);
    __m256i aTop = _mm256_slli_epi32(a, 24);
    __m256i outBlend = _mm256_or_si256(_mm256_and_si256(Blend8(sv, dv, a), rgbMask),
                                       _mm256_max_epu8(_mm256_andnot_si256(rgbMask, dv), aTop));
    __m256i outCopy = _mm256_or_si256(_mm256_and_si256(sv, rgbMask), aTop);
    __m256i out = _mm256_blendv_epi8(outBlend, outCopy, copy);
    return _mm256_blendv_epi8(out, dv, keyed);
}

// WriteAlphaOver along a row, eight pixels at a time. Returns the number of pixels done (a
// multiple of 8).
TAVO_AVX2 std::int32_t AlphaOverAvx2(std::uint32_t* d, const std::uint8_t* src, std::int32_t w,
                                     Fade f) {
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(255);
    const __m256i one = _mm256_set1_epi8(1), alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        __m256i sa = _mm256_srli_epi32(sv, 24);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) continue;
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        if (f.full && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, opaque)) == -1) {
            // Weight 255: each channel becomes (s * 255) >> 8, that is s - 1 (0 stays 0).
            __m256i copy = _mm256_cmpeq_epi32(_mm256_srli_epi32(dv, 24), zero);
            __m256i blended = _mm256_or_si256(_mm256_subs_epu8(sv, one), alphaMask);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_blendv_epi8(blended, sv, copy));
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), AlphaOver8(sv, dv, f));
    }
    return i;
}

// WriteAlphaOverBack on eight pixels that pass: the blend over the background colour, opaque;
// lanes that do not pass come out 0.
TAVO_AVX2 inline __m256i AlphaOverBack8(__m256i sv, __m256i pass, __m256i backv, Fade f) {
    __m256i a = Weight8(_mm256_srli_epi32(sv, 24), f);
    __m256i out = _mm256_or_si256(Blend8(sv, backv, a), _mm256_set1_epi32(int(0xFF000000u)));
    return _mm256_and_si256(out, pass);
}

// WriteAlphaOverBack<PassAbove> along a row of at least 8 pixels: source pixels whose alpha is
// above the threshold become their blend over the background colour, opaque; the others leave
// the destination. A pixel's result does not depend on the destination, so the last eight
// pixels are done again as one vector that overlaps the one before.
TAVO_AVX2 void AlphaOverBackAvx2(std::uint32_t* d, const std::uint8_t* src, std::int32_t w, Fade f,
                                 std::uint32_t back, std::uint32_t threshold) {
    const __m256i backv = _mm256_set1_epi32(int(back)), above = _mm256_set1_epi32(int(threshold));
    for (std::int32_t next = 0; next < w; next += 8) {
        std::int32_t i = std::min(next, w - 8);
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        __m256i pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(sv, 24), above);
        int mask = _mm256_movemask_epi8(pass);
        if (mask == 0) continue;
        __m256i out = AlphaOverBack8(sv, pass, backv, f);
        if (mask != -1) {
            __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            out = _mm256_blendv_epi8(dv, out, pass);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
}

// WriteSolid along a row of at least 8 true-colour pixels: keyed (alpha 0) source pixels leave
// the destination, the others replace it. Drawing a pixel twice gives what drawing it once
// does, so the last eight pixels are done as one vector that overlaps the one before.
TAVO_AVX2 void KeyedAvx2(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) {
    const __m256i zero = _mm256_setzero_si256();
    for (std::int32_t next = 0; next < w; next += 8) {
        std::int32_t i = std::min(next, w - 8);
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        __m256i keyed = _mm256_cmpeq_epi32(_mm256_srli_epi32(sv, 24), zero);
        int mask = _mm256_movemask_epi8(keyed);
        if (mask == -1) continue;
        if (mask != 0) {
            __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            sv = _mm256_blendv_epi8(sv, dv, keyed);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), sv);
    }
}
#undef TAVO_AVX2

// GCC 12's AVX-512 headers warn that their own undefined vectors may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// WriteSolid along rows with AVX-512, sixteen pixels at a time: the non-keyed pixels are
// stored under a mask, so the destination is never read; the row's end is masked too.
__attribute__((target("avx512f"))) void KeyedAvx512(const RowBlock& b) {
    const std::int32_t w = b.w;
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    for (std::int32_t j = 0; j < b.h; ++j) {
        PrefetchAhead(b, j);
        std::uint32_t* d = b.d + j * b.dPitch;
        const std::uint8_t* src = b.src + j * b.sPitch;
        for (std::int32_t i = 0; i < w; i += 16) {
            __mmask16 in = w - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (w - i)) - 1);
            __m512i sv = _mm512_maskz_loadu_epi32(in, src + std::size_t(i) * 4);
            _mm512_mask_storeu_epi32(d + i, _mm512_mask_test_epi32_mask(in, sv, alpha), sv);
        }
    }
}

// WriteAlphaOver along rows with AVX-512, sixteen pixels at a time (AlphaOver8's rule): only
// the lanes of non-keyed source pixels inside the row are read from and stored to the
// destination. Where every such pixel is opaque at full strength, the blend reduces to
// s - 1 on each channel (AlphaOverAvx2's shortcut).
__attribute__((target("avx512f,avx512bw"))) void AlphaOverAvx512(const RowBlock& b, Fade f) {
    const std::int32_t w = b.w;
    const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i rgbMask = _mm512_set1_epi32(0x00FFFFFF), k = _mm512_set1_epi32(int(f.k));
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u)), one = _mm512_set1_epi8(1);
    for (std::int32_t j = 0; j < b.h; ++j) {
        PrefetchAhead(b, j);
        std::uint32_t* d = b.d + j * b.dPitch;
        const std::uint8_t* src = b.src + j * b.sPitch;
        for (std::int32_t i = 0; i < w; i += 16) {
            __mmask16 in = w - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (w - i)) - 1);
            __m512i sv = _mm512_maskz_loadu_epi32(in, src + std::size_t(i) * 4);
            __mmask16 drawn = _mm512_mask_test_epi32_mask(in, sv, alpha);
            if (!drawn) continue;
            __m512i dv = _mm512_maskz_loadu_epi32(drawn, d + i);
            __mmask16 copy = _mm512_testn_epi32_mask(dv, alpha);
            if (f.full && _mm512_mask_cmplt_epu32_mask(drawn, sv, alpha) == 0) {
                __m512i blended = _mm512_or_si512(_mm512_subs_epu8(sv, one), alpha);
                _mm512_mask_storeu_epi32(d + i, drawn, _mm512_mask_blend_epi32(copy, blended, sv));
                continue;
            }
            __m512i sa = _mm512_srli_epi32(sv, 24);
            __m512i a = f.full ? sa : _mm512_srli_epi32(_mm512_mullo_epi16(sa, k), 8);
            // The weight and its complement in both 16-bit halves of each pixel; blue and red
            // are multiplied in the halves of one lane, green (and alpha) in another.
            __m512i a16 = _mm512_or_si512(a, _mm512_slli_epi32(a, 16));
            __m512i na16 = _mm512_sub_epi16(evenBytes, a16);
            __m512i rb =
                _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(sv, evenBytes), a16),
                                 _mm512_mullo_epi16(_mm512_and_si512(dv, evenBytes), na16));
            __m512i g = _mm512_add_epi16(
                _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(sv, 8), evenBytes), a16),
                _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(dv, 8), evenBytes), na16));
            __m512i blended = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(rb, 8), evenBytes),
                                              _mm512_and_si512(g, _mm512_set1_epi32(0x0000FF00)));
            __m512i aTop = _mm512_slli_epi32(a, 24);
            __m512i outBlend =
                _mm512_or_si512(_mm512_and_si512(blended, rgbMask),
                                _mm512_max_epu8(_mm512_andnot_si512(rgbMask, dv), aTop));
            __m512i outCopy = _mm512_or_si512(_mm512_and_si512(sv, rgbMask), aTop);
            _mm512_mask_storeu_epi32(d + i, drawn,
                                     _mm512_mask_blend_epi32(copy, outBlend, outCopy));
        }
    }
}
#pragma GCC diagnostic pop
#endif

bool HasAvx2() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}
bool HasAvx512() {
#if defined(__x86_64__)
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512 && g_paths == BlitPaths::Best;
#else
    return false;
#endif
}

// Row writers of true-colour pixels: w source pixels at src onto d, each as its member's Write
// would (a source pixel of alpha 0 is keyed), with the vector code when the processor has it;
// Rows does the same for each row of a block.
struct KeyedRow {
    void operator()(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) const {
        Rows(OneRow(d, src, w));
    }
    void Rows(const RowBlock& b) const {
#if defined(__x86_64__)
        if (HasAvx512()) return KeyedAvx512(b);
        if (b.w >= 8 && HasAvx2()) return ForEachRow(b, KeyedAvx2);
#endif
        ForEachRow(b, [](std::uint32_t* d, const std::uint8_t* src, std::int32_t w) {
            for (std::int32_t i = 0; i < w; ++i) {
                std::uint32_t c;
                std::memcpy(&c, src + i * 4, 4);
                WriteSolid{}(d[i], Px{c, AlphaOf(c) == 0});
            }
        });
    }
};
struct AlphaOverRow {
    Fade f;
    void operator()(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) const {
        Rows(OneRow(d, src, w));
    }
    void Rows(const RowBlock& b) const {
#if defined(__x86_64__)
        if (HasAvx512()) return AlphaOverAvx512(b, f);
#endif
        ForEachRow(b, [this](std::uint32_t* d, const std::uint8_t* src, std::int32_t w) {
            std::int32_t i = 0;
#if defined(__x86_64__)
            if (HasAvx2()) i = AlphaOverAvx2(d, src, w, f);
#endif
            for (; i < w; ++i) {
                std::uint32_t c;
                std::memcpy(&c, src + i * 4, 4);
                WriteAlphaOver{f}(d[i], Px{c, AlphaOf(c) == 0});
            }
        });
    }
};
struct AlphaOverBackRow {
    Fade f;
    std::uint32_t back, threshold;
    void operator()(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) const {
#if defined(__x86_64__)
        if (w >= 8 && HasAvx2()) return AlphaOverBackAvx2(d, src, w, f, back, threshold);
#endif
        WriteAlphaOverBack<PassAbove> write{f, back, {threshold}};
        for (std::int32_t i = 0; i < w; ++i) {
            std::uint32_t c;
            std::memcpy(&c, src + i * 4, 4);
            write(d[i], Px{c, AlphaOf(c) == 0});
        }
    }
    void Rows(const RowBlock& b) const {
        ForEachRow(b, *this);
    }
};
struct CopyRow {
    void operator()(std::uint32_t* d, const std::uint8_t* src, std::int32_t w) const {
        std::memcpy(d, src, std::size_t(w) * 4);
    }
    void Rows(const RowBlock& b) const { ForEachRow(b, *this); }
};

// Unrotated true colour placed 1:1 and clipped, drawn by a row writer.
template <class Row>
void DrawRows(const Target& t, const Source& s, Row row) {
    Placed p = ClipUnrotated(t, s);
    if (p.w <= 0 || p.h <= 0) return;
    row.Rows(RowBlock{t.pixels + std::size_t(p.y0) * t.width + p.x0, std::size_t(t.width),
                      s.pixels + (std::size_t(s.y + p.sy) * s.rowLength + s.x + p.sx) * 4,
                      std::size_t(s.rowLength) * 4, p.w, p.h});
}

// Unrotated members with alpha (2-byte palettised and true colour with alpha). Pass is the
// background-colour test of the layout (>= for indices, > for colours).
template <class Fetch, class Pass>
void BlitAlphaUnrotated(const Job& job, Fetch fetch, Pass pass, bool onOpaque) {
    Fade f{job.alpha <= 0 || job.alpha >= 1, job.k()};
    if (job.alpha == 0 && !job.hasBack()) return;
    if (onOpaque) {
        if (job.hasBack()) {
            DrawUnrotated(job.t, job.s, fetch, WriteOnOpaque<Pass>{f, true, job.back(), pass});
        } else {
            DrawUnrotated(job.t, job.s, fetch, WriteOnOpaque<PassAll>{f, false, 0, {}});
        }
    } else if (job.hasBack()) {
        if constexpr (std::is_same_v<Fetch, Fetch32> && std::is_same_v<Pass, PassAbove>) {
            if (FastPaths())
                return DrawRows(job.t, job.s, AlphaOverBackRow{f, job.back(), pass.threshold});
        }
        DrawUnrotated(job.t, job.s, fetch, WriteAlphaOverBack<Pass>{f, job.back(), pass});
    } else {
        if constexpr (std::is_same_v<Fetch, Fetch32>) {
            if (FastPaths()) return DrawRows(job.t, job.s, AlphaOverRow{f});
        }
        DrawUnrotated(job.t, job.s, fetch, WriteAlphaOver{f});
    }
}

// Rotated members with alpha: alpha 0 fades with k = 0; a background colour needs no threshold.
template <class Fetch>
void BlitAlphaRotated(const Job& job, Fetch fetch) {
    Fade f{job.alpha < 0 || job.alpha >= 1, job.k()};
    // Keyed pixels (alpha 0) are skipped anyway, so passing all is passing alpha above 0.
    if (job.hasBack()) {
        DrawRotated(job.t, job.s, job.angle, fetch, WriteAlphaOverBack<PassAll>{f, job.back(), {}},
                    AlphaOverBackRow{f, job.back(), 0});
    } else {
        DrawRotated(job.t, job.s, job.angle, fetch, WriteAlphaOver{f}, AlphaOverRow{f});
    }
}

// Members without alpha (1-byte palettised, keyed true colour), unrotated or rotated.
template <class Fetch>
void BlitSolid(const Job& job, Fetch fetch, bool rotated) {
    if (job.alpha <= 0) return;
    auto draw = [&](auto write, auto row) {
        if (rotated) {
            DrawRotated(job.t, job.s, job.angle, fetch, write, row);
        } else if constexpr (std::is_same_v<Fetch, Fetch32> &&
                             !std::is_same_v<decltype(row), Unset>) {
            if (FastPaths()) return DrawRows(job.t, job.s, row);
            DrawUnrotated(job.t, job.s, fetch, write);
        } else {
            DrawUnrotated(job.t, job.s, fetch, write);
        }
    };
    if (job.alpha >= 1) {
        draw(WriteSolid{}, KeyedRow{});
    } else {
        draw(WriteSolidFade{job.k(), job.hasBack(), job.back()}, Unset{});
    }
}

void BlitIndexAlpha(const Job& job) {
    BlitAlphaUnrotated(job, FetchIndex16{job.s}, PassAtLeast{job.threshold()}, false);
}
void BlitIndexAlphaOnOpaque(const Job& job) {
    BlitAlphaUnrotated(job, FetchIndex16{job.s}, PassAtLeast{job.threshold()}, true);
}
void BlitIndexAlphaRotated(const Job& job) {
    BlitAlphaRotated(job, FetchIndex16{job.s});
}
void BlitIndexAlphaSmooth(const Job& job) {
    DrawSmooth(job.t, job.s, job.angle, job.alpha, FetchIndex16{job.s});
}
void BlitIndex(const Job& job) {
    BlitSolid(job, FetchIndex8{job.s}, false);
}
void BlitIndexRotated(const Job& job) {
    BlitSolid(job, FetchIndex8{job.s}, true);
}
void BlitIndexSmooth(const Job& job) {
    // The smooth loops ignore the colour key: a keyed index mixes in with its palette colour.
    DrawSmooth(job.t, job.s, job.angle, job.alpha, [&](std::int32_t x, std::int32_t y) {
        return Px{FetchIndex8{job.s}(x, y).c, false};
    });
}
void BlitColorAlpha(const Job& job) {
    BlitAlphaUnrotated(job, Fetch32{job.s}, PassAbove{job.threshold()}, false);
}
void BlitColorAlphaOnOpaque(const Job& job) {
    BlitAlphaUnrotated(job, Fetch32{job.s}, PassAbove{job.threshold()}, true);
}
void BlitColorAlphaRotated(const Job& job) {
    BlitAlphaRotated(job, Fetch32{job.s});
}
void BlitColorKeyed(const Job& job) {
    BlitSolid(job, Fetch32{job.s}, false);
}
void BlitColorRotated(const Job& job) {
    BlitSolid(job, Fetch32{job.s}, true);
}
void BlitColorSmooth(const Job& job) {
    DrawSmooth(job.t, job.s, job.angle, job.alpha, Fetch32{job.s});
}

// Inverse silhouette: every drawable source pixel inverts the destination colour (alpha 255).
template <class Fetch>
void BlitInverse(const Job& job, Fetch fetch) {
    Target t = job.t;
    if (job.angle == 0) {
        // The square is centred on the drawing centre also when the item is not turned.
        Square q = RegionSquare(job.s.w, job.s.h);
        t.left = t.left + (job.s.w + 1) / 2 - q.r;
        t.top = t.top + (job.s.h + 1) / 2 - q.r;
    }
    DrawRotated(t, job.s, job.angle, fetch, [](std::uint32_t& d, Px p) {
        if (!p.keyed) d = (~d & 0xFFFFFF) | 0xFF000000u;
    });
}

// Copies the clipped region row by row (true colour, no key, no alpha, full strength).
void CopyRows(const Job& job) {
    if (FastPaths()) return DrawRows(job.t, job.s, CopyRow{});
    DrawUnrotated(job.t, job.s, Fetch32{job.s}, [](std::uint32_t& d, Px p) { d = p.c; });
}

}  // namespace

void SetBlitPaths(BlitPaths paths) {
    g_paths = paths;
}

std::uint8_t* ScaleImage32(const std::uint8_t* src, std::int32_t rowLength, std::int32_t,
                           std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t targetW, std::int32_t targetH) {
    if (targetW <= 0 || targetH <= 0 || w <= 0 || h <= 0) return nullptr;
    auto* out = new std::uint8_t[std::size_t(targetW) * targetH * 4]();
    auto at = [&](std::int32_t col, std::int32_t row) {
        return src + (std::size_t(y + row) * rowLength + x + col) * 4;
    };
    if (targetW == w && targetH == h) {
        for (std::int32_t row = 0; row < h; ++row) {
            std::memcpy(out + std::size_t(row) * w * 4, at(0, row), std::size_t(w) * 4);
        }
        return out;
    }
    std::uint32_t stepX = (std::uint32_t(w) << 10) / targetW;
    std::uint32_t stepY = (std::uint32_t(h) << 10) / targetH;
    std::uint8_t* d = out;
    std::uint64_t accY = 0;
    for (std::int32_t j = 0; j < targetH; ++j, accY += stepY) {
        std::int32_t row = std::min<std::int32_t>(std::int32_t(accY >> 10), h - 1);
        std::uint64_t accX = 0;
        for (std::int32_t i = 0; i < targetW; ++i, accX += stepX, d += 4) {
            std::int32_t col = std::min<std::int32_t>(std::int32_t(accX >> 10), w - 1);
            std::memcpy(d, at(col, row), 4);
        }
    }
    return out;
}

std::uint8_t* ScaleImage16(const std::uint8_t* src, std::int32_t rowLength, std::int32_t,
                           std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t targetW, std::int32_t targetH, std::uint32_t imageFlags) {
    if (targetW <= 0 || targetH <= 0 || w <= 0 || h <= 0) return nullptr;
    std::size_t bpp = (imageFlags & IMG_ALPHA) ? 2 : 1;
    auto* out = new std::uint8_t[std::size_t(targetW) * targetH * bpp]();
    std::uint32_t stepX = (std::uint32_t(w) << 10) / targetW;
    std::uint32_t stepY = (std::uint32_t(h) << 10) / targetH;
    std::uint8_t* d = out;
    std::uint64_t accY = 0;
    for (std::int32_t j = 0; j < targetH; ++j, accY += stepY) {
        std::int32_t row = std::min<std::int32_t>(std::int32_t(accY >> 10), h - 1);
        std::uint64_t accX = 0;
        for (std::int32_t i = 0; i < targetW; ++i, accX += stepX, d += bpp) {
            std::int32_t col = std::min<std::int32_t>(std::int32_t(accX >> 10), w - 1);
            std::memcpy(d, src + (std::size_t(y + row) * rowLength + x + col) * bpp, bpp);
        }
    }
    return out;
}

void BlitImage(PixelBuffer* dest, EntityGeometry* geometry, ImageRecord image, std::int32_t srcX,
               std::int32_t srcY, std::int32_t srcW, std::int32_t srcH, double alpha,
               std::uint32_t backColor) {
    if (!dest || !dest->pixels || !geometry || dest->width <= 0 || dest->height <= 0) return;
    // An image whose buffer is smaller than its sizes say is not read.
    if (!ImageSizeIsConsistent(image)) return;

    std::int32_t fullHeight = static_cast<std::uint16_t>(image.frameHeight * image.frameCount);
    if (srcX < 0 || srcY < 0) return;
    srcH = std::min(srcH, fullHeight - srcY);
    srcW = std::min(srcW, std::int32_t{image.width} - srcX);
    if (srcW <= 0 || srcH <= 0) return;
    bool palettised = IsPalettised(image);
    if (palettised && !image.palette) {
        WriteGameLog("256color pic without rgbquad!");
        return;
    }

    std::int32_t w = geometry->width, h = geometry->height;
    if (w < 1 || h < 1 || std::int64_t{w} * h > kMaxScaledPixels) return;
    Target t{reinterpret_cast<std::uint32_t*>(dest->pixels),
             dest->width,
             dest->height,
             0,
             0,
             0,
             0,
             dest->width,
             dest->height};
    if (geometry->angle == 0) {
        t.left = geometry->screenX - (w + 1) / 2;
        t.top = geometry->screenY - (h + 1) / 2;
    } else {
        if (geometry->radius < 1) geometry->radius = RegionSquare(w, h).r;
        t.left = geometry->screenX - geometry->radius;
        t.top = geometry->screenY - geometry->radius;
    }

    Source s;
    s.pixels = image.pixels;
    s.rowLength = image.width;
    s.x = srcX;
    s.y = srcY;
    s.w = srcW;
    s.h = srcH;
    s.colorKey = image.colorKey;
    if (palettised) {
        // Entries past the palette's count read as black, never past its end.
        std::uint32_t n = std::min<std::uint32_t>(image.paletteCount, 256);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = image.palette + i * 3;
            s.lut[i] = 0xFF000000u | (std::uint32_t{e[0]} << 16) | (e[1] << 8) | e[2];
        }
        for (std::uint32_t i = n; i < 256; ++i)
            s.lut[i] = 0xFF000000u;
    }
    std::unique_ptr<std::uint8_t[]> scaled;
    if (w != srcW || h != srcH) {
        scaled.reset(palettised ? ScaleImage16(image.pixels, image.width, fullHeight, srcX, srcY,
                                               srcW, srcH, w, h, image.flags)
                                : ScaleImage32(image.pixels, image.width, fullHeight, srcX, srcY,
                                               srcW, srcH, w, h));
        if (!scaled) return;
        s.pixels = scaled.get();
        s.rowLength = w;
        s.x = s.y = 0;
        s.w = w;
        s.h = h;
    }

    if (geometry->drawFlags & GEO_CLIP) {
        // ClipRectOnTarget: the clip rectangle from the entity's frame to the destination.
        std::int32_t dx = geometry->screenX - geometry->x, dy = geometry->screenY - geometry->y;
        t.clipL = std::max(0, geometry->clipLeft + dx);
        t.clipT = std::max(0, geometry->clipTop + dy);
        t.clipR = std::min(dest->width, geometry->clipRight + dx);
        t.clipB = std::min(dest->height, geometry->clipBottom + dy);
        if (t.clipL >= t.clipR || t.clipT >= t.clipB) return;
    }

    Job job{t, s, alpha, backColor, geometry->angle};
    bool alphaPixels = (image.flags & IMG_ALPHA) != 0;
    bool rotated = geometry->angle != 0;
    bool smooth = (geometry->drawFlags & GEO_SMOOTH) != 0;
    bool onOpaque = (geometry->drawFlags & GEO_ONOPAQUE) != 0;

    if ((geometry->drawFlags & GEO_SILHOUETTE) && (image.flags & IMG_COLORKEY)) {
        if (!palettised) {
            if (alpha != 0) BlitInverse(job, Fetch32{s});
        } else if (alphaPixels) {
            BlitInverse(job, FetchIndex16{s});
        } else {
            BlitInverse(job, FetchIndex8{s});
        }
        return;
    }
    if (palettised && alphaPixels) {
        if (!rotated) {
            onOpaque ? BlitIndexAlphaOnOpaque(job) : BlitIndexAlpha(job);
        } else {
            smooth ? BlitIndexAlphaSmooth(job) : BlitIndexAlphaRotated(job);
        }
    } else if (palettised) {
        if (!rotated) {
            BlitIndex(job);
        } else {
            smooth ? BlitIndexSmooth(job) : BlitIndexRotated(job);
        }
    } else if (alphaPixels) {
        if (!rotated) {
            onOpaque ? BlitColorAlphaOnOpaque(job) : BlitColorAlpha(job);
        } else {
            smooth ? BlitColorSmooth(job) : BlitColorAlphaRotated(job);
        }
    } else if (rotated) {
        smooth ? BlitColorSmooth(job) : BlitColorRotated(job);
    } else if (!(image.flags & IMG_COLORKEY) && alpha >= 1) {
        CopyRows(job);
    } else {
        BlitColorKeyed(job);
    }
}

void BlitPoints(PixelBuffer* dest, std::int32_t originX, std::int32_t originY, std::int32_t left,
                std::int32_t top, std::int32_t right, std::int32_t bottom, const BlitPoint* first,
                double alpha) {
    if (!dest || !dest->pixels) return;
    auto* pixels = reinterpret_cast<std::uint32_t*>(dest->pixels);
    std::uint32_t k = static_cast<std::uint8_t>(FadeFactor(alpha));
    for (const BlitPoint* p = first; p; p = p->next) {
        if (p->x < left || p->x >= right || p->y < top || p->y >= bottom) continue;
        std::int64_t x = std::int64_t{p->x} - originX, y = std::int64_t{p->y} - originY;
        // A clip rectangle wider than the destination must not write outside it.
        if (x < 0 || y < 0 || x >= dest->width || y >= dest->height) continue;
        std::uint32_t& d = pixels[y * dest->width + x];
        std::uint32_t c = (std::uint32_t{p->red} << 16) | (p->green << 8) | p->blue;
        std::uint32_t a = k == 255 ? p->alpha : p->alpha * k >> 8;
        if (k == 255 && p->alpha == 255) {
            d = c | 0xFF000000u;
        } else {
            d = Blend(c, d, a) | 0xFF000000u;
        }
    }
}

void BlitDirtyRects(HDC window, HDC memory, const RECT* rects, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top,
               SRCCOPY);
    }
}
