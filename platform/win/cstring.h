// CString: the class library's narrow string of GBK bytes, value semantics.
// Searches (Find, ReverseFind, Replace, Remove, the trims) step whole GBK characters, so a
// second byte never matches on its own; Left, Mid, Right, Insert, Delete and GetAt count bytes.
// Indexes and counts out of range are clamped (a read outside the text gives 0) instead of
// being undefined. Format has no length limit.
#pragma once

#include "platform/win/types.h"

#include <cstdarg>
#include <string>
#include <type_traits>

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const char* text);  // null gives an empty string
    CString(const char* text, int length);
    CString(char ch, int repeat = 1);
    explicit CString(const std::string& text) : s_(text) {}
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(s_.size()); }
    BOOL IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    // Any integer index (one template, so that s[i] never competes with the pointer conversion).
    template <typename I>
    requires std::is_integral_v<I>
    char operator[](I index) const {
        return index < 0 || static_cast<unsigned long long>(index) > 0x7FFFFFFFull
                   ? '\0'
                   : GetAt(static_cast<int>(index));
    }
    operator const char*() const { return s_.c_str(); }
    const char* GetString() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    int Compare(const char* text) const;        // byte order, <0, 0, >0
    int CompareNoCase(const char* text) const;  // ASCII letters folded

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    void MakeUpper();  // ASCII letters only
    void MakeLower();
    void TrimLeft();  // blanks, tabs, CR, LF, VT, FF
    void TrimRight();
    void TrimLeft(char ch);
    void TrimRight(char ch);

    int Find(char ch) const;
    int Find(char ch, int start) const;
    int Find(const char* sub) const;
    int Find(const char* sub, int start) const;
    int ReverseFind(char ch) const;
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);

    // A writable area of at least minLength + 1 bytes that holds the current text. After writing
    // call ReleaseBuffer: -1 takes the text up to its first zero (within the area).
    char* GetBuffer(int minLength);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string s_;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);
