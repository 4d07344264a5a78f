/*
 * Implements CString over a std::string of GBK bytes, in which a character takes one or two bytes.
 * Positions and lengths are byte counts, but searching, replacing and trimming at the right walk
 * the text from its start through ForEachChar, because the second byte of a character can equal an
 * ASCII letter or sign. Out-of-range positions are clamped or ignored, and null text mostly counts
 * as empty. Callers may write into the bytes directly between GetBuffer and ReleaseBuffer, which
 * restores the length.
 */
#include "platform/win/cstring.h"

#include "platform/win/gbk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Byte offsets where the characters of s start.
template <typename F>
void ForEachChar(const std::string& s, F f) {
    // The step n is taken before f runs, so f may overwrite the byte at i. f returns false to end
    // the walk.
    for (std::size_t i = 0, n; i < s.size(); i += n) {
        n = GbkCharLengthAt(s, i);
        if (!f(i, n)) return;
    }
}

// Space and the range from tab to carriage return, independent of the locale.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Limits a caller's number to 0..max: with max 10, -3 gives 0 and 12 gives 10. This keeps the
// std::string calls from throwing on a bad position.
std::size_t Clamp(int v, std::size_t max) {
    return v < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(v), max);
}

}  // namespace

CString::CString(const char* text) : s_(text ? text : "") {}

// Copies exactly length bytes, zero bytes included, so the text must be at least that long.
CString::CString(const char* text, int length) {
    if (text && length > 0) s_.assign(text, static_cast<std::size_t>(length));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0) s_.assign(static_cast<std::size_t>(repeat), ch);
}

CString& CString::operator=(const char* text) {
    s_ = text ? text : "";
    return *this;
}

CString& CString::operator=(char ch) {
    s_.assign(1, ch);
    return *this;
}

// An index out of range gives 0, which looks the same as a stored zero byte.
char CString::GetAt(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < s_.size() ? s_[index] : 0;
}

void CString::SetAt(int index, char ch) {
    if (index >= 0 && static_cast<std::size_t>(index) < s_.size()) s_[index] = ch;
}

CString& CString::operator+=(const CString& text) {
    s_ += text.s_;
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) s_ += text;
    return *this;
}

CString& CString::operator+=(char ch) {
    s_ += ch;
    return *this;
}

int CString::Compare(const char* text) const {
    // Bytes compare as unsigned, so GBK lead bytes sort after ASCII. The whole string is compared,
    // but text ends at its first zero byte.
    int c = std::string_view(s_).compare(text ? text : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* text) const {
    return GbkCompareNoCase(s_, text ? text : "");
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// The count is limited to what remains after first: "abcdef" with first 4 and count 10 gives f =
// 4, n = 2 and "ef".
CString CString::Mid(int first, int count) const {
    std::size_t f = Clamp(first, s_.size());
    std::size_t n = Clamp(count, s_.size() - f);
    return CString(s_.substr(f, n));
}

CString CString::Left(int count) const {
    return CString(s_.substr(0, Clamp(count, s_.size())));
}

CString CString::Right(int count) const {
    // With the count limited to the length, the subtraction below cannot wrap: for "abc" and 5, n
    // is 3 and the whole string is returned.
    std::size_t n = Clamp(count, s_.size());
    return CString(s_.substr(s_.size() - n));
}

void CString::MakeUpper() {
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        // Only one-byte characters change; altering a second byte in the a to z range would turn
        // the character into another one.
        if (n == 1 && s_[i] >= 'a' && s_[i] <= 'z') s_[i] = static_cast<char>(s_[i] - 32);
        return true;
    });
}

void CString::MakeLower() {
    s_ = GbkToLowerAscii(s_);
}

void CString::TrimLeft() {
    std::size_t i = 0;
    // No character walk is needed: the scan stops at the first byte that is not blank, so it never
    // enters a two-byte character.
    while (i < s_.size() && IsBlank(s_[i]))
        ++i;
    s_.erase(0, i);
}

void CString::TrimRight() {
    // Walk forward so that a second byte is never taken for a blank.
    std::size_t end = 0;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        // end follows the last character to keep. For "ab" and two spaces it stays at 2, and for a
        // string of blanks at 0.
        if (n == 2 || !IsBlank(s_[i])) end = i + n;
        return true;
    });
    s_.resize(end);
}

void CString::TrimLeft(char ch) {
    std::size_t i = 0;
    // Here ch may be any byte, so the length check keeps the first half of a two-byte character
    // from being cut off.
    while (i < s_.size() && s_[i] == ch && GbkCharLengthAt(s_, i) == 1)
        ++i;
    s_.erase(0, i);
}

void CString::TrimRight(char ch) {
    std::size_t end = 0;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        if (n == 2 || s_[i] != ch) end = i + n;
        return true;
    });
    s_.resize(end);
}

int CString::Find(char ch) const {
    return Find(ch, 0);
}

int CString::Find(char ch, int start) const {
    if (start < 0) start = 0;
    int found = -1;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        // The walk begins at 0 even for a later start, since character boundaries are known only
        // from the front. A start inside a two-byte character therefore takes effect at the next
        // one.
        if (static_cast<int>(i) >= start && n == 1 && s_[i] == ch) {
            found = static_cast<int>(i);
            return false;
        }
        return true;
    });
    return found;
}

