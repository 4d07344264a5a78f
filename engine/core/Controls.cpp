// ControlBase, AdvancedButton and CloseButton.
#include "engine/core/Controls.h"

#include "engine/core/EngineCore.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"
#include "engine/render/CaptionFit.h"
#include "platform/win/gbk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// ControlBase.

Entity* ControlBase::BoundEntity() const {
    ControlRecord* record = GetControlRecord();
    if (!record || !m_pCore) return nullptr;
    // The cached pointer is only compared, not dereferenced, so a pointer left behind by an entity
    // that the core no longer finds under this id gives null here.
    Entity* entity = m_pCore->FindEntity(record->entityId);
    return entity == record->entity ? entity : nullptr;
}

// Callers pass recheck as true when the change can alter what the cursor is over. Alpha and the
// clip rectangle pass false, since RecheckHover reads neither of them.
template <typename F>
void ControlBase::OnEntity(F f, bool recheck) {
    Entity* entity = BoundEntity();
    if (!entity) return;
    f(entity);
    entity->Refresh();
    if (recheck) RecheckHover();
}

void ControlBase::BindEntity(Entity* entity) {
    // 144 is 0x90, the value of CTRL_BUTTON: 0x10 (deleting the control removes its entity) plus
    // 0x80 (removing the entity deletes the control), which ties the two lifetimes together.
    if (ControlRecord* record = GetControlRecord()) m_pCore->BindControl(record, entity, 144);
}

void ControlBase::MoveBy(std::int32_t dx, std::int32_t dy) {
    OnEntity([&](Entity* e) { e->MoveBy(dx, dy); }, true);
}

void ControlBase::SetPosition(std::int32_t x, std::int32_t y) {
    OnEntity([&](Entity* e) { e->SetPosition(x, y); }, true);
}

void ControlBase::SetZ(std::int32_t z) {
    OnEntity([&](Entity* e) { e->SetZ(z); }, true);
}

void ControlBase::SetSize(std::int32_t w, std::int32_t h) {
    OnEntity([&](Entity* e) { e->SetSize(w, h); }, true);
}

void ControlBase::ScaleSize(double fx, double fy) {
    OnEntity([&](Entity* e) { e->ScaleSize(fx, fy); }, true);
}

void ControlBase::SetAlpha(double alpha) {
    OnEntity([&](Entity* e) { e->SetAlpha(alpha); }, false);
}

void ControlBase::SetDrawFlags(std::uint32_t flags) {
    OnEntity([&](Entity* e) { e->SetDrawFlags(flags); }, true);
}

void ControlBase::SetClipRect(const RECT& rect) {
    OnEntity([&](Entity* e) { e->SetClipRect(rect); }, false);
}

void ControlBase::AddAngle(double delta) {
    OnEntity([&](Entity* e) { e->AddAngle(delta); }, true);
}

void ControlBase::SetAngle(double angle) {
    OnEntity([&](Entity* e) { e->SetAngle(angle); }, true);
}

void ControlBase::OrbitAbout(std::int32_t px, std::int32_t py, double angle) {
    OnEntity([&](Entity* e) { e->OrbitAbout(px, py, angle); }, true);
}

void ControlBase::Show() {
    OnEntity([](Entity* e) { e->Show(); }, true);
}

void ControlBase::Hide() {
    OnEntity([](Entity* e) { e->Hide(); }, true);
}

void ControlBase::Enable(std::uint32_t on) {
    ControlRecord* record = GetControlRecord();
    if (!record || !BoundEntity()) return;
    // The id and the core are copied to locals first, because after SetEnabled has notified the
    // owner neither the record nor this object may be touched until the id has been found again.
    std::uint32_t id = record->controlId;
    EngineCore* core = m_pCore;
    record->SetEnabled(on);
    // The owner's answer to 69 or 70 may have deleted this object.
    if (core->FindControl(id)) RecheckHover();
}

