#include "tests/mahjong/TableParts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/core/ButtonFrame.h"
#include "engine/core/EngineCore.h"
#include "engine/core/Entity.h"

namespace mj_test {

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT EntityRect(const Entity& e) {
    int w = e.GetWidth();
    int h = e.GetHeight();
    const int angle = static_cast<int>(std::lround(e.GetAngle())) % 180;
    if (angle == 90 || angle == -90) std::swap(w, h);
    return RECT{e.GetX() - (w + 1) / 2, e.GetY() - (h + 1) / 2, e.GetX() + (w + 1) / 2,
                e.GetY() + (h + 1) / 2};
}

bool MustNotCover(PartKind a, PartKind b) {
    if (a > b) std::swap(a, b);
    if (a == kBanner || b == kBanner) return true;
    // The claim bar, the start button and the turn frames.
    if (b == kOpBar || b == kStart || b == kFrame) {
        static const PartKind kClear[] = {kBox,  kHand, kDiscards, kWall,  kDisc, kThrown,
                                          kName, kMark, kOpBar,    kStart, kFrame};
        return std::find(std::begin(kClear), std::end(kClear), a) != std::end(kClear);
    }
    static const std::pair<PartKind, PartKind> kPairs[] = {
        {kBox, kHand},      {kBox, kDiscards},  {kBox, kWall},        {kBox, kDisc},
        {kBox, kThrown},    {kHand, kHand},     {kHand, kDiscards},   {kHand, kWall},
        {kHand, kDisc},     {kHand, kThrown},   {kHand, kOpBar},      {kHand, kSysBar},
        {kDiscards, kWall}, {kWall, kWall},     {kWall, kDisc},       {kWall, kThrown},
        {kDisc, kDisc},     {kDisc, kThrown},   {kHand, kName},       {kDisc, kName},
        {kDiscards, kDisc}, {kThrown, kThrown}, {kDiscards, kThrown}, {kThrown, kName},
        {kBox, kMark},      {kHand, kMark},     {kDiscards, kMark},   {kWall, kMark},
        {kDisc, kMark},     {kThrown, kMark},   {kName, kMark},       {kMark, kMark},
        {kMark, kSysBar},   {kMark, kClock},    {kDisc, kSysBar},     {kDiscards, kSysBar},
    };
    for (const auto& [x, y] : kPairs) {
        if (x == a && y == b) return true;
    }
    return false;
}

std::vector<TablePart> TableParts::Parts() {
    std::vector<TablePart> parts;
    RECT r{};
    scene.GetInfoBoxRect(&r);
    parts.push_back({"info box", r, kBox});
    scene.GetClockRect(&r);
    parts.push_back({"clock", r, kClock});
    std::vector<RECT> info;
    scene.GetInfoPlaneParts(&info);
    for (const RECT& part : info)
        parts.push_back({"info plane's part", part, kInfo});
    // The banner's letters where they stand, shown or not: auto-play may start at any moment.
    if (scene.m_pAutoPlayBanner)
        parts.push_back({"auto-play banner", scene.GetAutoPlayBannerRect(), kBanner});
    for (int p = 0; p < 4; ++p) {
        const std::string at = " " + std::to_string(p);
        scene.GetHandRect(p, &r);
        parts.push_back({"hand" + at, r, kHand});
        scene.GetDiscardRect(p, &r);
        parts.push_back({"discards" + at, r, kDiscards});
        scene.GetWallRect(p, &r);
        parts.push_back({"wall" + at, r, kWall});
        if (const Entity* disc = scene.m_windDiscs[p]; disc && disc->IsVisible())
            parts.push_back({"wind disc" + at, EntityRect(*disc), kDisc});
        // Every seat's thrown tile's place: each seat throws in a hand.
        scene.GetThrownTileRect(p, &r);
        parts.push_back({"thrown tile" + at, r, kThrown});
        if (const Entity* name = scene.m_seats[p].textPlane; name && name->IsVisible()) {
            parts.push_back({"name" + at, NameRect(p), kName, p});
            parts.push_back({"turn frame" + at, FrameRect(p), kFrame, p});
        }
        for (int i = 0; i < MJ_SEAT_MARKS; ++i) {
            if (const Entity* mark = scene.m_seats[p].marks[i]; mark && mark->IsVisible())
                parts.push_back({"mark" + at + "." + std::to_string(i), EntityRect(*mark), kMark});
        }
    }
    if (ControlRecord* start = scene.m_pStartButton;
        start && start->entity && start->entity->IsVisible())
        parts.push_back({"start button", EntityRect(*start->entity), kStart});
    for (BUTTONFRAME* bar : {scene.m_pOpBar, scene.m_pSysBar}) {
        const Entity* frame = bar ? bar->GetFrameEntity() : nullptr;
        if (frame && frame->IsVisible())
            parts.push_back({bar == scene.m_pOpBar ? "operation bar" : "system bar",
                             EntityRect(*frame), bar == scene.m_pOpBar ? kOpBar : kSysBar});
    }
    return parts;
}

bool TableParts::IsSystemBarPart(const Entity& e) {
    const Entity* bar = scene.m_pSysBar ? scene.m_pSysBar->GetFrameEntity() : nullptr;
    for (const Entity* p = &e; p; p = p->GetParent()) {
        if (p == bar) return true;
    }
    for (ControlRecord* button : scene.m_sysButtons) {
        if (button && button->entity == &e) return true;
    }
    return &e == scene.m_pSysBarArrow;
}

namespace {

// Where a quarter-turned plane draws the plane's pixels [ax, bx] x [ay, by] (inclusive), on the
// view. The engine turns by nearest pixels with a sine of 1023/1024: the plane's middle row and
// column are drawn twice, so what lies past the middle stands one pixel further on.
RECT TurnedPixels(const Entity& plane, int ax, int bx, int ay, int by) {
    const int hw = (plane.GetWidth() + 1) / 2, hh = (plane.GetHeight() + 1) / 2;
    // The first and the last view offset that shows a plane offset s.
    const auto first = [](int s) { return s <= 0 ? s : s + 1; };
    const auto last = [](int s) { return s < 0 ? s : s + 1; };
    int x0, x1, y0, y1;
    if (std::lround(plane.GetAngle()) % 360 == 270) {
        x0 = first(hh - by), x1 = last(hh - ay);
        y0 = first(ax - hw), y1 = last(bx - hw);
    } else {
        x0 = -last(hh - ay), x1 = -first(hh - by);
        y0 = -last(bx - hw), y1 = -first(ax - hw);
    }
    return RECT{plane.GetX() + x0, plane.GetY() + y0, plane.GetX() + x1 + 1, plane.GetY() + y1 + 1};
}

}  // namespace

RECT TableParts::NameRect(int position) {
    return TextRect(position, 0);
}

RECT TableParts::FrameRect(int position) {
    return TextRect(position, kTurnFramePad);
}

RECT TableParts::TextRect(int position, int pad) {
    const Entity& plane = *scene.m_seats[position].textPlane;
    const int w = scene.GetSeatNameWidth(position);
    const int h = EngineSystem::GetFontSize();
    if (position == 0 || position == 2) {
        // Drawn centred on the plane (as the seat text draws it), the plane turned.
        const int left = (plane.GetWidth() - w) / 2, top = (plane.GetHeight() - h) / 2;
        return TurnedPixels(plane, left - pad, left + w + pad - 1, top - pad, top + h + pad - 1);
    }
    return RECT{plane.GetX() - w / 2 - pad, plane.GetY() - h / 2 - pad,
                plane.GetX() + (w + 1) / 2 + pad, plane.GetY() + (h + 1) / 2 + pad};
}

std::vector<std::string> TableParts::OutsideView(int width, int height) {
    std::vector<std::string> outside;
    for (const auto& [id, entity] : scene.GetEngineCore()->Entities()) {
        // Shown: visible, on the screen and not faded out.
        if (!entity || !entity->IsVisible() || !entity->IsOnScreen() || entity->GetAlpha() <= 0.0)
            continue;
        if (entity->GetLayer() != 2 && entity->GetLayer() != 4) continue;
        if (entity->GetWidth() <= 1 && entity->GetHeight() <= 1) continue;
        // The small screen's system bar waits at the left edge, only its end in view, and
        // slides out under the pointer.
        if (app.IsSmallScreen() && IsSystemBarPart(*entity)) continue;
        RECT r = EntityRect(*entity);
        for (int p = 0; p < 4; ++p) {
            if (entity.get() == scene.m_seats[p].textPlane) r = FrameRect(p);
        }
        if (!(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height))
            outside.push_back(
                "entity " + std::to_string(id) + " (z " + std::to_string(entity->GetZ()) +
                ", kind " + std::to_string(entity->GetKind()) + ") at " + RectText(r) +
                " leaves the view of " + std::to_string(width) + " x " + std::to_string(height));
    }
    return outside;
}

std::vector<std::string> TableParts::Overlaps() {
    std::vector<std::string> found;
    const std::vector<TablePart> parts = Parts();
    for (std::size_t a = 0; a < parts.size(); ++a) {
        for (std::size_t b = a + 1; b < parts.size(); ++b) {
            if (!MustNotCover(parts[a].kind, parts[b].kind)) continue;
            // A name and its own turn frame.
            if (parts[a].seat >= 0 && parts[a].seat == parts[b].seat) continue;
            // The waiting table, where the start button shows, shows no hands, info box or
            // clock (the small table's button stands on the box's place).
            const PartKind low = std::min(parts[a].kind, parts[b].kind);
            if (std::max(parts[a].kind, parts[b].kind) == kStart &&
                (low == kHand || low == kBox || low == kClock))
                continue;
            // The small screen's system bar waits at the edge, beside the left hand.
            if (app.IsSmallScreen() && (parts[a].kind == kSysBar || parts[b].kind == kSysBar))
                continue;
            // The small screen's table has no free place of the banner's size: it stands on
            // the info box's upper edge, right above the clock (which it never covers).
            if (app.IsSmallScreen() && std::min(parts[a].kind, parts[b].kind) == kBox &&
                std::max(parts[a].kind, parts[b].kind) == kBanner)
                continue;
            // A turn frame leaves a pixel of the table between it and what it must not cover.
            RECT ra = parts[a].r;
            if (parts[a].kind == kFrame || parts[b].kind == kFrame) InflateRect(&ra, 1, 1);
            if (Overlap(ra, parts[b].r))
                found.push_back(parts[a].name + " " + RectText(parts[a].r) + " covers " +
                                parts[b].name + " " + RectText(parts[b].r));
        }
    }
    return found;
}

}  // namespace mj_test
