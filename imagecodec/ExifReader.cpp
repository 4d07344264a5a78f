/*
 * Walks a JPEG stream's sections up to the start of the scan and fills an ExifData with picture
 * size, comment and camera values. DecodeExif loads a section into m_sections, then hands it to
 * the frame header, comment or Exif routine by its marker. ProcessExif checks the block's header
 * and fixes the byte order before any directory is read, because ReadU16, ReadU32 and
 * ConvertAnyFormat depend on it. ProcessExifDir then recurses through linked directories, sharing
 * the directory budget, thumbnail position and thumbnail flag through members. Offsets inside the
 * block count from the byte order mark, not from the section's start.
 */
#include "imagecodec/ExifReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of one component of each EXIF format (1..12).
constexpr int kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// A directory tree whose entries link to one another can fan out enormously; a real one holds
// a handful of directories, so processing stops after this many.
constexpr int kMaxDirectories = 64;

// Inches per unit of a resolution or focal plane unit tag value, or 0 for an unknown one.
float UnitFactor(int value) {
    // The factors turn centimetres (3), millimetres (4) and micrometres (5) into inches, so 1 cm
    // gives about 0.3937. Callers take the 0 of an unknown unit as a sign to keep the factor they
    // already have.
    switch (value) {
        case 1:
        case 2:
            return 1.0f;
        case 3:
            return static_cast<float>(1 / 2.54);
        case 4:
            return static_cast<float>(1 / 25.4);
        case 5:
            return static_cast<float>(1 / 25400.0);
        default:
            return 0;
    }
}

// A tag's number as an int, float or DWORD: a value out of the type's range (a double can hold
// anything, NaN too) is held at the range's end, or 0 for NaN, instead of being converted
// (which would be undefined).
int ToInt(double v) {
    // NaN is the one value that does not equal itself.
    if (!(v == v)) return 0;
    // The low end is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would not be an int constant.
    return v >= 2147483647.0    ? 2147483647
           : v <= -2147483648.0 ? -2147483647 - 1
                                : static_cast<int>(v);
}

float ToFloat(double v) {
    if (!(v == v)) return 0;
    constexpr double kMax = 3.4028234663852886e38;  // the largest float
    // Infinity is held at the end of the range too, as when 1 / exp2 of a very negative shutter
    // value divides by zero.
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

DWORD ToDword(double v) {
    if (!(v == v) || v <= 0) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

// Copies at most max characters of a value of `bytes` bytes, stopping at a zero byte.
void CopyText(char* out, int max, const BYTE* value, std::uint64_t bytes) {
    // The terminator comes on top of max, so out must have room for max + 1 bytes. The length test
    // stands before value[n] so that text without a zero byte is not read past its end.
    int n = 0;
    while (n < max && static_cast<std::uint64_t>(n) < bytes && value[n]) {
        out[n] = static_cast<char>(value[n]);
        n++;
    }
    out[n] = 0;
}

}  // namespace

// With a null info the reader allocates its own zeroed ExifData and remembers in m_freeinfo to
// free it. If that allocation fails, m_exifinfo stays null and DecodeExif refuses to run.
ExifReader::ExifReader(ExifData* info)
    : m_exifinfo(info),
      m_exifImageWidth(0),
      m_motorolaOrder(0),
      m_sectionsRead(0),
      m_freeinfo(info == nullptr),
      m_thumbOffset(0),
      m_thumbSize(0),
      m_dirBudget(kMaxDirectories) {
    m_szLastError[0] = 0;
    std::memset(m_sections, 0, sizeof(m_sections));
    if (!m_exifinfo) m_exifinfo = static_cast<ExifData*>(std::calloc(1, sizeof(ExifData)));
}

// Frees the sections still held, including one whose read failed halfway, since DecodeExif enters
// a section in the table before filling it. A caller's ExifData is left alone, but its
// ThumbnailPointer points into a section and must not be used after this.
ExifReader::~ExifReader() {
    for (int i = 0; i < m_sectionsRead; i++)
        std::free(m_sections[i].Data);
    if (m_freeinfo) std::free(m_exifinfo);
}

void ExifReader::SetError(const char* text) {
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
    // hand. A later error replaces an earlier one.
    std::strncpy(m_szLastError, text, sizeof(m_szLastError) - 1);
    m_szLastError[sizeof(m_szLastError) - 1] = 0;
}

int ExifReader::ReadU16(const BYTE* p) const {
    // The bytes 01 02 read as 0x0102 (258) in Motorola order and as 0x0201 (513) in Intel order.
    return m_motorolaOrder ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
}

DWORD ExifReader::ReadU32(const BYTE* p) const {
    if (m_motorolaOrder) {
        // The casts come before the shifts because a BYTE promotes to int, where a top byte of
        // 0x80 or more shifted by 24 would not fit.
        return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
               (static_cast<DWORD>(p[2]) << 8) | p[3];
    }
    return (static_cast<DWORD>(p[3]) << 24) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[1]) << 8) | p[0];
}

