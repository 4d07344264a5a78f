// Files and folders with the Windows semantics the program relies on.
//
// Paths from the program are GBK text with backslashes ("skins\\Common\\dice1.bmp"); '/' is
// accepted as a separator too. A path that starts with a separator is absolute; a leading
// drive ("C:") is dropped and the rest taken as absolute. Any other path is relative to the
// program directory, which is also what GetCurrentDirectory answers. "." and ".." are resolved
// by name, as Windows does. Each component is looked up on disk exactly first and then without
// regard to the case of ASCII letters; components that do not exist are kept as written (so
// new files get the name the program gave). Names become UTF-8 on disk. Separators are found
// by stepping GBK characters, so a second byte 0x5C is never taken for a backslash.
//
// The program directory is the folder of the running executable; the environment variable
// TAVO_PROGRAM_DIR or OverrideProgramDirectory (for tests) put it elsewhere. The Windows
// system directory (where the platform file "nirk.ini" lives) is $HOME/.config/tavo/system,
// or TAVO_SYSTEM_DIR, or OverrideSystemDirectory; it is created when first asked for. The
// Windows directory is its parent folder.
#pragma once

#include "platform/win/system.h"
#include "platform/win/types.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The disk path (UTF-8, '/') of a program path; an empty text for a null path.
std::string ToDiskPath(const char* path);
// A disk path in the program's form (GBK, backslashes).
std::string FromDiskPath(const std::string& diskPath);
// The whole of a file named by its disk path; false when it cannot be read or is larger than
// maxBytes (no picture or resource of the program comes near the default).
bool ReadDiskFile(const std::string& diskPath, std::vector<std::uint8_t>& out,
                  std::size_t maxBytes = std::size_t{64} << 20);
// fopen of a program path. No text-mode translation: "\r\n" is written as it is.
FILE* FOpen(const char* path, const char* mode);

// Test overrides (disk paths); null returns to the default. Any thread may call them.
void OverrideProgramDirectory(const char* diskFolder);
void OverrideSystemDirectory(const char* diskFolder);
// The program directory as a disk path, without a trailing '/'.
std::string ProgramDirectoryOnDisk();

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATAA*;

// The running program's file (hModule is ignored: there is one module). With a short buffer
// the name is cut, terminated, size is returned and the error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
// These return the length without the terminator, or the size needed (with it) when the
// buffer is too small; the paths carry no trailing backslash.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// Searches a folder: the last component of pattern may hold '*' and '?' (ASCII letters match
// without regard to case; "*.*" matches every name). "." and ".." come first, then the other
// names in ascending order without regard to case. Names that do not fit MAX_PATH are skipped.
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Read-only: a file whose owner may not write it. Hidden is never reported.
DWORD GetFileAttributes(LPCSTR path);
BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL DeleteFile(LPCSTR path);  // fails on folders and on read-only files

// _splitpath: any output may be null; each part is cut at a character boundary to the size of
// its buffer (_MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT, terminator included).
constexpr std::size_t _MAX_DRIVE = 3;
constexpr std::size_t _MAX_DIR = 256;
constexpr std::size_t _MAX_FNAME = 256;
constexpr std::size_t _MAX_EXT = 256;
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

// File handles. CloseHandle closes them. Share modes, attributes and flags are accepted and
// ignored (files are not locked against other openers); overlapped I/O is not provided.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
struct OVERLAPPED;

// INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS
// when the file was there; CREATE_NEW fails with ERROR_FILE_EXISTS then.
HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                  DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, OVERLAPPED* overlapped);
// Cuts (or extends) the file at the current position.
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method);
