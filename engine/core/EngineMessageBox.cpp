// The engine's own message box: a green plane with white marked-up text on the front layer,
// with OK (and Cancel) close buttons, or fading in and out by itself.
#include "engine/base/EngineUtil.h"
#include "engine/core/Controls.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Screen.h"
#include "platform/win/gbk.h"

#include <memory>

// Shows a text box on a plane of its own and fades it in. ShowMessageBox packs its arguments into
// a MessageBoxDesc, creates the plane and hands the desc to BuildMessageBox, which finds the plane
// by id and lays out the text and buttons. With non-zero flags the fade-out is created and then
// asked to pause; with zero flags both fades share one group and the fade-out is marked to remove
// the box.
std::uint32_t EngineSystem::ShowMessageBox(const char* text, std::uint32_t flags,
                                           std::uint32_t duration, std::int32_t x, std::int32_t y,
                                           std::int32_t w, std::int32_t h, std::uint32_t okCode,
                                           std::uint32_t cancelCode, std::uint32_t target) {
    auto desc = std::make_unique<MessageBoxDesc>();
    desc->flags = flags;
    GbkCopy(desc->text, sizeof(desc->text), text ? text : "");  // at most 1023 bytes
    desc->okCode = okCode;
    desc->cancelCode = cancelCode;
    desc->target = target;
    desc->width = w;
    desc->height = h;
    desc->duration = duration;
    const ScreenView& view = GetScreen()->View();
    // -1000 stands for the middle of the view on that axis, so a view 800 wide gives x = 400.
    if (x == -1000) x = view.width / 2;
    if (y == -1000) y = view.height / 2;
    PlaneEntity* plane = CreatePlane(4, x, y, w, h, 0xff00ff, "");
    if (!plane) return 0;
    std::uint32_t planeId = plane->GetId();
    desc->planeId = planeId;
    BuildMessageBox(desc.get());
    desc.reset();
    Entity* box = m_core.FindEntity(planeId);
    if (!box) return 0;
    box->SetAlpha(0.1);
    ShowObject(box, 1);
    // Longer durations fade in smaller steps: 1000 gives -0.1, 5000 gives -0.02, and from 10000 on
    // the step stays at -0.01, the smallest that StartFade can store.
    double step = duration < 1000 ? -0.1 : duration <= 10000 ? -100.0 / duration : -0.01;
    if (flags) {
        StartFade(box, 0.1, 1.0, 0, 0, 0, nullptr, 0, 0);
        std::uint32_t fadeOut = StartFade(box, step, 0.0, 0, 0, 0, nullptr, 0, 0);
        PauseApply(fadeOut, 0);
        return 999999;
    }
    std::uint32_t group = NewEventId();
    StartFade(box, 0.1, 1.0, group, 0, 0, nullptr, 0, 0);
    return StartFade(box, step, 0.0, group, 0, 0, nullptr, 1, 0);
}

void EngineSystem::BuildMessageBox(MessageBoxDesc* desc) {
    auto* plane = dynamic_cast<PlaneEntity*>(m_core.FindEntity(desc->planeId));
    if (!plane) return;
    plane->SetZ(EngineRand() % 10000 + 10000);
    plane->SetBackground(255);
    plane->SetTextRenderer(GetTextRenderer(), 0);
    std::int32_t s = GetFontSize();
    plane->FitToText(desc->text);
    PlaneCanvas* canvas = plane->Canvas();
    if (!canvas) return;
    bool buttons = (desc->flags & 1) || (desc->flags & 8);
    // Two font heights of extra canvas make room for the buttons below the text, so this must
    // follow FitToText, which sizes the plane to the text alone.
    if (buttons) plane->Resize(canvas->width, canvas->height + 2 * s);
    plane->Entity::SetSize(canvas->width, canvas->height + s);
    plane->SetBackground(0x3FC069);
    plane->SetColor(0xffffff);
    plane->DrawText(0, 0, desc->text);
    plane->SetBorder(0);
    plane->Refresh();
    if (ControlRecord* control = m_core.CreateControl(plane->GetId(), CTRL_BUTTON))
        control->SetEventBase(CE_LDRAG, SYSCMD_LOOK_BASE, 0, nullptr);
    // Without bit 1 no button is made, whatever bit 8 says; the left-drag event above is set
    // either way.
    if (!(desc->flags & 1)) return;
    std::int32_t left = plane->GetLeft(), bottom = plane->GetBottom();
    auto makeButton = [&](const char* caption, std::uint32_t code, std::int32_t bx) {
        CloseButton* button =
            CreateCloseButton(desc->target, code, nullptr, bx, bottom - s, 3 * s, 2 * s, 1);
        button->SetFillColor(0xffffff, 0);
        button->SetBorderColor(0, 0);
        button->SetCaptionCentered(caption, 0, 0, 1, 0);
        // One above the plane's own random z, so the button lies in front of its box.
        button->SetZ(plane->GetZ() + 1);
        if (Entity* entity = button->BoundEntity()) entity->Refresh();
        button->SetCloseParent(1);
        if (Entity* entity = button->BoundEntity()) plane->AddChild(entity, 0x1802F);
    };
    if (desc->flags & 8) {
        // The pair sits at the thirds of the canvas: a width of 300 puts OK at left + 100 and
        // Cancel at left + 200.
        makeButton("确定", desc->okCode, left + canvas->width / 3);
        makeButton("取消", desc->cancelCode, left + 2 * canvas->width / 3);
    } else {
        makeButton("确定", desc->okCode, plane->GetX());
    }
}
