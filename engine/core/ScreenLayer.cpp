// Screen layers: items, drawing order, dirty areas, draw lists, hit tests and the front stack;
// the geometry helpers they share with controls and the blitter.
#include "engine/core/ScreenLayer.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/Entity.h"
#include "engine/core/EntityKinds.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"

#include <algorithm>
#include <cmath>

namespace {
// Tracks attached items through three linked stores: m_items holds the items, m_render holds
// depth-sorted copies of those that can be drawn, and m_drawList holds the copies picked for a
// frame. Adding or updating an item runs IsOnScreen, which writes the screen position into the
// live geometry, and then Invalidate, which records the touched area. MergeDirtyRects turns those
// records into rectangles and empties them, and BuildDrawList picks the listed items that meet
// such rectangles. Items point at geometry the layer does not own, so it must outlive them.
// SetView must come first, because screen positions derive from the view.
constexpr double kRadiansPerDegree = 3.14159 / 180;
constexpr double kEpsilon = 1e-7;

// Treats values within kEpsilon of zero as zero, so that rounding noise in a cross product still
// counts as lying on the line.
int Sign(double d) {
    if (std::fabs(d) < kEpsilon) return 0;
    return d > 0 ? 1 : -1;
}

// Rectangles are half-open, so ones that merely share an edge do not intersect. The result is
// built in a local first, which lets out point at a or b, as DirtyRecordToRect does.
bool IntersectRects(const RECT& a, const RECT& b, RECT* out) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        if (out) *out = RECT{0, 0, 0, 0};
        return false;
    }
    if (out) *out = r;
    return true;
}

bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// An empty input adds nothing; otherwise an empty rectangle at the origin would stretch the union
// to (0, 0).
RECT UnionRects(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return IsEmpty(b) ? RECT{0, 0, 0, 0} : b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool PointIn(const RECT& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
}  // namespace

// The cast drops any fraction towards zero. The return for angle 0 keeps the integers untouched.
POINT RotatePoint(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, double angle,
                  int direction) {
    if (angle == 0.0) return POINT{px, py};
    double x, y;
    RotatePointF(px, py, cx, cy, angle, direction, &x, &y);
    return POINT{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

void RotatePointF(double px, double py, double cx, double cy, double angle, int direction,
                  double* outX, double* outY) {
    if (angle == 0.0) {
        *outX = px;
        *outY = py;
        return;
    }
    double a = angle * kRadiansPerDegree, c = std::cos(a), s = std::sin(a);
    // The y offset is flipped to point up, so direction 1 turns counterclockwise as seen on the
    // screen. By 90 degrees, a point 10 to the right of the centre ends up 10 above it.
    double dx = px - cx, dyUp = cy - py;
    double x, y;
    if (direction) {
        x = dx * c - dyUp * s;
        y = dx * s + dyUp * c;
    } else {
        x = dx * c + dyUp * s;
        y = dyUp * c - dx * s;
    }
    *outX = cx + RoundAway(x);
    *outY = cy - RoundAway(y);
}

int SegmentIntersect(double ax, double ay, double bx, double by, double ux, double uy, double vx,
                     double vy, double* pointX, double* pointY) {
    auto cross = [](double px, double py, double qx, double qy) { return px * qy - py * qx; };
    auto dot = [](double px, double py, double qx, double qy) { return px * qx + py * qy; };
    // d1 and d2 tell on which side of line AB the points U and V lie; d3 and d4 do the same for A
    // and B against line UV. Opposite signs in both pairs mean a true crossing.
    double d1 = cross(bx - ax, by - ay, ux - ax, uy - ay);
    double d2 = cross(bx - ax, by - ay, vx - ax, vy - ay);
    double d3 = cross(vx - ux, vy - uy, ax - ux, ay - uy);
    double d4 = cross(vx - ux, vy - uy, bx - ux, by - uy);
    int s1 = Sign(d1), s2 = Sign(d2), s3 = Sign(d3), s4 = Sign(d4);
    if (s1 * s2 < 0 && s3 * s4 < 0) {
        // Weights U and V by their distances from AB. For A(0,0), B(10,0), U(4,-2), V(4,6), d1 is
        // -20 and d2 is 60, which gives (4, 0). The signs differ here, so the divisor cannot be
        // zero.
        if (pointX) *pointX = (ux * d2 - vx * d1) / (d2 - d1);
        if (pointY) *pointY = (uy * d2 - vy * d1) / (d2 - d1);
        return 1;
    }
    // For a point already known to be on the line, the vectors from it to the two ends have a dot
    // product of zero or less exactly when it lies between them or on an end.
    auto onSegment = [&](double p) { return p <= 0 || std::fabs(p) < kEpsilon; };
    if (s1 == 0 && onSegment(dot(ax - ux, ay - uy, bx - ux, by - uy))) return 2;
    if (s2 == 0 && onSegment(dot(ax - vx, ay - vy, bx - vx, by - vy))) return 2;
    if (s3 == 0 && onSegment(dot(ux - ax, uy - ay, vx - ax, vy - ay))) return 2;
    if (s4 != 0) return 0;
    return onSegment(dot(ux - bx, uy - by, vx - bx, vy - by)) ? 2 : 0;
}

// Half the diagonal plus 0.5, with the halves taken in integer arithmetic: 30 x 40 gives halves 15
// and 20, so 25.5. A side below 1 gives 0.
double BoundingRadius(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return 0.0;
    double hw = (width + 1) / 2, hh = (height + 1) / 2;
    return std::sqrt(hh * hh + hw * hw) + 0.5;
}

void GeometryBounds(RECT* out, EntityGeometry* g) {
    if (g->angle != 0.0) {
        // The radius is computed only while it is below 1 and is then kept in the caller's
        // geometry, so a later call reuses it.
        if (g->radius < 1)
            g->radius = static_cast<std::int32_t>(BoundingRadius(g->width, g->height));
        *out = RECT{g->screenX - g->radius, g->screenY - g->radius, g->screenX + g->radius,
                    g->screenY + g->radius};
        return;
    }
    // Halves round up, so an odd size leans left and up: width 5 centred on 100 spans 97 to 102.
    std::int32_t left = g->screenX - (g->width + 1) / 2, top = g->screenY - (g->height + 1) / 2;
    *out = RECT{left, top, left + g->width, top + g->height};
}

// Works on screenX and screenY, so IsOnScreen must have set them for the current view. The
// rectangle is one pixel wider and higher than the one GeometryBounds gives.
bool ItemMeetsRect(const EntityGeometry& g, const RECT& q) {
    std::int32_t hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
    RECT r{g.screenX - hw, g.screenY - hh, 0, 0};
    r.right = r.left + g.width + 1;
    r.bottom = r.top + g.height + 1;
    if (g.angle == 0.0) return IntersectRects(r, q, nullptr);
    double cx = g.screenX, cy = g.screenY;
    double corners[4][2] = {
        {cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
    double turned[4][2];
    for (int i = 0; i < 4; ++i)
        RotatePointF(corners[i][0], corners[i][1], cx, cy, g.angle, 1, &turned[i][0],
                     &turned[i][1]);
    double qc[4][2] = {{double(q.left), double(q.top)},
                       {double(q.right), double(q.top)},
                       {double(q.right), double(q.bottom)},
                       {double(q.left), double(q.bottom)}};
    // If any edge of the turned item meets an edge of q, they overlap. What remains after this is
    // one lying wholly inside the other, or no contact.
    for (int i = 0; i < 4; ++i) {
        const double* a = turned[i];
        const double* b = turned[(i + 1) % 4];
        for (int j = 0; j < 4; ++j) {
            const double* u = qc[j];
            const double* v = qc[(j + 1) % 4];
            if (SegmentIntersect(a[0], a[1], b[0], b[1], u[0], u[1], v[0], v[1])) return true;
        }
    }
    // Item inside q: its centre is then in q as well.
    if (PointIn(q, g.screenX, g.screenY)) return true;
    // q inside the item: turning the centre of q back by the item's angle allows a plain test
    // against the unturned rectangle.
    POINT centre = RotatePoint((q.left + q.right + 1) / 2, (q.top + q.bottom + 1) / 2, g.screenX,
                               g.screenY, g.angle, 0);
    return PointIn(r, centre.x, centre.y);
}

// ---------------------------------------------------------------------------------------------

void ScreenLayer::SetView(const ScreenView& view) {
    // m_view reuses the item geometry type: screenX and screenY hold the half sizes, x and y the
    // world centre. Other methods rely on this reading.
    m_view.screenX = view.halfWidth;
    m_view.screenY = view.halfHeight;
    m_view.width = view.width;
    m_view.height = view.height;
    m_view.x = view.centerX;
    m_view.y = view.centerY;
    double hw = view.halfWidth, hh = view.halfHeight;
    // Half the view's diagonal, rounded to the nearest integer; an 800 x 600 view gives 500.
    // IsOnScreen uses it for turned items.
    m_view.radius = static_cast<std::int32_t>(std::floor(std::sqrt(hw * hw + hh * hh) + 0.5));
    UpdateVisibility();
}

// Moves only the centre; the size and radius from the last SetView stay in force.
void ScreenLayer::SetCenter(const ScreenView& view) {
    m_view.x = view.centerX;
    m_view.y = view.centerY;
    UpdateVisibility();
}

RenderItem* ScreenLayer::FindItem(std::uint32_t itemId) {
    auto found = m_items.find(itemId);
    return found == m_items.end() ? nullptr : &found->second;
}

std::uint32_t ScreenLayer::GetItemEntityId(std::uint32_t itemId) {
    RenderItem* item = FindItem(itemId);
    return item ? item->entityId : 0;
}

bool ScreenLayer::IsOnScreen(EntityGeometry* g) const {
    std::int32_t halfW = m_view.screenX, halfH = m_view.screenY;
    // Written even when the result is false, so the caller's geometry changes despite the const
    // method. With half width 400 and view centre 1000, world x 1100 becomes screen x 500.
    g->screenX = halfW + (g->x - m_view.x);
    g->screenY = halfH + (g->y - m_view.y);
    if (g->angle == 0.0) {
        std::int32_t hw = (g->width + 1) / 2, hh = (g->height + 1) / 2;
        if (g->screenX + hw < 0 || g->screenX - hw >= m_view.width || g->screenY + hh < 0 ||
            g->screenY - hh >= m_view.height)
            return false;
    } else {
        // A turned item is tested as a circle against the circle around the view; comparing
        // squares avoids a square root. The test can accept an item just outside a corner of the
        // view.
        double dx = g->x - m_view.x, dy = g->y - m_view.y;
        double reach = double(m_view.radius) + g->radius;
        if (dy * dy + dx * dx >= reach * reach) return false;
    }
    // The clip test needs the screen position stored above, since ItemMeetsRect reads it.
    if (g->drawFlags & GEO_CLIP) {
        RECT clip{g->clipLeft, g->clipTop, g->clipRight, g->clipBottom};
        return ItemMeetsRect(*g, clip);
    }
    return true;
}

void ScreenLayer::UpdateVisibility() {
    // Both lists hold results for the former view: old records carry old screen positions, and
    // list membership may have changed. They are rebuilt from m_items.
    m_render.clear();
    m_dirty.clear();
    for (auto& [id, item] : m_items) {
        if (IsOnScreen(item.geometry)) {
            item.onScreen = 1;
            item.geometry->drawFlags |= GEO_ONSCREEN;
            // Copied after the flag and screen position are set, so the copy matches what is now
            // shown.
            item.copy = *item.geometry;
            if (item.visible) InsertRenderItem(item);
            Invalidate(*item.geometry);
        } else {
            item.onScreen = 0;
            item.geometry->drawFlags &= ~GEO_ONSCREEN;
        }
    }
}

// Stores a copy of the item, so later changes to alpha or visible need a removal and a new
// insertion. Items without kind data or with alpha of 0 or less are left out.
void ScreenLayer::InsertRenderItem(const RenderItem& item) {
    if (!item.kind || item.alpha <= 0) return;
    std::int32_t z = item.geometry->z;
    // Sorts by rising z, then by rising entity id: an item with z 5 and entity 3 goes after z 5,
    // entity 2 and before z 5, entity 7.
    auto at = std::find_if(m_render.begin(), m_render.end(), [&](const RenderItem& e) {
        std::int32_t ez = e.geometry->z;
        return ez > z || (ez == z && e.entityId > item.entityId);
    });
    m_render.insert(at, item);
}

void ScreenLayer::RemoveRenderItem(std::uint32_t itemId) {
    auto at = std::find_if(m_render.begin(), m_render.end(),
                           [&](const RenderItem& e) { return e.itemId == itemId; });
    if (at != m_render.end()) m_render.erase(at);
}

std::uint32_t ScreenLayer::AddItem(const char*, std::uint32_t entityId, EntityGeometry* geometry,
                                   double alpha, std::uint32_t visible, EntityKindData* kind) {
    // 0 means no item was made; ids start at 1.
    if (!geometry) return 0;
    std::uint32_t id = NewItemId();
    bool on = IsOnScreen(geometry);
    RenderItem item{id,           entityId, *geometry, geometry, visible ? 1u : 0u,
                    on ? 1u : 0u, 0,        alpha,     kind};
    if (on) {
        geometry->drawFlags |= GEO_ONSCREEN;
    } else {
        geometry->drawFlags &= ~GEO_ONSCREEN;
    }
    // Taken again because the on-screen flag was changed after the item was built.
    item.copy = *geometry;
    m_items.emplace(id, item);
    if (on && item.visible) {
        InsertRenderItem(item);
        Invalidate(*geometry);
    }
    return id;
}

void ScreenLayer::FrontChanged(std::int32_t frontBase, std::uint32_t itemId,
                               std::uint32_t visibility) {
    // Only the current front item moves the threshold. HitTest demands z above it, so frontBase -
    // 1 lets z equal to frontBase through.
    if (itemId != m_dwFrontItem || !itemId) return;
    m_nThreshold = frontBase - 1;
    // Must follow the threshold assignment, because removal replaces it with that of the next
    // front item, or with 0.
    if (visibility == 0) RemoveFrontItem(itemId);
}

void ScreenLayer::UpdateItem(std::uint32_t itemId, std::int32_t frontBase, std::uint32_t visibility,
                             double alpha, EntityGeometry* geometry) {
    RenderItem* item = FindItem(itemId);
    if (!item || !geometry) return;
    // Runs before the old area is invalidated, yet the old position is not lost: item->copy still
    // holds it.
    bool on = IsOnScreen(geometry);
    // 1 shows and 0 hides; other values keep the current state.
    std::uint32_t visible = visibility == 1 ? 1 : visibility == 0 ? 0 : item->visible;
    bool was = item->onScreen && item->visible;
    // Both the area left and the area entered are recorded, so that a moved item is erased at its
    // old place too.
    if (was) Invalidate(item->copy);
    if (on && visible) Invalidate(*geometry);
    // Removed and inserted again rather than edited in place, because z may have changed and the
    // entry is a copy.
    if (was) RemoveRenderItem(itemId);
    item->visible = visible;
    item->onScreen = on ? 1 : 0;
    if (on) {
        geometry->drawFlags |= GEO_ONSCREEN;
    } else {
        geometry->drawFlags &= ~GEO_ONSCREEN;
    }
    item->geometry = geometry;
    item->copy = *geometry;
    item->alpha = alpha;
    if (on && visible) InsertRenderItem(*item);
    FrontChanged(frontBase, itemId, visibility);
}

// Changes visibility and alpha without measuring the position again, so the stored onScreen and
// copy are taken as current.
void ScreenLayer::RefreshItem(std::uint32_t itemId, std::int32_t frontBase,
                              std::uint32_t visibility, double alpha) {
    RenderItem* item = FindItem(itemId);
    if (!item) return;
    bool was = item->onScreen && item->visible;
    // Evaluated before visible changes: this covers an item being hidden as well as one being
    // shown.
    if (item->onScreen && (visibility == 1 || item->visible)) Invalidate(item->copy);
    if (was) RemoveRenderItem(itemId);
    if (visibility == 1 || visibility == 0) item->visible = visibility;
    item->alpha = alpha;
    if (item->onScreen && item->visible) InsertRenderItem(*item);
    FrontChanged(frontBase, itemId, visibility);
}

void ScreenLayer::RemoveItem(std::uint32_t itemId) {
    auto found = m_items.find(itemId);
    if (found == m_items.end()) return;
    RenderItem& item = found->second;
    if (item.onScreen && item.visible) {
        // Recorded before the erase below, which ends the life of the item reference.
        Invalidate(*item.geometry);
        RemoveRenderItem(itemId);
    }
    m_items.erase(found);
    m_hitTest.erase(itemId);
    // Comes after the erase; if this item was in front, the one beneath it on the stack takes
    // over.
    RemoveFrontItem(itemId);
    // The draw list of a frame being drawn keeps nothing of a removed item.
    m_drawList.erase(std::remove_if(m_drawList.begin(), m_drawList.end(),
                                    [&](const RenderItem& e) { return e.itemId == itemId; }),
                     m_drawList.end());
}

// Marks the listed copy, not the one in m_items, and adds no dirty record, so IsDirty does not
// change. An unlisted item is ignored.
void ScreenLayer::RedrawItem(std::uint32_t itemId) {
    if (!FindItem(itemId)) return;
    for (RenderItem& e : m_render) {
        if (e.itemId == itemId) {
            e.redraw = 1;
            return;
        }
    }
}

void ScreenLayer::SetItemKind(std::uint32_t itemId, EntityKindData* kind) {
    RenderItem* item = FindItem(itemId);
    if (!item) return;
    // Checked before anything changes, to avoid a second insertion: a duplicate would be drawn
    // twice, and RemoveRenderItem erases just one entry.
    bool listed = std::any_of(m_render.begin(), m_render.end(),
                              [&](const RenderItem& e) { return e.itemId == itemId; });
    item->kind = kind;
    // The kind pointer is stored by value in each list, so every copy must be replaced or it would
    // keep the former pointer.
    for (RenderItem& e : m_render) {
        if (e.itemId == itemId) e.kind = kind;
    }
    for (RenderItem& e : m_drawList) {
        if (e.itemId == itemId) e.kind = kind;
    }
    // An item without kind data is never listed; one that gains it is listed when it shows.
    if (!kind) {
        RemoveRenderItem(itemId);
    } else if (!listed && item->onScreen && item->visible) {
        InsertRenderItem(*item);
    }
}

void ScreenLayer::Invalidate(const EntityGeometry& geometry) {
    if (m_dirty.size() >= kMaxDirtyRecords) {
        // Fold everything into one record of the whole view.
        EntityGeometry all{};
        all.screenX = m_view.screenX;
        all.screenY = m_view.screenY;
        // Two extra pixels allow for the rounding in GeometryBounds: a view 800 wide gives -1 to
        // 801. The new record is still added after the fold, leaving two.
        all.width = m_view.width + 2;
        all.height = m_view.height + 2;
        m_dirty.assign(1, all);
    }
    bool first = m_dirty.empty();
    m_dirty.push_back(geometry);
    // Wakes the host only when the list goes from empty to filled; MergeDirtyRects empties it and
    // so arms the next wake.
    if (first) WakeEngineHost();
}

RECT ScreenLayer::DirtyRecordToRect(EntityGeometry& record) const {
    RECT r;
    GeometryBounds(&r, &record);
    if (record.drawFlags & GEO_CLIP) {
        // The clip is shifted by the origin of m_clip: clipLeft 120 with m_clip.left 20 becomes
        // 100. No overlap yields an empty rectangle.
        RECT clip{record.clipLeft - m_clip.left, record.clipTop - m_clip.top,
                  record.clipRight - m_clip.left, record.clipBottom - m_clip.top};
        IntersectRects(r, clip, &r);
    }
    return r;
}

// Adds to whatever the list already holds. Each record changes at most one entry, and entries are
// not merged with one another afterwards, so they may overlap.
void ScreenLayer::MergeDirtyRects(std::vector<RECT>& list) {
    for (EntityGeometry& record : m_dirty) {
        RECT r = DirtyRecordToRect(record);
        if (list.empty()) {
            list.push_back(r);
            continue;
        }
        bool stopped = false;
        for (RECT& l : list) {
            RECT u = UnionRects(r, l);
            if (IsEmpty(u)) continue;
            // The record covers the entry and replaces it; in the next branch the entry covers the
            // record, which is dropped.
            if (SameRect(u, r)) {
                l = r;
                stopped = true;
            } else if (SameRect(u, l)) {
                stopped = true;
            } else if ((r.left == l.left && r.right == l.right) ||
                       (r.top == l.top && r.bottom == l.bottom)) {
                l = u;
                stopped = true;
            }
            if (stopped) break;
        }
        if (!stopped) list.push_back(r);
    }
    m_dirty.clear();
}

// Appends without clearing, so ClearDrawList has to empty the previous frame's list. The order of
// m_render carries over, with lower z first.
void ScreenLayer::BuildDrawList(const std::vector<RECT>& list) {
    for (RenderItem& e : m_render) {
        // A marked item is drawn whether or not it meets a rectangle, and the mark is used up.
        if (e.redraw) {
            e.redraw = 0;
            m_drawList.push_back(e);
            continue;
        }
        for (const RECT& r : list) {
            if (ItemMeetsRect(*e.geometry, r)) {
                m_drawList.push_back(e);
                // One hit is enough; going on would list the item once per rectangle.
                break;
            }
        }
    }
}

void ScreenLayer::BuildFullDrawList() {
    m_drawList.clear();
    for (RenderItem& e : m_render) {
        // Everything is listed, so pending marks are fulfilled and must not carry into the next
        // frame.
        e.redraw = 0;
        m_drawList.push_back(e);
    }
}

bool ScreenLayer::SetItemHitTest(std::uint32_t itemId, std::uint32_t on) {
    if (on) {
        RenderItem* item = FindItem(itemId);
        if (!item) return false;
        m_hitTest[itemId] = item->entityId;
        return true;
    }
    m_hitTest.erase(itemId);
    // Without hit testing the item cannot stay modal, so the threshold falls back to 0.
    // SetFrontItem can raise it again, since m_dwFrontItem no longer matches.
    if (itemId && itemId == m_dwFrontItem) {
        m_dwFrontItem = 0;
        m_nThreshold = 0;
    }
    return true;
}

std::uint32_t ScreenLayer::HitTest(std::int32_t x, std::int32_t y) {
    POINT p = ScreenToWorld(x, y);
    // Starts at the modal limit and rises with each hit, so the highest z wins. On equal z the
    // lower item id wins, because the map is walked in id order.
    std::int32_t threshold = m_nThreshold;
    std::uint32_t best = 0;
    for (const auto& [itemId, entityId] : m_hitTest) {
        RenderItem* item = FindItem(itemId);
        if (!item || !item->visible || !item->onScreen) continue;
        const EntityGeometry& g = *item->geometry;
        double qx = p.x, qy = p.y;
        // Turning the point back by the item's angle lets the unturned bounds be used.
        if (g.angle != 0.0) RotatePointF(p.x, p.y, g.x, g.y, g.angle, 0, &qx, &qy);
        std::int32_t hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
        // Both edges are excluded: width 10 centred on 100 accepts 96 to 104.
        if (!(g.x - hw < qx && qx < g.x + hw && g.y - hh < qy && qy < g.y + hh)) continue;
        if (g.z <= threshold) continue;
        // The pixel test comes last as the costliest. It gets the unturned point because it does
        // its own rotation.
        if ((g.drawFlags & GEO_HITPIXEL) && !ItemContainsPoint(p.x, p.y, *item)) continue;
        best = entityId;
        threshold = g.z;
    }
    return best;
}

bool ItemContainsPoint(std::int32_t px, std::int32_t py, const RenderItem& item) {
    const EntityKindData* kind = item.kind;
    if (!kind || !kind->data) return false;
    const EntityGeometry& g = *item.geometry;
    double qx = px, qy = py;
    if (g.angle != 0.0) RotatePointF(px, py, g.x, g.y, g.angle, 0, &qx, &qy);
    // Offset from the item's left edge: width 10 at x 100 puts world x 96 in column 1.
    std::int32_t column = static_cast<std::int32_t>(qx) + (g.width + 1) / 2 - g.x;
    std::int32_t row = static_cast<std::int32_t>(qy) + (g.height + 1) / 2 - g.y;
    if (column < 0 || row < 0) return false;
    if (kind->kind == BIT_SINGLE) {
        const auto* data = static_cast<const ImageEntityData*>(kind->data);
        if (!data->imageId) return false;
        ImageRecord* image = ResourceManager::GetInstance()->GetImage(data->imageId);
        if (!image || !image->pixels || !image->frameCount || !ImageSizeIsConsistent(*image))
            return false;
        // Only pixels of the frame are read: an entity larger than its frame misses outside it.
        if (column >= image->width || row >= image->frameHeight) return false;
        // The modulo keeps the frame number in range; frameCount was checked for 0 above.
        std::uint32_t frame = data->frame % image->frameCount;
        // Frames are stacked downwards. With width 32, frame height 16, frame 2, row 3 and column
        // 4 the offset is (32 + 3) * 32 + 4 = 1124.
        std::size_t offset =
            (std::size_t(frame) * image->frameHeight + row) * image->width + column;
        if (!IsPalettised(*image)) return image->pixels[offset * 4 + 3] != 0;
        // These pixels take two bytes, a palette index and then alpha; a hit needs an index other
        // than the colour key and alpha above 0.
        if (image->flags & IMG_ALPHA)
            return image->pixels[offset * 2] != image->colorKey &&
                   image->pixels[offset * 2 + 1] != 0;
        return image->pixels[offset] != image->colorKey;
    }
    if (kind->kind == BIT_PLANE) {
        const auto* canvas = static_cast<const PlaneCanvas*>(kind->data);
        if (!canvas->pixels || column >= canvas->width || row >= canvas->height) return false;
        // The top byte of the canvas pixel decides; any nonzero value counts as a hit.
        return (canvas->pixels[std::size_t(canvas->width) * row + column] >> 24) != 0;
    }
    // Other kinds have no pixel test, so with GEO_HITPIXEL set they are never hit.
    return false;
}

// Id 0 empties the whole stack and lifts the modal limit; an unknown id changes nothing.
void ScreenLayer::SetFrontItem(std::uint32_t itemId) {
    if (itemId == 0) {
        m_front.clear();
        m_dwFrontItem = 0;
        m_nThreshold = 0;
        return;
    }
    if (itemId == m_dwFrontItem) return;
    RenderItem* item = FindItem(itemId);
    if (!item) return;
    // Taken out before being pushed, so an id occurs once and moves to the top.
    m_front.erase(std::remove(m_front.begin(), m_front.end(), itemId), m_front.end());
    m_front.push_back(itemId);
    m_dwFrontItem = itemId;
    // One below its own z, so that the item itself and anything at its depth or above can still be
    // hit.
    m_nThreshold = item->geometry->z - 1;
}

void ScreenLayer::RemoveFrontItem(std::uint32_t itemId) {
    auto at = std::find(m_front.begin(), m_front.end(), itemId);
    if (at == m_front.end()) return;
    // Determined before the erase, which invalidates the iterator. Removing an item below the top
    // leaves the front item and threshold alone.
    bool top = at + 1 == m_front.end();
    m_front.erase(at);
    if (!top) return;
    RenderItem* next = m_front.empty() ? nullptr : FindItem(m_front.back());
    if (next) {
        m_dwFrontItem = next->itemId;
        m_nThreshold = next->geometry->z - 1;
    } else {
        m_dwFrontItem = 0;
        m_nThreshold = 0;
    }
}

std::uint32_t ScreenLayer::GetFrontEntity() {
    RenderItem* item = m_dwFrontItem ? FindItem(m_dwFrontItem) : nullptr;
    return item ? item->entityId : 0;
}

POINT ScreenLayer::ScreenToWorld(std::int32_t x, std::int32_t y) const {
    // The exact inverse of WorldToScreen: with centre 1000 and half width 400, screen x 500 is
    // world x 1100.
    return POINT{x + m_view.x - m_view.screenX, y + m_view.y - m_view.screenY};
}

POINT ScreenLayer::WorldToScreen(std::int32_t x, std::int32_t y) const {
    return POINT{x - m_view.x + m_view.screenX, y - m_view.y + m_view.screenY};
}

bool ScreenLayer::WorldRectToScreen(RECT* rect) const {
    std::int32_t hw = m_view.screenX, hh = m_view.screenY;
    // Works in world coordinates; on false the rectangle is left untouched. Touching the view's
    // edge passes, so the clamped result can have zero width or height.
    if (rect->right < m_view.x - hw || rect->left > m_view.x + hw || rect->top > m_view.y + hh ||
        rect->bottom < m_view.y - hh)
        return false;
    std::int32_t dx = hw - m_view.x, dy = hh - m_view.y;
    // Shifts and clamps to the view: with centre 1000 and half width 400, world 500 to 700 becomes
    // -100 to 100, then 0 to 100.
    rect->left = std::max(0, rect->left + dx);
    rect->top = std::max(0, rect->top + dy);
    rect->right = std::min(m_view.width, rect->right + dx);
    rect->bottom = std::min(m_view.height, rect->bottom + dy);
    return true;
}
