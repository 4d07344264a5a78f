/*
 * Carries out Win32-style file calls with GBK paths on a POSIX file system. ToDiskPath turns a
 * caller's path into a UTF-8 disk path, anchored at the program folder when relative, and
 * FromDiskPath turns disk paths back for the caller. FindFirstFile takes a snapshot of the
 * matching entries, which FindNextFile steps through until FindClose drops it. CreateFile pairs a
 * kernel event handle with a descriptor, and the later calls on that handle get the descriptor
 * through FileDescriptor. Folder overrides, searches and open files each have their own mutex.
 */
#include "platform/win/files.h"

#include "platform/win/error.h"
#include "platform/win/gbk.h"
#include "platform/win/sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_dirLock;
std::string g_programDir;  // overrides; empty = none
std::string g_systemDir;

// Drops trailing slashes but keeps a lone "/", so the root stays a valid folder: "/a//" becomes
// "/a".
std::string StripSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. When
    // the link can't be read, the fallback stands for a program in the root folder.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "/tavo";
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string SystemDirOnDisk() {
    std::string dir;
    {
        // The lock ends with this block because ProgramDirectoryOnDisk, called further down, takes
        // the same mutex, which is not recursive; holding it would deadlock.
        std::lock_guard<std::mutex> lock(g_dirLock);
        dir = g_systemDir;
    }
    if (dir.empty()) {
        // An override comes first, then this variable, then a folder under HOME, and last one
        // beside the program. A variable that is set but empty counts as unset.
        if (const char* env = std::getenv("TAVO_SYSTEM_DIR"); env && *env) {
            dir = env;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            dir = std::string(home) + "/.config/tavo/system";
        } else {
            dir = ProgramDirectoryOnDisk() + "/system";
        }
    }
    return StripSlash(dir);
}

// Creates each level in turn, starting at 1 to skip the leading slash: "/a/b" makes "/a", then
// "/a/b". Results are ignored, since mkdir also fails for a level that already exists; a real
// failure shows up when the folder is used.
void MakeFolders(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0777);
    }
}