void ControlBase::BringToFront() {
    ControlRecord* record = GetControlRecord();
    if (!record || !BoundEntity()) return;
    EngineCore* core = m_pCore;
    core->BringToFront(record->controlId);
    // A new stacking order can put another entity under a cursor that has not moved, so the
    // refresh is posted without the rectangle test of RecheckHover.
    core->PostEvent(SYSCMD_MOUSE_REFRESH, nullptr);
}

void ControlBase::SendToBack() {
    ControlRecord* record = GetControlRecord();
    if (!record || !BoundEntity()) return;
    EngineCore* core = m_pCore;
    core->SendToBack(record->controlId);
    core->PostEvent(SYSCMD_MOUSE_REFRESH, nullptr);
}

void ControlBase::SetFocus() {
    if (ControlRecord* record = GetControlRecord()) m_pCore->SetFocusControl(record->controlId);
}

void ControlBase::KillFocus() {
    if (GetControlRecord()) m_pCore->SetFocusControl(0);
}

void ControlBase::SetParentById(std::uint32_t parentId) {
    if (ControlRecord* record = GetControlRecord())
        m_pCore->AddChildControl(parentId, record->controlId);
}

void ControlBase::SetParent(ControlRecord* parent) {
    if (ControlRecord* record = GetControlRecord()) m_pCore->AddChildControl(parent, record);
}

void ControlBase::SetEvent(std::uint32_t slot, std::uint32_t code, void* param) {
    ControlRecord* record = GetControlRecord();
    if (!record || slot >= CONTROL_SLOTS) return;
    // Code 0 stands for the slot's own number: slot 5 with code 0 stores 5. Only slot 0 can
    // therefore be cleared through this method; other slots need the record's own SetEvent. The
    // target is this control itself.
    record->SetEvent(slot, code ? code : slot, record->controlId, param);
}

// Compares what the mouse manager believes is hovered with what the entity's present geometry and
// visibility say, and posts a mouse refresh only when the two disagree. It changes no hover state
// itself.
void ControlBase::RecheckHover() {
    Entity* entity = BoundEntity();
    MouseManager* mouse = FindMouseManager();
    if (!entity || !entity->GetHitTest() || !mouse) return;
    const MouseState& state = mouse->State();
    const EntityGeometry& g = entity->Geometry();
    double px = state.x, py = state.y;
    // For a turned entity the cursor is rotated about the entity's centre instead of rotating the
    // rectangle, so the plain bounds test below still works.
    if (g.angle != 0.0) RotatePointF(state.x, state.y, g.x, g.y, g.angle, 0, &px, &py);
    // Half sizes round up and the comparisons are strict: width 101 centred on 200 gives a half of
    // 51, so 149 < px < 251 covers the 101 whole positions 150 to 250.
    std::int32_t hw = (g.width + 1) / 2, hh = (g.height + 1) / 2;
    bool inside = g.x - hw < px && px < g.x + hw && g.y - hh < py && py < g.y + hh;
    bool hovered = mouse->HoveredEntity() == entity;
    // A hovered entity needs a refresh once it is hidden or the cursor is outside it; one not
    // hovered needs it once it is visible with the cursor inside.
    bool post = hovered ? (!entity->IsVisible() || !inside) : (entity->IsVisible() && inside);
    if (post) m_pCore->PostEvent(SYSCMD_MOUSE_REFRESH, nullptr);
}

// ---------------------------------------------------------------------------------------------
// AdvancedButton.

AdvancedButton::AdvancedButton(COLORREF keyColor) {
    m_look.keyColor = keyColor;
    // 0xff00ff serves as the "no colour" mark: Redraw skips the border while it holds this value.
    // The look mode starts at 0, so neither a fill nor an image is painted until a setter selects
    // one.
    m_look.fillColor = 0xff00ff;
    m_look.borderColor = 0xff00ff;
    m_look.state = BTN_HOT | BTN_NORMAL;
}

