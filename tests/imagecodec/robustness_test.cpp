// Bad input: every fixture of each format cut short at many points, with bytes changed at
// random and with header fields set to 0, -1 and huge values, and hand-made files aimed at what
// such input provokes (sizes that overflow, palettes past 256 entries, endless frames and pages,
// EXIF offsets outside the block, GIF codes out of range). Each decode must end with false and a
// text, or with a sound picture, within a bounded time and memory; the sanitizers of the test
// build catch anything that goes wrong inside. The corpus is made here, never stored.
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "support.h"

// The sanitizer runtime reports every allocation and release to these hooks; in a build
// without it the hooks are absent and only the time bound and the picture checks apply.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));

#if defined(__SANITIZE_ADDRESS__)
// Any single request above 1 GiB ends the program with a report naming its caller.
const char* __asan_default_options() {
    return "max_allocation_size_mb=1024";
}
#endif
}

namespace {

// Pictures of the corpus are tiny; with this limit a header that claims more is refused early.
constexpr DWORD kPictureLimit = 4u << 20;
// What one decode may hold at once: the picture and a few more of its largest size (copies of
// a screen, the libraries' buffers). With the real limit of 256 MiB that stays near a gigabyte.
constexpr long long kPeakLimit = 6ll * kPictureLimit;
// One decode taking longer than this is taken for a hang.
constexpr unsigned kSecondsPerInput = 20;

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void OnMalloc(const volatile void*, size_t n) {
    const long long now = g_live.fetch_add(static_cast<long long>(n)) + static_cast<long long>(n);
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void OnFree(const volatile void* p) {
    if (p) g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

bool WatchMemory() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_get_allocated_size &&
                                  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}

char g_current[200];

void OnAlarm(int) {
    static const char text[] = "\ndecode did not end in time: ";
    (void)!write(2, text, sizeof(text) - 1);
    (void)!write(2, g_current, strnlen(g_current, sizeof(g_current)));
    (void)!write(2, "\n", 1);
    _exit(3);
}

// Reads every byte the picture claims to hold, so that the sanitizers see a short buffer.
unsigned Touch(const CPicture& p) {
    unsigned sum = 0;
    const BYTE* dib = static_cast<const BYTE*>(p.GetDIB());
    for (DWORD i = 0; i < p.GetSize(); i++)
        sum += dib[i];
    if (p.HasAlpha()) {
        for (DWORD y = 0; y < p.GetHeight(); y++) {
            for (DWORD x = 0; x < p.GetWidth(); x++)
                sum += p.GetAlphaUnchecked(static_cast<long>(x), static_cast<long>(y));
        }
    }
    return sum;
}

// What is wrong with a picture a decoder handed back as a success; empty when it is sound.
std::string Unsound(const CPicture& p) {
    if (!p.IsValid()) return "success without a picture";
    const DWORD bpp = p.GetBpp();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return "depth " + std::to_string(bpp);
    if (p.GetWidth() == 0 || p.GetHeight() == 0 || p.GetWidth() > 0x7FFFFFFF ||
        p.GetHeight() > 0x7FFFFFFF) {
        return "size " + std::to_string(p.GetWidth()) + "x" + std::to_string(p.GetHeight());
    }
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(p.GetWidth()) * bpp + 31) / 32 * 4;
    if (p.GetRowBytes() != rowBytes) return "row bytes " + std::to_string(p.GetRowBytes());
    const std::uint64_t size = 40 + p.GetPaletteSize() + rowBytes * p.GetHeight();
    if (p.GetSize() != size) return "DIB size " + std::to_string(p.GetSize());
    if (p.GetBits() != static_cast<BYTE*>(p.GetDIB()) + 40 + p.GetPaletteSize()) {
        return "pixels outside the DIB";
    }
    return "";
}

// Runs inputs through one decoder and keeps the findings.
class Corpus {
public:
    explicit Corpus(DWORD type) : type_(type) {
        WatchMemory();
        CPicture::SetMemoryLimit(kPictureLimit);
        struct sigaction action = {};
        action.sa_handler = OnAlarm;
        sigaction(SIGALRM, &action, &previous_);
        started_ = std::clock();
    }
    ~Corpus() {
        alarm(0);
        sigaction(SIGALRM, &previous_, nullptr);
        CPicture::SetMemoryLimit(PICTURE_MAX_MEMORY);
    }
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;

