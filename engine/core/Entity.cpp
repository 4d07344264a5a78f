// The entity base: geometry, layer item, propagation to linked children, refresh and release.
#include "engine/core/Entity.h"

#include "engine/core/Screen.h"

#include <cmath>
#include <cstring>

// Holds an entity's placement and appearance, passes changes down to linked children and sends the
// result to a screen layer. Setters write the geometry or state and call the same kind of setter
// on each child whose link carries the matching bit, so one call can run down a whole tree.
// Geometry setters mark the entity changed, and Refresh later picks a full or a light item update
// from that mark. AttachToLayer must come before Refresh has any effect, and Release undoes links,
// layer item and kind data in that order.
std::int32_t RoundAway(double value) {
    return static_cast<std::int32_t>(value > 0 ? value + 0.5 : value - 0.5);
}

// The half sizes use integer division before they become doubles: 30 x 40 gives 15 and 20, so the
// radius is 25.
std::int32_t EntityRadius(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return 0;
    double hw = (width + 1) / 2, hh = (height + 1) / 2;
    return static_cast<std::int32_t>(std::sqrt(hw * hw + hh * hh) + 0.5);
}

// A size of zero means the block is not the entity's to free. A non-zero size requires a block
// made with new[] of bytes.
void Entity::DestroyBytes(void* data, std::uint32_t size) {
    if (size) delete[] static_cast<std::uint8_t*>(data);
}

Entity::Entity(std::uint32_t kind, DestroyCallback destroy)
    : m_dwKind(kind), m_pfnDestroy(destroy) {}

// The destroy callback is a plain function pointer, not a virtual method, so it still works here
// after the derived part of the object is gone.
Entity::~Entity() {
    Release();
}

void Entity::InitGeometry(const char*, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, double angle, std::int32_t z, std::uint32_t visible,
                          double alpha) {
    m_geometry = EntityGeometry{};
    m_geometry.x = x;
    m_geometry.y = y;
    m_geometry.width = w;
    m_geometry.height = h;
    m_geometry.angle = angle;
    m_geometry.z = z;
    m_geometry.radius = EntityRadius(w, h);
    m_dwVisible = visible;
    m_dAlpha = alpha;
    m_pKindData = nullptr;
}

// Returns the new item id, or 0 when refused. An entity of any kind but BIT_NONE must have been
// initialised first, because its kind data goes to the screen with the item.
std::uint32_t Entity::AttachToLayer(Screen* screen, std::int32_t layer) {
    if (!screen || layer < 0 || layer >= Screen::kLayers) return 0;
    if (m_dwKind != BIT_NONE && !m_dwInitialised) return 0;
    // An entity has one item at a time. The old one must go before m_pScreen changes, since
    // DetachFromLayer removes it from the screen stored there. If AddItem then fails, the entity
    // stays detached.
    if (m_nLayer != -1) DetachFromLayer();
    m_pScreen = screen;
    std::uint32_t item =
        screen->AddItem(layer, "", m_dwId, &m_geometry, m_dAlpha, m_dwVisible, m_pKindData);
    if (item) {
        m_dwItemId = item;
        m_nLayer = layer;
        if (m_dwHitTest) screen->SetItemHitTest(layer, item, 1);
    }
    return item;
}

// Layer -1 marks the detached state, so a second call does nothing. The screen pointer stays set,
// which is why other methods test the layer as well.
void Entity::DetachFromLayer() {
    if (m_nLayer != -1 && m_pScreen) m_pScreen->RemoveItem(m_nLayer, m_dwItemId);
    m_nLayer = -1;
    m_dwItemId = 0;
}

POINT Entity::ScreenToLayer(std::int32_t x, std::int32_t y) const {
    if (!m_pScreen || m_nLayer < 0) return POINT{x, y};
    return m_pScreen->ScreenToWorld(m_nLayer, x, y);
}

// A link with LINK_ITEMCHECK counts only while the item recorded at link time still belongs to the
// child on this entity's own layer. With the parent off screen such a link is dormant, not
// removed.
bool Entity::LinkApplies(const ChildLink& link) const {
    if (!(link.flags & LINK_ITEMCHECK)) return true;
    if (!m_pScreen || m_nLayer < 0) return false;
    return m_pScreen->GetItemEntityId(m_nLayer, link.childItem) == link.childId;
}

// Applies f to every child whose link has one of the bits and passes the item test. The table
// is walked by index, so a child that changes the links of its parent cannot upset the walk.
#define FOR_LINKED(bits, call)                                              \
    for (std::size_t i_ = 0; i_ < m_children.size(); ++i_) {                \
        ChildLink& link = m_children[i_];                                   \
        if ((link.flags & (bits)) && link.child && LinkApplies(link)) call; \
    }

