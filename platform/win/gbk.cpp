/*
 * Converts text between GBK, UTF-8 and UTF-16 and steps through GBK text without splitting
 * double-byte characters. GBK and UTF-8 are exchanged by one Run loop over iconv, with a skip
 * function for each direction that says how much unconvertible input to drop. UTF-16 is coded by
 * hand to and from UTF-8, so the Win32-style functions reach GBK with UTF-8 as the middle step.
 * Copying, case folding and comparison all rest on the same lead and trail byte tests. The only
 * lasting state is one iconv descriptor per direction and thread.
 */
#include "platform/win/gbk.h"

#include "platform/win/error.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// One conversion direction; descriptors are per thread (iconv state is not shareable).
class Converter {
public:
    // iconv_open reports failure as (iconv_t)-1, not null, so the destructor and Run test for that
    // value.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // A copy would hold the same descriptor and close it a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; calls skip(rest) on a sequence that cannot be converted, which returns the
    // number of input bytes to drop, and emits the replacement for it.
    template <typename Skip>
    std::string Run(std::string_view in, std::string_view replacement, bool* replaced, Skip skip) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            // Without a converter every byte outside ASCII is replaced.
            for (unsigned char c : in) {
                if (c < 0x80)
                    out.push_back(static_cast<char>(c));
                else
                    out += replacement;
            }
            return out;
        }
        // The descriptor is reused from call to call, so any state left by the previous text is
        // reset first.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // A first guess that suits common text: a GBK pair of 2 bytes usually becomes 3 in UTF-8.
        // It is no upper bound, since 20 invalid bytes replaced by a 3-byte mark need 60 and get
        // 56, so both paths below can grow the buffer.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t done = 0;
        while (srcLeft > 0) {
            // Taken afresh in each round, because a resize may have moved the buffer.
            char* dst = out.data() + done;
            std::size_t dstLeft = out.size() - done;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            // iconv moves its pointers past what it did convert even when it reports an error, so
            // this output is kept before the error is looked at.
            done = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                // src and srcLeft already stand at the first unconverted character, so the next
                // round carries on from there.
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut at the end): drop it and put the replacement.
            std::size_t n = skip(std::string_view(src, srcLeft));
            // At least one byte is dropped and never more than is left, so the loop always ends
            // and srcLeft cannot wrap.
            if (n == 0 || n > srcLeft) n = 1;
            src += n;
            srcLeft -= n;
            if (done + replacement.size() > out.size())
                out.resize(out.size() * 2 + replacement.size());
            // Overwrites bytes within the buffer, whose size stays the same; done marks the end of
            // the real output.
            out.replace(done, replacement.size(), replacement);
            done += replacement.size();
            if (replaced) *replaced = true;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t cd_;
};

// Drops a whole pair only if its form is valid. For 0x81 0x30 only the lead byte goes, and the '0'
// after it is converted as usual.
std::size_t SkipGbk(std::string_view rest) {
    return rest.size() >= 2 && IsDBCSLeadByte(static_cast<BYTE>(rest[0])) &&
                   IsGbkTrailByte(static_cast<BYTE>(rest[1]))
               ? 2
               : 1;
}

// The length of the sequence at the start of rest, which must not be empty. Stray continuation
// bytes, the leads 0xC0 and 0xC1, and cut or broken sequences count as 1, so E4 B8 41 loses two
// bytes and keeps the 'A'. Utf8ToUtf16 uses it as its decoder's length test too.
std::size_t SkipUtf8(std::string_view rest) {
    auto b = static_cast<unsigned char>(rest[0]);
    std::size_t n = b < 0xC2 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 1;
    if (n > rest.size()) return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    }
    return n;  // well formed but not representable in GBK
}

std::string GbkToUtf8Impl(std::string_view gbk, std::string_view replacement, bool* replaced) {
    // Opened at the thread's first conversion in this direction and closed when the thread ends.
    thread_local Converter conv("UTF-8", "GBK");
    return conv.Run(gbk, replacement, replaced, SkipGbk);
}

std::string Utf8ToGbkImpl(std::string_view utf8, std::string_view replacement, bool* replaced) {
    thread_local Converter conv("GBK", "UTF-8");
    return conv.Run(utf8, replacement, replaced, SkipUtf8);
}

