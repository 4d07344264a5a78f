// Local time, operating-system version, the registry value the program reads, UUIDs and the
// network adapter list.
#pragma once

#include "platform/win/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);  // UTC; not affected by the hook below

// Tests set a local-time source so that day changes need no waiting: while a hook is set,
// GetLocalTime returns what it writes. Null restores the clock. Any thread may set it.
using LocalTimeHook = void (*)(SYSTEMTIME* st);
void SetLocalTimeHook(LocalTimeHook hook);

// Version records. The answer is fixed: Windows NT 10.0, build 19045, a workstation.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using OSVERSIONINFO = OSVERSIONINFOA;
using OSVERSIONINFOEX = OSVERSIONINFOEXA;
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

// Fills the record whose dwOSVersionInfoSize is 148 or 156; FALSE (ERROR_INVALID_PARAMETER)
// for any other size.
BOOL GetVersionEx(OSVERSIONINFOA* info);
BOOL GetVersionEx(OSVERSIONINFOEXA* info);

// The registry, read only. The one key that exists is the local machine's
// "SYSTEM\CurrentControlSet\Control\ProductOptions", whose value "ProductType" is "WinNT"
// (REG_SZ), in keeping with the version answer above. Everything else is not found.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Returns ERROR_MORE_DATA (size set to the size needed) when data is too small.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD size);
LONG RegCloseKey(HKEY key);

// UUIDs: version-4 (random) UUIDs from the system's random source.
struct UUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(UUID) == 16);
using RPC_STATUS = LONG;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1739;
RPC_STATUS UuidCreate(UUID* uuid);

// The network adapter list. Adapters are the interfaces of /sys/class/net in index order.
// An interface counts as Ethernet (MIB_IF_TYPE_ETHERNET) when it is a physical (it has a
// device) wired (not wireless) Ethernet interface; loopback and PPP get their own types,
// wireless IF_TYPE_IEEE80211, virtual interfaces MIB_IF_TYPE_OTHER.
constexpr UINT MAX_ADAPTER_NAME_LENGTH = 256;
constexpr UINT MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr UINT MAX_ADAPTER_ADDRESS_LENGTH = 8;
constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_PPP = 23;
constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
constexpr UINT IF_TYPE_IEEE80211 = 71;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NO_DATA = 232;

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

// With *size too small (or a null list): ERROR_BUFFER_OVERFLOW and *size = the size needed.
// ERROR_NO_DATA when there is no adapter; ERROR_INVALID_PARAMETER for a null size.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO list, ULONG* size);
// Tests point the adapter scan at a folder laid out like /sys/class/net (one sub-folder per
// interface with the files "ifindex", "type", "address" and, for a physical device, an entry
// "device"; "wireless" marks a wireless one). Null restores /sys/class/net.
void SetNetClassDirectory(const char* folder);
