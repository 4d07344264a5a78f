/*
 * Expands an AES key and enciphers or deciphers single blocks and ECB buffers. SetKey has to
 * succeed first: it builds the shared lookup tables once per process, then stores an encryption
 * and a decryption key schedule, each as words and as bytes. Every cipher call asks UseHardware
 * afresh; the AES instructions read the byte form and the table code the word form, with the same
 * output. The buffer methods hand a run of whole blocks to the instructions, or else go block by
 * block through the single-block methods.
 */
#include "net/Aes.h"

#include <atomic>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "net/CpuFeatures.h"
// Marks x86 builds. Without it kHardware is a constant false and the table code is the sole path.
#define TAVO_AES_NI 1
#endif

namespace {

// Lookup tables, generated once per process on the first key set-up.
struct Tables {
    unsigned char sbox[256];
    unsigned char inv[256];
    std::uint32_t te[4][256];
    std::uint32_t td[4][256];
};

Tables g_tables;
// Guards g_tables, which is written in BuildTables alone. A key set-up that finds another thread
// building the tables waits until they are complete.
std::once_flag g_tablesOnce;

// Doubles x in GF(2^8). A bit shifted out at the top is folded back with 0x1B: 0x80 becomes 0x1B,
// while 0x40 simply becomes 0x80.
unsigned char Times2(unsigned char x) {
    return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add product in GF(2^8), where adding is XOR. For b = 3 it gives a ^ Times2(a), so 0x63
// times 3 is 0x63 ^ 0xC6 = 0xA5.
unsigned char Multiply(unsigned char a, unsigned char b) {
    unsigned char r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return r;
}

std::uint32_t Ror8(std::uint32_t v) {
    return (v >> 8) | (v << 24);
}

void BuildTables() {
    Tables& t = g_tables;
    // The S-box: multiplicative inverse in GF(2^8) followed by the affine map. p runs over the
    // powers of 3 while q runs over those of its inverse, so q = 1 / p at every step.
    unsigned char p = 1, q = 1;
    // The test comes last because p also starts at 1. The powers of 3 pass through all 255
    // non-zero values before they return to 1, so every entry but the one for 0 is filled.
    do {
        p = static_cast<unsigned char>(p ^ Times2(p));
        // These three shifts and the conditional XOR divide q by 3. From q = 1 they give 0x03,
        // 0x0F, 0xFF and then 0xF6, the inverse of p = 3; the affine map below turns that into
        // sbox[3] = 0x7B.
        q = static_cast<unsigned char>(q ^ (q << 1));
        q = static_cast<unsigned char>(q ^ (q << 2));
        q = static_cast<unsigned char>(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        auto rotl = [](unsigned char v, int s) {
            return static_cast<unsigned char>((v << s) | (v >> (8 - s)));
        };
        unsigned char s = static_cast<unsigned char>(q ^ rotl(q, 1) ^ rotl(q, 2) ^ rotl(q, 3) ^
                                                     rotl(q, 4) ^ 0x63);
        t.sbox[p] = s;
    } while (p != 1);
    // Zero has no inverse and the loop never reaches it, so its entry is the affine constant
    // alone.
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i)
        t.inv[t.sbox[i]] = static_cast<unsigned char>(i);

    // Each entry joins the byte substitution with one column of the mix step, so a round needs
    // just four lookups and XORs per word. For i = 0, s is 0x63 and e is 0xC66363A5.
    for (int i = 0; i < 256; ++i) {
        unsigned char s = t.sbox[i];
        std::uint32_t e = (static_cast<std::uint32_t>(Multiply(s, 2)) << 24) |
                          (static_cast<std::uint32_t>(s) << 16) |
                          (static_cast<std::uint32_t>(s) << 8) | Multiply(s, 3);
        unsigned char v = t.inv[i];
        std::uint32_t d = (static_cast<std::uint32_t>(Multiply(v, 14)) << 24) |
                          (static_cast<std::uint32_t>(Multiply(v, 9)) << 16) |
                          (static_cast<std::uint32_t>(Multiply(v, 13)) << 8) | Multiply(v, 11);
        // Table k serves the byte in row k, whose mix column is that of row 0 turned by k bytes:
        // te[1][0] is 0xA5C66363.
        for (int k = 0; k < 4; ++k) {
            t.te[k][i] = e;
            t.td[k][i] = d;
            e = Ror8(e);
            d = Ror8(d);
        }
    }
}

// Reads byte by byte, so the result does not depend on the host's byte order or on alignment: 01
// 02 03 04 gives 0x01020304.
std::uint32_t LoadBe(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void StoreBe(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Substitutes the four bytes of a key word. It reads g_tables without a check, so BuildTables must
// have run.
std::uint32_t SubWord(std::uint32_t w) {
    const unsigned char* s = g_tables.sbox;
    return (static_cast<std::uint32_t>(s[w >> 24]) << 24) |
           (static_cast<std::uint32_t>(s[(w >> 16) & 0xFF]) << 16) |
           (static_cast<std::uint32_t>(s[(w >> 8) & 0xFF]) << 8) | s[w & 0xFF];
}

#ifdef TAVO_AES_NI
const bool kHardware = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
#else
const bool kHardware = false;
#endif
// Relaxed order is enough, as the flag publishes no other data. SetKey fills both key forms
// whatever its value, so it may change between two calls on the same key.
std::atomic<bool> g_hardwareAllowed{true};

bool UseHardware() {
    return kHardware && g_hardwareAllowed.load(std::memory_order_relaxed);
}

#ifdef TAVO_AES_NI
// Lets the marked functions use these instructions while the rest of the file keeps the build's
// baseline. They may run only after kHardware has been found true.
#define TAVO_AES_TARGET __attribute__((target("aes,sse2")))

// The decrypting instruction applies the inverse mix before it adds the key, which is why the
// inner decryption keys must be mixed as well.
template <bool Encrypt>
TAVO_AES_TARGET inline __m128i Round(__m128i x, __m128i key) {
    if constexpr (Encrypt) return _mm_aesenc_si128(x, key);
    return _mm_aesdec_si128(x, key);
}

template <bool Encrypt>
TAVO_AES_TARGET inline __m128i LastRound(__m128i x, __m128i key) {
    if constexpr (Encrypt) return _mm_aesenclast_si128(x, key);
    return _mm_aesdeclast_si128(x, key);
}

// Has to stay below kHardware: both are set at start-up in the order of their definitions.
const bool kWideAes = kHardware && CpuHasVaes() && __builtin_cpu_supports("avx512f");

// ECB over sixteen blocks at a time with the 512-bit AES instructions (four blocks each);
// answers the blocks done.
template <bool Encrypt>
__attribute__((target("vaes,avx512f"))) std::size_t CryptBlocksWide(const unsigned char* keys,
                                                                    int rounds,
                                                                    const unsigned char* in,
                                                                    unsigned char* out,
                                                                    std::size_t blocks) {
    // Room for the largest schedule, 14 rounds and the initial key. Each round key is copied into
    // all four lanes, as every lane holds a separate block.
    __m512i k[15];
    for (int r = 0; r <= rounds; ++r) {
        // (The zero-masked broadcast: the plain one trips a false warning of GCC 12.)
        k[r] = _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(keys + 16 * r)));
    }
    std::size_t done = 0;
    // done never exceeds blocks, so the unsigned difference cannot wrap. With 37 blocks the loop
    // runs twice and answers 32, leaving 5 to the caller.
    for (; blocks - done >= 16; done += 16) {
        __m512i x[4];
        for (int i = 0; i < 4; ++i)
            x[i] = _mm512_xor_si512(_mm512_loadu_si512(in + 16 * done + 64 * i), k[0]);
        for (int r = 1; r < rounds; ++r) {
            for (int i = 0; i < 4; ++i) {
                x[i] =
                    Encrypt ? _mm512_aesenc_epi128(x[i], k[r]) : _mm512_aesdec_epi128(x[i], k[r]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            x[i] = Encrypt ? _mm512_aesenclast_epi128(x[i], k[rounds])
                           : _mm512_aesdeclast_epi128(x[i], k[rounds]);
            _mm512_storeu_si512(out + 16 * done + 64 * i, x[i]);
        }
    }
    return done;
}

// ECB over whole blocks: sixteen at a time with the 512-bit instructions where the processor
// has them (chosen at run time), then eight at a time so that the instructions overlap.
template <bool Encrypt>
TAVO_AES_TARGET void CryptBlocksNi(const unsigned char* keys, int rounds, const unsigned char* in,
                                   unsigned char* out, std::size_t blocks) {
    // With 45 blocks the wide code does 32, the loop of eight does 8, and the last loop takes the
    // remaining 5 singly.
    if (kWideAes && blocks >= 16) {
        const std::size_t done = CryptBlocksWide<Encrypt>(keys, rounds, in, out, blocks);
        in += 16 * done;
        out += 16 * done;
        blocks -= done;
    }
    __m128i k[15];
    for (int r = 0; r <= rounds; ++r) {
        // An aligned load: keys must lie on a 16-byte boundary, which the alignas(16) of the byte
        // schedules provides.
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(keys + 16 * r));
    }
    const auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    // All eight blocks are read before the first is written, so in and out may be the same buffer.
    while (blocks >= 8) {
        __m128i x[8];
        for (int i = 0; i < 8; ++i)
            x[i] = _mm_xor_si128(_mm_loadu_si128(src + i), k[0]);
        for (int r = 1; r < rounds; ++r) {
            for (int i = 0; i < 8; ++i)
                x[i] = Round<Encrypt>(x[i], k[r]);
        }
        for (int i = 0; i < 8; ++i)
            _mm_storeu_si128(dst + i, LastRound<Encrypt>(x[i], k[rounds]));
        src += 8;
        dst += 8;
        blocks -= 8;
    }
    while (blocks > 0) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(src), k[0]);
        for (int r = 1; r < rounds; ++r)
            x = Round<Encrypt>(x, k[r]);
        _mm_storeu_si128(dst, LastRound<Encrypt>(x, k[rounds]));
        ++src;
        ++dst;
        --blocks;
    }
}
#endif

}  // namespace