PlaneEntity* AdvancedButton::GetPlane() const {
    if (!m_pCore || !m_dwPlaneId) return nullptr;
    // Looked up by id on each call, so once the plane is gone, or if the id names another kind of
    // entity, this gives null and the setters that depend on it do nothing to the canvas.
    return dynamic_cast<PlaneEntity*>(m_pCore->FindEntity(m_dwPlaneId));
}

std::uint32_t AdvancedButton::OnInit() {
    ControlRecord* record = GetControlRecord();
    if (!record) return 0;
    // Each slot sends its own number back to this control, which is how these events reach
    // OnMessage. CE_LDRAG and CE_KEYDOWN have cases there too but get no slot here.
    for (std::uint32_t slot : {CE_ENTER, CE_LEAVE, CE_LBUTTONDOWN, CE_LBUTTONUP, CE_CLICK})
        record->SetEvent(slot, slot, record->controlId, nullptr);
    return 0;
}

void AdvancedButton::InitLook() {
    if (PlaneEntity* plane = GetPlane()) {
        plane->SetAlpha(0.8);
        plane->Refresh();
    }
}

void AdvancedButton::Release() {
    // A non-zero size marks the block as owned. Data registered with size 0 is only referenced and
    // stays the caller's to free. Clearing the fields below makes a second Release harmless.
    if (m_dwUserDataSize) std::free(m_pUserData);
    m_pUserData = nullptr;
    m_dwUserDataSize = 0;
    FreeEventParam(m_click.param);
    m_click = EventRecord{};
}

void AdvancedButton::SetUserData(void* data, std::uint32_t size) {
    if (m_dwUserDataSize) std::free(m_pUserData);
    m_pUserData = data;
    // Null data forces the size to 0, so the ownership mark is not set without a block behind it.
    m_dwUserDataSize = data ? size : 0;
}

void AdvancedButton::Create(std::uint32_t clickCode, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, std::uint32_t visible) {
    if (!m_pCore) return;
    Entity* entity = m_pCore->CreateEntity(BIT_PLANE, "高级按钮", x, y, w, h, 0.0, 1, visible, 1.0);
    auto* plane = dynamic_cast<PlaneEntity*>(entity);
    if (!plane) return;
    plane->Init(w, h, 0xff00ff);
    if (!plane->IsInitialised() || !plane->AttachToLayer(m_pCore->GetScreen(), 4)) {
        // The id has not been stored yet, so a plane that fails to initialise or attach is removed
        // here and the button keeps no link to it.
        m_pCore->RemoveEntity(plane->GetId());
        return;
    }
    // Must be stored before InitLook, which reaches the plane through GetPlane and would find
    // nothing without the id.
    m_dwPlaneId = plane->GetId();
    plane->SetKeyColor(m_look.keyColor);
    InitLook();
    if (ControlRecord* record = GetControlRecord()) m_pCore->BindControl(record, plane, 144);
    // This command carries no parameter and target 0; use SetClickCommand for one that needs them.
    m_click = EventRecord{clickCode, nullptr, 0};
    OnCreated();
}

void AdvancedButton::SetKeyColor(COLORREF color) {
    PlaneEntity* plane = GetPlane();
    if (!plane) return;
    m_look.keyColor = color;
    plane->SetKeyColor(color);
}

void AdvancedButton::SetCaption(std::int32_t x, std::int32_t y, const char* text,
                                std::uint32_t redraw) {
    m_look.captionX = x;
    m_look.captionY = y;
    GbkCopy(m_look.caption, sizeof(m_look.caption), text ? text : "");
    if (redraw) Redraw();
}

