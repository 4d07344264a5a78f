/*
 * Decodes GIF images by expanding their LZW data and composing each decoded image over a
 * screen-sized background. Decode first runs CountFrames over the blocks and rewinds, then walks
 * the same blocks again: extensions set the transparency, delay and disposal that the next image
 * uses. DecodeLzw pulls codes through GetNextCode and GetByte and hands finished lines to
 * OutputLine, which stores them through a RowIterator. The input buffer and code table are members
 * shared by both passes, so ResetInput must come before DecodeLzw and Reposition after it. Rows
 * are addressed bottom-up, while GIF data runs top-down.
 */
#include "imagecodec/PictureGIF.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Indexed by code width: entry n has its n low bits set, so a 9-bit code is masked with 0x1FF. GIF
// codes stop at 12 bits, hence the last index.
constexpr short kCodeMask[13] = {0,    0x1,  0x3,   0x7,   0xF,   0x1F, 0x3F,
                                 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Copying screen-sized pictures for every image costs time: past this many times the memory
// limit, a file of endless images is refused rather than decoded for minutes.
constexpr std::uint64_t kWorkFactor = 8;

// Returns -1 at the end of the data, so callers need an int to tell that from byte 255.
int ReadByte(CPicFile* stream) {
    BYTE b;
    return stream->Read(&b, 1, 1) == 1 ? b : -1;
}

WORD Le16(const BYTE* p) {
    return CPicture::FromLittleEndian16(static_cast<WORD>(p[0] | (p[1] << 8)));
}

}  // namespace

CPictureGIF::CPictureGIF(DWORD imagetype) : CPicture(imagetype) {
    std::memset(&m_gce, 0, sizeof(m_gce));
    m_interlaced = m_iypos = m_istep = m_iheight = m_ipass = 0;
    m_ibf = kBufferSize;
    m_ibfmax = 0;
    std::memset(m_buf, 0, sizeof(m_buf));
    m_currSize = m_clear = m_ending = m_newcodes = m_topSlot = m_slot = m_navailBytes =
        m_nbitsLeft = 0;
    m_b1 = 0;
    std::memset(m_byteBuff, 0, sizeof(m_byteBuff));
    m_pbytes = m_byteBuff;
    std::memset(m_stack, 0, sizeof(m_stack));
    std::memset(m_suffix, 0, sizeof(m_suffix));
    std::memset(m_prefix, 0, sizeof(m_prefix));
    m_comment[0] = 0;
    m_loops = 0;
}

// ---- row iterator ----

void CPictureGIF::RowIterator::Start(CPicture* p, std::vector<bool>* rows) {
    // Begins on the top line, which is the highest row index of a bottom-up bitmap, and marks
    // every row as not stored. A picture without rows leaves a null address, which Store and
    // Usable both refuse.
    image = p;
    stored = rows;
    stored->assign(p->GetHeight(), false);
    column = 0;
    row = static_cast<long>(p->GetHeight()) - 1;
    address = row >= 0 ? p->GetBits(static_cast<DWORD>(row)) : nullptr;
}

// A row outside the picture is ignored and the iterator stays where it was.
void CPictureGIF::RowIterator::SetY(long y) {
    if (y >= 0 && y < static_cast<long>(image->GetHeight())) {
        row = y;
        address = image->GetBits(static_cast<DWORD>(y));
    }
}

// Copies at most one row. A negative or too large n is replaced by the full row size, and the row
// is marked so that composing knows it has data.
void CPictureGIF::RowIterator::Store(const BYTE* line, long n) {
    if (!address || row < 0 || row >= static_cast<long>(image->GetHeight())) return;
    const long rowBytes = static_cast<long>(image->GetRowBytes());
    std::memcpy(address, line, static_cast<size_t>(n < 0 || n > rowBytes ? rowBytes : n));
    (*stored)[static_cast<size_t>(row)] = true;
}

bool CPictureGIF::RowIterator::Previous() {
    row--;
    // Stepping below row 0 leaves the old address in place; it is the negative row that makes
    // Usable fail afterwards.
    if (row >= 0) address = image->GetBits(static_cast<DWORD>(row));
    return row >= 0;
}

