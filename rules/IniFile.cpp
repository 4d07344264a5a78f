/*
 * Serves each profile call straight from the file on disk. The lines are read afresh, one scan
 * finds the section and the key, and then either the value is cut out of that line or the changed
 * lines are written back as a whole. Nothing but the path is kept between calls, so a later read
 * sees whatever the file holds by then.
 */
#include "rules/IniFile.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace rules {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string* name) {
    // Text after the closing bracket is ignored, so "[deck] old" names the section deck, and "[]"
    // gives an empty name.
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

}  // namespace

// A file that cannot be opened yields no lines, so reads fall back to the default and a write
// starts from an empty list.
std::vector<std::string> IniFile::ReadLines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return in the line; it must go here, since WriteString
        // adds one to each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int IniFile::Find(const std::vector<std::string>& lines, const std::string& section,
                  const std::string& key, int* sectionEnd) {
    *sectionEnd = -1;
    bool inSection = false;
    int found = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string name;
        if (SectionOf(lines[i], &name)) {
            if (inSection) return found;
            inSection = SameText(name, section);
            if (inSection) *sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank lines do not move the end: with the header at 0, a key at 1, a blank at 2 and the
        // next header at 3, the end is 2, so a new key lands above the blank.
        if (!Trim(lines[i]).empty()) *sectionEnd = i + 1;
        const std::size_t eq = lines[i].find('=');
        // The first match wins, but the scan goes on because sectionEnd still has to reach the
        // section's last line.
        if (eq == std::string::npos || found >= 0) continue;
        if (SameText(Trim(lines[i].substr(0, eq)), key)) found = i;
    }
    return found;
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& def, std::size_t maxLength) {
    const auto lines = ReadLines();
    int end;
    const int at = Find(lines, section, key, &end);
    std::string value = def;
    if (at >= 0) {
        const std::string& line = lines[static_cast<std::size_t>(at)];
        value = Trim(line.substr(line.find('=') + 1));
    }
    // The limit cuts the default as well as a stored value.
    if (value.size() > maxLength) value.resize(maxLength);
    return value;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def) {
    const auto lines = ReadLines();
    int end;
    const int at = Find(lines, section, key, &end);
    if (at < 0) return def;
    const std::string& line = lines[static_cast<std::size_t>(at)];
    const std::string text = Trim(line.substr(line.find('=') + 1));
    // Reading stops at the first character that is no digit: "12abc" gives 12, and an empty or
    // wordy value gives 0, not def.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(v);
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    auto lines = ReadLines();
    int end;
    const int at = Find(lines, section, key, &end);
    const std::string entry = key + "=" + value;
    if (at >= 0) {
        lines[static_cast<std::size_t>(at)] = entry;
    } else if (end >= 0) {
        lines.insert(lines.begin() + end, entry);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << "\r\n";
    return static_cast<bool>(out);
}

}  // namespace rules