    // Decodes one input (from a buffer of exactly its size) with frame `frame` selected, and
    // for the multi-image formats once more keeping every frame with the last one selected, as
    // the engine does for an animation. Every fourth input is also decoded for its dimensions
    // only, and every eighth through the dispatch that tries each decoder in turn, so that
    // every decoder meets the other formats' damaged files too.
    void Run(const Bytes& input, const std::string& what, int frame = 0) {
        std::unique_ptr<BYTE[]> buffer(new BYTE[input.size() + 1]);
        if (!input.empty()) std::memcpy(buffer.get(), input.data(), input.size());
        BYTE* data = buffer.get();
        const LONG count = Once(data, input.size(), what, type_, frame, false, false);
        if (count > 1 && (type_ == PICTURE_FORMAT_GIF || type_ == PICTURE_FORMAT_TIF ||
                          type_ == PICTURE_FORMAT_ICO)) {
            Once(data, input.size(), what + " (all frames)", type_, count - 1, true, false);
        }
        if (inputs_ % 4 == 0) Once(data, input.size(), what + " (size)", type_, frame, false, true);
        if (inputs_ % 8 == 0) {
            Once(data, input.size(), what + " (any type)", PICTURE_FORMAT_UNKNOWN, 0, false, false);
        }
        inputs_++;
    }

    // Fails the test with the first findings; prints the corpus size and its time.
    void Report(const char* name) const {
        const double seconds = static_cast<double>(std::clock() - started_) / CLOCKS_PER_SEC;
        std::printf(
            "%s: %zu inputs, %zu decodes, %zu successes, %.1f s; slowest %.3f s (%s), largest "
            "%lld KiB (%s)\n",
            name, inputs_, decodes_, successes_, seconds, slowest_, slowestInput_.c_str(),
            largest_ >> 10, largestInput_.c_str());
        for (const std::string& f : findings_)
            ADD_FAILURE() << f;
        if (faults_ > findings_.size()) {
            ADD_FAILURE() << faults_ - findings_.size() << " more findings";
        }
    }

private:
    LONG Once(BYTE* data, size_t size, const std::string& what, DWORD type, int frame, bool all,
              bool dimensions) {
        std::snprintf(g_current, sizeof(g_current), "%s", what.c_str());
        decodes_++;
        const long long base = g_live.load();
        g_peak.store(base);
        const std::clock_t begin = std::clock();
        alarm(kSecondsPerInput);
        CPicture picture;
        picture.SetFrame(frame);
        picture.SetRetrieveAllFrames(all);
        if (dimensions) picture.SetEscape(-1);
        const bool ok = picture.Decode(data, static_cast<DWORD>(size), type);
        std::string fault;
        if (ok && dimensions && !picture.IsValid()) {
            // The size alone, no pixels.
        } else if (ok) {
            fault = Unsound(picture);
            sink_ += Touch(picture);
            for (LONG i = 0; fault.empty() && i < picture.GetNumFrames(); i++) {
                if (const CPicture* f = picture.GetFrame(i)) {
                    fault = Unsound(*f);
                    if (fault.empty()) sink_ += Touch(*f);
                }
            }
            successes_++;
        } else if (picture.IsValid()) {
            fault = "failure that left a picture";
        } else if (!*picture.GetLastError()) {
            fault = "failure without a text";
        } else if (strnlen(picture.GetLastError(), 256) == 256) {
            fault = "error text not terminated";
        }
        const LONG count = picture.GetNumFrames();
        alarm(0);
        const double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
        if (seconds > slowest_) {
            slowest_ = seconds;
            slowestInput_ = what;
        }
        const long long peak = g_peak.load() - base;
        if (peak > largest_) {
            largest_ = peak;
            largestInput_ = what;
        }
        if (fault.empty() && peak > kPeakLimit) {
            fault = "held " + std::to_string(peak >> 20) + " MiB at once";
        }
        if (!fault.empty()) {
            faults_++;
            if (findings_.size() < 20) findings_.push_back(what + ": " + fault);
        }
        return count < 0 ? 0 : count;
    }