bool CPictureGIF::RowIterator::Usable() const {
    return address && column >= 0 && column < static_cast<long>(image->GetWidth()) && row >= 0 &&
           row < static_cast<long>(image->GetHeight());
}

// ---- file structures ----

bool CPictureGIF::ReadImageDescriptor(CPicFile* stream, ImageDescriptor& d) {
    BYTE raw[9];
    if (stream->Read(raw, 9, 1) != 1) return false;
    d.left = Le16(raw);
    d.top = Le16(raw + 2);
    d.width = Le16(raw + 4);
    d.height = Le16(raw + 6);
    d.flags = raw[8];
    return true;
}

// Touching the edge still fits: on a screen 100 wide, left 10 with width 90 passes and width 91
// does not. Both passes apply this test, which keeps the image numbers of Decode in step with the
// count.
bool CPictureGIF::Fits(const ImageDescriptor& d, const ScreenDescriptor& s) {
    // An empty image has nothing to draw and no line to store; it counts as not fitting.
    return d.width > 0 && d.height > 0 && d.left + d.width <= s.width &&
           d.top + d.height <= s.height;
}

// Handles the first data block according to the label, then skips the remaining sub-blocks. Other
// labels are skipped whole. A false result makes Decode stop reading blocks, while CountFrames
// carries on.
bool CPictureGIF::DecodeExtension(CPicFile* stream) {
    const int label = ReadByte(stream);
    bool go = label >= 0;
    if (go && label == 0xF9) {
        const int size = ReadByte(stream);
        BYTE raw[4] = {0, 0, 0, 0};
        // Four bytes are read whatever the size byte says, and the two must agree, so in a stream
        // that is long enough the size has to be 4.
        const size_t got = stream->Read(raw, 1, 4);
        go = size >= 0 && got == static_cast<size_t>(size);
        if (go) {
            m_gce.flags = raw[0];
            m_gce.delay = static_cast<WORD>(raw[1] | (raw[2] << 8));
            m_gce.transIndex = raw[3];
            // Bit 0 enables transparency and bits 2 to 4 hold the disposal. Flags of 0x09 give a
            // transparent index and disposal 2; with bit 0 clear the index becomes -1, which
            // matches no pixel.
            info.transIndex = (m_gce.flags & 1) ? m_gce.transIndex : -1;
            info.frameDelay = m_gce.delay;
            info.disposal = static_cast<BYTE>((m_gce.flags >> 2) & 7);
        }
    } else if (go && label == 0xFE) {
        const int n = ReadByte(stream);
        go = n > 0 && stream->Read(m_comment, static_cast<size_t>(n), 1) == 1;
        // Only the first sub-block of a comment is kept, ended with a zero here; the loop below
        // passes over the rest.
        if (go) m_comment[n] = 0;
    } else if (go && label == 0xFF) {
        const int n = ReadByte(stream);
        go = n == 11;
        BYTE id[11];
        if (go) go = stream->Read(id, 11, 1) == 1;
        if (go) {
            const int m = ReadByte(stream);
            BYTE data[256];
            go = m >= 0 && (m == 0 || stream->Read(data, static_cast<size_t>(m), 1) == 1);
            // The loop count is little-endian after one leading byte: data 1, 5, 0 gives 5.
            if (go && m > 2) m_loops = data[1] + 256 * data[2];
        }
    }
    // Each sub-block starts with its length; a zero length or the end of the data finishes the
    // extension.
    while (go) {
        const int length = ReadByte(stream);
        if (length <= 0) break;
        stream->Seek(length, 1);
    }
    return go;
}

// ---- input and LZW ----

void CPictureGIF::ResetInput(bool interlaced, long height) {
    m_ibf = kBufferSize;  // forces a refill
    m_interlaced = interlaced;
    m_iheight = height;
    // The first interlaced pass takes every eighth line from the top; OutputLine changes step and
    // start for the later passes.
    m_istep = 8;
    m_iypos = 0;
    m_ipass = 0;
}

