/*
 * Derives the machine identifier and the paths that depend on the platform file. GetMachineId
 * tries its sources in order: the adapter addresses as hex digits, then the identifier stored in
 * the platform file, then a new random one, which it writes back so that a later call can read it.
 * The path functions build on one another, from the system directory to the platform file, the
 * hall program, its directory and the folders below, and read the file again on each call.
 */
#include "framework/MachineId.h"

#include <cstring>
#include <vector>

#include "framework/ClientUtil.h"
#include "framework/wire/HallWire.h"
#include "net/NetUtil.h"

int ReadMacAddresses(BYTE* out) {
    ULONG size = 0;
    // This call only asks for the buffer size, which stays 0 when there is no adapter to list.
    GetAdaptersInfo(nullptr, &size);
    if (size == 0) return -1;
    std::vector<unsigned char> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return -1;
    int count = 0;
    int used = 0;
    for (IP_ADAPTER_INFO* a = list; a; a = a->Next) {
        if (a->Type != MIB_IF_TYPE_ETHERNET) continue;
        const int n = a->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH
                          ? static_cast<int>(a->AddressLength)
                          : static_cast<int>(MAX_ADAPTER_ADDRESS_LENGTH);
        // At most 128 bytes of addresses fit the buffer.
        if (n > 0 && used + n <= 128) {
            std::memcpy(out + used, a->Address, n);
            used += n;
        }
        // An adapter counts even when its address was empty or no longer fitted, so the result
        // does not tell how many bytes were written.
        ++count;
    }
    return count;
}

CString GetPlatformFilePath() {
    char system[260] = {};
    GetSystemDirectory(system, sizeof(system));
    CString path;
    path.Format("%s\\%s", system, PLATFORM_FILE_NAME);
    return path;
}

void GetMachineId(char* out) {
    const CString file = GetPlatformFilePath();
    BYTE addresses[128] = {};
    std::memset(out, 0, 32);
    if (ReadMacAddresses(addresses) > 0) {
        CString hex;
        // The whole buffer is converted, unused zeros included, so 31 digits are there to copy: a
        // single six-byte address gives 12 digits followed by 19 zeros.
        BytesToHex(addresses, sizeof(addresses), hex);
        // The first 31 of the 256 digits: never more than the caller's 32 bytes hold.
        std::memcpy(out, hex.GetString(), 31);
        out[31] = 0;
    } else {
        GetPrivateProfileString(PLATFORM_SECTION, PLATFORM_KEY_UNIQUE_ID, "", out, 32, file);
    }
    TrimBlanks(out);
    if (!out[0]) {
        MakeRandomId(out);
        out[31] = 0;
        WritePrivateProfileString(PLATFORM_SECTION, PLATFORM_KEY_UNIQUE_ID, out, file);
    }
}

CString GetPlatformExePath() {
    char path[260] = {};
    GetPrivateProfileString(PLATFORM_SECTION, PLATFORM_KEY_EXE_PATH, "", path, sizeof(path),
                            GetPlatformFilePath());
    CString s;
    s.Format("%s", path);
    return s;
}

CString GetPlatformDir() {
    char dir[MAX_PATH] = {};
    ExtractPathParts(GetPlatformExePath(), 1 | 2, dir);
    return dir;
}

CString GetAdvertDomainFile() {
    CString path;
    // No separator stands before "Share" because the directory already ends in a backslash.
    path.Format("%sShare\\advert\\domain.dat", GetPlatformDir().GetString());
    return path;
}

CString GetFaceDir() {
    CString path;
    path.Format("%sShare\\Image\\face\\", GetPlatformDir().GetString());
    return path;
}