// UTF-8 <-> UTF-16 by hand: iconv would do, but these are short and exact.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = SkipUtf8(s.substr(i));
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        if (n == 1) {
            cp = b < 0x80 ? b : U'\uFFFD';
        } else {
            // Keeps the payload bits of the lead byte: the mask is 0x1F for n = 2, 0x0F for 3 and
            // 0x07 for 4.
            cp = b & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (s[i + k] & 0x3F);
            // SkipUtf8 checks only the form, so overlong values, surrogates and values past
            // U+10FFFF are caught here. Two-byte overlongs cannot occur, as their leads already
            // count as single bytes.
            bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
            if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = U'\uFFFD';
        }
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view w) {
    std::string out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t cp = w[i];
        // A high surrogate counts only with a low one right after it; the pair is joined and both
        // units are consumed. A lone surrogate of either kind becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool KnownCodePage(UINT cp) {
    return cp == CP_ACP || cp == CP_GBK || cp == CP_UTF8;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE b) {
    return b >= 0x81 && b <= 0xFE;
}

bool IsGbkTrailByte(BYTE b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

std::size_t GbkCharLength(const char* p) {
    if (*p == 0) return 0;
    // p[1] is read only after a nonzero lead byte, so it is at worst the terminating zero, which
    // is no trail byte.
    return IsDBCSLeadByte(static_cast<BYTE>(p[0])) && IsGbkTrailByte(static_cast<BYTE>(p[1])) ? 2
                                                                                              : 1;
}

// Bounded by the view instead of a terminator: a zero byte inside text has length 1, and a lead
// byte at the very end counts as 1.
std::size_t GbkCharLengthAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    return IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() &&
                   IsGbkTrailByte(static_cast<BYTE>(text[i + 1]))
               ? 2
               : 1;
}

const char* GbkNext(const char* p) {
    return p + GbkCharLength(p);
}

std::size_t GbkFitLength(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = GbkCharLengthAt(text, i);
        // With 'a' and a double-byte character and maxBytes 2, the loop stops at 1, since 1 + 2
        // would pass the limit.
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

std::size_t GbkCopy(char* dst, std::size_t size, const char* src) {
    if (size == 0 || dst == nullptr) return 0;
    // The early return for size 0 keeps size - 1 from wrapping. A null src gives an empty text.
    std::size_t n = src ? GbkFitLength(src, size - 1) : 0;
    // memmove, so src and dst may overlap.
    if (n) std::memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

std::string GbkToUtf8(std::string_view gbk) {
    return GbkToUtf8Impl(gbk, "?", nullptr);
}

std::string GbkToUtf8Marked(std::string_view gbk) {
    return GbkToUtf8Impl(gbk, "\xEF\xBF\xBD", nullptr);  // U+FFFD
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Utf8ToGbkImpl(utf8, "?", nullptr);
}

std::string GbkToLowerAscii(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0, n; i < out.size(); i += n) {
        n = GbkCharLengthAt(out, i);
        // A trail byte may have the value of a capital letter: in 0x81 0x41 the 0x41 stays, as
        // folding it would give another character.
        if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    }
    return out;
}

int GbkCompareNoCase(std::string_view a, std::string_view b) {
    std::string la = GbkToLowerAscii(a), lb = GbkToLowerAscii(b);
    // char_traits compares bytes as unsigned, so double-byte characters sort after ASCII.
    int c = std::string_view(la).compare(lb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    return GbkCompareNoCase(a, b);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int cbMultiByte, WCHAR* wide,
                        int cchWideChar) {
    if (!KnownCodePage(codePage) || multiByte == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (cchWideChar > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted in the result; with an explicit length the
    // output is terminated only if the input held a zero.
    std::size_t len = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : std::size_t(cbMultiByte);
    std::string_view in(multiByte, len);
    // Invalid input differs by code page: bad GBK bytes arrive as '?', bad UTF-8 as U+FFFD.
    std::u16string w = Utf8ToUtf16(codePage == CP_UTF8 ? std::string(in) : GbkToUtf8(in));
    if (cchWideChar == 0) return static_cast<int>(w.size());
    // Nothing is written to wide when the text does not fit.
    if (w.size() > std::size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, w.data(), w.size() * sizeof(WCHAR));
    return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (!KnownCodePage(codePage) || wide == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && multiByte == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t len = 0;
    if (cchWideChar == -1) {
        while (wide[len])
            ++len;
        ++len;
    } else {
        len = std::size_t(cchWideChar);
    }
    std::string utf8 = Utf16ToUtf8(std::u16string_view(wide, len));
    bool replaced = false;
    std::string out =
        codePage == CP_UTF8
            ? utf8
            : Utf8ToGbkImpl(utf8, std::string_view(defaultChar ? defaultChar : "?", 1), &replaced);
    // Set before the size checks, so a size query or a buffer that is too small reports it as
    // well.
    if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > std::size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, out.data(), out.size());
    return static_cast<int>(out.size());
}
