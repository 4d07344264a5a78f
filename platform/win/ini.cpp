/*
 * Reads and edits INI text as a list of lines that keep their exact bytes and line ends, with the
 * parsed kind, name and value held beside them for matching only. A lookup copies the whole file
 * under the process lock, then parses and searches its own copy. A write holds the same lock from
 * reading to replacing, changes the list, joins it again and swaps the result in through a
 * temporary file. Nothing is cached between calls, so a later read works from what is on disk at
 * that time.
 */
#include "platform/win/ini.h"

#include "platform/win/error.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Two writers that both read the old text would each lose the other's change, so a write keeps
// this lock until the new file is in place. It does not hold back other processes.
std::mutex g_iniLock;  // one read-modify-write at a time in this process

enum class Kind { Other, Section, BrokenSection, Comment, Key };

// Output is built from text and eol alone; changing name or value has no effect on the file.
struct Line {
    std::string text;
    std::string eol;
    Kind kind = Kind::Other;
    // Already trimmed when it comes from Classify, which SameName relies on.
    std::string name;   // section or key name
    std::string value;  // key value, trimmed
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void Classify(Line& l) {
    std::string_view t = Trim(l.text);
    // Blank lines stay Kind::Other, as do lines without '=' that are neither headers nor comments.
    if (t.empty()) return;
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close == std::string_view::npos) {
            l.kind = Kind::BrokenSection;
        } else {
            l.kind = Kind::Section;
            l.name = Trim(t.substr(1, close - 1));
        }
    } else if (t.front() == ';') {
        l.kind = Kind::Comment;
    } else if (std::size_t eq = t.find('='); eq != std::string_view::npos) {
        l.kind = Kind::Key;
        l.name = Trim(t.substr(0, eq));
        std::string_view v = Trim(t.substr(eq + 1));
        v = v.substr(0, v.find('\0'));
        // The size test keeps a lone quote mark from pairing with itself. Quotes go after
        // trimming, so blanks inside them survive: x = " a " gives a value of three bytes.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        l.value = v;
    }
}

// Joining text and eol of the result gives back data byte for byte. "a=1\r\n\r\nb" becomes three
// lines: "a=1" and an empty one, both ending in CR LF, and "b" with an empty eol. A line end at
// the very end of data adds no further line.
std::vector<Line> ParseLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find_first_of("\r\n", start);
        Line l;
        if (end == std::string::npos) {
            l.text = data.substr(start);
            start = data.size();
        } else {
            l.text = data.substr(start, end - start);
            // CR LF has to count as one end, or each pair would produce an extra blank line.
            std::size_t eolLen = data.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            l.eol = data.substr(end, eolLen);
            start = end + eolLen;
        }
        Classify(l);
        lines.push_back(std::move(l));
    }
    return lines;
}

bool SameName(const std::string& a, const char* b) {
    // Only b is trimmed here; a is a parsed name.
    return GbkCompareNoCase(a, Trim(b)) == 0;
}

// The program path of the INI file: a bare file name lies in the Windows directory.
std::string IniDiskPath(const char* fileName) {
    bool bare = true;
    for (const char* p = fileName; *p; p = GbkNext(p)) {
        // The second byte of a GBK character can equal '\\', so only characters of one byte count
        // as separators.
        if (GbkCharLength(p) == 1 && (*p == '\\' || *p == '/' || *p == ':')) bare = false;
    }
    if (!bare) return ToDiskPath(fileName);
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectory(dir, sizeof dir);
    // Without a usable Windows directory the bare name is mapped as it stands.
    if (n == 0 || n >= sizeof dir) return ToDiskPath(fileName);
    return ToDiskPath((std::string(dir) + "\\" + fileName).c_str());
}

bool ReadAll(const std::string& disk, std::string& out) {
    // A folder opens as a stream here, and reading it throws: only a file is read.
    struct stat st {};
    if (stat(disk.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(disk, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The index of the first section header with this name, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, const char* section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section && SameName(lines[i].name, section)) return i;
    }
    return lines.size();
}

// One past the last line of the section whose header is at index header.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    // A broken header ends the section too, so the keys below it are not taken for keys of the
    // section above.
    while (i < lines.size() && lines[i].kind != Kind::Section &&
           lines[i].kind != Kind::BrokenSection) {
        ++i;
    }
    return i;
}

// Looks the key up; false when the file, the section or the key is missing.
bool LookUp(const char* section, const char* key, const char* fileName, std::string& value) {
    std::string data;
    {
        // The lock covers only the read; parsing works on a private copy.
        std::lock_guard<std::mutex> lock(g_iniLock);
        if (!ReadAll(IniDiskPath(fileName), data)) return false;
    }
    std::vector<Line> lines = ParseLines(data);
    std::size_t s = FindSection(lines, section);
    if (s == lines.size()) return false;
    for (std::size_t i = s + 1, end = SectionEnd(lines, s); i < end; ++i) {
        if (lines[i].kind == Kind::Key && SameName(lines[i].name, key)) {
            value = lines[i].value;
            return true;
        }
    }
    return false;
}

