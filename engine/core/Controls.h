// Interactive objects: ControlBase (a core object whose control record is bound to one entity),
// AdvancedButton (a plane painted by its own look, answering its own mouse events) and
// CloseButton (a button that removes its plane, or the plane's parent, when clicked).
#pragma once

#include "engine/core/CoreObject.h"
#include "engine/core/EntityKinds.h"
#include "platform/win/types.h"

#include <cstdint>

class Entity;
class PlaneEntity;

class ControlBase : public CoreObject {
public:
    virtual void BindEntity(Entity* entity);
    virtual void MoveBy(std::int32_t dx, std::int32_t dy);
    virtual void SetPosition(std::int32_t x, std::int32_t y);
    virtual void SetZ(std::int32_t z);
    virtual void SetSize(std::int32_t w, std::int32_t h);
    virtual void ScaleSize(double fx, double fy);
    virtual void SetAlpha(double alpha);
    virtual void SetDrawFlags(std::uint32_t flags);
    virtual void SetClipRect(const RECT& rect);
    virtual void AddAngle(double delta);
    virtual void SetAngle(double angle);
    virtual void OrbitAbout(std::int32_t px, std::int32_t py, double angle);
    virtual void Show();
    virtual void Hide();
    virtual void Enable(std::uint32_t on);
    virtual void BringToFront();
    virtual void SendToBack();
    virtual void SetFocus();
    virtual void KillFocus();
    virtual void SetParentById(std::uint32_t parentId);
    virtual void SetParent(ControlRecord* parent);
    virtual void SetEvent(std::uint32_t slot, std::uint32_t code, void* param);
    virtual void RecheckHover();

    // The bound entity of the own record (null without record or entity).
    Entity* BoundEntity() const;

private:
    // Runs f on the bound entity, then refreshes it and, when asked, rechecks the hover.
    template <typename F>
    void OnEntity(F f, bool recheck);
};

// The look fields of a button: what save and restore (events 72 and 73) copy.
struct ButtonLook {
    std::uint32_t lookMode;
    char caption[256];
    std::int32_t captionX;
    std::int32_t captionY;
    COLORREF keyColor;
    COLORREF fillColor;
    COLORREF borderColor;
    ImageFrame image;
    double imageAlpha;
    double imageAngle;
    std::uint32_t state;
    std::uint32_t hotKey;
};

// Button state bits.
constexpr std::uint32_t BTN_HOT = 1;
constexpr std::uint32_t BTN_NORMAL = 2;
constexpr std::uint32_t BTN_PRESSED = 4;

class AdvancedButton : public ControlBase {
public:
    // keyColor: the canvas's drawing key (0 draws transparent pixels over black).
    explicit AdvancedButton(COLORREF keyColor = 0);

    void Release() override;
    std::uint32_t OnMessage(EventRecord* event) override;
    std::uint32_t OnInit() override;
    virtual void InitLook();
    virtual void OnCreated() {}

    void Create(std::uint32_t clickCode, std::int32_t x, std::int32_t y, std::int32_t w,
                std::int32_t h, std::uint32_t visible);
    void SetKeyColor(COLORREF color);
    void SetCaption(std::int32_t x, std::int32_t y, const char* text, std::uint32_t redraw);
    void SetCaptionCentered(const char* text, std::int32_t marginX, std::int32_t marginY,
                            std::uint32_t redraw, std::int32_t fontSize);
    void SetTextColor(COLORREF color, std::uint32_t redraw);
    void SetFillColor(COLORREF color, std::uint32_t redraw);
    void SetImage(const ImageFrame* frame, double angle, double alpha, std::uint32_t redraw);
    void SetBorderColor(COLORREF color, std::uint32_t redraw);
    void SetTag(std::uint32_t value) { m_dwTag = value; }
    std::uint32_t GetTag() const { return m_dwTag; }
    void SetHotKey(std::uint32_t key) { m_look.hotKey = key; }
    void SetSounds(std::uint32_t enter, std::uint32_t press, std::uint32_t leave) {
        m_dwEnterSound = enter;
        m_dwPressSound = press;
        m_dwLeaveSound = leave;
    }
    // User data of the given size (std::malloc'd; freed with the button).
    void SetUserData(void* data, std::uint32_t size);
    void Redraw();

    PlaneEntity* GetPlane() const;
    const ButtonLook& Look() const { return m_look; }
    const EventRecord& ClickCommand() const { return m_click; }
    void SetClickCommand(const EventRecord& command) { m_click = command; }

protected:
    // The click command is sent with a parameter of its own.
    void SendClick();
    void PlaySound(std::uint32_t soundId);
    void SetLook(double alpha);

    std::uint32_t m_dwPlaneId = 0;  // the plane, by its entity id
    ButtonLook m_look{};
    EventRecord m_click{};
    std::uint32_t m_dwEnterSound = 0;
    std::uint32_t m_dwPressSound = 0;
    std::uint32_t m_dwLeaveSound = 0;
    std::uint32_t m_dwTag = 0;
    void* m_pUserData = nullptr;
    std::uint32_t m_dwUserDataSize = 0;
};

class CloseButton : public AdvancedButton {
public:
    void Create(std::uint32_t target, std::uint32_t code, void* param, std::int32_t x,
                std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t visible);
    void SetCloseParent(std::uint32_t flag) { m_dwCloseParent = flag; }
    std::uint32_t OnMessage(EventRecord* event) override;

private:
    std::uint32_t m_dwCloseParent = 0;
};
