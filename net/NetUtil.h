// Small utilities shared by the network library and the rest of the program: powers of two,
// string copy, path parts, existence tests, the program directory, hex text, the
// operating-system version flags and random identifiers.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

// Operating-system version flags (or'ed together).
constexpr std::uint32_t OSV_WIN32S = 0x1;
constexpr std::uint32_t OSV_WIN95 = 0x2;
constexpr std::uint32_t OSV_WIN98 = 0x4;
constexpr std::uint32_t OSV_WINME = 0x8;
constexpr std::uint32_t OSV_NT4 = 0x10;
constexpr std::uint32_t OSV_NT50 = 0x20;
constexpr std::uint32_t OSV_NT51 = 0x40;
constexpr std::uint32_t OSV_NT60 = 0x80;
constexpr std::uint32_t OSV_NT61 = 0x100;
constexpr std::uint32_t OSV_NT7_OR_LATER = 0x10000000;
constexpr std::uint32_t OSV_PRODUCT_WINNT = 0x10000;
constexpr std::uint32_t OSV_PRODUCT_WORKSTATION = 0x20000;
constexpr std::uint32_t OSV_PRODUCT_SERVER = 0x40000;
constexpr std::uint32_t OSV_PRODUCT_DOMAIN_CONTROLLER = 0x80000;

// 0 for n below 2, else floor(log2 n).
std::uint32_t FloorLog2(int n);
// 1 for n below 1, else 2 to the power n modulo 2^32.
std::uint32_t PowerOfTwo(int n);
// Nothing when either pointer is null; n = 0xFFFFFFFF copies the whole string with its zero,
// otherwise strncpy(dst, src, n).
void CopyString(char* dst, const char* src, std::uint32_t n);
// out (MAX_PATH bytes) = the parts of path chosen by flags, in this order: drive (1),
// directory with its trailing backslash (2), file name (4), extension with its dot (8).
// A longer result is cut to MAX_PATH - 1 bytes.
void ExtractPathParts(const char* path, int flags, char* out);
// TRUE when something exists at path and it is a folder exactly when wantFolder is set.
BOOL PathExists(const char* path, BOOL wantFolder);
// out (MAX_PATH bytes) = drive and directory of the running program file, trailing backslash.
BOOL GetModuleDirectory(char* out);
// Appends "%02x" of every byte to out.
void BytesToHex(const unsigned char* data, int n, CString& out);
BOOL GetOSVersionFlags(std::uint32_t* flags);
// The flags of one version record; productType is the registry's "ProductType" text, used
// when the record is the short one (extended FALSE).
std::uint32_t OSVersionFlagsOf(const OSVERSIONINFOEXA& info, BOOL extended,
                               const char* productType);
// Fills out with successive UUIDs; FALSE when UuidCreate fails; TRUE for n = 0.
BOOL FillRandomBytes(unsigned char* out, std::uint32_t n);
// When text (32 bytes) is empty: 30 random lower-case hex characters, TRUE. Otherwise FALSE
// and text is left alone.
BOOL MakeRandomId(char* text);
// MakeRandomId with the given byte source; when it fails, another random source fills the
// bytes.
BOOL MakeRandomIdFrom(char* text, BOOL (*fill)(unsigned char* out, std::uint32_t n));