// Writes data to a new file beside disk and renames it over disk; mode 0 keeps the default
// permissions of a new file.
bool WriteAtomically(const std::string& disk, const std::string& data, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps calls apart. The name lies in the
    // same folder as disk because rename cannot move a file across file systems.
    std::string tmp = disk + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : ERROR_ACCESS_DENIED);
        return false;
    }
    // The mode given to open is reduced by the umask; fchmod sets the old file's permissions
    // exactly.
    if (mode != 0) fchmod(fd, mode);
    std::size_t done = 0;
    // write may take only part of the data, so the loop goes on from done and retries after a
    // signal.
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == data.size() && close(fd) == 0;
    if (!ok || rename(tmp.c_str(), disk.c_str()) != 0) {
        unlink(tmp.c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              DWORD size, LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    std::string value;
    if (section == nullptr || key == nullptr || fileName == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    // A key that exists with an empty value counts as found and gives an empty string, not the
    // default.
    if (!LookUp(section, key, fileName, value)) {
        value = defaultValue ? defaultValue : "";
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    return static_cast<DWORD>(GbkCopy(buffer, size, value.c_str()));
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    std::string value;
    if (section == nullptr || key == nullptr || fileName == nullptr ||
        !LookUp(section, key, fileName, value) || value.empty()) {
        return static_cast<UINT>(defaultValue);
    }
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic makes overflow wrap instead of being undefined. "-5" gives 0u - 5 =
    // 4294967291, which is -5 again when converted to INT.
    UINT n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10u + static_cast<UINT>(*p++ - '0');
    return negative ? 0u - n : n;
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // flush: nothing
    if (section == nullptr || fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_iniLock);
    std::string disk = IniDiskPath(fileName);
    std::string data;
    bool exists = ReadAll(disk, data);
    struct stat st;
    mode_t mode = 0;  // a new file gets 0666 less the umask
    if (exists && stat(disk.c_str(), &st) == 0) {
        // Renaming over a file needs write permission on its folder, not on the file, so without
        // this test a read-only file would be replaced.
        if (!(st.st_mode & S_IWUSR)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        mode = st.st_mode & 07777;
    }
    std::vector<Line> lines = ParseLines(data);
    std::string eol = "\r\n";
    // The first line end found sets the style for added lines, even in a file with mixed ends.
    for (const Line& l : lines) {
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }
    }
    std::string v = value ? value : "";
    v = v.substr(0, v.find_first_of("\r\n"));

    std::size_t s = FindSection(lines, section);
    if (key == nullptr) {
        // Nothing to remove counts as success, and the file is neither created nor rewritten.
        if (s == lines.size()) return TRUE;
        // Every section of that name goes.
        while (s < lines.size()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s),
                        lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, s)));
            s = FindSection(lines, section);
        }
    } else if (value == nullptr) {
        if (s == lines.size()) return TRUE;
        bool changed = false;
        // Runs backwards so that an erase does not shift the lines still to be visited, and stops
        // before the header. With the header at 4 and the end at 8 it visits 7, 6 and 5. Repeated
        // lines of the key all go, but only in the first section of that name.
        for (std::size_t i = SectionEnd(lines, s); i-- > s + 1;) {
            if (lines[i].kind == Kind::Key && SameName(lines[i].name, key)) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
        if (!changed) return TRUE;
    } else {
        std::string text = std::string(key) + "=" + v;
        Line newLine{text, eol, Kind::Key, key, v};
        if (s == lines.size()) {
            // A last line without a line end would otherwise run together with the new header.
            if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
            lines.push_back(
                Line{"[" + std::string(section) + "]", eol, Kind::Section, section, {}});
            lines.push_back(newLine);
        } else {
            std::size_t end = SectionEnd(lines, s);
            // found == end means not found yet. lastUsed starts at the header, so in an empty
            // section the key lands directly below it.
            std::size_t found = end, lastUsed = s;
            for (std::size_t i = s + 1; i < end; ++i) {
                if (lines[i].kind == Kind::Key && SameName(lines[i].name, key) && found == end) {
                    found = i;
                }
                // Blank lines that close a section stay below the new key. With the header at 0,
                // "a=1" at 1, a blank line at 2 and the next header at 3, lastUsed is 1 and the
                // key is inserted at 2.
                if (!Trim(lines[i].text).empty()) lastUsed = i;
            }
            if (found != end) {
                // The whole text is replaced, including the old spelling of the key and blanks
                // around '='; the line keeps its own eol.
                lines[found].text = text;
            } else {
                if (lines[lastUsed].eol.empty()) lines[lastUsed].eol = eol;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastUsed + 1), newLine);
            }
        }
    }
    std::string out;
    for (const Line& l : lines)
        out += l.text + l.eol;
    return WriteAtomically(disk, out, mode) ? TRUE : FALSE;
}
