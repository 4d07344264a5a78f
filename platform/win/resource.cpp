// Resources: files in the resource folders, found by type folder and id; MENU resources are
// handed out as the binary menu template, BITMAP resources without their file header.
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/files.h"
#include "platform/win/gbk.h"
#include "platform/win/resource_files.h"

namespace tavo::res {

namespace {

// Turns a resource type and name into a file in one of the searched folders and keeps its
// converted bytes in memory under a small handle. FindResourceA does the work on the first
// request: it reads the file, converts a menu or bitmap, and adds the result to one shared cache
// guarded by a mutex. LoadResource, LockResource and SizeofResource then only look the handle up
// there, so the find has to come first. Entries are not removed, so handles and the pointers from
// LockResource stay valid.
std::string ProgramDir() {
    char buf[4096];
    // readlink adds no terminating zero, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string p(buf);
    return p.substr(0, p.rfind('/'));
}

}  // namespace

std::vector<std::string> ResourceDirs() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("TAVO_RES_DIR")) {
        std::string all(env);
        std::size_t i = 0;
        // Empty parts are skipped: "/a::/b" gives "/a" and "/b". The last part sets i to size + 1,
        // which ends the loop.
        while (i <= all.size()) {
            std::size_t j = all.find(':', i);
            if (j == std::string::npos) j = all.size();
            if (j > i) dirs.push_back(all.substr(i, j - i));
            i = j + 1;
        }
    }
    // The folder beside the program comes last, so files in the environment's folders win over it.
    dirs.push_back(ProgramDir() + "/res");
    return dirs;
}

std::string KindOf(LPCSTR type) {
    if (!type) return {};
    if (IS_INTRESOURCE(type)) {
        switch (reinterpret_cast<ULONG_PTR>(type)) {
            case 1:
                return "cursor";
            case 2:
                return "bitmap";
            case 3:
            // Icons and icon groups share one folder, so both types find the same file.
            case 14:
                return "icon";
            case 4:
                return "menu";
            case 5:
                return "dialog";
            case 6:
                return "string";
            default:
                return "type" + std::to_string(reinterpret_cast<ULONG_PTR>(type));
        }
    }
    std::string k(type);
    for (char& c : k)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

std::string NameOf(LPCSTR name) {
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return std::string(name);
}

bool ReadResourceFile(const std::string& kind, LPCSTR name, std::vector<std::uint8_t>& out,
                      std::string* path) {
    std::string stem = NameOf(name);
    // A name with a slash is refused, since it could lead out of the type's folder.
    if (kind.empty() || stem.empty() || stem.find('/') != std::string::npos) return false;
    for (const std::string& dir : ResourceDirs()) {
        std::string folder = dir + "/" + kind;
        DIR* d = opendir(folder.c_str());
        if (!d) continue;
        std::string match;
        while (dirent* e = readdir(d)) {
            std::string file = e->d_name;
            std::size_t dot = file.rfind('.');
            std::string fileStem = dot == std::string::npos ? file : file.substr(0, dot);
            // Names match without case and with any extension: 101 finds "101.bmp". The first
            // match in directory order is taken, so two files with the same stem in one folder
            // leave the choice open.
            if (strcasecmp(fileStem.c_str(), stem.c_str()) == 0 && file != "README.md") {
                match = file;
                break;
            }
        }
        closedir(d);
        // A file that matched but could not be read does not end the search; the next folder is
        // tried.
        if (!match.empty() && ReadDiskFile(folder + "/" + match, out)) {
            if (path) *path = folder + "/" + match;
            return true;
        }
    }
    return false;
}

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(std::vector<std::uint8_t>& out, unsigned w) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& utf8) {
    // The first call only measures. As the length is passed explicitly, the count has no
    // terminator in it, and the zero word is added at the end; an empty text is that word alone.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::vector<WCHAR> wide(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    for (WCHAR c : wide)
        PutWord(out, c);
    PutWord(out, 0);
}

