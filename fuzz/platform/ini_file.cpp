// The INI readers: the profile functions the program reads its settings, the hall's proxy
// settings and the skins with, and the rules library's own reader. The input is the file; the
// names asked for are some the program uses and the first section and key the file names
// itself, with buffers small enough to cut values (also inside a double-byte character).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win/files.h"
#include "platform/win/ini.h"
#include "rules/IniFile.h"

namespace {

// The file's own first "[section]" and first "key=" (empty when it has none).
void FirstNames(const std::string& text, std::string* section, std::string* key) {
    const auto open = text.find('[');
    const auto close = open == std::string::npos ? open : text.find(']', open);
    if (close != std::string::npos) *section = text.substr(open + 1, close - open - 1);
    const auto equals = text.find('=', close == std::string::npos ? 0 : close);
    if (equals == std::string::npos) return;
    const auto start = text.find_last_of("\r\n", equals);
    *key = text.substr(start == std::string::npos ? 0 : start + 1,
                       equals - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory where the system has it: every input is written and read back several times.
    static const std::string disk =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tavo-fuzz-ini-" +
        std::to_string(getpid()) + ".ini";
    static const std::string path = FromDiskPath(disk);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::FILE* f = std::fopen(disk.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string section = "Proxy", key = "Host";
    FirstNames(text, &section, &key);
    char buffer[64];
    for (const char* s : {section.c_str(), "Proxy"}) {
        for (const char* k : {key.c_str(), "Host"}) {
            for (DWORD room : {2u, 7u, 64u}) {
                GetPrivateProfileString(s, k, "default", buffer, room, path.c_str());
            }
            GetPrivateProfileInt(s, k, -1, path.c_str());
        }
    }
    // A write keeps every other line as it was: the file is read and written back whole.
    WritePrivateProfileString(section.c_str(), key.c_str(), "value", path.c_str());
    WritePrivateProfileString(section.c_str(), nullptr, nullptr, path.c_str());

    rules::IniFile ini(disk);
    ini.GetString(section, key, "default", 7);
    ini.GetInt(section, key, -1);
    ini.WriteString(section, "Seed", "12");
    std::remove(disk.c_str());
    return 0;
}
