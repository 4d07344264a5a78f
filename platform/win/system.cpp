/*
 * Answers Win32 system queries from Linux sources and fixed values. Time comes from the realtime
 * clock or an installed hook, and the version and the single registry value are constants that
 * agree with each other. UUIDs are built from kernel random bytes, and adapters from a sysfs-style
 * folder that is scanned afresh on each request. The time hook and the folder path are the only
 * state that changes: the hook is atomic and the path is guarded by a mutex, so both can be
 * replaced while other threads ask.
 */
#include "platform/win/system.h"

#include "platform/win/error.h"
#include "platform/win/gbk.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<LocalTimeHook> g_timeHook{nullptr};

// Shifts the origins of std::tm, whose years count from 1900 and months from 0: tm_year 124 and
// tm_mon 2 become 2024 and 3.
void FromTm(const std::tm& tm, long ms, SYSTEMTIME* st) {
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(std::min(tm.tm_sec, 59));  // no leap second in SYSTEMTIME
    st->wMilliseconds = static_cast<WORD>(ms);
}

// Seconds and milliseconds come from one clock reading, so they cannot straddle a second boundary.
void ReadClock(bool local, SYSTEMTIME* st) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t secs = ts.tv_sec;
    if (local) {
        localtime_r(&secs, &tm);
    } else {
        gmtime_r(&secs, &tm);
    }
    FromTm(tm, ts.tv_nsec / 1000000, st);
}

const char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
// Only ever compared, never dereferenced. Nothing is allocated behind it, so a program that
// forgets RegCloseKey leaks nothing.
HKEY const kProductOptions = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1001));

// Fills buf from the kernel's random source; false when it cannot.
bool SystemRandom(void* buf, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        // getrandom may deliver fewer bytes than asked for, so the loop moves on by what arrived;
        // a signal before any byte arrived just repeats the call.
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::mutex g_netDirLock;
std::string g_netDir = "/sys/class/net";

// Returns a copy, so a scan holds no lock while it reads files and keeps its folder even if the
// setting changes meanwhile.
std::string NetDir() {
    std::lock_guard<std::mutex> lock(g_netDirLock);
    return g_netDir;
}

// A file that cannot be read gives an empty string, which the numeric conversions in ScanAdapters
// turn into 0.
std::string ReadLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

struct Adapter {
    DWORD index;
    std::string name;
    UINT type;
    std::vector<BYTE> address;
};

std::vector<Adapter> ScanAdapters() {
    namespace fs = std::filesystem;
    std::vector<Adapter> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception; GetAdaptersInfo then reports ERROR_NO_DATA.
    for (const auto& entry : fs::directory_iterator(NetDir(), ec)) {
        fs::path dir = entry.path();
        Adapter a;
        a.name = dir.filename().string();
        a.index = static_cast<DWORD>(std::strtoul(ReadLine(dir / "ifindex").c_str(), nullptr, 10));
        int arp = std::atoi(ReadLine(dir / "type").c_str());
        std::error_code e2;
        bool physical = fs::exists(dir / "device", e2);
        bool wireless = fs::exists(dir / "wireless", e2) || fs::exists(dir / "phy80211", e2);
        // Wireless is tested before physical because a wireless card normally has a "device" entry
        // too and would otherwise count as Ethernet. Type 1 with neither mark falls through to
        // MIB_IF_TYPE_OTHER.
        if (arp == 772) {
            a.type = MIB_IF_TYPE_LOOPBACK;
        } else if (arp == 512) {
            a.type = MIB_IF_TYPE_PPP;
        } else if (arp == 1 && wireless) {
            a.type = IF_TYPE_IEEE80211;
        } else if (arp == 1 && physical) {
            a.type = MIB_IF_TYPE_ETHERNET;
        } else {
            a.type = MIB_IF_TYPE_OTHER;
        }
        // "00:1a:2b:3c:4d:5e"; anything malformed gives no address.
        std::string text = ReadLine(dir / "address");
        // Takes one hex pair per round: for "00:1a" the first colon is at 2, so "00" is stored and
        // pos becomes 3; "1a" has no colon after it and ends the loop.
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t colon = text.find(':', pos);
            std::string part = text.substr(pos, colon == std::string::npos ? colon : colon - pos);
            char* end = nullptr;
            unsigned long v = std::strtoul(part.c_str(), &end, 16);
            // The length limit keeps the later copy into the fixed Address array in bounds. A
            // ninth byte discards the whole address rather than cutting it short.
            if (part.empty() || part.size() > 2 || *end != 0 ||
                a.address.size() == MAX_ADAPTER_ADDRESS_LENGTH) {
                a.address.clear();
                break;
            }
            a.address.push_back(static_cast<BYTE>(v));
            if (colon == std::string::npos) break;
            pos = colon + 1;
        }
        out.push_back(std::move(a));
    }
    // Directory order is unspecified. The name settles ties, such as several interfaces whose
    // missing index reads as 0.
    std::sort(out.begin(), out.end(), [](const Adapter& x, const Adapter& y) {
        return x.index != y.index ? x.index < y.index : x.name < y.name;
    });
    return out;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* st) {
    if (st == nullptr) return;
    // Loaded once, so the pointer tested is the pointer called even if another thread clears the
    // hook in between.
    if (LocalTimeHook hook = g_timeHook.load()) {
        hook(st);
        return;
    }
    ReadClock(true, st);
}