namespace aes_detail {

bool SetHardwareAllowed(bool allowed) {
    return g_hardwareAllowed.exchange(allowed);
}

bool HardwareAvailable() {
    return kHardware;
}

}  // namespace aes_detail

BOOL CAes::SetKey(const unsigned char* key, int bits) {
    // Cleared before the checks, so a refused key leaves the object without a key even if an
    // earlier one was set.
    m_keyWords = 0;
    m_rounds = 0;
    if (!key || (bits != 128 && bits != 192 && bits != 256)) return FALSE;
    // Needed for the hardware path too, because the key expansion below works through the S-box
    // and the decryption tables.
    std::call_once(g_tablesOnce, BuildTables);

    // 128 bits give 4 key words, 10 rounds and 44 schedule words; 256 bits give 8, 14 and 60,
    // which just fills the arrays.
    const int nk = (bits + 31) / 32;
    const int rounds = nk + 6;
    const int total = 4 * (rounds + 1);
    std::uint32_t* w = m_encKeys;
    for (int i = 0; i < nk; ++i)
        w[i] = LoadBe(key + 4 * i);
    std::uint32_t rcon = 0x01;
    for (int i = nk; i < total; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // The previous word is turned left by one byte, 0x01020304 to 0x02030401, before
            // substitution. rcon goes into the top byte and doubles in GF(2^8), so 0x80 is
            // followed by 0x1B.
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = Times2(static_cast<unsigned char>(rcon));
        } else if (nk > 6 && i % nk == 4) {
            // Only 256-bit keys get here: halfway through each group of eight words there is one
            // more substitution, without turn or rcon.
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }

    // Decryption keys: the rounds in reverse order, the inverse mix applied to the inner ones.
    const Tables& t = g_tables;
    for (int r = 0; r <= rounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::uint32_t v = w[4 * (rounds - r) + c];
            if (r > 0 && r < rounds) {
                // The td tables undo the S-box before they mix; looking up sbox[x] cancels that
                // and leaves the inverse mix alone. The first and last keys stay plain because no
                // mix step goes with them.
                v = t.td[0][t.sbox[v >> 24]] ^ t.td[1][t.sbox[(v >> 16) & 0xFF]] ^
                    t.td[2][t.sbox[(v >> 8) & 0xFF]] ^ t.td[3][t.sbox[v & 0xFF]];
            }
            m_decKeys[4 * r + c] = v;
        }
    }
    for (int i = 0; i < total; ++i) {
        StoreBe(m_encBytes + 4 * i, m_encKeys[i]);
        StoreBe(m_decBytes + 4 * i, m_decKeys[i]);
    }
    // Set last, since a non-zero m_rounds tells the other methods that both schedules are ready.
    m_keyWords = nk;
    m_rounds = rounds;
    return TRUE;
}

