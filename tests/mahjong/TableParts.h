// The parts of the table a player reads and where they lie, for the layout tests of the bare
// table view (table_layout_test.cpp) and of the whole frame (frame_layout_test.cpp): which
// shown objects leave the view and which parts cover each other, on the scene's logical screen.
#pragma once

#include <string>
#include <vector>

#include "mahjong/MJGameApp.h"
#include "mahjong/scene/MJGameEx.h"

namespace mj_test {

// What a part of the table is; which kinds must never cover each other is MustNotCover's.
enum PartKind {
    kBox,
    kHand,
    kDiscards,
    kWall,
    kDisc,
    kThrown,
    kName,
    kMark,
    kOpBar,
    kSysBar,
    kClock,
    kBanner,
    kStart,
    kFrame,
    kInfo  // what the info plane shows: the score label's line and the offered tiles' places
};

struct TablePart {
    std::string name;
    RECT r;
    PartKind kind;
    int seat = -1;  // the position whose name or turn frame it is (-1 for the other kinds)
};

// The room between a name and its turn frame (the frame's line included).
constexpr int kTurnFramePad = 2;

std::string RectText(const RECT& r);
bool Overlap(const RECT& a, const RECT& b);
// An entity's rectangle on the view, turned with it.
RECT EntityRect(const Entity& e);

// The pairs of kinds a player must see apart: the walls, the info box, the hands, the wind
// discs and the thrown tiles among each other, the discards against walls, hands, the info box,
// the discs and the thrown tiles, the names against the hands, the discs and the thrown tiles,
// the bars against the hands, the system bar also against the discs and discards; the seat marks
// (the banker's) against the info box, the clock, hands, discards, walls, discs, thrown tiles,
// names, the system bar and each other; the claim bar, the start button and the turn frames (any
// seat's, as each seat is framed in its turn) against the info box, hands, discards, walls, discs,
// thrown tiles, names, marks and each other; the auto-play banner's letters cover none of them, nor
// what the info plane shows.
bool MustNotCover(PartKind a, PartKind b);

class TableParts {
public:
    TableParts(CMJGameEx& scene, CMJGameApp& app) : scene(scene), app(app) {}
    // The parts of the table a player reads, which must not cover each other.
    std::vector<TablePart> Parts();
    // Every shown object of the table's layers that leaves the view of width x height (a seat
    // text: its name), described.
    std::vector<std::string> OutsideView(int width, int height);
    // The parts a player reads that cover each other, described.
    std::vector<std::string> Overlaps();
    // What a seat text shows: its name, centred on its plane (turned with it), where it is drawn.
    RECT NameRect(int position);
    // The name with the turn's frame around it.
    RECT FrameRect(int position);
    bool IsSystemBarPart(const Entity& e);

private:
    // The seat text's name with `pad` pixels around it, where it is drawn.
    RECT TextRect(int position, int pad);

    CMJGameEx& scene;
    CMJGameApp& app;
};

}  // namespace mj_test
