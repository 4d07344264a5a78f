// Entities: the things the engine draws. Every kind shares the Entity base (id, layer item,
// geometry, visibility, alpha, parent and child links) and keeps its own data in a separate
// block that the screen reads when it draws the entity's item.
#pragma once

#include "engine/base/EntityGeometry.h"
#include "platform/win/types.h"

#include <cstdint>
#include <vector>

class Screen;

// Entity kinds.
constexpr std::uint32_t BIT_NONE = 0;
constexpr std::uint32_t BIT_SINGLE = 1;
constexpr std::uint32_t BIT_SEQUENCE = 0x10;
constexpr std::uint32_t BIT_POINTS = 0x100;
constexpr std::uint32_t BIT_RECORDS = 0x200;
constexpr std::uint32_t BIT_MIRROR = 0x400;
constexpr std::uint32_t BIT_PLANE = 0x1000;
constexpr std::uint32_t BIT_PARTICLE = 0x10000;

// What a child takes over from its parent (EntityChildFlags).
constexpr std::uint32_t LINK_DESTROY = 0x1;
constexpr std::uint32_t LINK_TURN = 0x2;
constexpr std::uint32_t LINK_SHOW = 0x4;
constexpr std::uint32_t LINK_ALPHA = 0x8;
constexpr std::uint32_t LINK_HITTEST = 0x10;
constexpr std::uint32_t LINK_REFRESH = 0x20;
constexpr std::uint32_t LINK_SIZE = 0x40;
constexpr std::uint32_t LINK_ITEMCHECK =
    0x100;                                   // only while the recorded item is still the child's
constexpr std::uint32_t LINK_HIDE = 0x1000;  // hidden with the parent, shown if it was visible
constexpr std::uint32_t LINK_WASVISIBLE = 0x2000;
constexpr std::uint32_t LINK_CLIP = 0x4000;
constexpr std::uint32_t LINK_Z = 0x8000;
constexpr std::uint32_t LINK_MOVE = 0x10000;

// The kind's data block as the screen sees it (one per initialised entity, owned by it).
struct EntityKindData {
    std::uint32_t kind;
    std::uint32_t imageId;
    std::uint32_t dataSize;  // handed to the destroy callback
    std::int32_t width;
    std::int32_t height;
    void* data;
    std::uint32_t extra;  // the image kind's back colour at Init; 2 for the other kinds
};

class Entity;

struct ChildLink {
    std::uint32_t childId;
    std::uint32_t childItem;  // the child's screen item at link time
    std::uint32_t flags;
    Entity* child;
};

// Rounds half away from zero (0.5 added to a positive value, subtracted from any other, then
// truncated), as every rotation of the engine does.
std::int32_t RoundAway(double value);
// trunc(sqrt(hw^2 + hh^2) + 0.5) with the half sizes (w+1)/2, (h+1)/2; 0 when a side is below 1.
std::int32_t EntityRadius(std::int32_t width, std::int32_t height);

class Entity {
public:
    // Frees the kind data's block; the base frees it (delete[] of bytes) when size is non-zero.
    using DestroyCallback = void (*)(void* data, std::uint32_t size);
    static void DestroyBytes(void* data, std::uint32_t size);

    explicit Entity(std::uint32_t kind = BIT_NONE, DestroyCallback destroy = DestroyBytes);
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    virtual void OnEvent(std::uint32_t) {}

    void InitGeometry(const char* name, std::int32_t x, std::int32_t y, std::int32_t w,
                      std::int32_t h, double angle, std::int32_t z, std::uint32_t visible,
                      double alpha);
    std::uint32_t AttachToLayer(Screen* screen, std::int32_t layer);
    void DetachFromLayer();
    bool IsOnScreen() const { return m_nLayer != -1; }
    void Refresh();
    // Unlinks the children and the parent, frees the kind data and leaves the layer.
    void Release();