LONG ExifReader::ReadS32(const BYTE* p) const {
    return static_cast<LONG>(ReadU32(p));
}

// Succeeds only on reaching the scan marker 0xDA; running out of data, meeting 0xD9 first or
// filling the section table returns false. Values stored in the ExifData before a failure stay
// there.
bool ExifReader::DecodeExif(CPicFile* stream, int readMode) {
    if (!stream || !m_exifinfo) return false;
    if (stream->GetC() != 0xFF || stream->GetC() != 0xD8) return false;

    while (m_sectionsRead < kMaxSections) {
        long marker = 0;
        // Fill bytes of 0xFF may stand before a marker. Up to six of them are skipped and the next
        // byte is the marker; a seventh gives up.
        for (int a = 0; a < 7; a++) {
            marker = stream->GetC();
            if (marker != 0xFF) break;
            if (a >= 6) {
                std::printf("too many padding bytes\n");
                return false;
            }
        }
        const long lh = stream->GetC();
        const long ll = stream->GetC();
        if (marker < 0 || lh < 0 || ll < 0) {
            SetError("invalid marker");
            return false;
        }
        // The length is big-endian whatever the Exif block's own byte order, and it counts its own
        // two bytes. That is why a value below 2 is refused and only length - 2 bytes are read
        // afterwards.
        const DWORD length = static_cast<DWORD>((lh << 8) | ll);
        if (length < 2) {
            SetError("invalid marker");
            return false;
        }
        BYTE* data = static_cast<BYTE*>(std::malloc(length));
        if (!data) {
            SetError("Could not allocate memory");
            return false;
        }
        // The section is entered in the table before its data is read, so that an early return
        // leaves the buffer to the destructor. The two length bytes are kept at its front, which
        // puts the payload at data + 2.
        Section& section = m_sections[m_sectionsRead++];
        section = {data, static_cast<int>(marker), length};
        data[0] = static_cast<BYTE>(lh);
        data[1] = static_cast<BYTE>(ll);
        if (stream->Read(data + 2, 1, length - 2) != length - 2) {
            SetError("Premature end of file?");
            return false;
        }

        // Gives back the section just read, which must still be the last one in the table. Its
        // slot is reused, so dropped sections do not count towards kMaxSections.
        auto drop = [&] {
            std::free(data);
            m_sections[--m_sectionsRead] = Section{};
        };
        switch (marker) {
            // These are the frame headers. The gaps at 0xC4, 0xC8 and 0xCC are no frames in the
            // JPEG standard (0xC4 holds Huffman tables), so they fall to the default and are
            // merely kept.
            case 0xC0:
            case 0xC1:
            case 0xC2:
            case 0xC3:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
                ProcessFrameHeader(data, length, static_cast<int>(marker));
                break;
            case 0xD9:
                std::printf("No image in jpeg!\n");
                return false;
            case 0xDA:
                // What follows the scan header has no section length, so everything up to the end
                // of the stream is taken as one block under the made-up marker 0x123, which no
                // one-byte marker can equal. Failing to load it sets the error text, but the
                // headers already read still count as success.
                if (readMode & kReadImage) {
                    const long here = stream->Tell();
                    const long size = stream->Size() - here;
                    if (size > 0 && m_sectionsRead < kMaxSections) {
                        BYTE* rest = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
                        if (!rest) {
                            SetError("could not allocate data for entire image");
                        } else if (stream->Read(rest, 1, static_cast<size_t>(size)) !=
                                   static_cast<size_t>(size)) {
                            std::free(rest);
                            SetError("could not read the rest of the image");
                        } else {
                            m_sections[m_sectionsRead++] = {rest, 0x123, static_cast<DWORD>(size)};
                        }
                    }
                }
                return true;
            case 0xE0:
                drop();
                break;
            case 0xE1:
                // Other data also travels under 0xE1, so the signature decides; the length test
                // keeps the four compared bytes inside the buffer. An Exif section stays in the
                // table even if parsing fails, since the thumbnail pointer may refer to it.
                if ((readMode & kReadExif) && length >= 6 &&
                    std::memcmp(data + 2, "Exif", 4) == 0) {
                    m_exifinfo->IsExif = ProcessExif(data + 2, length - 2);
                } else {
                    drop();
                }
                break;
            case 0xFE:
                if (readMode & kReadExif) {
                    ProcessComment(data, length);
                } else {
                    drop();
                }
                break;
            default:
                break;
        }
    }
    SetError("Too many sections in jpg file");
    return false;
}

