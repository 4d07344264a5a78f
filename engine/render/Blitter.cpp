// The blitter: one family of inner loops per source layout, placement and blending rule.
// Integer arithmetic only inside the loops; blends shift by 8.
#include "engine/render/Blitter.h"

#include "engine/base/EngineUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The largest temporary buffer a scaled draw may make (pixels).
constexpr std::int64_t kMaxScaledPixels = 16 << 20;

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

// Rotated placement, nearest source pixel (10-bit fixed-point sine and cosine).
template <class Fetch, class Write>
void DrawRotated(const Target& t, const Source& s, double angle, Fetch fetch, Write write) {
    Square q = RegionSquare(s.w, s.h);
    double rho = angle * 3.14159 / 180;
    std::int64_t c = static_cast<std::int32_t>(std::cos(rho) * 1024);
    std::int64_t sn = static_cast<std::int32_t>(std::sin(rho) * 1024);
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

#if defined(__x86_64__)
// WriteAlphaOver on eight pixels at a time (AVX2): keyed (alpha 0) source pixels leave the
// destination, transparent destination pixels take the colour with alpha a, others blend with
// weight a and keep the larger alpha. Returns the number of pixels done (a multiple of 8).
__attribute__((target("avx2"))) std::int32_t AlphaOverAvx2(std::uint32_t* d,
                                                           const std::uint8_t* src, std::int32_t w,
                                                           Fade f) {
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF), k = _mm256_set1_epi32(int(f.k));
    const __m256i opaque = _mm256_set1_epi32(255), one = _mm256_set1_epi8(1);
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        __m256i sa = _mm256_srli_epi32(sv, 24);
        __m256i keyed = _mm256_cmpeq_epi32(sa, zero);
        if (_mm256_movemask_epi8(keyed) == -1) continue;
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i copy = _mm256_cmpeq_epi32(_mm256_srli_epi32(dv, 24), zero);
        if (f.full && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, opaque)) == -1) {
            // Weight 255: each channel becomes (s * 255) >> 8, that is s - 1 (0 stays 0).
            __m256i blended = _mm256_or_si256(_mm256_subs_epu8(sv, one), alphaMask);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_blendv_epi8(blended, sv, copy));
            continue;
        }
        __m256i a = f.full ? sa : _mm256_srli_epi32(_mm256_mullo_epi16(sa, k), 8);
        __m256i a16 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        __m256i alo = _mm256_unpacklo_epi32(a16, a16), ahi = _mm256_unpackhi_epi32(a16, a16);
        __m256i lo = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), alo),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255, alo)));
        __m256i hi = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ahi),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255, ahi)));
        __m256i blended = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        __m256i aTop = _mm256_slli_epi32(a, 24);
        __m256i outBlend = _mm256_or_si256(_mm256_and_si256(blended, rgbMask),
                                           _mm256_max_epu8(_mm256_andnot_si256(rgbMask, dv), aTop));
        __m256i outCopy = _mm256_or_si256(_mm256_and_si256(sv, rgbMask), aTop);
        __m256i out = _mm256_blendv_epi8(outBlend, outCopy, copy);
        out = _mm256_blendv_epi8(out, dv, keyed);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    return i;
}
#endif

// BlitColorAlpha over the destination, row by row (the sprite path of every frame).
void AlphaOverRows(const Target& t, const Source& s, Fade f) {
    Placed p = ClipUnrotated(t, s);
    if (p.w <= 0 || p.h <= 0) return;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    WriteAlphaOver write{f};
    for (std::int32_t j = 0; j < p.h; ++j) {
        std::uint32_t* d = t.pixels + std::size_t(p.y0 + j) * t.width + p.x0;
        const std::uint8_t* src =
            s.pixels + (std::size_t(s.y + p.sy + j) * s.rowLength + s.x + p.sx) * 4;
        std::int32_t i = 0;
#if defined(__x86_64__)
        if (avx2) i = AlphaOverAvx2(d, src, p.w, f);
#endif
        for (; i < p.w; ++i) {
            std::uint32_t c;
            std::memcpy(&c, src + i * 4, 4);
            write(d[i], Px{c, AlphaOf(c) == 0});
        }
    }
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
        DrawUnrotated(job.t, job.s, fetch, WriteAlphaOverBack<Pass>{f, job.back(), pass});
    } else {
        DrawUnrotated(job.t, job.s, fetch, WriteAlphaOver{f});
    }
}

// Rotated members with alpha: alpha 0 fades with k = 0; a background colour needs no threshold.
template <class Fetch>
void BlitAlphaRotated(const Job& job, Fetch fetch) {
    Fade f{job.alpha < 0 || job.alpha >= 1, job.k()};
    if (job.hasBack()) {
        DrawRotated(job.t, job.s, job.angle, fetch, WriteAlphaOverBack<PassAll>{f, job.back(), {}});
    } else {
        DrawRotated(job.t, job.s, job.angle, fetch, WriteAlphaOver{f});
    }
}

// Members without alpha (1-byte palettised, keyed true colour), unrotated or rotated.
template <class Fetch>
void BlitSolid(const Job& job, Fetch fetch, bool rotated) {
    if (job.alpha <= 0) return;
    auto draw = [&](auto write) {
        if (rotated) {
            DrawRotated(job.t, job.s, job.angle, fetch, write);
        } else {
            DrawUnrotated(job.t, job.s, fetch, write);
        }
    };
    if (job.alpha >= 1) {
        draw(WriteSolid{});
    } else {
        draw(WriteSolidFade{job.k(), job.hasBack(), job.back()});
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
    if (!job.hasBack()) {
        if (job.alpha == 0) return;
        AlphaOverRows(job.t, job.s, Fade{job.alpha <= 0 || job.alpha >= 1, job.k()});
        return;
    }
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
    DrawUnrotated(job.t, job.s, Fetch32{job.s}, [](std::uint32_t& d, Px p) { d = p.c; });
}

}  // namespace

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
