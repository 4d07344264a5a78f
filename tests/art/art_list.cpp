/*
 * Turns the Markdown tables of docs/art.md into one entry per expected file. Load walks the text
 * line by line, splits table rows into cells and fills an entry according to the heading above the
 * row. It then multiplies each row out over its folder placeholders and brace patterns.
 * Placeholder rows go into a map that outlives the call and that Folders reads while later rows
 * are parsed, so a placeholder's row must stand above the rows that use it.
 */
#include "tests/art/art_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace artlist {

namespace {

std::map<std::string, std::vector<std::string>>& Placeholders() {
    static std::map<std::string, std::vector<std::string>> values;
    return values;
}

std::string Trim(const std::string& s) {
    // A text of spaces alone gives npos for both searches; the test on the next line keeps substr
    // from being called with it. Tabs are kept.
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    // Starts behind the leading bar; text after the last bar is dropped. "| a | b |" gives "a" and
    // "b".
    std::size_t start = 1;
    while (start < line.size()) {
        std::size_t end = line.find('|', start);
        if (end == std::string::npos) break;
        cells.push_back(Trim(line.substr(start, end - start)));
        start = end + 1;
    }
    return cells;
}

// The texts between backticks of a cell.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> out;
    std::size_t a = cell.find('`');
    while (a != std::string::npos) {
        std::size_t b = cell.find('`', a + 1);
        if (b == std::string::npos) break;
        out.push_back(cell.substr(a + 1, b - a - 1));
        a = cell.find('`', b + 1);
    }
    return out;
}

