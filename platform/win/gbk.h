// Code page 936 (GBK) text. The program's narrow strings are GBK bytes: a byte from 0x81 to 0xFE
// followed by a byte from 0x40 to 0x7E or 0x80 to 0xFE is one double-byte character; every other
// byte is a character of its own. A lead byte followed by a byte that cannot be a second byte
// (or by the terminating zero) counts as one byte of its own.
//
// Conversions never fail: a byte or character that has no counterpart becomes '?'.
#pragma once

#include "platform/win/types.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;  // the program's code page: 936 here
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;

// TRUE for the bytes that start a double-byte character (0x81..0xFE).
BOOL IsDBCSLeadByte(BYTE b);
// TRUE when b may follow a lead byte as the second byte of a character.
bool IsGbkTrailByte(BYTE b);
// The length (1 or 2) of the character that starts at p; 0 at the terminating zero.
std::size_t GbkCharLength(const char* p);
// The length (1 or 2) of the character that starts at byte i of text; 0 at its end.
std::size_t GbkCharLengthAt(std::string_view text, std::size_t i);
// The character after the one at p (p itself at the terminating zero): _mbsinc made safe.
const char* GbkNext(const char* p);
// The length of the longest prefix of text, at most maxBytes long, that does not split a
// double-byte character.
std::size_t GbkFitLength(std::string_view text, std::size_t maxBytes);
// Copies at most size - 1 bytes of src into dst without splitting a character and terminates
// it; returns the number of bytes copied. Nothing happens when size is 0.
std::size_t GbkCopy(char* dst, std::size_t size, const char* src);

// Whole-text conversions; invalid input becomes '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// GbkToUtf8 for a text a person reads whole: each byte or character without a counterpart (a
// lead byte without its second byte is one) becomes U+FFFD, which no '?' of the text is taken
// for.
std::string GbkToUtf8Marked(std::string_view gbk);

// ASCII letters folded to lower case, second bytes of double-byte characters untouched.
std::string GbkToLowerAscii(std::string_view text);
// Case-insensitive comparison that folds single-byte ASCII letters only (<0, 0, >0).
int GbkCompareNoCase(std::string_view a, std::string_view b);

// lstrcmpi: comparison without regard to the case of ASCII letters (<0, 0, >0); null sorts
// first.
int lstrcmpi(LPCSTR a, LPCSTR b);

// Win32 conversions between code page 936 (or UTF-8) and UTF-16. cbMultiByte / cchWideChar
// of -1 take the text up to and including its terminating zero. With an output size of 0 they
// return the size needed. They return 0 and set ERROR_INSUFFICIENT_BUFFER when the output does
// not fit, ERROR_INVALID_PARAMETER for other code pages or null input.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, WCHAR* wide,
                        int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        BOOL* usedDefaultChar);