void CAes::EncryptBlock(const unsigned char in[16], unsigned char out[16]) const {
    // Without a key, out is left untouched and the caller gets no sign of it; HasKey tells
    // beforehand.
    if (!m_rounds) return;
#ifdef TAVO_AES_NI
    if (UseHardware()) {
        CryptBlocksNi<true>(m_encBytes, m_rounds, in, out, 1);
        return;
    }
#endif
    const Tables& t = g_tables;
    const std::uint32_t* rk = m_encKeys;
    std::uint32_t s0 = LoadBe(in) ^ rk[0], s1 = LoadBe(in + 4) ^ rk[1];
    std::uint32_t s2 = LoadBe(in + 8) ^ rk[2], s3 = LoadBe(in + 12) ^ rk[3];
    for (int r = 1; r < m_rounds; ++r) {
        rk += 4;
        // Row k comes from the column k places to the right, which is the row shift: t0 takes its
        // bytes from s0, s1, s2 and s3, t1 from s1, s2, s3 and s0.
        std::uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xFF] ^
                           t.te[2][(s2 >> 8) & 0xFF] ^ t.te[3][s3 & 0xFF] ^ rk[0];
        std::uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xFF] ^
                           t.te[2][(s3 >> 8) & 0xFF] ^ t.te[3][s0 & 0xFF] ^ rk[1];
        std::uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xFF] ^
                           t.te[2][(s0 >> 8) & 0xFF] ^ t.te[3][s1 & 0xFF] ^ rk[2];
        std::uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xFF] ^
                           t.te[2][(s1 >> 8) & 0xFF] ^ t.te[3][s2 & 0xFF] ^ rk[3];
        // Copied only now because each new word needs all four old ones.
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char* s = t.sbox;
    // The last round has no mix step, so it uses the plain S-box in place of the te tables.
    auto last = [s](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return (static_cast<std::uint32_t>(s[a >> 24]) << 24) |
               (static_cast<std::uint32_t>(s[(b >> 16) & 0xFF]) << 16) |
               (static_cast<std::uint32_t>(s[(c >> 8) & 0xFF]) << 8) | s[d & 0xFF];
    };
    StoreBe(out, last(s0, s1, s2, s3) ^ rk[0]);
    StoreBe(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    StoreBe(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    StoreBe(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void CAes::DecryptBlock(const unsigned char in[16], unsigned char out[16]) const {
    if (!m_rounds) return;
#ifdef TAVO_AES_NI
    if (UseHardware()) {
        CryptBlocksNi<false>(m_decBytes, m_rounds, in, out, 1);
        return;
    }
#endif
    const Tables& t = g_tables;
    // The schedule is already reversed and mixed, so decryption can walk forward through it with
    // the same loop shape as encryption.
    const std::uint32_t* rk = m_decKeys;
    std::uint32_t s0 = LoadBe(in) ^ rk[0], s1 = LoadBe(in + 4) ^ rk[1];
    std::uint32_t s2 = LoadBe(in + 8) ^ rk[2], s3 = LoadBe(in + 12) ^ rk[3];
    for (int r = 1; r < m_rounds; ++r) {
        rk += 4;
        // The inverse row shift goes the other way: row k comes from the column k places to the
        // left, so t0 reads s0, s3, s2 and s1.
        std::uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xFF] ^
                           t.td[2][(s2 >> 8) & 0xFF] ^ t.td[3][s1 & 0xFF] ^ rk[0];
        std::uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xFF] ^
                           t.td[2][(s3 >> 8) & 0xFF] ^ t.td[3][s2 & 0xFF] ^ rk[1];
        std::uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xFF] ^
                           t.td[2][(s0 >> 8) & 0xFF] ^ t.td[3][s3 & 0xFF] ^ rk[2];
        std::uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xFF] ^
                           t.td[2][(s1 >> 8) & 0xFF] ^ t.td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const unsigned char* v = t.inv;
    // As in encryption the last round skips the mix, here with the inverse S-box.
    auto last = [v](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return (static_cast<std::uint32_t>(v[a >> 24]) << 24) |
               (static_cast<std::uint32_t>(v[(b >> 16) & 0xFF]) << 16) |
               (static_cast<std::uint32_t>(v[(c >> 8) & 0xFF]) << 8) | v[d & 0xFF];
    };
    StoreBe(out, last(s0, s3, s2, s1) ^ rk[0]);
    StoreBe(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    StoreBe(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    StoreBe(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

BOOL CAes::EncryptBuffer(const void* in, int length, void* out, int* outLength) const {
    // The upper limit keeps the rounding below inside int: 0x7FFFFFF0 + 15 is exactly 0x7FFFFFFF.
    if (length < 0 || !outLength || length > 0x7FFFFFF0) return FALSE;
    *outLength = (length + 15) & ~15;
    // A null out asks for the size alone and needs neither key nor input. Otherwise out must have
    // room for *outLength bytes, not just length.
    if (!out) return TRUE;
    if (!m_rounds || (length > 0 && !in)) return FALSE;
    const auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    const std::size_t whole = static_cast<std::size_t>(length) / 16;
#ifdef TAVO_AES_NI
    if (UseHardware()) {
        CryptBlocksNi<true>(m_encBytes, m_rounds, src, dst, whole);
    } else
#endif
    {
        for (std::size_t i = 0; i < whole; ++i)
            EncryptBlock(src + 16 * i, dst + 16 * i);
    }
    const int rest = length % 16;
    // For length 20, one whole block is done above and the last 4 bytes are enciphered with 12
    // zero bytes behind them, 32 bytes in all. The padding leaves no mark, so the true length has
    // to be kept elsewhere.
    if (rest) {
        unsigned char block[16] = {};
        std::memcpy(block, src + 16 * whole, static_cast<std::size_t>(rest));
        EncryptBlock(block, dst + 16 * whole);
    }
    return TRUE;
}

BOOL CAes::DecryptBuffer(const void* in, int length, void* out, int* outLength) const {
    if (length < 0 || !outLength || length > 0x7FFFFFF0) return FALSE;
    *outLength = (length + 15) & ~15;
    if (!out) return TRUE;
    // *outLength is already set when this refuses. A length of 20 with a null out therefore
    // answers 32 and TRUE, but with out given it fails.
    if (!m_rounds || length % 16 != 0 || (length > 0 && !in)) return FALSE;
    const auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    const std::size_t blocks = static_cast<std::size_t>(length) / 16;
#ifdef TAVO_AES_NI
    if (UseHardware()) {
        CryptBlocksNi<false>(m_decBytes, m_rounds, src, dst, blocks);
        return TRUE;
    }
#endif
    for (std::size_t i = 0; i < blocks; ++i)
        DecryptBlock(src + 16 * i, dst + 16 * i);
    return TRUE;
}
