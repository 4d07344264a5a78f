// INI profile functions with the Windows semantics the program relies on.
//
// - The file name goes through the path mapper (files.h); a bare file name (no folder) means
//   a file in the Windows directory, as on Windows. The file is read on every call.
// - Section and key names match without regard to the case of ASCII letters; surrounding
//   blanks and tabs of names and values are ignored. A value enclosed in a pair of the same
//   quote marks (' or ") loses them. Lines end with CR LF, LF or CR; bytes are kept as they are
//   (GBK text stays GBK). The first matching section and the first matching key win.
// - Lines that start with ';' are comments. A line in a section without '=' is skipped; a line
//   that starts with '[' without a closing ']' opens a section that no name matches, so its
//   lines are never read or changed. Nothing in a file makes these functions fail.
#pragma once

#include "platform/win/types.h"

// Copies the value (or the default, null = "", without its trailing blanks) into buffer and
// returns the number of bytes copied. A value longer than size - 1 bytes is cut to size - 1
// bytes, or one less where that would split a double-byte character. A null section or key
// gives an empty result (the name lists are not provided).
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              DWORD size, LPCSTR fileName);
// The value as an integer: optional blanks, an optional sign and the decimal digits that follow
// ("12abc" is 12, "0x10" is 0, "abc" is 0, wrapping modulo 2^32); the default when the key is
// missing or its value is empty.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Writes "key=value", replacing the first matching key line or adding it at the end of the
// section (the section is added at the end of the file, the file created, when missing). A null
// value removes the key line; a null key removes the section with all its lines. Every other
// line stays as it was. The new lines take the file's line ends (CR LF for a new file). A value
// is cut at its first CR or LF so that it cannot add lines. The file is replaced atomically.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
