/*
 * Builds paths, version flags and random identifiers from Win32 calls, keeping no state between
 * calls. The larger functions rest on small ones: the module directory is cut out by the path
 * splitter, and an identifier is random bytes turned into hex. Two of them are split so that the
 * decision can run on supplied input: OSVersionFlagsOf takes a version record, and
 * MakeRandomIdFrom takes a byte source.
 */
#include "net/NetUtil.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>

// Counts the halvings until n falls below 2: 10 goes 5, 2, 1, which gives 3.
std::uint32_t FloorLog2(int n) {
    std::uint32_t r = 0;
    while (n >= 2) {
        n /= 2;
        ++r;
    }
    return r;
}

std::uint32_t PowerOfTwo(int n) {
    if (n < 1) return 1;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the result 0 is returned
    // explicitly.
    return n >= 32 ? 0 : std::uint32_t(1) << n;
}

void CopyString(char* dst, const char* src, std::uint32_t n) {
    if (dst == nullptr || src == nullptr) return;
    if (n == 0xFFFFFFFFu) {
        std::strcpy(dst, src);
    } else {
        // Pads with zeros up to n when src is shorter, but writes no terminator when src has n or
        // more characters.
        std::strncpy(dst, src, n);
    }
}

void ExtractPathParts(const char* path, int flags, char* out) {
    if (out == nullptr) return;
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(path ? path : "", drive, dir, fname, ext);
    std::string r;
    if (flags & 1) r += drive;
    if (flags & 2) r += dir;
    if (flags & 4) r += fname;
    if (flags & 8) r += ext;
    GbkCopy(out, MAX_PATH, r.c_str());
}

BOOL PathExists(const char* path, BOOL wantFolder) {
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(path, &data);
    if (find == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(find);
    bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Comparing with FALSE first turns any non-zero wantFolder into true.
    return isFolder == (wantFolder != FALSE) ? TRUE : FALSE;
}

BOOL GetModuleDirectory(char* out) {
    char path[MAX_PATH];
    GetModuleFileName(nullptr, path, MAX_PATH);
    // 3 is drive (1) plus directory (2), leaving out file name and extension.
    ExtractPathParts(path, 3, out);
    return TRUE;
}

void BytesToHex(const unsigned char* data, int n, CString& out) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

// Platforms other than NT return early and carry no product bits. On NT, a version without a
// branch, such as 5.2, leaves the version bits at 0 and still gets its product bits.
std::uint32_t OSVersionFlagsOf(const OSVERSIONINFOEXA& info, BOOL extended,
                               const char* productType) {
    DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            return OSV_WIN32S;
        case VER_PLATFORM_WIN32_WINDOWS:
            if (major < 4 || (major == 4 && minor == 0)) return OSV_WIN95;
            if (minor == 10) return OSV_WIN98;
            if (minor == 90) return OSV_WINME;
            return 0;
        case VER_PLATFORM_WIN32_NT:
            break;
        default:
            return 0;
    }
    std::uint32_t flags = 0;
    if (major < 5) {
        flags = OSV_NT4;
    } else if (major == 5 && minor == 0) {
        flags = OSV_NT50;
    } else if (major == 5 && minor == 1) {
        flags = OSV_NT51;
    } else if (major == 6 && minor == 0) {
        flags = OSV_NT60;
    } else if (major == 6 && minor == 1) {
        flags = OSV_NT61;
    } else if (major >= 7) {
        flags = OSV_NT7_OR_LATER;
    }
    // The short record has no wProductType, so the registry text stands in for it.
    if (extended) {
        if (info.wProductType == VER_NT_WORKSTATION) flags |= OSV_PRODUCT_WORKSTATION;
        if (info.wProductType == VER_NT_DOMAIN_CONTROLLER) flags |= OSV_PRODUCT_DOMAIN_CONTROLLER;
        if (info.wProductType == VER_NT_SERVER) flags |= OSV_PRODUCT_SERVER;
    } else if (productType) {
        if (GbkCompareNoCase(productType, "WINNT") == 0) flags |= OSV_PRODUCT_WINNT;
        if (GbkCompareNoCase(productType, "SERVERNT") == 0) flags |= OSV_PRODUCT_SERVER;
    }
    return flags;
}

BOOL GetOSVersionFlags(std::uint32_t* flags) {
    if (flags == nullptr) return FALSE;
    *flags = 0;
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    BOOL extended = GetVersionEx(&info);
    // The extended record was refused: clear it and ask again with the short size, which tells the
    // call which layout it gets.
    if (!extended) {
        info = OSVERSIONINFOEXA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionEx(reinterpret_cast<OSVERSIONINFOA*>(&info))) return FALSE;
    }
    char productType[80] = "";
    if (!extended && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                         0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            // Holds back the last byte for the terminator set below, since registry text may come
            // without one.
            DWORD size = sizeof productType - 1;
            if (RegQueryValueEx(key, "ProductType", nullptr, nullptr,
                                reinterpret_cast<LPBYTE>(productType), &size) != ERROR_SUCCESS) {
                productType[0] = 0;
            }
            productType[sizeof productType - 1] = 0;
            RegCloseKey(key);
        }
    }
    *flags = OSVersionFlagsOf(info, extended, productType);
    return TRUE;
}

// Each UUID gives 16 bytes and the last is cut to what remains: n = 20 takes 16, then 4. On
// failure, bytes already written stay in out.
BOOL FillRandomBytes(unsigned char* out, std::uint32_t n) {
    while (n > 0) {
        UUID uuid;
        if (UuidCreate(&uuid) == RPC_S_UUID_LOCAL_ONLY) return FALSE;
        std::uint32_t k = n < sizeof uuid ? n : sizeof uuid;
        std::memcpy(out, &uuid, k);
        out += k;
        n -= k;
    }
    return TRUE;
}

BOOL MakeRandomId(char* text) {
    return MakeRandomIdFrom(text, FillRandomBytes);
}

BOOL MakeRandomIdFrom(char* text, BOOL (*fill)(unsigned char* out, std::uint32_t n)) {
    // A text that is already filled counts as an existing identifier and is kept.
    if (text == nullptr || text[0] != 0) return FALSE;
    unsigned char bytes[32];
    if (!fill(bytes, sizeof bytes)) {
        // The byte source failed: draw from another one rather than use stale memory.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Time, process id and buffer address vary the seed between calls and processes, in case
        // random_device is unavailable.
        std::seed_seq seed{static_cast<unsigned>(now.tv_nsec), static_cast<unsigned>(now.tv_sec),
                           static_cast<unsigned>(getpid()),
                           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(text))};
        std::mt19937 gen(seed);
        // random_device may throw; the generator then keeps the seed from above. Otherwise the
        // device's value replaces that seed.
        try {
            std::random_device device;
            gen.seed(device());
        } catch (...) {
        }
        // Overwrites all 32 bytes, including any the failed source had written.
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(gen());
    }
    CString hex;
    BytesToHex(bytes, sizeof bytes, hex);
    // The 32 bytes make 64 digits, of which the first 30, from bytes 0 to 14, are used. With the
    // zero, 31 bytes of text are written.
    std::memcpy(text, static_cast<const char*>(hex), 30);
    text[30] = 0;
    return TRUE;
}