// Puts the stream back where the block loop can go on, because GetByte reads ahead of what the
// decoder used. With 100 bytes buffered and 40 used it seeks back 59. After bad codes the consumed
// position means little, so the data is searched from its start instead.
void CPictureGIF::Reposition(CPicFile* stream, long start, long badCodes) {
    if (badCodes) {
        SeekNextImage(stream, start);
    } else {
        // Give back what the input buffer read ahead, less one byte: the block terminator
        // is read again, so that the next introducer follows a zero byte.
        stream->Seek(-(m_ibfmax - m_ibf - 1), 1);
    }
}

// A short read sets m_ibfmax below the refill mark, so once those bytes are used further calls
// keep returning -1 without touching the stream until ResetInput.
short CPictureGIF::GetByte(CPicFile* stream) {
    if (m_ibf >= kBufferUsed) {
        m_ibfmax = static_cast<long>(stream->Read(m_buf, 1, kBufferUsed));
        if (m_ibfmax < kBufferUsed) m_buf[m_ibfmax] = 255;
        m_ibf = 0;
    }
    if (m_ibf >= m_ibfmax) return -1;
    return m_buf[m_ibf++];
}

// Sets up the table for a given literal size. For 8 the codes start 9 bits wide, 256 clears, 257
// ends, 258 is the first free slot and 512 is where the width must grow. The bit reader is emptied
// too, as leftover bits belong to an earlier image.
void CPictureGIF::InitExpansion(short size) {
    m_currSize = static_cast<short>(size + 1);
    m_topSlot = static_cast<short>(1 << m_currSize);
    m_clear = static_cast<short>(1 << size);
    m_ending = static_cast<short>(m_clear + 1);
    m_slot = m_newcodes = static_cast<short>(m_ending + 1);
    m_navailBytes = m_nbitsLeft = 0;
    std::memset(m_stack, 0, sizeof(m_stack));
    std::memset(m_suffix, 0, sizeof(m_suffix));
    std::memset(m_prefix, 0, sizeof(m_prefix));
}

// Assembles one code from bits packed low end first, crossing byte and sub-block borders. Returns
// a negative value when the input runs out.
short CPictureGIF::GetNextCode(CPicFile* stream) {
    auto loadBlock = [&]() -> short {
        m_pbytes = m_byteBuff;
        // The first byte of a sub-block is its length, and the whole block is copied so that
        // length bytes do not mix with code bits.
        m_navailBytes = GetByte(stream);
        if (m_navailBytes < 0) return m_navailBytes;
        for (short i = 0; i < m_navailBytes; ++i) {
            const short x = GetByte(stream);
            if (x < 0) return x;
            m_byteBuff[i] = static_cast<BYTE>(x);
        }
        return 0;
    };
    if (m_nbitsLeft == 0) {
        if (m_navailBytes <= 0) {
            if (short r = loadBlock(); r < 0) return r;
        }
        m_b1 = *m_pbytes++;
        m_nbitsLeft = 8;
        // After an empty sub-block the count goes from 0 to -1, and that negative value is what
        // produces the end code below.
        --m_navailBytes;
    }
    if (m_navailBytes < 0) return m_ending;  // a zero-length sub-block ends the data
    // Takes the unused high bits of the current byte. For 9-bit codes the first takes 8 bits plus
    // 1 from the next byte, leaving 7, so the second starts with that byte shifted right by 1.
    int ret = m_b1 >> (8 - m_nbitsLeft);
    while (m_currSize > m_nbitsLeft) {
        if (m_navailBytes <= 0) {
            if (short r = loadBlock(); r < 0) return r;
        }
        m_b1 = *m_pbytes++;
        ret |= m_b1 << m_nbitsLeft;
        m_nbitsLeft = static_cast<short>(m_nbitsLeft + 8);
        --m_navailBytes;
    }
    m_nbitsLeft = static_cast<short>(m_nbitsLeft - m_currSize);
    return static_cast<short>(ret & kCodeMask[m_currSize]);
}

