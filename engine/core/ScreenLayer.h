// One of the screen's five drawing layers: a render item per attached entity, which items lie in
// the layer's view, drawing order, dirty areas, the draw list of a frame, hit tests with a z
// threshold, rotated rectangles and pixels, and the front stack that makes one item modal. Also
// the geometry helpers that layers, controls and the blitter share.
#pragma once

#include "engine/base/EntityGeometry.h"
#include "platform/win/types.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

struct EntityKindData;

// The view of the screen over its world.
struct ScreenView {
    std::int32_t halfWidth;
    std::int32_t halfHeight;
    std::int32_t width;
    std::int32_t height;
    std::int32_t centerX;
    std::int32_t centerY;
    std::int32_t worldWidth;
    std::int32_t worldHeight;
};

// One attached entity as its layer keeps it.
struct RenderItem {
    std::uint32_t itemId;
    std::uint32_t entityId;
    EntityGeometry copy;       // the geometry as of the last update
    EntityGeometry* geometry;  // the entity's live geometry
    std::uint32_t visible;
    std::uint32_t onScreen;
    std::uint32_t redraw;
    double alpha;
    EntityKindData* kind;
};

// Point rotation about (cx, cy) by angle degrees (3.14159 / 180 per degree); direction 1 turns
// as items are drawn, 0 is the inverse. An angle of exactly 0 returns the point.
POINT RotatePoint(std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy, double angle,
                  int direction);
void RotatePointF(double px, double py, double cx, double cy, double angle, int direction,
                  double* outX, double* outY);
// 0: the segments AB and UV do not meet; 1: they cross (point written when asked); 2: they
// touch or overlap.
int SegmentIntersect(double ax, double ay, double bx, double by, double ux, double uy, double vx,
                     double vy, double* pointX = nullptr, double* pointY = nullptr);
double BoundingRadius(std::int32_t width, std::int32_t height);
void GeometryBounds(RECT* out, EntityGeometry* geometry);

class ScreenLayer {
public:
    // Dirty records past this many are folded into one record of the whole view, so that a
    // screen that does not render (its window hidden) keeps a bounded list.
    static constexpr std::size_t kMaxDirtyRecords = 512;

    ScreenLayer() = default;

    void SetView(const ScreenView& view);
    void SetCenter(const ScreenView& view);
    void SetClip(const RECT& rect) { m_clip = rect; }
    const RECT& GetClip() const { return m_clip; }

    std::uint32_t NewItemId() { return m_dwNextItem++; }
    RenderItem* FindItem(std::uint32_t itemId);
    std::uint32_t GetItemEntityId(std::uint32_t itemId);

    std::uint32_t AddItem(const char* name, std::uint32_t entityId, EntityGeometry* geometry,
                          double alpha, std::uint32_t visible, EntityKindData* kind);
    void UpdateItem(std::uint32_t itemId, std::int32_t frontBase, std::uint32_t visibility,
                    double alpha, EntityGeometry* geometry);
    void RefreshItem(std::uint32_t itemId, std::int32_t frontBase, std::uint32_t visibility,
                     double alpha);
    void RemoveItem(std::uint32_t itemId);
    void RedrawItem(std::uint32_t itemId);
    // The item's kind data moved (its entity was initialised again).
    void SetItemKind(std::uint32_t itemId, EntityKindData* kind);

    void Invalidate(const EntityGeometry& geometry);
    bool IsDirty() const { return !m_dirty.empty(); }
    std::size_t DirtyCount() const { return m_dirty.size(); }
    void MergeDirtyRects(std::vector<RECT>& list);
    RECT DirtyRecordToRect(EntityGeometry& record) const;

    void BuildDrawList(const std::vector<RECT>& list);
    void BuildFullDrawList();
    void ClearDrawList() { m_drawList.clear(); }
    const std::vector<RenderItem>& DrawList() const { return m_drawList; }

    bool SetItemHitTest(std::uint32_t itemId, std::uint32_t on);
    std::uint32_t HitTest(std::int32_t x, std::int32_t y);

    void SetFrontItem(std::uint32_t itemId);
    void RemoveFrontItem(std::uint32_t itemId);
    std::uint32_t GetFrontEntity();
    std::uint32_t GetFrontItem() const { return m_dwFrontItem; }
    std::int32_t GetHitThreshold() const { return m_nThreshold; }

    POINT ScreenToWorld(std::int32_t x, std::int32_t y) const;
    POINT WorldToScreen(std::int32_t x, std::int32_t y) const;
    bool WorldRectToScreen(RECT* rect) const;

    bool IsOnScreen(EntityGeometry* geometry) const;
    std::size_t RenderCount() const { return m_render.size(); }
    std::size_t ItemCount() const { return m_items.size(); }
    const std::list<RenderItem>& RenderList() const { return m_render; }

private:
    void UpdateVisibility();
    void InsertRenderItem(const RenderItem& item);
    void RemoveRenderItem(std::uint32_t itemId);
    void FrontChanged(std::int32_t frontBase, std::uint32_t itemId, std::uint32_t visibility);

    std::vector<RenderItem> m_drawList;
    EntityGeometry m_view{};
    RECT m_clip{0, 0, 0, 0};
    std::uint32_t m_dwNextItem = 1;
    std::uint32_t m_dwFrontItem = 0;
    std::int32_t m_nThreshold = 0;
    std::map<std::uint32_t, RenderItem> m_items;
    std::list<RenderItem> m_render;
    std::vector<EntityGeometry> m_dirty;
    std::map<std::uint32_t, std::uint32_t> m_hitTest;
    std::vector<std::uint32_t> m_front;
};

// Whether an item's rectangle (geometry at its screen centre) meets the rectangle q.
bool ItemMeetsRect(const EntityGeometry& geometry, const RECT& q);
// Pixel test of an item at a world point: only pixels inside the frame or canvas are read.
bool ItemContainsPoint(std::int32_t px, std::int32_t py, const RenderItem& item);