    DWORD type_;
    struct sigaction previous_ = {};
    std::clock_t started_;
    size_t inputs_ = 0, decodes_ = 0, successes_ = 0, faults_ = 0;
    std::vector<std::string> findings_;
    double slowest_ = 0;
    std::string slowestInput_;
    long long largest_ = 0;
    std::string largestInput_;
    unsigned sink_ = 0;
};

// ---- mutations ----

enum class Order { Little, Big };

// Where header fields lie: byte ranges [first, last) whose every offset gets field values.
struct Field {
    size_t at;
    int width;  // 1, 2 or 4 bytes
    Order order;
};

void Store(Bytes& b, const Field& f, std::uint32_t v) {
    for (int i = 0; i < f.width && f.at + i < b.size(); i++) {
        const int shift = f.order == Order::Little ? 8 * i : 8 * (f.width - 1 - i);
        b[f.at + i] = static_cast<std::uint8_t>(v >> shift);
    }
}

// The values a field gets: 0, -1 and the largest positive and negative numbers of its width.
std::vector<std::uint32_t> FieldValues(int width) {
    if (width == 1) return {0, 0xFF, 0x7F, 0x80};
    if (width == 2) return {0, 0xFFFF, 0x7FFF, 0x8000};
    return {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
}

struct Fixture {
    std::string name;
    Bytes file;
    Order order = Order::Little;
    std::vector<std::pair<size_t, size_t>> headers = {{0, 64}};  // every offset, 2 and 4 bytes
    std::vector<Field> fields;                                   // further single fields
    int frame = 0;
    // Applied after every change (such as checksums recomputed, so that the change reaches
    // the decoder's own checks instead of the library's).
    std::function<void(Bytes&)> seal;
};

// Every input made from one fixture: truncations, random changes, header fields.
void MutateFixture(Corpus& corpus, const Fixture& f, std::mt19937& random) {
    const Bytes& file = f.file;
    const size_t n = file.size();
    auto run = [&](Bytes b, const std::string& what) {
        corpus.Run(b, f.name + " " + what, f.frame);
        if (f.seal) {
            f.seal(b);
            corpus.Run(b, f.name + " sealed " + what, f.frame);
        }
    };
    corpus.Run(file, f.name, f.frame);

    // Cut short: at every length through the headers, then at points spread over the rest.
    const size_t dense = std::min<size_t>(n, 72);
    for (size_t len = 0; len < dense; len++)
        corpus.Run(Bytes(file.begin(), file.begin() + len),
                   f.name + " cut at " + std::to_string(len));
    for (int i = 1; n > dense && i < 48; i++) {
        const size_t len = dense + (n - dense) * i / 48;
        corpus.Run(Bytes(file.begin(), file.begin() + len),
                   f.name + " cut at " + std::to_string(len));
    }

    // Bytes changed at random: one byte, or a handful at once.
    for (int i = 0; i < 200 && n > 0; i++) {
        Bytes b = file;
        const int changes = i < 128 ? 1 : 2 + static_cast<int>(random() % 7);
        std::string what = "changed";
        for (int k = 0; k < changes; k++) {
            const size_t at = random() % n;
            b[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
            what += ' ';
            what += std::to_string(at);
        }
        run(std::move(b), what);
    }

    // Header fields of 2 and 4 bytes at every offset of the header ranges, and the named fields.
    std::vector<Field> fields = f.fields;
    for (auto [first, last] : f.headers) {
        for (size_t at = first; at < std::min(last, n); at++) {
            fields.push_back({at, 2, f.order});
            fields.push_back({at, 4, f.order});
        }
    }
    for (const Field& field : fields) {
        for (std::uint32_t v : FieldValues(field.width)) {
            Bytes b = file;
            Store(b, field, v);
            char what[64];
            std::snprintf(what, sizeof(what), "field %zu/%d = %#x", field.at, field.width, v);
            run(std::move(b), what);
        }
    }
}

size_t Find(const Bytes& b, const char* text, size_t from = 0) {
    const size_t len = std::strlen(text);
    for (size_t i = from; i + len <= b.size(); i++) {
        if (std::memcmp(b.data() + i, text, len) == 0) return i;
    }
    return b.size();
}

std::uint32_t Read32(const Bytes& b, size_t at, Order order) {
    if (at + 4 > b.size()) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        const int shift = order == Order::Little ? 8 * i : 8 * (3 - i);
        v |= static_cast<std::uint32_t>(b[at + i]) << shift;
    }
    return v;
}

unsigned Read16(const Bytes& b, size_t at, Order order) {
    if (at + 2 > b.size()) return 0;
    return order == Order::Little ? b[at] | (b[at + 1] << 8) : (b[at] << 8) | b[at + 1];
}

void RunAll(DWORD type, const char* name, const std::vector<Fixture>& fixtures,
            const std::vector<std::pair<std::string, Bytes>>& crafted = {}) {
    Corpus corpus(type);
    std::mt19937 random(20240611);
    for (const Fixture& f : fixtures)
        MutateFixture(corpus, f, random);
    for (const auto& [what, file] : crafted)
        corpus.Run(file, what);
    corpus.Report(name);
}

// ---- BMP ----

TEST(Robustness, Bmp) {
    const RefImage colour = ColourPattern(13, 7, true);
    std::vector<Fixture> fixtures;
    struct {
        const char* name;
        int colours;
        BmpOptions options;
    } forms[] = {{"bmp1", 2, {.bits = 1}},
                 {"bmp4", 16, {.bits = 4}},
                 {"bmp8", 200, {.bits = 8, .storedColours = 200, .claimColours = true}},
                 {"rle8", 200, {.bits = 8, .compression = BI_RLE8}},
                 {"rle4", 16, {.bits = 4, .compression = BI_RLE4}},
                 {"bmp16", 0, {.bits = 16}},
                 {"bmp565", 0, {.bits = 16, .rgb565 = true}},
                 {"bmp24topdown", 0, {.bits = 24, .topDown = true}},
                 {"bmp32", 0, {.bits = 32}},
                 {"core", 16, {.bits = 4, .headerSize = 12}},
                 {"v5", 0, {.bits = 24, .headerSize = 124}},
                 {"bare", 16, {.bits = 8, .fileHeader = false}},
                 {"os2_64", 200, {.bits = 8, .headerSize = 64}},
                 {"v4_565", 0, {.bits = 16, .headerSize = 108, .rgb565 = true}},
                 {"overlong_palette", 16, {.bits = 4, .storedColours = 20, .claimColours = true}}};
    for (auto& form : forms) {
        const RefImage image = form.colours ? IndexedPattern(13, 7, form.colours) : colour;
        fixtures.push_back({form.name, MakeBmp(image, form.options)});
    }

    // Hand-made headers: sizes whose products overflow, palettes past 256 entries, offsets
    // past the end.
    std::vector<std::pair<std::string, Bytes>> crafted;
    const Bytes base = MakeBmp(IndexedPattern(13, 7, 200), {.bits = 8});
    struct {
        const char* what;
        size_t at;
        std::uint32_t value;
        std::uint32_t bits;
    } headers[] = {{"65536 x 65536", 18, 0x10000, 8},
                   {"2^30 wide 32-bit", 18, 0x40000000, 32},
                   {"2^30 wide 24-bit", 18, 0x40000000, 24},
                   {"2^30 wide 16-bit", 18, 0x40000000, 16},
                   {"height -2^31", 22, 0x80000000, 8},
                   {"height 2^30 32-bit", 22, 0x40000000, 32},
                   {"300 colours", 46, 300, 8},
                   {"2^32-1 colours", 46, 0xFFFFFFFF, 8},
                   {"257 colours 4-bit", 46, 257, 4},
                   {"data offset 2^32-1", 10, 0xFFFFFFFF, 8},
                   {"image size 2^32-1", 34, 0xFFFFFFFF, 8},
                   {"image size 2^32-1 24-bit", 34, 0xFFFFFFFF, 24}};
    for (auto& h : headers) {
        Writer w{base};
        w.PutU32At(h.at, h.value);
        if (h.at == 18) w.PutU32At(22, h.value == 0x10000 ? 0x10000 : 4);
        w.PutU16At(28, h.bits);
        crafted.push_back({std::string("bmp ") + h.what, w.data});
    }
    RunAll(PICTURE_FORMAT_BMP, "bmp", fixtures, crafted);
}

// ---- PNG ----

// Recomputes every chunk's checksum, so that a changed chunk reaches libpng's own checks.
void SealPng(Bytes& b) {
    for (size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = Read32(b, at, Order::Big);
        if (length > b.size() - at - 12) break;
        const uLong crc = crc32(0, b.data() + at + 4, static_cast<uInt>(length + 4));
        Writer w;
        for (int i = 3; i >= 0; i--)
            w.U8((crc >> (8 * i)) & 255);
        std::copy(w.data.begin(), w.data.end(), b.begin() + static_cast<long>(at + 8 + length));
        at += 12 + length;
    }
}

TEST(Robustness, Png) {
    const RefImage colour = ColourPattern(11, 9, true);
    const RefImage pal = IndexedPattern(11, 9, 40);
    const RefImage small = IndexedPattern(11, 9, 4);
    struct {
        const char* name;
        const RefImage& image;
        PngOptions options;
    } forms[] = {
        {"grey1", colour, {.colorType = 0, .bitDepth = 1}},
        {"grey2",
         colour,
         {.colorType = 0, .bitDepth = 2, .physUnit = 1, .physX = 2835, .physY = 2835}},
        {"grey16", colour, {.colorType = 0, .bitDepth = 16, .transGrey = true, .transValue = 7}},
        {"palette", pal, {.colorType = 3, .transAlpha = {0, 128, 255}}},
        {"rgb_trns", colour, {.colorType = 2, .transRgb = true, .transRgbValue = 0x102030}},
        {"greyalpha", colour, {.colorType = 4}},
        {"rgba16_interlaced", colour, {.colorType = 6, .bitDepth = 16, .interlace = true}},
        {"palette_interlaced", pal, {.colorType = 3, .interlace = true}},
        {"palette2", small, {.colorType = 3, .bitDepth = 2}},
        {"grey4_interlaced", colour, {.colorType = 0, .bitDepth = 4, .interlace = true}},
    };
    std::vector<Fixture> fixtures;
    for (auto& form : forms) {
        Fixture f{form.name, MakePng(form.image, form.options), Order::Big, {{8, 40}}};
        f.seal = SealPng;
        fixtures.push_back(std::move(f));
    }
    // Hand-made: sizes and palettes a checksum does not refuse.
    std::vector<std::pair<std::string, Bytes>> crafted;
    const Bytes base = MakePng(pal, {.colorType = 3});
    for (std::uint32_t w : {0x7FFFFFFFu, 0x10000u, 0x1000000u}) {
        Bytes b = base;
        Store(b, {16, 4, Order::Big}, w);
        Store(b, {20, 4, Order::Big}, w == 0x10000u ? 0x10000u : 1u);
        SealPng(b);
        crafted.push_back({"png width " + std::to_string(w), b});
    }
    {
        // A PLTE chunk of 300 entries.
        Bytes b = base;
        const size_t plte = Find(b, "PLTE") - 4;
        const std::uint32_t length = Read32(b, plte, Order::Big);
        Bytes chunk(900, 0x55);
        b.erase(b.begin() + static_cast<long>(plte + 8),
                b.begin() + static_cast<long>(plte + 8 + length));
        b.insert(b.begin() + static_cast<long>(plte + 8), chunk.begin(), chunk.end());
        Store(b, {plte, 4, Order::Big}, 900);
        SealPng(b);
        crafted.push_back({"png 300 palette entries", b});
    }
    RunAll(PICTURE_FORMAT_PNG, "png", fixtures, crafted);
}

// ---- JPEG and EXIF ----

// The two bytes behind every marker of the headers (up to the first scan): segment lengths,
// sizes, component counts and table ids.
std::vector<Field> JpegMarkerFields(const Bytes& b) {
    std::vector<Field> fields;
    for (size_t i = 2; i + 4 <= b.size();) {
        if (b[i] != 0xFF) break;
        const int marker = b[i + 1];
        const size_t length = Read16(b, i + 2, Order::Big);
        for (size_t k = 2; k < 12 && k < length + 2; k++)
            fields.push_back({i + k, k % 2 ? 1 : 2, Order::Big});
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return fields;
}

TEST(Robustness, Jpeg) {
    const RefImage image = ColourPattern(17, 11);
    struct {
        const char* name;
        JpegOptions options;
    } forms[] = {{"colour", {.densityUnit = 2, .xDensity = 40, .yDensity = 40}},
                 {"grey", {.grey = true, .comment = "a comment"}},
                 {"progressive", {.progressive = true}},
                 {"cmyk", {.cmyk = true}}};
    std::vector<Fixture> fixtures;
    for (auto& form : forms) {
        Fixture f{form.name, MakeJpeg(image, form.options), Order::Big, {{0, 24}}};
        f.fields = JpegMarkerFields(f.file);
        fixtures.push_back(std::move(f));
    }
    RunAll(PICTURE_FORMAT_JPG, "jpeg", fixtures);
}

TEST(Robustness, Exif) {
    // Blocks in both byte orders with a sub-directory and a thumbnail; every offset of the
    // block gets field values, so counts, formats, offsets and links point everywhere.
    std::vector<Fixture> fixtures;
    for (bool motorola : {false, true}) {
        ExifBlock block;
        block.motorola = motorola;
        block.ifd0 = {{0x010F, 2, {}, "Maker", {}},
                      {0x011A, 5, {72, 1}, "", {}},
                      {0x011B, 5, {72, 1}, "", {}},
                      {0x0128, 3, {2}, "", {}},
                      {0x0112, 3, {6}, "", {}}};
        block.sub = {{0x9286, 7, {}, "", {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i', ' '}},
                     {0x829A, 5, {1, 50}, "", {}},
                     {0xA002, 4, {17}, "", {}}};
        block.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
        Fixture f{motorola ? "exif_mm" : "exif_ii",
                  MakeJpeg(ColourPattern(9, 7), {.exif = MakeExif(block)}),
                  motorola ? Order::Big : Order::Little};
        const size_t exif = Find(f.file, "Exif");
        const size_t end = exif + Read16(f.file, exif - 2, Order::Big) - 2;
        f.headers = {{exif - 4, end}};
        fixtures.push_back(std::move(f));
    }
    RunAll(PICTURE_FORMAT_JPG, "exif", fixtures);
}

// ---- GIF ----

// A GIF whose image data is `data` (minimum code size byte included, sub-blocks and terminator
// to be added) over a 16-colour global table.
Bytes GifWithData(int width, int height, const Bytes& data, bool interlace = false) {
    Writer w;
    w.Put("GIF89a");
    w.U16(width);
    w.U16(height);
    w.U8(0x80 | 0x33);
    w.U8(0);
    w.U8(0);
    for (int i = 0; i < 16; i++) {
        w.U8(i * 16);
        w.U8(255 - i * 16);
        w.U8(i * 5);
    }
    w.U8(',');
    w.U16(0);
    w.U16(0);
    w.U16(width);
    w.U16(height);
    w.U8(interlace ? 0x40 : 0);
    w.U8(data.empty() ? 4 : data[0]);
    for (size_t i = 1; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        w.U8(static_cast<unsigned>(n));
        w.Put(Bytes(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n)));
    }
    w.U8(0);
    w.U8(';');
    return w.data;
}

TEST(Robustness, Gif) {
    std::vector<Fixture> fixtures;
    const RefImage full = IndexedPattern(12, 9, 16);
    {
        GifOptions o;
        o.width = 12;
        o.height = 9;
        o.globalPalette = full.palette;
        GifFrame f = GifFrameOf(full, 0, 0);
        f.interlace = true;
        f.transIndex = 3;
        o.frames = {f};
        fixtures.push_back({"interlaced", MakeGif(o)});
    }
    {
        // An animation: local palettes, every disposal method, a comment and a loop count.
        GifOptions o;
        o.width = 12;
        o.height = 9;
        o.globalPalette = full.palette;
        o.loops = 0;
        o.comment = "hi";
        GifFrame a = GifFrameOf(full, 0, 0);
        a.transIndex = 0;
        a.disposal = 1;
        GifFrame b = GifFrameOf(IndexedPattern(5, 4, 4), 3, 2);
        b.localPalette = IndexedPattern(5, 4, 4).palette;
        b.disposal = 2;
        GifFrame c = GifFrameOf(IndexedPattern(4, 3, 16), 7, 5);
        c.disposal = 3;
        c.interlace = true;
        GifFrame d = GifFrameOf(IndexedPattern(2, 2, 2), 1, 1);
        o.frames = {a, b, c, d};
        Fixture f{"animation", MakeGif(o)};
        f.headers = {{0, f.file.size()}};  // small enough for every offset
        fixtures.push_back(std::move(f));
    }
    {
        // No global table and images smaller than the screen: the true-colour form.
        GifOptions o;
        o.width = 10;
        o.height = 8;
        GifFrame a = GifFrameOf(IndexedPattern(6, 5, 4), 0, 0);
        a.localPalette = IndexedPattern(6, 5, 4).palette;
        GifFrame b = GifFrameOf(IndexedPattern(4, 3, 4), 6, 5);
        b.localPalette = IndexedPattern(4, 3, 4).palette;
        b.transIndex = 1;
        o.frames = {a, b};
        fixtures.push_back({"truecolour", MakeGif(o)});
    }

    // Image data with codes out of range: random code streams for every minimum code size
    // (valid or not), and endless data that never sends an end code.
    std::vector<std::pair<std::string, Bytes>> crafted;
    std::mt19937 random(7);
    for (int size = 0; size <= 13; size++) {
        for (int k = 0; k < 24; k++) {
            Bytes data = {static_cast<std::uint8_t>(size)};
            const size_t n = 1 + random() % 700;
            for (size_t i = 0; i < n; i++)
                data.push_back(static_cast<std::uint8_t>(random()));
            crafted.push_back({"gif codes size " + std::to_string(size) + " #" + std::to_string(k),
                               GifWithData(7 + k, 5 + k % 4, data, k % 3 == 0)});
        }
    }
    // Codes that all lie above the next free slot, and all-ones codes of growing width.
    for (std::uint8_t fill : {0xFF, 0xFE, 0x7F, 0x00}) {
        Bytes data(2000, fill);
        data[0] = 4;
        crafted.push_back({"gif codes of " + std::to_string(fill), GifWithData(40, 30, data)});
    }
    // Screens and images as large as the fields go.
    crafted.push_back({"gif screen 65535 x 65535", GifWithData(0xFFFF, 0xFFFF, {4, 0x10, 0x11})});
    // Many images: the frame count is taken from the file.
    {
        Writer w;
        w.Put(GifWithData(2, 2, {2, 0x44, 0x01}));
        w.data.pop_back();
        for (int i = 0; i < 3000; i++) {
            w.U8(',');
            w.U16(0);
            w.U16(0);
            w.U16(2);
            w.U16(2);
            w.U8(0);
            w.Put(Bytes{2, 2, 0x44, 0x01, 0});
        }
        w.U8(';');
        crafted.push_back({"gif 3001 images", w.data});
    }
    RunAll(PICTURE_FORMAT_GIF, "gif", fixtures, crafted);
}

// ---- TGA ----

TEST(Robustness, Tga) {
    const RefImage colour = ColourPattern(9, 6, true);
    const RefImage pal = IndexedPattern(9, 6, 30);
    struct {
        const char* name;
        const RefImage& image;
        TgaOptions options;
    } forms[] = {{"mapped", pal, {.type = 1, .depth = 8, .idLength = 3}},
                 {"grey_rle", pal, {.type = 11, .depth = 8, .topDown = true}},
                 {"rgb16", colour, {.type = 2, .depth = 16, .rightToLeft = true}},
                 {"rgb24_rle", colour, {.type = 10, .depth = 24}},
                 {"rgba32_rle", colour, {.type = 10, .depth = 32, .topDown = true}},
                 {"mapped_rle", pal, {.type = 9, .depth = 8}}};
    std::vector<Fixture> fixtures;
    for (auto& form : forms)
        fixtures.push_back(
            {form.name, MakeTga(form.image, form.options), Order::Little, {{0, 24}}});
    std::vector<std::pair<std::string, Bytes>> crafted;
    for (auto [w, h, maplen] : {std::tuple{0xFFFF, 0xFFFF, 0}, std::tuple{0xFFFF, 1, 0},
                                std::tuple{9, 6, 257}, std::tuple{9, 6, 0xFFFF}}) {
        Bytes b = MakeTga(pal, {.type = 1, .depth = 8});
        Store(b, {12, 2, Order::Little}, static_cast<std::uint32_t>(w));
        Store(b, {14, 2, Order::Little}, static_cast<std::uint32_t>(h));
        Store(b, {5, 2, Order::Little}, static_cast<std::uint32_t>(maplen ? maplen : 30));
        crafted.push_back({"tga " + std::to_string(w) + "x" + std::to_string(h) + " map " +
                               std::to_string(maplen),
                           b});
    }
    RunAll(PICTURE_FORMAT_TGA, "tga", fixtures, crafted);
}

// ---- ICO ----

TEST(Robustness, Ico) {
    std::vector<bool> mask(8 * 8);
    for (size_t i = 0; i < mask.size(); i += 3)
        mask[i] = true;
    const std::vector<IcoImage> icons = {{IndexedPattern(8, 8, 12), 4, mask},
                                         {IndexedPattern(8, 8, 200), 8, mask},
                                         {ColourPattern(8, 8, true), 32, {}},
                                         {IndexedPattern(8, 8, 2), 1, {}, {}, true},
                                         {ColourPattern(9, 7), 24, std::vector<bool>(63, true)}};
    Fixture several{"icons", MakeIco(icons)};
    several.headers = {{0, 6 + 16 * icons.size()}};
    for (size_t i = 0; i < icons.size(); i++) {
        const size_t at = Read32(several.file, 6 + 16 * i + 12, Order::Little);
        several.headers.push_back({at, at + 48});
    }
    Fixture png{
        "png_icon",
        MakeIco(
            {{ColourPattern(6, 6), 32, {}, MakePng(ColourPattern(6, 6, true), {.colorType = 6})}})};
    std::vector<Fixture> fixtures = {several, png};
    for (int frame = 1; frame < 5; frame++) {
        Fixture f{"icon " + std::to_string(frame), several.file};
        f.frame = frame;
        f.headers = {several.headers[static_cast<size_t>(frame)]};
        fixtures.push_back(std::move(f));
    }
    std::vector<std::pair<std::string, Bytes>> crafted;
    {
        Bytes b = several.file;
        Store(b, {4, 2, Order::Little}, 0xFFFF);  // 65535 icons claimed
        crafted.push_back({"ico 65535 icons", b});
        for (std::uint32_t colours : {300u, 0xFFFFFFFFu}) {
            Bytes c = several.file;
            const size_t at = Read32(c, 6 + 16 + 12, Order::Little);
            Store(c, {at + 32, 4, Order::Little}, colours);
            crafted.push_back({"ico " + std::to_string(colours) + " colours", c});
        }
    }
    RunAll(PICTURE_FORMAT_ICO, "ico", fixtures, crafted);
}

// ---- TIFF ----

// The type, count and value of every directory entry of every page.
std::vector<Field> TiffEntryFields(const Bytes& b) {
    const Order order = b.size() > 1 && b[0] == 'M' ? Order::Big : Order::Little;
    std::vector<Field> fields;
    size_t ifd = Read32(b, 4, order);
    for (int page = 0; page < 8 && ifd > 0 && ifd + 2 <= b.size(); page++) {
        const unsigned n = Read16(b, ifd, order);
        for (unsigned i = 0; i < n && ifd + 2 + 12 * i + 12 <= b.size(); i++) {
            const size_t e = ifd + 2 + 12 * i;
            fields.push_back({e + 2, 2, order});
            fields.push_back({e + 4, 4, order});
            fields.push_back({e + 8, 2, order});
            fields.push_back({e + 8, 4, order});
        }
        fields.push_back({ifd, 2, order});
        fields.push_back({ifd + 2 + 12 * n, 4, order});  // the link to the next page
        ifd = Read32(b, ifd + 2 + 12 * n, order);
    }
    return fields;
}

TEST(Robustness, Tiff) {
    const RefImage colour = ColourPattern(10, 7, true);
    const RefImage grey = IndexedPattern(10, 7, 256, true);
    const RefImage pal = IndexedPattern(10, 7, 16);
    auto page = [](const RefImage& im, int photometric, int bps, int spp,
                   std::vector<std::uint32_t> samples) {
        TiffPage p;
        p.width = im.width;
        p.height = im.height;
        p.photometric = photometric;
        p.bps = bps;
        p.spp = spp;
        p.samples = std::move(samples);
        return p;
    };
    TiffPage rgb = page(colour, 2, 8, 3, RgbSamples(colour, 3));
    rgb.compression = 5;
    rgb.rowsPerStrip = 3;
    TiffPage rgba = page(colour, 2, 8, 4, RgbSamples(colour, 4));
    rgba.extraSamples = 2;
    rgba.compression = 8;
    TiffPage white = page(grey, 0, 8, 1, GreySamples(grey, 8));
    white.compression = 32773;
    white.orientation = 6;
    TiffPage grey16 = page(grey, 1, 16, 1, GreySamples(grey, 16));
    grey16.tileWidth = 16;
    grey16.tileLength = 16;
    TiffPage grey2 = page(grey, 1, 2, 1, GreySamples(grey, 2));
    grey2.orientation = 3;
    TiffPage palette = page(pal, 3, 4, 1, {});
    for (std::uint8_t i : pal.index)
        palette.samples.push_back(i);
    palette.colormap.assign(3 * 16, 0);
    for (size_t i = 0; i < 16; i++)
        palette.colormap[i] = palette.colormap[16 + i] = palette.colormap[32 + i] =
            static_cast<std::uint16_t>(i * 4000);
    TiffPage lab = page(colour, 8, 8, 3, RgbSamples(colour, 3));
    TiffPage greyAlpha = page(grey, 1, 8, 2, {});
    for (size_t i = 0; i < grey.index.size(); i++) {
        greyAlpha.samples.push_back(grey.index[i]);
        greyAlpha.samples.push_back(255 - grey.index[i]);
    }
    greyAlpha.extraSamples = 2;
    greyAlpha.xResolution = 300;
    greyAlpha.yResolution = 300;
    // Twelve-bit samples: a palette of 4096 entries, and grey taken to its top 8 bits.
    TiffPage palette12 = page(pal, 3, 12, 1, {});
    for (std::uint8_t i : pal.index)
        palette12.samples.push_back(i * 131u);
    palette12.colormap.assign(3 * 4096, 0);
    for (size_t i = 0; i < palette12.colormap.size(); i++)
        palette12.colormap[i] = static_cast<std::uint16_t>(i * 37);
    TiffPage grey12 = page(grey, 1, 12, 1, GreySamples(grey, 12));
    grey12.rowsPerStrip = 2;
    TiffPage bilevel = page(grey, 0, 1, 1, GreySamples(grey, 1));
    bilevel.compression = 32773;
    TiffPage rgbTiled = page(colour, 2, 8, 3, RgbSamples(colour, 3));
    rgbTiled.tileWidth = rgbTiled.tileLength = 16;
    rgbTiled.orientation = 8;

    std::vector<Fixture> fixtures;
    const std::vector<std::pair<const char*, std::vector<TiffPage>>> files = {
        {"pages", {rgb, white, palette}},
        {"rgba", {rgba}},
        {"grey16_tiled", {grey16}},
        {"grey2", {grey2}},
        {"lab", {lab}},
        {"grey_alpha", {greyAlpha}},
        {"twelve_bits", {palette12, grey12}},
        {"bilevel_tiled_rgb", {bilevel, rgbTiled}}};
    for (auto& [name, pages] : files) {
        Fixture f{name, MakeTiff(pages), Order::Little, {{0, 8}}};
        f.fields = TiffEntryFields(f.file);
        fixtures.push_back(std::move(f));
    }
    for (int frame = 1; frame < 3; frame++) {
        Fixture f = fixtures[0];
        f.name = "page " + std::to_string(frame);
        f.frame = frame;
        fixtures.push_back(std::move(f));
    }
    std::vector<std::pair<std::string, Bytes>> crafted;
    {
        // A page that links to itself: the page count is taken from the file.
        Bytes b = fixtures[1].file;
        const size_t ifd = Read32(b, 4, Order::Little);
        Store(b, {ifd + 2 + 12 * Read16(b, ifd, Order::Little), 4, Order::Little},
              static_cast<std::uint32_t>(ifd));
        crafted.push_back({"tiff page linked to itself", b});
    }
    RunAll(PICTURE_FORMAT_TIF, "tiff", fixtures, crafted);
}

// ---- WBMP and JPEG-2000 ----

TEST(Robustness, Wbmp) {
    std::vector<std::pair<std::string, Bytes>> crafted;
    for (Bytes header : {Bytes{0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x87, 0xFF, 0xFF, 0xFF, 0x7F},
                         Bytes{0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01},
                         Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00},
                         Bytes{0, 0, 0x90, 0x80, 0x00, 0x90, 0x80, 0x00}}) {
        crafted.push_back({"wbmp header " + std::to_string(header.size()), header});
    }
    RunAll(PICTURE_FORMAT_WBMP, "wbmp",
           {{"wbmp", MakeWbmp(ColourPattern(19, 6)), Order::Big, {{0, 16}}}}, crafted);
}

TEST(Robustness, Jpeg2000) {
    const RefImage image = ColourPattern(12, 8, true);
    std::vector<Fixture> fixtures;
    struct {
        const char* name;
        J2kOptions options;
    } forms[] = {{"jp2", {}},
                 {"j2k", {.jp2 = false}},
                 {"jp2_grey12", {.components = 1, .precision = 12, .colorSpace = 2}},
                 {"j2k_four", {.jp2 = false, .components = 4, .lossless = false}}};
    for (auto& form : forms) {
        Fixture f{form.name, MakeJ2k(image, form.options), Order::Big};
        // The image header box of a JP2 file and the size marker of the code stream.
        const size_t ihdr = Find(f.file, "ihdr");
        const size_t siz = Find(f.file, "\xFF\x51");
        f.headers = {{0, 16}, {siz, siz + 48}};
        if (ihdr < f.file.size()) f.headers.push_back({ihdr - 4, ihdr + 18});
        fixtures.push_back(std::move(f));
    }
    RunAll(PICTURE_FORMAT_JP2, "jpeg2000", fixtures);
}

}  // namespace