// The characters of a GBK text split at separators; empty components are dropped.
std::vector<std::string> SplitComponents(const char* p) {
    std::vector<std::string> parts;
    std::string cur;
    while (*p) {
        std::size_t n = GbkCharLength(p);
        // Only one-byte characters can separate, because the second byte of a GBK character may
        // have the value of a backslash.
        if (n == 1 && (*p == '\\' || *p == '/')) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.append(p, n);
        }
        p += n;
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool IsDriveStart(const char* p) {
    return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

std::string FoldAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;  // UTF-8 multi-byte sequences hold no ASCII bytes, so this is safe
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The entry of dir whose name equals name without regard to ASCII case (the first in byte
// order when several do); empty when none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string want = FoldAscii(name), best;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // readdir has no fixed order, so keeping the smallest name makes the choice the same on
        // each call.
        if (FoldAscii(n) == want && (best.empty() || n < best)) best = n;
    }
    closedir(d);
    return best;
}

// The Unix epoch itself gives 116444736000000000, split into high 0x019DB1DE and low 0xD53E8000.
// Times before 1970 also come out right, because the unsigned sum wraps back into range.
FILETIME ToFileTime(const timespec& t) {
    // 100 ns units since 1601-01-01.
    std::uint64_t v = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                      static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// A folder gets the directory flag alone. For the rest, read-only depends on the owner's write bit
// and not on whether this process may write.
DWORD Attributes(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// ENOENT can't tell a missing file from a missing folder here, so callers that need the difference
// test for it first and use MissingError or a code of their own.
DWORD ErrnoToError(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// A missing file in a missing folder is "path not found", as on Windows.
DWORD MissingError(const std::string& disk) {
    // The stat below may change errno, so callers must have finished with errno before they come
    // here.
    std::string parent = disk.substr(0, disk.find_last_of('/'));
    if (parent.empty()) parent.assign(1, '/');  // not = "/": GCC 12 warns falsely at -O3
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                 : ERROR_PATH_NOT_FOUND;
}

// Copies a text to a Win32-style out buffer: length on success, size needed when short.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    // Nothing is written when the text does not fit. A text of 3 bytes needs size 4: size 3
    // returns 4, size 4 returns 3, so a result below size means success.
    if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Wildcard match on GBK characters, ASCII letters folded.
bool WildMatch(const char* pat, const char* name) {
    if (*pat == 0) return *name == 0;
    if (*pat == '*') {
        while (*pat == '*')
            ++pat;
        if (*pat == 0) return true;
        // Tries the rest of the pattern at each character of the name and finally at its end, so a
        // star can stand for nothing. For "*.c" and "a.c", ".c" fails at "a.c" and then matches at
        // ".c". Each further star nests another such search.
        for (const char* n = name;; n = GbkNext(n)) {
            if (WildMatch(pat, n)) return true;
            if (*n == 0) return false;
        }
    }
    if (*name == 0) return false;
    std::size_t pl = GbkCharLength(pat), nl = GbkCharLength(name);
    // A question mark takes one whole character, of one or two bytes, and does not match the end
    // of the name.
    if (pl == 1 && *pat == '?') return WildMatch(pat + 1, name + nl);
    if (pl != nl) return false;
    // Letters are folded in one-byte characters only. The second byte of a GBK character can lie
    // in the letter range, and folding it would make different characters equal.
    if (pl == 1) {
        char a = *pat, b = *name;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    } else if (std::memcmp(pat, name, 2) != 0) {
        return false;
    }
    return WildMatch(pat + pl, name + nl);
}

struct FoundEntry {
    std::string name;  // GBK
    struct stat st;
};

struct FindState {
    std::vector<FoundEntry> entries;
    std::size_t next = 0;
};

std::mutex g_findLock;
// Owns the snapshots. A search that is not closed with FindClose keeps its entries here until the
// process ends.
std::map<UINT_PTR, std::unique_ptr<FindState>> g_finds;
UINT_PTR g_nextFind = 0x7F000000;  // a range of its own, apart from other handles

// The name must be shorter than MAX_PATH, since the copy at the end checks nothing; FindFirstFile
// leaves longer names out of the snapshot.
void FillFindData(const FoundEntry& e, WIN32_FIND_DATAA* data) {
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = Attributes(e.st);
    data->ftCreationTime = ToFileTime(e.st.st_ctim);
    data->ftLastAccessTime = ToFileTime(e.st.st_atim);
    data->ftLastWriteTime = ToFileTime(e.st.st_mtim);
    // A folder keeps size 0 from the memset. A file of 5 GiB, 0x140000000 bytes, gives high 1 and
    // low 0x40000000.
    if (!S_ISDIR(e.st.st_mode)) {
        auto size = static_cast<std::uint64_t>(e.st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(data->cFileName, e.name.c_str(), e.name.size() + 1);
}

bool HasWildcards(const std::string& s) {
    for (const char* p = s.c_str(); *p; p = GbkNext(p)) {
        if (GbkCharLength(p) == 1 && (*p == '*' || *p == '?')) return true;
    }
    return false;
}

}  // namespace

// An override wins over the environment variable, which wins over the folder of the executable:
// "/opt/app/run" gives "/opt/app", and "/run" gives "/".
std::string ProgramDirectoryOnDisk() {
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        if (!g_programDir.empty()) return g_programDir;
    }
    if (const char* env = std::getenv("TAVO_PROGRAM_DIR"); env && *env) return StripSlash(env);
    std::string exe = ExecutablePath();
    std::size_t slash = exe.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : exe.substr(0, slash);
}

// Null removes the override, so the environment and the executable's place decide again.
void OverrideProgramDirectory(const char* diskFolder) {
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_programDir = diskFolder ? StripSlash(diskFolder) : std::string();
}

void OverrideSystemDirectory(const char* diskFolder) {
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_systemDir = diskFolder ? StripSlash(diskFolder) : std::string();
}

// The drive letter is dropped, so "C:\x", "D:\x" and even "C:x" mean "/x". With "/opt/app" as
// program folder, "..\data\.\A.txt" climbs to "/opt", skips the dot and gives "/opt/data/A.txt".
// The result is a path whether or not anything exists there.
std::string ToDiskPath(const char* path) {
    if (path == nullptr) return {};
    bool absolute = *path == '\\' || *path == '/';
    if (IsDriveStart(path)) {
        path += 2;
        absolute = true;
    }
    std::string base = absolute ? "/" : ProgramDirectoryOnDisk();
    // Resolve "." and ".." by name first, as Windows does before touching the disk.
    std::vector<std::string> parts;
    for (std::string& c : SplitComponents(path)) {
        if (c == ".") continue;
        if (c == "..") {
            // Cancels a component of the path first and only then climbs out of the base folder;
            // at the root it has no effect.
            if (!parts.empty()) {
                parts.pop_back();
            } else if (base != "/") {
                std::size_t slash = base.find_last_of('/');
                base = slash == 0 ? "/" : base.substr(0, slash);
            }
            continue;
        }
        parts.push_back(GbkToUtf8(c));
    }
    std::string disk = base;
    bool lookup = true;
    for (const std::string& c : parts) {
        std::string exact = Join(disk, c);
        struct stat st;
        // The exact spelling wins, and another case is searched for only when it is absent:
        // "data\A.TXT" finds "Data/a.txt". lstat lets a link count as present even if its target
        // is gone.
        if (lookup && lstat(exact.c_str(), &st) != 0) {
            std::string other = FindNoCase(disk, c);
            if (!other.empty()) {
                disk = Join(disk, other);
                continue;
            }
            lookup = false;  // nothing below a missing component can exist
        }
        // A component that was not found keeps the caller's spelling, which is the name a new file
        // or folder will get.
        disk = exact;
    }
    return disk;
}

// No drive letter is added: "/opt/app" becomes "\opt\app", which ToDiskPath reads back as an
// absolute path.
std::string FromDiskPath(const std::string& diskPath) {
    std::string gbk = Utf8ToGbk(diskPath);
    std::replace(gbk.begin(), gbk.end(), '/', '\\');  // '/' never occurs inside a GBK character
    return gbk;
}

// Reports failure through errno, as fopen does, and leaves the last-error value alone. Each 't' is
// taken out of the mode, so "w+t" opens as "w+".
FILE* FOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || *path == 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::string m;
    for (const char* c = mode; *c; ++c) {
        if (*c != 't') m.push_back(*c);  // text mode is the same as binary here
    }
    return std::fopen(ToDiskPath(path).c_str(), m.c_str());
}

DWORD GetModuleFileName(HMODULE, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string exe = ExecutablePath();
    std::string name = exe.substr(exe.find_last_of('/') + 1);
    // The folder comes from ProgramDirectoryOnDisk and only the file name from the executable, so
    // an override or the environment variable also changes this path.
    std::string path = FromDiskPath(Join(ProgramDirectoryOnDisk(), name));
    // A path of 20 bytes does not fit size 20, as the zero needs a place. The cut text is still
    // terminated, and returning size marks the cut, whereas CopyOut writes nothing when short.
    if (path.size() >= size) {
        std::size_t n = GbkFitLength(path, size - 1);
        std::memcpy(buffer, path.data(), n);
        buffer[n] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// Gives the folder that ToDiskPath uses for relative paths, not the working directory of the
// process.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    return CopyOut(FromDiskPath(ProgramDirectoryOnDisk()), buffer, size);
}

UINT GetSystemDirectory(LPSTR buffer, UINT size) {
    std::string dir = SystemDirOnDisk();
    // The folder is created before its name is returned, so a caller can go on to put files in it.
    MakeFolders(dir);
    return CopyOut(FromDiskPath(dir), buffer, size);
}

// The parent of the system folder: "/home/u/.config/tavo/system" gives "/home/u/.config/tavo".
UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    std::string dir = SystemDirOnDisk();
    std::size_t slash = dir.find_last_of('/');
    dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
    MakeFolders(dir);
    return CopyOut(FromDiskPath(dir), buffer, size);
}

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (pattern == nullptr || data == nullptr || *pattern == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Split off the last component (the name pattern) by GBK characters.
    const char* lastSep = nullptr;
    for (const char* p = pattern; *p; p = GbkNext(p)) {
        if (GbkCharLength(p) == 1 && (*p == '\\' || *p == '/')) lastSep = p;
    }
    const char* namePart = lastSep ? lastSep + 1 : pattern;
    // In "C:*.txt" the name starts after the colon. The folder part is then "C:", which ToDiskPath
    // turns into the root.
    if (IsDriveStart(pattern) && !lastSep) namePart = pattern + 2;
    std::string name = namePart;
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string dirText(pattern, static_cast<std::size_t>(namePart - pattern));
    // A pattern without a folder searches the program folder, because ToDiskPath skips the dot and
    // returns its base.
    if (dirText.empty()) dirText.assign(1, '.');
    std::string dir = ToDiskPath(dirText.c_str());
    struct stat dst;
    if (stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    auto state = std::make_unique<FindState>();
    if (!HasWildcards(name)) {
        std::string disk = ToDiskPath(pattern);
        FoundEntry e;
        if (lstat(disk.c_str(), &e.st) == 0 || stat(disk.c_str(), &e.st) == 0) {
            // The name is taken from the disk path, so the caller sees the spelling on disk rather
            // than the one asked for.
            e.name = Utf8ToGbk(disk.substr(disk.find_last_of('/') + 1));
            if (e.name.size() < MAX_PATH) state->entries.push_back(std::move(e));
        }
    } else {
        // Taken literally, "*.*" would need a dot in the name; on Windows it finds all names, so
        // it is treated as a plain star.
        std::string pat = name == "*.*" ? "*" : name;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* de = readdir(d)) {
                FoundEntry e;
                e.name = Utf8ToGbk(de->d_name);
                if (e.name.size() >= MAX_PATH || !WildMatch(pat.c_str(), e.name.c_str())) continue;
                // stat describes the target, so a link to a folder is listed as a folder. A link
                // without a target falls back to its own data.
                if (stat(Join(dir, de->d_name).c_str(), &e.st) != 0 &&
                    lstat(Join(dir, de->d_name).c_str(), &e.st) != 0) {
                    continue;
                }
                state->entries.push_back(std::move(e));
            }
            closedir(d);
        }
        // Directory order is arbitrary, so entries are sorted: ".", "..", then by folded name,
        // with byte order deciding ties. "b", "a", "A" come out as "A", "a", "b".
        std::sort(state->entries.begin(), state->entries.end(),
                  [](const FoundEntry& a, const FoundEntry& b) {
                      auto rank = [](const std::string& n) {
                          return n == "." ? 0 : n == ".." ? 1 : 2;
                      };
                      if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
                      std::string fa = GbkToLowerAscii(a.name), fb = GbkToLowerAscii(b.name);
                      return fa != fb ? fa < fb : a.name < b.name;
                  });
    }
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The first entry is handed out now, so next starts at 1. This must come before the snapshot
    // is moved into the table, which leaves state empty.
    FillFindData(state->entries[0], data);
    state->next = 1;
    std::lock_guard<std::mutex> lock(g_findLock);
    UINT_PTR id = g_nextFind++;
    g_finds[id] = std::move(state);
    return reinterpret_cast<HANDLE>(id);
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATAA* data) {
    // Held until the entry has been copied out, so that FindClose on another thread can't free the
    // snapshot meanwhile.
    std::lock_guard<std::mutex> lock(g_findLock);
    auto it = g_finds.find(reinterpret_cast<UINT_PTR>(find));
    if (it == g_finds.end() || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FindState& s = *it->second;
    // The search stays open at its end; further calls fail the same way until FindClose.
    if (s.next >= s.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(s.entries[s.next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    std::lock_guard<std::mutex> lock(g_findLock);
    if (g_finds.erase(reinterpret_cast<UINT_PTR>(find)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The disk path of a caller's path; false (ERROR_INVALID_PARAMETER) for a null or empty one.
bool DiskPathOf(LPCSTR path, std::string& disk) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    disk = ToDiskPath(path);
    return true;
}

}  // namespace

DWORD GetFileAttributes(LPCSTR path) {
    std::string disk;
    if (!DiskPathOf(path, disk)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(disk.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingError(disk) : ErrnoToError(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return Attributes(st);
}

BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    std::string disk;
    if (!DiskPathOf(path, disk)) return FALSE;
    if (mkdir(disk.c_str(), 0777) != 0) {
        // mkdir reports ENOENT when a parent folder is missing, so here it means the path and
        // MissingError is not needed.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFile(LPCSTR path) {
    std::string disk;
    if (!DiskPathOf(path, disk)) return FALSE;
    struct stat st;
    // lstat looks at a link itself, so the link is removed and its target stays.
    if (lstat(disk.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? MissingError(disk) : ErrnoToError(errno));
        return FALSE;
    }
    // unlink asks for rights on the folder, not on the file, so the Windows rule that a read-only
    // file can't be deleted has to be applied here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(disk.c_str()) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

// "C:\dir.x\a.tar.gz" splits into "C:", "\dir.x\", "a.tar" and ".gz". A null output is skipped,
// and a null path gives empty parts. Outputs that are passed must have the _MAX_ sizes used below.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    auto put = [](char* out, std::size_t size, const std::string& text) {
        if (out) GbkCopy(out, size, text.c_str());
    };
    std::string d, rest = path ? path : "";
    if (IsDriveStart(rest.c_str())) {
        d = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    std::size_t nameStart = 0, lastDot = std::string::npos;
    for (const char* p = rest.c_str(); *p; p = GbkNext(p)) {
        std::size_t i = static_cast<std::size_t>(p - rest.c_str());
        if (GbkCharLength(p) != 1) continue;
        if (*p == '\\' || *p == '/') {
            nameStart = i + 1;
            // A dot in a folder name must not start the extension, so each separator forgets the
            // dots seen before it.
            lastDot = std::string::npos;
        } else if (*p == '.') {
            lastDot = i;
        }
    }
    std::string name = rest.substr(nameStart);
    std::string e;
    if (lastDot != std::string::npos) {
        e = rest.substr(lastDot);
        name = rest.substr(nameStart, lastDot - nameStart);
    }
    put(drive, _MAX_DRIVE, d);
    put(dir, _MAX_DIR, rest.substr(0, nameStart));
    put(fname, _MAX_FNAME, name);
    put(ext, _MAX_EXT, e);
}

// File handles. Each file handle is an event handle of the kernel's handle table (never
// signalled), so that CloseHandle, which only knows that table, closes it; the open file lives
// in the table below under the same value. An entry whose handle is no longer valid has been
// closed with CloseHandle: its descriptor is closed on the next file call.
namespace {

std::mutex g_fileLock;
std::map<UINT_PTR, int> g_files;  // handle value -> descriptor

// The zero timeout makes this a test without waiting. An open handle's event is never signalled
// and just times out, while a closed handle makes the wait fail.
bool HandleAlive(HANDLE h) {
    return WaitForSingleObject(h, 0) != WAIT_FAILED;
}

// Closes the descriptors of handles that were closed (lock held).
void SweepLocked() {
    for (auto it = g_files.begin(); it != g_files.end();) {
        if (HandleAlive(reinterpret_cast<HANDLE>(it->first))) {
            ++it;
        } else {
            close(it->second);
            it = g_files.erase(it);
        }
    }
}

// The descriptor of a live file handle, or -1 (ERROR_INVALID_HANDLE set).
int FileDescriptor(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_fileLock);
    // Sweeping first drops the entry of a handle already closed with CloseHandle, so the lookup
    // below reports it as invalid.
    SweepLocked();
    auto it = g_files.find(reinterpret_cast<UINT_PTR>(h));
    if (it == g_files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return it->second;
}

}  // namespace

HANDLE CreateFile(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                  HANDLE) {
    if (path == nullptr || *path == 0 || disposition < CREATE_NEW ||
        disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string disk = ToDiskPath(path);
    struct stat st;
    // Looked up before open, because afterwards a file just created could not be told from one
    // that was there.
    bool existed = stat(disk.c_str(), &st) == 0;
    // A folder is refused here because open would accept one for reading.
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Without either access flag the file is opened for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            break;
    }
    int fd = open(disk.c_str(), flags, 0666);
    if (fd < 0) {
        // EEXIST gets its own code here, while ErrnoToError would give ERROR_ALREADY_EXISTS, the
        // answer CreateDirectory uses.
        DWORD e = errno == EEXIST   ? ERROR_FILE_EXISTS
                  : errno == ENOENT ? MissingError(disk)
                                    : ErrnoToError(errno);
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (h == nullptr) {
        // No table entry owns the descriptor yet, so it has to be closed here or it would leak.
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    {
        std::lock_guard<std::mutex> lock(g_fileLock);
        SweepLocked();
        g_files[reinterpret_cast<UINT_PTR>(h)] = fd;
    }
    // ERROR_ALREADY_EXISTS accompanies a valid handle here, so callers must judge success by the
    // handle and not by the last error.
    bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, OVERLAPPED*) {
    if (read) *read = 0;
    int fd = FileDescriptor(file);
    if (fd < 0) return FALSE;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    // One read may bring fewer bytes than asked, so it repeats until count or the end of the file.
    // With 30 bytes left and count 100, the call succeeds with 30, and the next one succeeds with
    // 0.
    while (done < count) {
        ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ErrnoToError(errno));
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, OVERLAPPED*) {
    if (written) *written = 0;
    int fd = FileDescriptor(file);
    if (fd < 0) return FALSE;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure, otherwise the loop could repeat without progress. The
        // bytes already written are still reported.
        if (n <= 0) {
            SetLastError(n < 0 ? ErrnoToError(errno) : ERROR_ACCESS_DENIED);
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

// The current position becomes the file's size, so SetFilePointer comes first. At position 100, a
// file of 40 bytes grows to 100, filled with zeros.
BOOL SetEndOfFile(HANDLE file) {
    int fd = FileDescriptor(file);
    if (fd < 0) return FALSE;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd, pos) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    int fd = FileDescriptor(file);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) SetLastError(ErrnoToError(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE. Clearing the last error
    // lets the caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method) {
    int fd = FileDescriptor(file);
    if (fd < 0) return INVALID_SET_FILE_POINTER;
    // The low half is made unsigned first, since its sign bits would overwrite the high half: high
    // -1 with low 0xFFFFFFF6 gives -10. Without a high half, distance keeps its own sign.
    std::int64_t move = distanceHigh ? (static_cast<std::int64_t>(*distanceHigh) << 32) |
                                           static_cast<DWORD>(distance)
                                     : distance;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = lseek(fd, static_cast<off_t>(move), whence);
    if (pos < 0) {
        // whence is valid by now, so EINVAL from lseek is taken as a move to before the start of
        // the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrnoToError(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

// Takes a disk path as it is, without ToDiskPath. If the file can't be opened, out keeps its
// contents; a later failure empties it, so partial data is not returned.
bool ReadDiskFile(const std::string& diskPath, std::vector<std::uint8_t>& out,
                  std::size_t maxBytes) {
    FILE* f = std::fopen(diskPath.c_str(), "rb");
    if (!f) return false;
    out.clear();
    std::uint8_t buf[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Subtracting can't wrap, as out never grows beyond maxBytes. With a limit of 70000, a
        // first block of 65536 leaves 4464: a file of exactly 70000 bytes passes and one of 70001
        // fails.
        if (n > maxBytes - out.size()) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}