void GetSystemTime(SYSTEMTIME* st) {
    if (st) ReadClock(false, st);
}

void SetLocalTimeHook(LocalTimeHook hook) {
    g_timeHook.store(hook);
}

namespace {
// The size field, not the static type, decides how much is written, so an extended record passed
// through a pointer to the short type is filled completely when it says 156. The memory must
// really be as large as it claims.
template <typename Info>
BOOL FillVersion(Info* info) {
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = info->dwOSVersionInfoSize;
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = size;
    v.dwMajorVersion = 10;
    v.dwMinorVersion = 0;
    v.dwBuildNumber = 19045;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wProductType = VER_NT_WORKSTATION;
    // Both records begin with the same members, so copying 148 bytes of the extended one gives a
    // valid short one. Fields not set above stay zero.
    std::memcpy(static_cast<void*>(info), &v, size);
    return TRUE;
}
}  // namespace

BOOL GetVersionEx(OSVERSIONINFOA* info) {
    return FillVersion(info);
}

BOOL GetVersionEx(OSVERSIONINFOEXA* info) {
    return FillVersion(info);
}

// The result is cleared first, so a failed open leaves a null handle, which RegQueryValueEx
// rejects.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (result == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (key == HKEY_LOCAL_MACHINE && subKey && GbkCompareNoCase(subKey, kProductOptionsKey) == 0) {
        *result = kProductOptions;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (key != kProductOptions) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (valueName == nullptr || GbkCompareNoCase(valueName, "ProductType") != 0) {
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    static const char kValue[] = "WinNT";
    if (type) *type = REG_SZ;
    // Null data asks for the size only: 6, the five letters of "WinNT" and the terminating zero. A
    // 5-byte buffer is therefore refused below, with nothing copied.
    if (data == nullptr) {
        if (size) *size = sizeof(kValue);
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    if (size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (*size < sizeof(kValue)) {
        *size = sizeof(kValue);
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(data, kValue, sizeof(kValue));
    *size = sizeof(kValue);
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
    return key == kProductOptions ? static_cast<LONG>(ERROR_SUCCESS)
                                  : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

RPC_STATUS UuidCreate(UUID* uuid) {
    if (uuid == nullptr) return static_cast<RPC_STATUS>(ERROR_INVALID_PARAMETER);
    unsigned char b[16];
    if (!SystemRandom(b, sizeof b)) return RPC_S_UUID_LOCAL_ONLY;
    // Data3 occupies bytes 6 and 7, low byte first, so its high nibble lies in b[7]: 0xAB becomes
    // 0x4B.
    b[7] = static_cast<unsigned char>((b[7] & 0x0F) | 0x40);  // Data3's high nibble: version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 10xx
    std::memcpy(uuid, b, sizeof b);
    return RPC_S_OK;
}

// Every call scans again, so an interface that appears between the size query and the real call
// can make the second one overflow too; callers should be ready to repeat it.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO list, ULONG* size) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<Adapter> adapters = ScanAdapters();
    if (adapters.empty()) return ERROR_NO_DATA;
    ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (list == nullptr || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        IP_ADAPTER_INFO& info = list[i];
        std::memset(&info, 0, sizeof info);
        // The links point into the caller's own array, so the records must stay where they are
        // while the list is walked.
        info.Next = i + 1 < adapters.size() ? &list[i + 1] : nullptr;
        info.ComboIndex = adapters[i].index;
        info.Index = adapters[i].index;
        GbkCopy(info.AdapterName, sizeof info.AdapterName, Utf8ToGbk(adapters[i].name).c_str());
        GbkCopy(info.Description, sizeof info.Description, Utf8ToGbk(adapters[i].name).c_str());
        info.Type = adapters[i].type;
        info.AddressLength = static_cast<UINT>(adapters[i].address.size());
        std::copy(adapters[i].address.begin(), adapters[i].address.end(), info.Address);
    }
    return ERROR_SUCCESS;
}

// Takes effect at the next scan.
void SetNetClassDirectory(const char* folder) {
    std::lock_guard<std::mutex> lock(g_netDirLock);
    g_netDir = folder ? folder : "/sys/class/net";
}
