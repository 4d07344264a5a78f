/*
 * Checks what the platform layer reports about the system: local time, version, registry, UUIDs
 * and network adapters. The time and adapter tests put their own source in place through a setter
 * and give nullptr at the end to return to the default, so that later tests are not affected.
 * Several calls use a size that is read as the buffer's capacity and written back as the size
 * needed, and the tests check both directions.
 */
#include "platform/win/system.h"
#include "platform/win/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(System, LocalTimeFollowsTheHook) {
    // The third field of SYSTEMTIME is the day of the week, so this is 5 March 2012, 09:07:03, and
    // wDay is 5, not 1.
    SetLocalTimeHook([](SYSTEMTIME* st) { *st = SYSTEMTIME{2012, 3, 1, 5, 9, 7, 3, 0}; });
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2012);
    EXPECT_EQ(t.wDay, 5);
    SetLocalTimeHook(nullptr);
    GetLocalTime(&t);
    // Without the hook the time comes from the machine's clock, so only a lower bound and valid
    // ranges can be checked.
    EXPECT_GE(t.wYear, 2024);
    EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12 && t.wHour < 24 && t.wSecond < 60);
}

TEST(System, VersionRecordsOfBothSizes) {
    OSVERSIONINFOEX ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionEx(&ex));
    EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ex.dwMajorVersion, 10u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    OSVERSIONINFOEX shortOne{};
    // The caller's size field tells which record is meant. Here a full record claims the short
    // size, so a write past the short part would show in wProductType.
    shortOne.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    shortOne.wProductType = 99;  // beyond the short record: must stay untouched
    ASSERT_TRUE(GetVersionEx(reinterpret_cast<OSVERSIONINFO*>(&shortOne)));
    EXPECT_EQ(shortOne.wProductType, 99);
    OSVERSIONINFO bad{};
    // 100 fits neither record, so the call must refuse it.
    bad.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionEx(&bad));
}

TEST(System, RegistryAnswersOnlyTheProductType) {
    HKEY key = nullptr;
    // Registry key names do not depend on case, so the all lower-case path must be found.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\control\\productoptions",
                           0, KEY_QUERY_VALUE, &key),
              static_cast<LONG>(ERROR_SUCCESS));
    // Too small on purpose: "WinNT" with its terminator needs 6 bytes, which the call reports in
    // size along with ERROR_MORE_DATA.
    char value[3];
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(
        RegQueryValueEx(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
        static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 6u);
    char big[16];
    // The call before overwrote size with 6, so it is set to the new buffer's capacity.
    size = sizeof big;
    EXPECT_EQ(
        RegQueryValueEx(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(big), &size),
        static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_STREQ(big, "WinNT");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegQueryValueEx(key, "Other", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST(System, UuidsAreRandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        UUID u;
        ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
        // The top four bits of Data3 hold the version: 0x4A3F >> 12 is 4. The top two bits of
        // Data4[0] are the variant, binary 10.
        EXPECT_EQ(u.Data3 >> 12, 4);
        EXPECT_EQ(u.Data4[0] & 0xC0, 0x80);
        // The raw bytes serve as the set's key, so a repeated UUID would leave fewer than 50
        // entries.
        seen.insert(std::string(reinterpret_cast<char*>(&u), sizeof u));
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(System, AdapterListFromTheInterfaceFolder) {
    TempFolder net;
    // Writes one interface the way Linux shows it under its network class folder: small text
    // files, with device and wireless as subfolders whose mere presence counts.
    auto add = [&](const std::string& name, const char* index, const char* type, const char* mac,
                   bool device, bool wireless) {
        std::filesystem::create_directory(net / name);
        net.Write(name + "/ifindex", std::string(index) + "\n");
        net.Write(name + "/type", std::string(type) + "\n");
        net.Write(name + "/address", std::string(mac) + "\n");
        if (device) std::filesystem::create_directory(net / (name + "/device"));
        if (wireless) std::filesystem::create_directory(net / (name + "/wireless"));
    };
    // Added out of index order, while the expected list below follows ifindex: lo 1, eth0 2, eth1
    // 3 and so on.
    add("eth1", "3", "1", "00:1a:2b:3c:4d:5f", true, false);
    add("lo", "1", "772", "00:00:00:00:00:00", false, false);
    add("eth0", "2", "1", "00:1a:2b:3c:4d:5e", true, false);
    add("wlan0", "4", "1", "aa:bb:cc:dd:ee:ff", true, true);
    // Same type 1 as eth0 but without a device folder, so it is expected as MIB_IF_TYPE_OTHER.
    add("veth9", "5", "1", "12:34:56:78:9a:bc", false, false);
    // An address that cannot be parsed keeps the adapter in the list with an address length of 0.
    add("ppp0", "6", "512", "garbage", false, false);
    SetNetClassDirectory(net.path().c_str());

    ULONG size = 0;
    // The first call has no buffer and only learns the size, six records; the second fills them.
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
    ASSERT_EQ(size, 6 * sizeof(IP_ADAPTER_INFO));
    std::vector<IP_ADAPTER_INFO> list(6);
    ASSERT_EQ(GetAdaptersInfo(list.data(), &size), ERROR_SUCCESS);
    struct Want {
        const char* name;
        UINT type;
        UINT length;
        BYTE last;
    } want[] = {
        {"lo", MIB_IF_TYPE_LOOPBACK, 6, 0x00},   {"eth0", MIB_IF_TYPE_ETHERNET, 6, 0x5e},
        {"eth1", MIB_IF_TYPE_ETHERNET, 6, 0x5f}, {"wlan0", IF_TYPE_IEEE80211, 6, 0xff},
        {"veth9", MIB_IF_TYPE_OTHER, 6, 0xbc},   {"ppp0", MIB_IF_TYPE_PPP, 0, 0},
    };
    // The records are walked through their Next pointers, not by index, and the sixth must end the
    // chain.
    const IP_ADAPTER_INFO* a = list.data();
    for (const auto& w : want) {
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->AdapterName, w.name);
        EXPECT_EQ(a->Type, w.type) << w.name;
        EXPECT_EQ(a->AddressLength, w.length) << w.name;
        // With length 0 there is no last byte, and w.length - 1 would wrap round.
        if (w.length) {
            EXPECT_EQ(a->Address[w.length - 1], w.last) << w.name;
        }
        a = a->Next;
    }
    EXPECT_EQ(a, nullptr);

    TempFolder empty;
    SetNetClassDirectory(empty.path().c_str());
    EXPECT_EQ(GetAdaptersInfo(list.data(), &size), ERROR_NO_DATA);
    // Reset while both folders still exist; their destructors remove them afterwards.
    SetNetClassDirectory(nullptr);
}

}  // namespace