// Children receive the offset, not the position, so they keep their distance from the parent.
// Moving from (10, 20) to (15, 18) sends them (5, -2).
void Entity::MoveBy(std::int32_t dx, std::int32_t dy) {
    m_geometry.x += dx;
    m_geometry.y += dy;
    if (dx || dy) m_dwChanged = 1;
    FOR_LINKED(LINK_MOVE, link.child->MoveBy(dx, dy))
}

void Entity::SetPosition(std::int32_t x, std::int32_t y) {
    MoveBy(x - m_geometry.x, y - m_geometry.y);
}

void Entity::AddAngle(double angle) {
    m_geometry.angle += angle;
    if (angle != 0.0) m_dwChanged = 1;
    FOR_LINKED(LINK_TURN, link.child->OrbitAbout(m_geometry.x, m_geometry.y, angle))
}

// Stores the exact angle, while children turn by the difference: going from 30 to 45 orbits them
// by 15 and keeps their own relative angles.
void Entity::SetAngle(double angle) {
    double d = angle - m_geometry.angle;
    m_geometry.angle = angle;
    if (d != 0.0) m_dwChanged = 1;
    FOR_LINKED(LINK_TURN, link.child->OrbitAbout(m_geometry.x, m_geometry.y, d))
}

// Turns the entity about a pivot in degrees, counter-clockwise on a screen whose y grows
// downwards; dy is flipped for that reason. With pivot (100, 100), a point at (110, 100) turned by
// 90 lands on (100, 90).
void Entity::OrbitAbout(std::int32_t px, std::int32_t py, double angle) {
    if (angle != 0.0) {
        double r = angle * 3.14159 / 180;
        double dx = m_geometry.x - px, dy = py - m_geometry.y;
        double c = std::cos(r), s = std::sin(r);
        std::int32_t nx = px + RoundAway(dx * c - dy * s);
        std::int32_t ny = py - RoundAway(dy * c + dx * s);
        // The move comes first, so that AddAngle below turns this entity's own children about its
        // new position.
        SetPosition(nx, ny);
    }
    AddAngle(angle);
}

void Entity::AddZ(std::int32_t dz) {
    m_geometry.z += dz;
    if (dz) m_dwChanged = 1;
    FOR_LINKED(LINK_Z, link.child->AddZ(dz))
}

void Entity::SetZ(std::int32_t z) {
    AddZ(z - m_geometry.z);
}

void Entity::SetSize(std::int32_t w, std::int32_t h) {
    AddSize(w - m_geometry.width, h - m_geometry.height);
}

// Children grow by the same number of pixels, whereas ScaleSize gives them the same factor. The
// radius is left for Refresh to recompute.
void Entity::AddSize(std::int32_t dw, std::int32_t dh) {
    m_geometry.width += dw;
    m_geometry.height += dh;
    if (dw || dh) m_dwChanged = 1;
    FOR_LINKED(LINK_SIZE, link.child->AddSize(dw, dh))
}

// Each result is truncated, so scaling does not reverse exactly: a width of 15 times 0.5 is 7, and
// times 2 is then 14.
void Entity::ScaleSize(double fx, double fy) {
    m_geometry.width = static_cast<std::int32_t>(m_geometry.width * fx);
    m_geometry.height = static_cast<std::int32_t>(m_geometry.height * fy);
    if (fx != 1.0 || fy != 1.0) m_dwChanged = 1;
    FOR_LINKED(LINK_SIZE, link.child->ScaleSize(fx, fy))
}

// Children take the same absolute alpha. The changed mark is not needed, because both update paths
// in Refresh pass the alpha; visibility works the same way.
void Entity::SetAlpha(double alpha) {
    m_dAlpha = alpha;
    FOR_LINKED(LINK_ALPHA, link.child->SetAlpha(alpha))
}

// Replaces the whole flag word, including the GEO_CLIP bit that SetClipRect adds, so a caller that
// wants to keep bits must pass them again.
void Entity::SetDrawFlags(std::uint32_t flags) {
    m_geometry.drawFlags = flags;
    m_dwChanged = 1;
}

void Entity::SetClipRect(const RECT& rect) {
    m_geometry.clipLeft = rect.left;
    m_geometry.clipTop = rect.top;
    m_geometry.clipRight = rect.right;
    m_geometry.clipBottom = rect.bottom;
    m_geometry.drawFlags |= GEO_CLIP;
    m_dwChanged = 1;
    FOR_LINKED(LINK_CLIP, link.child->SetClipRect(rect))
}

// The value is kept even off screen, and AttachToLayer hands it to the new item later.
void Entity::SetHitTest(std::uint32_t on) {
    m_dwHitTest = on;
    if (m_pScreen && m_nLayer >= 0) m_pScreen->SetItemHitTest(m_nLayer, m_dwItemId, on);
    FOR_LINKED(LINK_HITTEST, link.child->SetHitTest(on))
}