// Expands one image into lines of lineWidth pixels, one byte a pixel until OutputLine packs them.
// A null iter runs the same decoding without output, as CountFrames needs. Negative results mean a
// refused code size, no memory, ended input at the size byte, or no row left; badCodes counts
// codes beyond the next free slot.
short CPictureGIF::DecodeLzw(CPicFile* stream, RowIterator* iter, long lineWidth, long& badCodes) {
    badCodes = 0;
    const short size = GetByte(stream);
    if (size < 0) return size;
    if (size < 2 || size > 9) return -20;
    InitExpansion(size);

    // Without a line to fill (counting, or an empty image) codes are read and dropped.
    const bool store = iter != nullptr && lineWidth > 0;
    // The extra byte keeps the allocation non-empty when the width is zero.
    std::unique_ptr<BYTE[]> line(new (std::nothrow)
                                     BYTE[static_cast<size_t>(lineWidth > 0 ? lineWidth : 0) + 1]);
    if (!line) return -10;
    BYTE* bufptr = line.get();
    long bufcnt = lineWidth;
    short ret = 0;
    short oc = 0, fc = 0;
    BYTE* sp = m_stack;

    auto put = [&](BYTE v) -> short {
        if (lineWidth <= 0) return 0;
        *bufptr++ = v;
        // bufcnt is the room left in the line. At zero the line is handed over and filling
        // restarts at its beginning; a negative result from OutputLine ends the decoding.
        if (--bufcnt == 0) {
            bufptr = line.get();
            bufcnt = lineWidth;
            if (store) return OutputLine(iter, line.get(), lineWidth);
        }
        return 0;
    };

    short c;
    while ((c = GetNextCode(stream)) != m_ending) {
        // Input that ends without an end code keeps the finished lines, but this return passes by
        // the final flush, so a partly filled line is dropped.
        if (c < 0) return 0;
        // A clear code returns the table and width to their starting state. Repeated clears are
        // swallowed, and the first code after them is output directly: it has no predecessor, so
        // it adds no table entry.
        if (c == m_clear) {
            m_currSize = static_cast<short>(size + 1);
            m_slot = m_newcodes;
            m_topSlot = static_cast<short>(1 << m_currSize);
            while ((c = GetNextCode(stream)) == m_clear) {
            }
            if (c < 0) return 0;
            if (c == m_ending) break;
            if (c >= m_slot) c = 0;
            oc = fc = c;
            if ((ret = put(static_cast<BYTE>(c))) < 0) return ret;
        } else {
            short code = c;
            // A code equal to m_slot is the entry about to be made: the previous string followed
            // by its own first pixel. With 8-bit literals, 65 then 258 after a clear pushes 65
            // twice and makes entry 258 from prefix 65 and suffix 65. Higher codes are expanded
            // the same way but counted as bad.
            if (code >= m_slot && sp < m_stack + (kMaxCodes - 2)) {
                if (code > m_slot) ++badCodes;
                code = oc;
                *sp++ = static_cast<BYTE>(fc);
            }
            // Follows the prefixes down to a literal. Pixels come out last first, which is why
            // they go through the stack.
            while (code >= m_newcodes && sp < m_stack + (kMaxCodes - 2)) {
                *sp++ = m_suffix[code];
                code = static_cast<short>(m_prefix[code]);
            }
            *sp++ = static_cast<BYTE>(code);
            // The new entry is the previous string plus the first pixel of this one, which is what
            // code holds after the walk. Once 4096 slots are filled nothing is added until a clear
            // code.
            if (m_slot < m_topSlot) {
                m_suffix[m_slot] = static_cast<BYTE>(fc = code);
                m_prefix[m_slot++] = static_cast<WORD>(oc);
                oc = c;
            }
            // The width grows as soon as the slots for it are used up: on reaching 512 codes
            // become 10 bits wide. At 12 bits it stays.
            if (m_slot >= m_topSlot && m_currSize < 12) {
                m_topSlot = static_cast<short>(m_topSlot << 1);
                ++m_currSize;
            }
            while (sp > m_stack) {
                if ((ret = put(*--sp)) < 0) {
                    return ret;
                }
            }
        }
    }
    // Flushes a last line that the end code cut short; the pixels beyond it keep what the row
    // already held.
    if (store && bufcnt != lineWidth) ret = OutputLine(iter, line.get(), lineWidth - bufcnt);
    return ret;
}