int CString::Find(const char* sub) const {
    return Find(sub, 0);
}

int CString::Find(const char* sub, int start) const {
    if (sub == nullptr) return -1;
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) > s_.size()) return -1;
    std::string_view needle(sub);
    // Empty text is found at start itself, even when start equals the length.
    if (needle.empty()) return start;
    int found = -1;
    ForEachChar(s_, [&](std::size_t i, std::size_t) {
        // Matches are tried only where a character starts, so text cannot match from the second
        // half of one.
        if (static_cast<int>(i) >= start && std::string_view(s_).substr(i).starts_with(needle)) {
            found = static_cast<int>(i);
            return false;
        }
        return true;
    });
    return found;
}

// Goes through the whole string and keeps the last hit, because a backward scan could not tell a
// second byte from a character of its own.
int CString::ReverseFind(char ch) const {
    int found = -1;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        if (n == 1 && s_[i] == ch) found = static_cast<int>(i);
        return true;
    });
    return found;
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        if (n == 1 && s_[i] == oldCh) {
            s_[i] = newCh;
            ++count;
        }
        return true;
    });
    return count;
}

int CString::Replace(const char* oldText, const char* newText) {
    if (oldText == nullptr || *oldText == 0) return 0;
    std::string_view from(oldText), to(newText ? newText : "");
    std::string out;
    int count = 0;
    // Characters before this offset belong to the match just replaced. Replacing "aa" with "b" in
    // "aaa" matches at 0 and sets it to 2; offset 1 is skipped, and the last "a" is copied, giving
    // "ba" and a count of 1.
    std::size_t skipUntil = 0;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        if (i < skipUntil) return true;
        if (std::string_view(s_).substr(i).starts_with(from)) {
            out += to;
            skipUntil = i + from.size();
            ++count;
        } else {
            out.append(s_, i, n);
        }
        return true;
    });
    // s_ stays untouched until here, so oldText and newText may point into this string.
    if (count) s_ = std::move(out);
    return count;
}

int CString::Remove(char ch) {
    std::string out;
    int count = 0;
    ForEachChar(s_, [&](std::size_t i, std::size_t n) {
        if (n == 1 && s_[i] == ch) {
            ++count;
        } else {
            out.append(s_, i, n);
        }
        return true;
    });
    s_ = std::move(out);
    return count;
}

int CString::Insert(int index, char ch) {
    // A negative index inserts at the front and one past the end appends.
    s_.insert(Clamp(index, s_.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text) {
    if (text) s_.insert(Clamp(index, s_.size()), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    std::size_t i = Clamp(index, s_.size());
    s_.erase(i, Clamp(count, s_.size() - i));
    return GetLength();
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    if (format == nullptr) {
        s_.clear();
        return;
    }
    // Measuring uses up a va_list, so the first pass works on a copy and leaves args for the
    // second.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error (negative) and an empty result both leave the string empty.
    if (n <= 0) {
        s_.clear();
        return;
    }
    // Formatting into a separate string lets an argument point at this string's own text. The
    // extra byte in the size passed below is for the closing zero, which falls on the terminator
    // std::string already keeps.
    std::string out(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    s_ = std::move(out);
}

// Grows the length itself, filling with zero bytes, so the string counts them until ReleaseBuffer.
// The pointer holds until the string is next resized or reassigned.
char* CString::GetBuffer(int minLength) {
    if (minLength > 0 && static_cast<std::size_t>(minLength) > s_.size()) s_.resize(minLength);
    return s_.data();
}

char* CString::GetBufferSetLength(int length) {
    s_.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // Cuts at the first zero byte: after GetBuffer(260) on an empty string and writing "abc",
        // the length becomes 3.
        s_.resize(std::strlen(s_.c_str()));
    } else {
        // A given length can shorten the string but not extend it.
        s_.resize(std::min<std::size_t>(static_cast<std::size_t>(newLength), s_.size()));
    }
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

bool operator==(const CString& a, const CString& b) {
    // Compares all bytes, including any after a zero byte, whereas the overloads with const char*
    // see that operand only up to its first zero.
    return a.str() == b.str();
}
bool operator==(const CString& a, const char* b) {
    return a.Compare(b) == 0;
}
bool operator==(const char* a, const CString& b) {
    return b.Compare(a) == 0;
}
bool operator!=(const CString& a, const CString& b) {
    return !(a == b);
}
bool operator!=(const CString& a, const char* b) {
    return !(a == b);
}
bool operator!=(const char* a, const CString& b) {
    return !(a == b);
}
bool operator<(const CString& a, const CString& b) {
    return a.str() < b.str();
}
bool operator<(const CString& a, const char* b) {
    return a.Compare(b) < 0;
}
bool operator<(const char* a, const CString& b) {
    // The operands are swapped, so the test is reversed: a < b holds when b compares greater than
    // a.
    return b.Compare(a) > 0;
}
bool operator>(const CString& a, const CString& b) {
    return b < a;
}
bool operator<=(const CString& a, const CString& b) {
    // Derived from operator<, like > and >=, so that the orderings of two CStrings always agree.
    return !(b < a);
}
bool operator>=(const CString& a, const CString& b) {
    return !(a < b);
}