    void MoveBy(std::int32_t dx, std::int32_t dy);
    void SetPosition(std::int32_t x, std::int32_t y);
    std::int32_t GetX() const { return m_geometry.x; }
    std::int32_t GetY() const { return m_geometry.y; }
    std::int32_t GetLeft() const { return m_geometry.x - (m_geometry.width + 1) / 2; }
    std::int32_t GetRight() const { return m_geometry.x + (m_geometry.width + 1) / 2; }
    std::int32_t GetTop() const { return m_geometry.y - (m_geometry.height + 1) / 2; }
    std::int32_t GetBottom() const { return m_geometry.y + (m_geometry.height + 1) / 2; }
    POINT GetTopLeft() const { return POINT{GetLeft(), GetTop()}; }
    POINT ScreenToLayer(std::int32_t x, std::int32_t y) const;

    void AddAngle(double angle);
    void SetAngle(double angle);
    void OrbitAbout(std::int32_t px, std::int32_t py, double angle);
    double GetAngle() const { return m_geometry.angle; }

    void AddZ(std::int32_t dz);
    void SetZ(std::int32_t z);
    std::int32_t GetZ() const { return m_geometry.z; }

    void SetSize(std::int32_t w, std::int32_t h);
    void AddSize(std::int32_t dw, std::int32_t dh);
    void ScaleSize(double fx, double fy);
    std::int32_t GetWidth() const { return m_geometry.width; }
    std::int32_t GetHeight() const { return m_geometry.height; }

    void SetAlpha(double alpha);
    double GetAlpha() const { return m_dAlpha; }
    void SetDrawFlags(std::uint32_t flags);
    void SetClipRect(const RECT& rect);
    void SetHitTest(std::uint32_t on);
    std::uint32_t GetHitTest() const { return m_dwHitTest; }
    void Show();
    void Hide();
    bool IsVisible() const { return m_dwVisible != 0; }

    // Links child under this entity; 0 (refused) for null, for this entity itself or one of
    // its ancestors (a link that would close a loop), or when the 0x100 test fails.
    std::uint32_t AddChild(Entity* child, std::uint32_t flags);
    std::uint32_t RemoveChild(std::uint32_t childId);
    Entity* GetChild(std::uint32_t index) const;
    std::uint32_t GetChildCount() const { return static_cast<std::uint32_t>(m_children.size()); }
    const ChildLink* GetChildLink(std::uint32_t index) const;
    Entity* GetParent() const { return m_pParent; }

    void GetGeometry(EntityGeometry* out) const { *out = m_geometry; }
    const EntityGeometry& Geometry() const { return m_geometry; }
    std::uint32_t GetId() const { return m_dwId; }
    std::uint32_t GetControlId() const { return m_dwControlId; }
    std::uint32_t GetKind() const { return m_dwKind; }
    std::int32_t GetLayer() const { return m_nLayer; }
    std::uint32_t GetItemId() const { return m_dwItemId; }
    Screen* GetScreen() const { return m_pScreen; }
    EntityKindData* GetKindData() const { return m_pKindData; }
    bool IsInitialised() const { return m_dwInitialised != 0; }
    // The draw flags hold both bits of an item on screen.
    bool IsShownOnScreen() const { return (m_geometry.drawFlags & GEO_ONSCREEN) == GEO_ONSCREEN; }

    // Fields (the core, the screen and the kinds work on them directly).
    std::uint32_t m_dwId = 0;
    std::uint32_t m_dwItemId = 0;
    std::int32_t m_nLayer = -1;
    std::uint32_t m_dwControlId = 0;
    EntityKindData* m_pKindData = nullptr;
    Entity* m_pParent = nullptr;
    std::vector<ChildLink> m_children;
    Screen* m_pScreen = nullptr;
    std::uint32_t m_dwInitialised = 0;
    std::uint32_t m_dwKind = BIT_NONE;
    EntityGeometry m_geometry{};
    std::uint32_t m_dwVisible = 0;
    double m_dAlpha = 1.0;
    std::uint32_t m_dwChanged = 0;
    std::uint32_t m_dwHitTest = 0;
    DestroyCallback m_pfnDestroy;

protected:
    // Frees the kind data (through the destroy callback) and clears the initialised flag.
    void FreeKindData();
    // Puts fresh kind data in place of the old (whose block the destroy callback frees); the
    // entity's screen item follows at once.
    void ReplaceKindData(EntityKindData* fresh);

private:
    // Whether the link's 0x100 condition (when set) still holds.
    bool LinkApplies(const ChildLink& link) const;
};