void AdvancedButton::SetCaptionCentered(const char* text, std::int32_t marginX,
                                        std::int32_t marginY, std::uint32_t redraw,
                                        std::int32_t fontSize) {
    GbkCopy(m_look.caption, sizeof(m_look.caption), text ? text : "");
    PlaneEntity* plane = GetPlane();
    PlaneCanvas* canvas = plane ? plane->Canvas() : nullptr;
    // Without a canvas there is no size to fit to: the text is still stored, but the caption keeps
    // its former position.
    if (canvas) {
        POINT at = FitCaptionText(canvas->width, canvas->height, m_look.caption, canvas->style,
                                  marginX, marginY, fontSize);
        m_look.captionX = at.x;
        m_look.captionY = at.y;
    }
    if (redraw) Redraw();
}

void AdvancedButton::SetTextColor(COLORREF color, std::uint32_t redraw) {
    if (PlaneEntity* plane = GetPlane()) plane->SetColor(color);
    if (redraw) Redraw();
}

void AdvancedButton::SetFillColor(COLORREF color, std::uint32_t redraw) {
    if (!GetPlane()) return;
    // Mode 2 paints the fill and mode 3 the image, so whichever setter ran last wins. The other's
    // values stay stored but are not painted.
    m_look.lookMode = 2;
    m_look.fillColor = color;
    if (redraw) Redraw();
}

void AdvancedButton::SetImage(const ImageFrame* frame, double angle, double alpha,
                              std::uint32_t redraw) {
    // A null frame keeps the stored image, which lets a caller change only its angle and alpha.
    // The mode still switches to 3.
    if (frame) m_look.image = *frame;
    m_look.lookMode = 3;
    m_look.imageAngle = angle;
    m_look.imageAlpha = alpha;
    if (redraw) Redraw();
}

void AdvancedButton::SetBorderColor(COLORREF color, std::uint32_t redraw) {
    if (!GetPlane()) return;
    m_look.borderColor = color;
    if (redraw) Redraw();
}

// Repaints the whole canvas from m_look, back to front: clear, fill or image, border, then the
// caption, so the text ends up on top. The alpha is derived anew from the state bits, and Refresh
// comes last to take in all of it.
void AdvancedButton::Redraw() {
    PlaneEntity* plane = GetPlane();
    if (!plane) return;
    plane->SetKeyColor(m_look.keyColor);
    plane->Clear();
    if (m_look.lookMode == 2) {
        plane->SetBackground(m_look.fillColor);
    } else if (m_look.lookMode == 3) {
        plane->DrawImage(0, 0, m_look.image, 0, 0, m_look.imageAngle, m_look.imageAlpha, 0xff00ff);
    }
    if (m_look.borderColor != 0xff00ff) plane->SetBorder(m_look.borderColor);
    ControlRecord* record = GetControlRecord();
    if (!plane->IsVisible()) {
        // A hidden button cannot be under the cursor, so the hot bit is dropped and the button
        // does not reappear highlighted. Its alpha tells whether it could be clicked: 0.8 if so,
        // else 0.3.
        m_look.state = (m_look.state & ~BTN_HOT) | BTN_NORMAL;
        plane->SetAlpha(record && record->IsClickable() ? 0.8 : 0.3);
    } else if (m_look.state & BTN_PRESSED) {
        // Tested before the hot bit because a pressed button is usually hot as well. CE_DISABLED
        // sets the same bit, so a disabled button is dimmed here too.
        plane->SetAlpha(0.3);
    } else if (m_look.state & BTN_HOT) {
        plane->SetAlpha(1.0);
    } else if (m_look.state & BTN_NORMAL) {
        plane->SetAlpha(0.8);
    }
    plane->DrawText(m_look.captionX, m_look.captionY, m_look.caption);
    plane->Refresh();
}

void AdvancedButton::PlaySound(std::uint32_t soundId) {
    if (soundId && m_pCore) m_pCore->GetSoundPlayer()->PlaySystemEffect(soundId, "sound");
}

void AdvancedButton::SetLook(double alpha) {
    // Changes only the plane's alpha. The canvas is not repainted, so look fields changed since
    // the last Redraw do not show yet.
    if (PlaneEntity* plane = GetPlane()) {
        plane->SetAlpha(alpha);
        plane->Refresh();
    }
}