// Stores one decoded line at the current row. For sequential images it returns -1 once the rows
// are used up, which stops DecodeLzw.
short CPictureGIF::OutputLine(RowIterator* iter, BYTE* pixels, long length) {
    const DWORD bpp = GetBpp();
    if (bpp == 1 || bpp == 4) {
        // One byte a pixel packed in place into the row's format.
        const long perByte = bpp == 1 ? 8 : 2;
        for (long x = 0; x < length; x++) {
            BYTE& b = pixels[x / perByte];
            // The leftmost pixel takes the highest bits: at 4 bits, pixels 3 and 10 become 0x3A.
            // Packing in place works because the byte written is at or before the pixel being
            // read.
            const int shift = bpp == 1 ? 7 - static_cast<int>(x & 7) : (x & 1) ? 0 : 4;
            const BYTE mask = static_cast<BYTE>((bpp == 1 ? 1 : 15) << shift);
            const BYTE v = static_cast<BYTE>((pixels[x] << shift) & mask);
            if (x % perByte == 0) {
                b = v;
            } else {
                b = static_cast<BYTE>((b & ~mask) | v);
            }
        }
        // From pixels to bytes, rounded up: 5 pixels at 4 bits take 3 bytes.
        length = (length * static_cast<long>(bpp) + 7) / 8;
    }
    if (m_interlaced) {
        // m_iypos counts from the top, rows from the bottom.
        iter->SetY(m_iheight - m_iypos - 1);
        iter->Store(pixels, length);
        if ((m_iypos += m_istep) >= m_iheight) {
            // A pass that would start at or past the last row holds no rows: skip it too.
            // (Steps shrink to 1 and then 0, so the loop ends at row 0.)
            do {
                // The second pass keeps step 8 and starts at 4; later passes halve the step. Ten
                // lines arrive in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
                if (m_ipass++ > 0) m_istep /= 2;
                m_iypos = m_istep / 2;
            } while (m_iypos >= m_iheight);
        }
        return 0;
    }
    if (iter->Usable()) {
        iter->Store(pixels, length);
        iter->Previous();
        return 0;
    }
    return -1;
}

// Looks for a comma that follows a zero byte, the likely end of one block and start of an image. A
// comma at position itself counts, since previous starts at zero.
long CPictureGIF::SeekNextImage(CPicFile* stream, long position) {
    stream->Seek(position, 0);
    int previous = 0;
    for (int ch; (ch = ReadByte(stream)) >= 0;) {
        if (previous == 0 && ch == ',') {
            // Steps back so that the block loop reads the comma as an introducer.
            stream->Seek(-1, 1);
            return stream->Tell();
        }
        previous = ch;
    }
    return -1;
}

// ---- frames ----

LONG CPictureGIF::CountFrames(CPicFile* stream, const ColorTable& table, ScreenDescriptor& screen) {
    // The position is restored at the end, so Decode can walk the same blocks from the start.
    const long position = stream->Tell();
    ColorTable local = table;
    LONG count = 0;
    bool previousZero = true;
    for (int ch; (ch = ReadByte(stream)) >= 0 && ch != ';';) {
        if (ch != 0 && !previousZero) continue;
        if (ch == '!') {
            DecodeExtension(stream);
        } else if (ch == ',') {
            ImageDescriptor d;
            if (!ReadImageDescriptor(stream, d)) break;
            // A screen of size 0 by 0 takes the size of the first image. The caller's descriptor
            // is changed, so Decode uses the same size.
            if (screen.width == 0 && screen.height == 0) {
                screen.width = d.width;
                screen.height = d.height;
            }
            if (!Fits(d, screen)) continue;
            count++;
            if (d.flags & 0x80) {
                // The low three bits give the table size: flags 0x82 mean 8 entries, so 24 bytes
                // are skipped.
                local.count = static_cast<short>(1 << ((d.flags & 7) + 1));
                stream->Seek(3 * local.count, 1);
            }
            ResetInput((d.flags & 0x40) != 0, d.height);
            const long start = stream->Tell();
            long badCodes = 0;
            // Decoded although nothing is stored, because Reposition depends on how much input was
            // used and whether bad codes turned up.
            DecodeLzw(stream, nullptr, d.width, badCodes);
            Reposition(stream, start, badCodes);
        } else {
            previousZero = ch == 0;
        }
    }
    stream->Seek(position, 0);
    return count;
}