// Bytes 0 and 1 are the section length and byte 2 the sample precision, so height starts at 3,
// width at 5 and the component count is byte 7. If several frame headers occur, the last one wins.
void ExifReader::ProcessFrameHeader(const BYTE* section, DWORD length, int marker) {
    if (length < 8) return;  // too short to hold the size and the component count
    m_exifinfo->Height = (section[3] << 8) | section[4];
    m_exifinfo->Width = (section[5] << 8) | section[6];
    m_exifinfo->IsColor = section[7] == 3 ? 1 : 0;
    m_exifinfo->Process = marker;
}

// The text starts after the two length bytes. With the cap at 1000, at most 998 characters and a
// terminator are written. A carriage return before a line feed is dropped, so "a\r\nb" becomes
// "a\nb"; other unprintable bytes become '?'.
void ExifReader::ProcessComment(const BYTE* section, DWORD length) {
    if (length > 1000) length = 1000;
    int n = 0;
    for (DWORD a = 2; a < length; a++) {
        const BYTE ch = section[a];
        if (ch == '\r' && a + 1 < length && section[a + 1] == '\n') continue;
        if ((ch >= 32 && ch < 127) || ch == '\n' || ch == '\t') {
            m_exifinfo->Comments[n++] = static_cast<char>(ch);
        } else {
            m_exifinfo->Comments[n++] = '?';
        }
    }
    m_exifinfo->Comments[n] = 0;
}