void AdvancedButton::SendClick() {
    // Code 0 means that no command is set, and the click is dropped without a message.
    if (!m_pCore || !m_click.code) return;
    // Works on a copy so that m_click keeps its own parameter for the next click and for Release,
    // which frees it.
    EventRecord command = m_click;
    command.param = CopyEventParam(command.param);
    m_pCore->SendEvent(&command, 0);
}

namespace {
// The size a parameter may be read or written with: its recorded size when the engine made it,
// else what the caller promises.
std::size_t ParamRoom(const void* param, std::size_t promised) {
    // With 256 bytes promised, a parameter recorded at 100 bytes gives 100 and one of 400 gives
    // 256. A recorded size of 0 means unknown, and the promise of 256 is used as it is.
    std::size_t known = EventParamSize(param);
    return known ? std::min(known, promised) : promised;
}
}  // namespace

// Handles the button's own events: the mouse cases change the state bits, then set the matching
// alpha directly. Save, restore and user data cases return 0; the others, unknown codes and a null
// event return 1.
std::uint32_t AdvancedButton::OnMessage(EventRecord* event) {
    if (!event) return 1;
    switch (event->code) {
        case CE_ENTER:
            m_look.state = (m_look.state | BTN_HOT) & ~BTN_NORMAL;
            PlaySound(m_dwEnterSound);
            SetLook(1.0);
            return 1;
        case CE_LEAVE:
            m_look.state = (m_look.state & ~BTN_HOT) | BTN_NORMAL;
            PlaySound(m_dwLeaveSound);
            SetLook(0.8);
            return 1;
        case CE_LBUTTONDOWN:
            // The bit is added, not assigned: a hot button goes from 1 to 5, and Redraw, which
            // tests pressed first, shows it at 0.3.
            m_look.state |= BTN_PRESSED;
            PlaySound(m_dwPressSound);
            SetLook(0.3);
            return 1;
        case CE_LBUTTONUP:
            m_look.state = BTN_NORMAL;
            SetLook(1.0);
            return 1;
        case CE_CLICK:
            SendClick();
            return 1;
        case CE_LDRAG:
            // Requires a recorded size that covers a whole MouseState, so a parameter of unknown
            // size (0) is ignored and not read on trust.
            if (event->param && EventParamSize(event->param) >= sizeof(MouseState)) {
                const auto* state = static_cast<const MouseState*>(event->param);
                SetPosition(state->x, state->y);
            }
            return 1;
        case CE_REDRAW:
            Redraw();
            return 1;
        case CE_KEYDOWN: {
            if (!event->param || EventParamSize(event->param) < sizeof(MouseState)) return 1;
            const auto* state = static_cast<const MouseState*>(event->param);
            ControlRecord* record = GetControlRecord();
            PlaneEntity* plane = GetPlane();
            // The hot key obeys the same conditions as a mouse click: enabled, with a click event
            // set, and on a visible plane. It calls SendClick directly and does not pass through
            // the CE_CLICK case.
            if (state->keyDown == m_look.hotKey && record && record->IsClickable() && plane &&
                plane->IsVisible()) {
                PlaySound(m_dwPressSound);
                SendClick();
            }
            return 1;
        }
        case CE_DISABLED:
            // Disabling borrows the pressed bit, so a later Redraw of the visible button keeps it
            // dimmed; CE_ENABLED takes the bit away again.
            m_look.state |= BTN_PRESSED;
            SetLook(0.3);
            return 1;
        case CE_ENABLED:
            m_look.state &= ~BTN_PRESSED;
            SetLook(0.8);
            return 1;
        case CE_SETTEXT: {
            if (!event->param) return 1;
            // The caption is read only within the parameter and the caption's 255 characters.
            std::size_t room = ParamRoom(event->param, sizeof(m_look.caption));
            const char* text = static_cast<const char*>(event->param);
            // The search for the terminator stops at room, so text without one is not read past
            // its end: a 10-byte parameter with no zero gives length 10.
            std::size_t length = strnlen(text, room);
            char caption[sizeof(m_look.caption)];
            // One byte is kept for the terminator: a text of 300 characters with 256 bytes of room
            // has length 256, and 255 bytes are copied.
            std::memcpy(caption, text, std::min(length, sizeof(caption) - 1));
            caption[std::min(length, sizeof(caption) - 1)] = 0;
            SetCaptionCentered(caption, 0, 0, 1, 0);
            return 1;
        }
        case CE_SAVESTATE:
            // The look is copied as raw bytes, so ButtonLook must stay a plain structure without
            // owning members. A parameter recorded as smaller receives only the leading fields.
            if (event->param)
                std::memcpy(event->param, &m_look, ParamRoom(event->param, sizeof(ButtonLook)));
            return 0;
        case CE_RESTORESTATE:
            if (event->param) {
                std::memcpy(&m_look, event->param, ParamRoom(event->param, sizeof(ButtonLook)));
                // The bytes come from outside, so the caption is terminated by force before
                // anything treats it as a string. The plane shows the restored look only at the
                // next Redraw.
                m_look.caption[sizeof(m_look.caption) - 1] = 0;
            }
            return 0;
        case CE_GETUSERDATA:
            // The smaller size wins: a 16-byte block and a parameter of 8 bytes copy 8. Data
            // registered with size 0 copies nothing.
            if (event->param && m_pUserData)
                std::memcpy(event->param, m_pUserData, ParamRoom(event->param, m_dwUserDataSize));
            return 0;
        case CE_SETUSERDATA:
            // Overwrites the registered block in place; its address and size stay as SetUserData
            // left them, so longer input is cut off.
            if (event->param && m_pUserData)
                std::memcpy(m_pUserData, event->param, ParamRoom(event->param, m_dwUserDataSize));
            return 0;
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// CloseButton.

void CloseButton::Create(std::uint32_t target, std::uint32_t code, void* param, std::int32_t x,
                         std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t visible) {
    EngineSystem* system = m_pCore ? m_pCore->GetSystem() : nullptr;
    if (!system) return;
    PlaneEntity* plane = system->CreatePlane(4, x, y, w, h, 0xff00ff, "");
    if (!plane) return;
    // As in AdvancedButton::Create, the id goes in before InitLook, which finds the plane by it.
    m_dwPlaneId = plane->GetId();
    plane->SetKeyColor(m_look.keyColor);
    if (visible) {
        plane->Show();
    } else {
        plane->Hide();
    }
    plane->Refresh();
    InitLook();
    if (ControlRecord* record = GetControlRecord()) m_pCore->BindControl(record, plane, 144);
    // The parameter now belongs to the button: SendClick sends copies of it and Release frees it
    // with FreeEventParam, so the caller must not free it.
    m_click = EventRecord{code, param, target};
    OnCreated();
}

std::uint32_t CloseButton::OnMessage(EventRecord* event) {
    if (!event || event->code != CE_CLICK) return AdvancedButton::OnMessage(event);
    // The base class goes first because it sends the click command held in m_click, which is gone
    // once the plane has been removed.
    std::uint32_t result = AdvancedButton::OnMessage(event);
    // Removing the plane deletes this button with its control: everything needed is read
    // before, and nothing of the button is touched after.
    EngineCore* core = m_pCore;
    PlaneEntity* plane = GetPlane();
    if (!core || !plane) return result;
    Entity* parent = plane->GetParent();
    // The parent is removed only when the flag is set and the plane has one; otherwise the plane
    // itself goes, so a click closes something either way.
    std::uint32_t victim = (m_dwCloseParent && parent) ? parent->GetId() : plane->GetId();
    core->RemoveEntity(victim);
    // The result is a local copy and can still be returned after the button has been deleted.
    return result;
}