// Rows the image's data did not reach draw nothing: the background shows there, as it does
// through transparent pixels. A huge image with a few bytes of data so costs a few rows.
std::uint64_t CPictureGIF::ComposeFrame(CPicture& background, CPicture& frame,
                                        const ImageDescriptor& d, const std::vector<bool>& stored) {
    const long bh = static_cast<long>(background.GetHeight());
    const long bw = static_cast<long>(background.GetWidth());
    const long fh = static_cast<long>(frame.GetHeight());
    const long fw = static_cast<long>(frame.GetWidth());
    // Turns the top offset into a bottom-up row: on a screen 100 high, a frame of height 20 at top
    // 10 covers rows 70 to 89.
    const long ymin = bh - d.top - fh > 0 ? bh - d.top - fh : 0;
    const long xmax = bw < d.left + fw ? bw : d.left + fw;
    const LONG trans = frame.GetTransIndex();
    std::uint64_t drawn = 0;
    for (long y = ymin; y < bh - d.top; y++) {
        const auto row = static_cast<size_t>(y - ymin);
        if (row >= stored.size() || !stored[row]) continue;
        for (long x = d.left; x < xmax; x++) {
            const BYTE i = frame.GetPixelIndex(x - d.left, y - ymin);
            if (i != trans) background.SetPixelIndex(x, y, i);
        }
        // Counts the width of a stored row, transparent pixels included.
        if (xmax > d.left) drawn += static_cast<std::uint64_t>(xmax - d.left);
    }
    return drawn;
}