// LINK_SHOW children follow the parent outright. LINK_HIDE children come back only if Hide found
// them visible, so one that was already hidden stays hidden.
void Entity::Show() {
    m_dwVisible = 1;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        ChildLink& link = m_children[i];
        if (!link.child || !LinkApplies(link)) continue;
        if (link.flags & LINK_SHOW) {
            link.child->Show();
        } else if ((link.flags & LINK_HIDE) && (link.flags & LINK_WASVISIBLE)) {
            link.flags &= ~LINK_WASVISIBLE;
            link.child->Show();
        }
    }
}

void Entity::Hide() {
    m_dwVisible = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        ChildLink& link = m_children[i];
        if (!link.child || !LinkApplies(link)) continue;
        if (link.flags & LINK_SHOW) {
            link.child->Hide();
        } else if ((link.flags & LINK_HIDE) && link.child->IsVisible()) {
            // Remembers that the parent did the hiding. A second Hide finds the child invisible
            // and leaves this bit as it is.
            link.flags |= LINK_WASVISIBLE;
            link.child->Hide();
        }
    }
}

// Off a layer it returns early, keeping the changed mark for later and skipping the children too.
void Entity::Refresh() {
    if (!m_dwItemId || !m_pScreen || m_nLayer < 0) return;
    if (m_dwChanged) {
        m_geometry.radius = EntityRadius(m_geometry.width, m_geometry.height);
        m_pScreen->UpdateItem(m_nLayer, m_dwItemId, m_dwVisible, 0, m_dAlpha, &m_geometry);
    } else {
        m_pScreen->RefreshItem(m_nLayer, m_dwItemId, m_dwVisible, 0, m_dAlpha);
    }
    m_dwChanged = 0;
    FOR_LINKED(LINK_REFRESH, link.child->Refresh())
}

// Returns the new child count, so success is never 0.
std::uint32_t Entity::AddChild(Entity* child, std::uint32_t flags) {
    if (!child) return 0;
    // A child under itself or under its own descendant would close a loop that every setter,
    // refresh and removal would follow for ever.
    for (const Entity* e = this; e; e = e->m_pParent) {
        if (e == child) return 0;
    }
    if (flags & LINK_ITEMCHECK) {
        if (!m_pScreen || m_nLayer < 0 ||
            m_pScreen->GetItemEntityId(m_nLayer, child->m_dwItemId) != child->m_dwId)
            return 0;
    }
    // A child has one parent at a time. Adding it again to the same parent also passes here, which
    // replaces the old link instead of doubling it.
    if (child->m_pParent) child->m_pParent->RemoveChild(child->m_dwId);
    child->m_pParent = this;
    m_children.push_back(ChildLink{child->m_dwId, child->m_dwItemId, flags, child});
    return static_cast<std::uint32_t>(m_children.size());
}

// Returns the number of children left, so 0 can mean either an unknown id or the last child
// removed. The child itself is not deleted.
std::uint32_t Entity::RemoveChild(std::uint32_t childId) {
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].childId != childId) continue;
        if (m_children[i].child) m_children[i].child->m_pParent = nullptr;
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        return static_cast<std::uint32_t>(m_children.size());
    }
    return 0;
}

Entity* Entity::GetChild(std::uint32_t index) const {
    return index < m_children.size() ? m_children[index].child : nullptr;
}

// The pointer leads into the vector's storage, so it must not be kept across AddChild, RemoveChild
// or Release.
const ChildLink* Entity::GetChildLink(std::uint32_t index) const {
    return index < m_children.size() ? &m_children[index] : nullptr;
}

void Entity::FreeKindData() {
    if (m_pKindData) {
        if (m_dwInitialised && m_pfnDestroy) m_pfnDestroy(m_pKindData->data, m_pKindData->dataSize);
        delete m_pKindData;
        m_pKindData = nullptr;
    }
    m_dwInitialised = 0;
}

// The old descriptor is deleted last, after the screen item has been switched to the fresh one.
// The initialised flag is left to the caller.
void Entity::ReplaceKindData(EntityKindData* fresh) {
    EntityKindData* old = m_pKindData;
    if (old && m_dwInitialised && m_pfnDestroy) m_pfnDestroy(old->data, old->dataSize);
    m_pKindData = fresh;
    if (m_pScreen && m_nLayer >= 0) m_pScreen->SetItemKind(m_nLayer, m_dwItemId, fresh);
    delete old;
}

// Children are unlinked, not deleted. Calling it twice is harmless, as everything it handles is
// empty or null after the first pass.
void Entity::Release() {
    for (ChildLink& link : m_children) {
        if (link.child) link.child->m_pParent = nullptr;
    }
    m_children.clear();
    m_children.shrink_to_fit();
    if (m_pParent) m_pParent->RemoveChild(m_dwId);
    m_pParent = nullptr;
    // The item must leave the screen before the kind data that was handed over with it is freed.
    DetachFromLayer();
    FreeKindData();
}