// The menu file: one item per line ("popup \"text\"", "item <id> \"text\" [grayed]
// [disabled] [checked]", "separator", "end" closing a popup), '#' starts a comment.
// Produces the binary menu template.
bool BuildMenuTemplate(const std::vector<std::uint8_t>& src, std::vector<std::uint8_t>& out) {
    struct Item {
        bool popup = false;
        unsigned flags = 0;
        unsigned id = 0;
        std::string text;
        std::vector<Item> children;
    };
    std::vector<Item> top;
    // The open levels, innermost last. The pointers stay good because a level's vector grows only
    // while it is the innermost one, when no pointer into its items is on the stack.
    std::vector<std::vector<Item>*> stack{&top};
    std::string all(src.begin(), src.end());
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t eol = all.find('\n', pos);
        if (eol == std::string::npos) eol = all.size();
        std::string line = all.substr(pos, eol - pos);
        pos = eol + 1;
        std::size_t hash = line.find('#');
        std::size_t q1 = line.find('"');
        // A '#' starts a comment here only when it stands before the first quote, so a text such
        // as "Table #1" keeps its own.
        if (hash != std::string::npos && (q1 == std::string::npos || hash < q1)) {
            line.resize(hash);
        }
        std::size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        line = line.substr(a);
        std::string word = line.substr(0, line.find_first_of(" \t\r"));
        std::string text;
        std::size_t t0 = line.find('"');
        std::size_t t1 = t0 == std::string::npos ? t0 : line.find('"', t0 + 1);
        if (t0 != std::string::npos && t1 != std::string::npos) {
            text = line.substr(t0 + 1, t1 - t0 - 1);
            std::string unescaped;
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Only \t is an escape, giving a tab; other backslashes stay as written.
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
                    unescaped.push_back('\t');
                    ++i;
                } else {
                    unescaped.push_back(text[i]);
                }
            }
            text = unescaped;
        }
        // Flags are looked for after the closing quote, so the word "checked" inside a text sets
        // nothing.
        std::string rest = t1 == std::string::npos ? line : line.substr(t1 + 1);
        // Without a '#', find gives npos, the largest value, and min keeps the whole size.
        rest.resize(std::min(rest.size(), rest.find('#')));  // a comment after the text
        unsigned flags = 0;
        if (rest.find("grayed") != std::string::npos) flags |= 0x1;
        if (rest.find("disabled") != std::string::npos) flags |= 0x2;
        if (rest.find("checked") != std::string::npos) flags |= 0x8;
        if (word == "popup") {
            Item it;
            it.popup = true;
            it.flags = flags | 0x10;
            it.text = text;
            stack.back()->push_back(std::move(it));
            stack.push_back(&stack.back()->back().children);
        } else if (word == "item") {
            Item it;
            it.flags = flags;
            // Skips the four letters of "item"; strtoul passes over the blanks and stops after the
            // digits. A missing number gives id 0.
            it.id = static_cast<unsigned>(std::strtoul(line.c_str() + 4, nullptr, 10));
            it.text = text;
            stack.back()->push_back(std::move(it));
        } else if (word == "separator") {
            stack.back()->push_back(Item{});
        } else if (word == "end") {
            // The top level cannot be closed, so an "end" without a popup fails the whole menu.
            if (stack.size() < 2) return false;
            stack.pop_back();
        } else {
            return false;
        }
    }
    // A popup left open at the end of the file also fails.
    if (stack.size() != 1) return false;
    out.clear();
    PutWord(out, 0);
    PutWord(out, 0);
    std::function<void(const std::vector<Item>&)> emit = [&](const std::vector<Item>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            // The last item of each level gets 0x80. A lone popup holding two plain items gives
            // 0x90, then 0x00 and 0x80; its children follow its text directly.
            unsigned flags = it.flags | (i + 1 == items.size() ? 0x80 : 0);
            PutWord(out, flags);
            if (!it.popup) PutWord(out, it.id);
            PutText(out, it.text);
            if (it.popup) emit(it.children);
        }
    };
    emit(top);
    return true;
}

struct Loaded {
    std::string kind;
    std::vector<std::uint8_t> data;
};

struct Cache {
    std::mutex lock;
    std::map<std::string, std::size_t> byKey;
    std::vector<std::unique_ptr<Loaded>> entries;
};

Cache& TheCache() {
    // Never deleted, so resources can still be used while static objects are destroyed at exit.
    static Cache* c = new Cache;
    return *c;
}

Loaded* EntryOf(const void* h) {
    auto i = reinterpret_cast<UINT_PTR>(h);
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    // Handles are positions counted from 1, which leaves null for "not found". The entry is held
    // by a unique_ptr, so its address survives growth of the vector after the lock is released.
    return i >= 1 && i <= c.entries.size() ? c.entries[i - 1].get() : nullptr;
}

}  // namespace

}  // namespace tavo::res

using namespace tavo::res;

HINSTANCE AfxGetResourceHandle() {
    return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x400000));
}
HINSTANCE AfxGetInstanceHandle() {
    return AfxGetResourceHandle();
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    std::string kind = KindOf(type);
    std::string key = kind + "/" + NameOf(name);
    // The lock is not held while the file is read. Two threads may therefore load the same
    // resource; both handles work, and the key keeps the later one.
    Cache& c = TheCache();
    {
        std::lock_guard<std::mutex> g(c.lock);
        auto it = c.byKey.find(key);
        if (it != c.byKey.end()) return reinterpret_cast<HRSRC>(static_cast<UINT_PTR>(it->second));
    }
    auto e = std::make_unique<Loaded>();
    e->kind = kind;
    std::vector<std::uint8_t> raw;
    // A failure is not remembered, so the next call searches the folders again.
    if (!ReadResourceFile(kind, name, raw)) return nullptr;
    if (kind == "menu") {
        if (!BuildMenuTemplate(raw, e->data)) return nullptr;
    } else if (kind == "bitmap" && raw.size() > 14 && raw[0] == 'B' && raw[1] == 'M') {
        e->data.assign(raw.begin() + 14, raw.end());  // a BITMAP resource has no file header
    } else {
        e->data = std::move(raw);
    }
    std::lock_guard<std::mutex> g(c.lock);
    c.entries.push_back(std::move(e));
    // The size after the push is the new entry's handle: the first entry gets 1.
    c.byKey[key] = c.entries.size();
    return reinterpret_cast<HRSRC>(static_cast<UINT_PTR>(c.entries.size()));
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
    return EntryOf(res) ? reinterpret_cast<HGLOBAL>(res) : nullptr;
}

LPVOID LockResource(HGLOBAL data) {
    Loaded* e = EntryOf(data);
    // An empty resource gives null here although its handle is valid.
    return e && !e->data.empty() ? e->data.data() : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC res) {
    Loaded* e = EntryOf(res);
    return e ? static_cast<DWORD>(e->data.size()) : 0;
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;
}  // resources stay loaded for the process