// Resets the per-block state first, so a second Exif section starts with a full directory budget
// and no thumbnail left from the one before. This also clears a comment that an earlier section
// stored.
bool ExifReader::ProcessExif(BYTE* payload, DWORD length) {
    m_exifinfo->Flash = 0;
    m_exifinfo->Comments[0] = 0;
    m_exifImageWidth = 0;
    m_thumbOffset = 0;
    m_thumbSize = 0;
    m_dirBudget = kMaxDirectories;
    m_inThumbnailDir = false;

    // Fourteen bytes are the six of the signature and eight of the header: byte order, the 0x2A
    // mark and the first directory's offset.
    if (length < 14 || std::memcmp(payload, "Exif\0\0", 6) != 0) {
        SetError("Incorrect Exif header");
        return false;
    }
    if (std::memcmp(payload + 6, "II", 2) == 0) {
        m_motorolaOrder = 0;
    } else if (std::memcmp(payload + 6, "MM", 2) == 0) {
        m_motorolaOrder = 1;
    } else {
        SetError("Invalid Exif alignment marker.");
        return false;
    }
    if (ReadU16(payload + 8) != 0x2A) {
        SetError("Invalid Exif start (1)");
        return false;
    }
    const DWORD first = ReadU32(payload + 10);
    BYTE* base = payload + 6;
    const DWORD block = length - 6;
    // The directory at offset 8, right behind the header, is read whatever the link says. A link
    // beyond 8 names a further directory, read afterwards at the same nesting, so its values
    // overwrite those of the first.
    if (!ProcessExifDir(payload + 14, base, block, 0)) return false;
    if (first > 8) {
        if (first >= block) {
            SetError("Illegal subdirectory link");
            return false;
        }
        if (!ProcessExifDir(base + first, base, block, 0)) return false;
    }
    // Done after the directories because their tags may come in any order. Pixels times inches per
    // unit, divided by pixels per unit, gives inches: 3000 pixels at 1000 per centimetre give 3000
    // * 0.3937 / 1000, about 1.18.
    if (m_exifinfo->FocalPlaneResX != 0) {
        m_exifinfo->SensorWidth = static_cast<float>(
            m_exifImageWidth * m_exifinfo->FocalPlaneUnits / m_exifinfo->FocalPlaneResX);
    }
    return true;
}