// Collects each run of digits and skips everything else, signs included: "22 x 30" gives 22 and
// 30.
std::vector<int> Numbers(const std::string& cell) {
    std::vector<int> out;
    for (std::size_t i = 0; i < cell.size();) {
        if (std::isdigit(static_cast<unsigned char>(cell[i]))) {
            std::size_t j = i;
            while (j < cell.size() && std::isdigit(static_cast<unsigned char>(cell[j])))
                ++j;
            out.push_back(std::atoi(cell.substr(i, j - i).c_str()));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// "dice{1..3}.bmp" -> dice1.bmp, dice2.bmp, dice3.bmp; lists and ranges may mix.
std::vector<std::string> Expand(const std::string& pattern) {
    std::size_t a = pattern.find('{');
    if (a == std::string::npos) return {pattern};
    std::size_t b = pattern.find('}', a);
    std::string head = pattern.substr(0, a), tail = pattern.substr(b + 1);
    std::vector<std::string> items;
    std::stringstream parts(pattern.substr(a + 1, b - a - 1));
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::size_t dots = part.find("..");
        if (dots != std::string::npos) {
            int from = std::atoi(part.substr(0, dots).c_str());
            int to = std::atoi(part.substr(dots + 2).c_str());
            // Both ends are included, and leading zeros are lost because the number is printed
            // anew: "01..03" gives 1, 2, 3.
            for (int i = from; i <= to; ++i)
                items.push_back(std::to_string(i));
        } else {
            items.push_back(part);
        }
    }
    std::vector<std::string> out;
    // Each item replaces the first brace group and the recursion expands the groups left in the
    // tail: "a{1,2}b{3..4}" gives a1b3, a1b4, a2b3, a2b4.
    for (const std::string& item : items)
        for (const std::string& rest : Expand(head + item + tail))
            out.push_back(rest);
    return out;
}

std::vector<std::string> Folders(std::string folder) {
    for (char& c : folder)
        if (c == '\\') c = '/';
    // The keys include their angle brackets, so "skins\<style>\" with the values Classic and
    // Crimson becomes "skins/Classic/" and "skins/Crimson/". The first key found, in map order, is
    // the one replaced.
    for (const auto& [name, values] : Placeholders()) {
        std::size_t at = folder.find(name);
        if (at == std::string::npos) continue;
        std::vector<std::string> out;
        for (const std::string& v : values)
            out.push_back(folder.substr(0, at) + v + folder.substr(at + name.size()));
        return out;
    }
    return {folder};
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ArtDir() {
    return std::string(TAVO_ART_DIR) + "/";
}

std::vector<std::string> Placeholder(const std::string& name) {
    // Load is called here for its side effect of filling the map; its entries are dropped.
    if (Placeholders().empty()) Load();
    return Placeholders()[name];
}

std::vector<Entry> Load() {
    std::string text = ReadFile(std::string(TAVO_SOURCE_DIR) + "/docs/art.md");
    // A fatal ASSERT needs a function returning void, so this failure is recorded and the parse
    // runs on over an empty text.
    EXPECT_FALSE(text.empty()) << "docs/art.md cannot be read";
    std::vector<Entry> out;
    std::stringstream lines(text);
    std::string line, heading;
    bool inList = false;
    while (std::getline(lines, line)) {
        if (line.find("<!-- list start") != std::string::npos) inList = true;
        if (line.find("<!-- list end") != std::string::npos) inList = false;
        if (!inList) continue;
        if (line.rfind("### ", 0) == 0) heading = line.substr(4);
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells = Cells(line);
        if (cells.size() < 2) continue;
        bool placeholder = cells[0].size() > 4 && cells[0].rfind("`<", 0) == 0 &&
                           cells[0].compare(cells[0].size() - 2, 2, ">`") == 0;
        if (placeholder) {  // a placeholder and its folders
            std::vector<std::string> name = Quoted(cells[0]), values = Quoted(cells[1]);
            // Assigning rather than appending keeps the values from doubling when Load runs again.
            if (!name.empty()) Placeholders()[name[0]] = values;
            continue;
        }
        // Header and separator rows have no backtick at the start of their first cell and are
        // passed over here.
        if (cells[0].rfind("`", 0) != 0 && cells[0] != "(program folder)") continue;
        std::string folder = cells[0] == "(program folder)" ? "" : Quoted(cells[0])[0];
        // The table member has no default, so each branch that keeps the row must set it.
        Entry e;
        if (heading == "Pictures" && cells.size() == 6) {
            e.table = Table::kPictures;
            e.size = Numbers(cells[2]);
            std::vector<int> c = Numbers(cells[3]);
            if (!c.empty()) e.cells = c[0];
            // Three numbers are count, width and height: "10 (22 x 30)" gives 10 cells of 22 by
            // 30. Otherwise the cell size stays 0.
            if (c.size() == 3) e.cellWidth = c[1], e.cellHeight = c[2];
            const std::string& key = cells[4];
            if (key == "alpha") {
                e.key = KeyMode::kAlpha;
            } else {
                // strtoul stops at the first character that is not a hex digit, so "FF00FF soft"
                // gives 0xFF00FF and the word is left for the searches below.
                e.keyColour = static_cast<std::uint32_t>(std::strtoul(key.c_str(), nullptr, 16));
                e.key = key.find("unused") != std::string::npos ? KeyMode::kUnused
                        : key.find("soft") != std::string::npos ? KeyMode::kSoft
                                                                : KeyMode::kKeyed;
            }
        } else if (heading == "Sounds" && cells.size() == 4) {
            e.table = Table::kSounds;
            e.format = cells[2];
        } else if (heading == "Text files" && cells.size() == 3) {
            e.table = Table::kTextFiles;
        } else if (heading == "Skin bitmaps" && cells.size() == 4) {
            e.table = Table::kSkinBitmaps;
            e.size = Numbers(cells[2]);
        } else {
            // Records the failure without leaving the loop, so one run reports every such row.
            ADD_FAILURE() << "a row the tests do not understand: " << line;
            continue;
        }
        std::vector<std::string> names = Quoted(cells[1]);
        if (names.empty()) continue;
        for (const std::string& f : Folders(folder)) {
            // Every folder is paired with every name: two folders and three names make six
            // entries.
            for (const std::string& n : Expand(names[0])) {
                Entry copy = e;
                copy.folder = f;
                copy.name = n;
                out.push_back(copy);
            }
        }
    }
    // A minimum count matters because tests that loop over the entries would pass on an empty list
    // without checking anything.
    EXPECT_GT(out.size(), 300u) << "docs/art.md holds no list";
    return out;
}

std::vector<Entry> Of(const std::vector<Entry>& all, Table table) {
    std::vector<Entry> out;
    for (const Entry& e : all)
        if (e.table == table) out.push_back(e);
    return out;
}

}  // namespace artlist