bool CPictureGIF::Decode(CPicFile* stream) {
    if (!stream) return false;
    m_pixelsDrawn = 0;
    BYTE raw[13];
    // Comparing four bytes accepts both the 87a and 89a signatures.
    if (stream->Read(raw, 13, 1) != 1 || std::memcmp(raw, "GIF8", 4) != 0) {
        return Fail("Not a GIF");
    }
    ScreenDescriptor screen;
    std::memcpy(screen.header, raw, 6);
    screen.width = Le16(raw + 6);
    screen.height = Le16(raw + 8);
    screen.flags = raw[10];
    screen.background = raw[11];
    screen.aspect = raw[12];

    // An escape value of -1 asks for the dimensions alone, so nothing is decoded and no pixels are
    // created.
    if (info.escape == -1) {
        head.biWidth = screen.width;
        head.biHeight = screen.height;
        info.type = PICTURE_FORMAT_GIF;
        return true;
    }

    ColorTable global;
    std::memset(&global, 0, sizeof(global));
    global.colres = static_cast<short>(((screen.flags >> 4) & 7) + 1);
    global.count = static_cast<short>(1 << ((screen.flags & 7) + 1));
    const bool hasGlobal = (screen.flags & 0x80) != 0;
    if (hasGlobal) stream->Read(global.entries, 3 * static_cast<size_t>(global.count), 1);
    // A score that selects true colour at 2 or more: one point for having no global table, one for
    // a first image smaller than the screen in both directions. A single image is reset to 0 below
    // and so stays with a palette.
    int trueColor = hasGlobal ? 0 : 1;

    // Counting reads every extension of the file; what it reads must not leak into the
    // decode of the first image, which starts from the state before it.
    const LONG transBefore = info.transIndex;
    const DWORD delayBefore = info.frameDelay;
    const BYTE disposalBefore = info.disposal;
    const GraphicControl gceBefore = m_gce;
    info.frameCount = CountFrames(stream, global, screen);
    info.transIndex = transBefore;
    info.frameDelay = delayBefore;
    info.disposal = disposalBefore;
    m_gce = gceBefore;
    if (info.frameIndex < 0 || info.frameIndex >= info.frameCount) {
        return Fail("Error: frame not present in GIF file");
    }
    if (info.frameCount == 1) trueColor = 0;

    std::unique_ptr<CPicture> saved;      // S: the picture after the last image kept
    std::unique_ptr<CPicture> trueImage;  // T: every image of a true-colour GIF
    std::unique_ptr<ColorTable> localTable(new (std::nothrow) ColorTable);
    if (!localTable) return Fail("can't allocate memory");
    long image = 0;
    int previousDisposal = 0;
    LONG firstTrans = -1;
    std::uint64_t work = 0, frameBytes = 0;
    const std::uint64_t limit = GetMemoryLimit();
    bool previousZero = true;

    for (int ch; (ch = ReadByte(stream)) >= 0 && ch != ';';) {
        // Checked between blocks and again after the LZW step, so a cancel waits for the image in
        // progress.
        if (info.escape > 0) return Fail("Cancelled");
        if (ch != 0 && !previousZero) continue;
        if (ch == '!') {
            if (!DecodeExtension(stream)) break;
            continue;
        }
        if (ch != ',') {
            previousZero = ch == 0;
            continue;
        }

        ImageDescriptor d;
        if (!ReadImageDescriptor(stream, d)) break;
        if (!Fits(d, screen)) continue;
        if (image == 0 && d.width != screen.width && d.height != screen.height) trueColor++;

        const ColorTable* table = hasGlobal ? &global : nullptr;
        if (d.flags & 0x80) {
            localTable->count = static_cast<short>(1 << ((d.flags & 7) + 1));
            // Clearing first keeps colours of an earlier local table out of entries that a short
            // read does not fill.
            std::memset(localTable->entries, 0, sizeof(localTable->entries));
            stream->Read(localTable->entries, 3 * static_cast<size_t>(localTable->count), 1);
            table = localTable.get();
        }
        // Without a table the size in the screen flags still decides the depth: up to 2 colours
        // use 1 bit, up to 16 use 4, more use 8.
        const short count = table ? table->count : global.count;
        const DWORD depth = count <= 2 ? 1 : count <= 16 ? 4 : 8;

        // B: the background this image is drawn over.
        std::unique_ptr<CPictureGIF> back(new (std::nothrow) CPictureGIF());
        if (!back) return Fail("can't allocate memory");
        back->CopyInfo(*this);
        back->info.pixels = nullptr;
        back->info.ghostOf = nullptr;
        if (image == 0) {
            if (!back->Create(screen.width, screen.height, depth, PICTURE_FORMAT_GIF)) {
                return Fail(back->GetLastError());
            }
            firstTrans = info.transIndex;
            back->Clear(m_gce.transIndex);
            if (image < info.frameIndex) {
                saved.reset(new (std::nothrow) CPicture(*back));
                if (saved) saved->SetRetrieveAllFrames(false);
            }
        } else if (previousDisposal == 2) {
            // Disposal 2: the screen composed so far is replaced by one filled with the first
            // image's transparent index.
            back->Copy(*this, false);
            back->Clear(static_cast<BYTE>(firstTrans));
        } else if (previousDisposal == 3 && saved && saved->IsValid()) {
            back->Copy(*this, false);
            if (back->Create(saved->GetWidth(), saved->GetHeight(), saved->GetBpp(),
                             PICTURE_FORMAT_GIF)) {
                // Disposal 3: the last kept picture becomes the background again, removing what
                // the previous image drew.
                std::memcpy(back->GetDIB(), saved->GetDIB(), saved->GetSize());
                back->CopyAlpha(*saved);
            }
        } else {
            // Other disposals draw over what the previous image left, which this object holds
            // after the last Transfer.
            back->Copy(*this);
        }
        work += back->GetSize();
        // The limit is on the sum over the images: with a 100 MB limit and 10 MB screens, 80
        // images pass and the next is refused.
        if (work > kWorkFactor * limit) return Fail("PICTURE_MAX_MEMORY exceeded");

        // From here this object holds the bare image at its own size; the screen lives in back
        // until both are composed.
        if (!Create(d.width, d.height, depth, PICTURE_FORMAT_GIF)) return false;
        if (table) {
            BYTE r[256], g[256], b[256];
            for (int i = 0; i < 256; i++) {
                const bool inTable = i < table->count;
                r[i] = inTable ? table->entries[i].r : 255;
                g[i] = inTable ? table->entries[i].g : 255;
                b[i] = inTable ? table->entries[i].b : 255;
            }
            // With transparency the palette is set to 256 entries, so an index beyond a small
            // table still has a colour; the added entries are white.
            SetPalette(info.transIndex >= 0 ? 256 : static_cast<DWORD>(table->count), r, g, b);
        }

        RowIterator iter;
        std::vector<bool> stored;
        iter.Start(this, &stored);
        ResetInput((d.flags & 0x40) != 0, d.height);
        const long start = stream->Tell();
        long badCodes = 0;
        // The result is not needed: the rows that arrived are marked in stored, and the others are
        // left out below.
        DecodeLzw(stream, &iter, d.width, badCodes);
        if (info.escape) return Fail("Cancelled");

        if (trueColor < 2) {
            m_pixelsDrawn += ComposeFrame(*back, *this, d, stored);
            back->SetTransIndex(firstTrans);
            // The image's table may be smaller than the background's (a 4-entry local table
            // over a 256-colour screen): only the entries it has are copied.
            back->SetPalette(GetPalette(), head.biClrUsed);
            // Moves the composed screen into this object, so what is saved, kept as a frame or
            // used as the next background is the whole screen.
            Transfer(*back, false);
        } else {
            // Aiming at the last image makes the loop draw the whole file into trueImage rather
            // than stop at the requested one.
            info.frameIndex = info.frameCount - 1;
            if (!trueImage) {
                trueImage.reset(new (std::nothrow)
                                    CPicture(screen.width, screen.height, 24, PICTURE_FORMAT_GIF));
                if (!trueImage || !trueImage->IsValid()) return Fail("PICTURE_MAX_MEMORY exceeded");
            }
            for (long y = 0; y < d.height; y++) {
                // y counts from the top here while stored is indexed from the bottom.
                if (!stored[static_cast<size_t>(d.height - 1 - y)]) continue;
                m_pixelsDrawn += d.width;
                for (long x = 0; x < d.width; x++) {
                    trueImage->SetPixelColor(d.left + x, screen.height - 1 - d.top - y,
                                             GetPixelColor(x, d.height - 1 - y));
                }
            }
        }
        // Taken now, because the next graphic control extension overwrites m_gce before the next
        // image is drawn.
        const int nextDisposal = (m_gce.flags >> 2) & 7;
        Reposition(stream, start, badCodes);

        if (info.allFrames && !trueImage && image < info.frameCount) {
            if (image == 0) {
                DestroyFrames();
                // The array starts out null, so entries for images that are not reached stay null.
                frames = new (std::nothrow) CPicture*[static_cast<size_t>(info.frameCount)]();
                if (!frames) return Fail("can't allocate memory");
            }
            frameBytes += GetSize();
            if (frameBytes > limit) return Fail("PICTURE_MAX_MEMORY exceeded");
            if (frames) {
                CPicture* frame = new (std::nothrow) CPicture(*this);
                if (frame) frame->SetRetrieveAllFrames(false);
                delete frames[image];
                frames[image] = frame;
            }
        }
        // A copy of the screen is kept only for an image still to come.
        if (image < info.frameIndex && (nextDisposal == 0 || nextDisposal == 1)) {
            // Images with other disposals do not refresh this copy, so a run of images with
            // disposal 3 goes back to the same picture.
            saved.reset(new (std::nothrow) CPicture(*this));
            if (saved) saved->SetRetrieveAllFrames(false);
        }
        if (image == info.frameIndex) break;
        image++;
        previousDisposal = nextDisposal;
    }

    if (trueImage) {
        // m_gce and the palette are those of the last image drawn, so its transparent colour is
        // applied to the whole picture.
        if (m_gce.flags & 1) {
            trueImage->SetTransColor(GetPaletteColor(static_cast<BYTE>(info.transIndex)));
            trueImage->SetTransIndex(0);
        }
        Transfer(*trueImage);
    }
    // A file whose images were all refused has decoded nothing.
    return IsValid() || Fail("No image in GIF file");
}