// The caller must make sure that one whole component of the format is readable at value; only the
// first component is converted. Text and undefined data (formats 2 and 7) give 0, as does a
// fraction with a zero denominator.
double ExifReader::ConvertAnyFormat(const BYTE* value, int format) const {
    switch (format) {
        case 1:
            return value[0];
        case 3:
            return ReadU16(value);
        case 4:
            return ReadU32(value);
        case 5:
        case 10: {
            const LONG num = ReadS32(value);
            const LONG den = ReadS32(value + 4);
            return den == 0 ? 0 : static_cast<double>(num) / den;
        }
        case 6:
            return static_cast<signed char>(value[0]);
        case 8:
            return static_cast<std::int16_t>(ReadU16(value));
        case 9:
            return ReadS32(value);
        case 11: {
            const DWORD bits = ReadU32(value);
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case 12: {
            std::uint64_t bits = 0;
            // Gathers the bytes from the most significant down in either order, so that the bits
            // form the number itself before they are copied into a double.
            for (int i = 0; i < 8; i++) {
                const BYTE b = m_motorolaOrder ? value[i] : value[7 - i];
                bits = (bits << 8) | b;
            }
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        default:
            return 0;
    }
}

// Reads one directory: a two-byte count, that many 12-byte entries and an optional four-byte link
// to the next. Returns false on a broken structure, but values from the entries before it remain
// stored.
bool ExifReader::ProcessExifDir(BYTE* dir, BYTE* base, DWORD blockLength, int nesting) {
    if (nesting > 4) {
        SetError("Maximum directory nesting exceeded (corrupt exif header)");
        return false;
    }
    // The budget covers the whole tree while nesting covers only one path. Running out counts as
    // success, so what was read so far is kept.
    if (--m_dirBudget < 0) return true;  // enough directories read; ignore the rest
    // Callers hand over directories inside the block; offsets keep the checks in range.
    const std::uint64_t at = static_cast<std::uint64_t>(dir - base);
    if (dir < base || at + 2 > blockLength) {
        SetError("Illegally sized directory");
        return false;
    }
    const int n = ReadU16(dir);
    // A directory of 3 entries needs 2 + 36 = 38 bytes from its start. This check lets the loop
    // read entries without further tests.
    if (at + 2 + 12ull * n > blockLength) {
        SetError("Illegally sized directory");
        return false;
    }

    for (int de = 0; de < n; de++) {
        BYTE* entry = dir + 2 + 12 * de;
        const int tag = ReadU16(entry);
        const int format = ReadU16(entry + 2);
        const DWORD components = ReadU32(entry + 4);
        if (format < 1 || format > 12) {
            SetError("Illegal format code in EXIF dir");
            return false;
        }
        // Multiplied in 64 bits: 0x40000000 doubles are 2^33 bytes, which would wrap to 0 in 32
        // bits and pass as a value stored in the entry.
        const std::uint64_t bytes = static_cast<std::uint64_t>(components) * kFormatBytes[format];
        BYTE* value;
        // Up to four bytes sit in the entry itself; anything longer, such as an 8-byte fraction,
        // lies at an offset from base. The sum below is 64-bit as well, so a large offset cannot
        // wrap past the check.
        if (bytes > 4) {
            const DWORD offset = ReadU32(entry + 8);
            if (offset + bytes > blockLength) {
                SetError("Illegal pointer offset value in EXIF.");
                return false;
            }
            value = base + offset;
        } else {
            value = entry + 8;
        }
        // A number needs the bytes of one whole component; a shorter value reads as 0.
        const double number = bytes >= static_cast<std::uint64_t>(kFormatBytes[format])
                                  ? ConvertAnyFormat(value, format)
                                  : 0;
        ExifData& x = *m_exifinfo;
        // The thumbnail's directory repeats tags such as resolution and orientation, which would
        // overwrite those of the main picture.
        if (m_inThumbnailDir && tag != 0x0201 && tag != 0x0202) continue;
        switch (tag) {
            case 0x010F:
                CopyText(x.CameraMake, 31, value, bytes);
                break;
            case 0x0110:
                CopyText(x.CameraModel, 39, value, bytes);
                break;
            case 0x9003:
                CopyText(x.DateTime, 19, value, bytes);
                break;
            case 0x9000:
                CopyText(x.Version, 4, value, bytes);
                break;
            case 0x9286: {
                // Trailing blanks are turned into zeros in the section's own buffer, so that
                // CopyText stops at the end of the real text.
                for (std::uint64_t a = bytes; a-- > 0;) {
                    if (value[a] != ' ') break;
                    value[a] = 0;
                }
                // An 8-byte character code may precede the text. For "ASCII", three zeros and
                // "Hi", offsets 5 to 7 are skipped and copying starts at 8. If offsets 5 to 9 hold
                // only zeros and blanks, the comment stays empty.
                if (bytes >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
                    x.Comments[0] = 0;
                    for (std::uint64_t a = 5; a < 10 && a < bytes; a++) {
                        if (value[a] != 0 && value[a] != ' ') {
                            CopyText(x.Comments, 199, value + a, bytes - a);
                            break;
                        }
                    }
                } else {
                    CopyText(x.Comments, 199, value, bytes);
                }
                break;
            }
            case 0x829D:
                x.FNumber = ToFloat(number);
                break;
            case 0x9202:
            case 0x9205:
                // The aperture is a base-2 logarithm: 4 gives 2^(4/2) = f/4. It only fills a gap,
                // while the direct F-number tag overwrites, so the direct value wins in either
                // order.
                if (x.FNumber == 0) x.FNumber = ToFloat(std::exp2(number / 2));
                break;
            case 0x829A:
                x.ExposureTime = ToFloat(number);
                break;
            case 0x9201:
                // The shutter speed is logarithmic too: 5 gives 1/2^5, or 1/32 second. As with the
                // aperture, the direct exposure time takes precedence.
                if (x.ExposureTime == 0) x.ExposureTime = ToFloat(1 / std::exp2(number));
                break;
            case 0x920A:
                x.FocalLength = ToFloat(number);
                break;
            case 0x9206:
                x.Distance = ToFloat(number);
                break;
            case 0x9204:
                x.ExposureBias = ToFloat(number);
                break;
            case 0x9203:
                x.Brightness = ToFloat(number);
                break;
            case 0x9209:
                // Only the low three bits, for firing and returned light, count: 0x19 gives 1,
                // while 0x18, a mode setting without firing, gives 0.
                x.Flash = (ToInt(number) & 7) ? 1 : 0;
                break;
            case 0x9208:
                x.WhiteBalance = ToInt(number);
                break;
            case 0x9207:
                x.MeteringMode = ToInt(number);
                break;
            case 0x8822:
                x.ExposureProgram = ToInt(number);
                break;
            case 0x8827:
                x.IsoEquivalent = ToInt(number);
                // A small value counts in units of 200 (a negative one is no ISO speed at all).
                if (x.IsoEquivalent > 0 && x.IsoEquivalent < 50) x.IsoEquivalent *= 200;
                break;
            case 0x9102:
                x.CompressionLevel = ToInt(number);
                break;
            case 0xA002:
            case 0xA003:
                // Keeps the larger of the two image dimensions, whichever tag comes first, for the
                // sensor width worked out in ProcessExif.
                if (ToInt(number) > m_exifImageWidth) {
                    m_exifImageWidth = ToInt(number);
                }
                break;
            case 0xA20E:
                x.FocalPlaneResX = ToFloat(number);
                break;
            case 0xA20F:
                x.FocalPlaneResY = ToFloat(number);
                break;
            case 0xA210:
                if (float f = UnitFactor(ToInt(number))) x.FocalPlaneUnits = f;
                break;
            case 0x0128:
                if (float f = UnitFactor(ToInt(number))) x.ResolutionUnit = f;
                break;
            case 0x011A:
                x.ResolutionX = ToFloat(number);
                break;
            case 0x011B:
                x.ResolutionY = ToFloat(number);
                break;
            case 0x0112:
                x.Orientation = ToInt(number);
                // A bad orientation is stored as 0 and leaves an error text, but does not stop the
                // decode.
                if (x.Orientation < 1 || x.Orientation > 8) {
                    SetError("Undefined rotation value");
                    x.Orientation = 0;
                }
                break;
            case 0x0201:
                // Only noted here, since offset and size are separate entries; they are checked
                // together once the directory has been read.
                m_thumbOffset = ToDword(number);
                break;
            case 0x0202:
                m_thumbSize = ToDword(number);
                break;
            case 0x8769:
            case 0xA005:
                if (bytes >= 4) {
                    const DWORD o = ReadU32(value);
                    // Offset 8 is the directory ProcessExif reads anyway, and smaller offsets lie
                    // in the header, so neither is followed. A subdirectory's failure is not
                    // passed on: the remaining entries here are still read.
                    if (o > 8) {
                        if (o >= blockLength) {
                            SetError("Illegal subdirectory link");
                            return false;
                        }
                        ProcessExifDir(base + o, base, blockLength, nesting + 1);
                    }
                }
                break;
            default:
                break;
        }
    }

    // The link to the next directory may be cut off by the end of the block, which ends the chain
    // just as a zero link does.
    if (at + 2 + 12ull * n + 4 <= blockLength) {
        const DWORD next = ReadU32(dir + 2 + 12 * n);
        if (next) {
            if (next >= blockLength) {
                SetError("Illegal subdirectory link");
                return false;
            }
            // The old flag is put back because this directory may be a subdirectory, whose parent
            // still has main picture entries to read.
            const bool wasThumbnail = m_inThumbnailDir;
            m_inThumbnailDir = true;
            ProcessExifDir(base + next, base, blockLength, nesting + 1);
            m_inThumbnailDir = wasThumbnail;
        }
    }

    // Both values must have been seen, and the range must lie inside the block; the 64-bit sum
    // keeps a huge offset from wrapping. Otherwise the thumbnail fields stay as they were. The
    // pointer refers to the section's buffer and is no copy.
    if (m_thumbOffset && m_thumbSize &&
        static_cast<std::uint64_t>(m_thumbOffset) + m_thumbSize <= blockLength) {
        m_exifinfo->ThumbnailPointer = base + m_thumbOffset;
        m_exifinfo->ThumbnailSize = m_thumbSize;
    }
    return true;
}
