// The list of the program folder's data (docs/art.md) as the tests read it: every table row,
// its folder placeholders and brace patterns expanded to one entry per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artlist {

enum class Table { kPictures, kSounds, kTextFiles, kSkinBitmaps };

enum class KeyMode {
    kNone,    // no key column (sounds, text files)
    kKeyed,   // the key colour is present, with no pixel close to it (no fringe)
    kSoft,    // the key colour is present; edges are blended onto it
    kUnused,  // the key colour must not occur
    kAlpha,   // the picture carries alpha
};

struct Entry {
    Table table;
    std::string folder;     // relative to the art folder, '/' separated, trailing '/' (UTF-8)
    std::string name;       // file name (UTF-8), or the bitmap name of a skin bitmap row
    std::vector<int> size;  // the numbers of the size column (width, height; or icon sizes)
    int cells = 1;          // number of cells (or frames, or icon pictures)
    int cellWidth = 0, cellHeight = 0;  // 0 when the row gives no cell size
    KeyMode key = KeyMode::kNone;
    std::uint32_t keyColour = 0;  // COLORREF 0x00BBGGRR
    std::string format;           // the sounds' format column
};

// Reads docs/art.md of the source tree; fails the calling test (and answers empty) when the
// file cannot be read or holds no list.
std::vector<Entry> Load();

// The art folder of the build tree, with a trailing '/'.
std::string ArtDir();

// The entries of one table.
std::vector<Entry> Of(const std::vector<Entry>& all, Table table);

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The values of a placeholder of the list ("<style>" -> Classic, Crimson); reads the list when
// it has not been read yet.
std::vector<std::string> Placeholder(const std::string& name);

}  // namespace artlist
