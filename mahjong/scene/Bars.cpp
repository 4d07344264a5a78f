// The table's objects that are not tiles, built once by InitData: the operation bar with the
// five claim buttons, the system bar with the player's commands, the start and see-tiles
// buttons, the clock, the dice, the seat planes with their marks and the wind discs, the info
// plane, the tooltip board, the auto-play banner, the sort hint and the pool of tile entities
// and tile controls; and the system bar's commands (music, skin, sort, auto-play, screenshot)
// and the looker's see-tiles request.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/EngineUtil.h"
#include "engine/core/ApplyCallbacks.h"
#include "engine/core/ButtonFrame.h"
#include "engine/core/Controls.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"
#include "engine/core/SoundPlayer.h"
#include "engine/render/ImageRecord.h"
#include "framework/GameFormView.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/SidePanels.h"
#include "mahjong/scene/JpegFile.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"

namespace {

// COLORREF keeps red in the low byte, then green, then blue. Magenta reads the same either way
// round, but 0x4B967D below is red 125, green 150, blue 75, and goes into the chat tags in decimal
// as 4953725.
constexpr COLORREF kKeyColor = 0xff00ff;
constexpr COLORREF kSystemRed = 255;
constexpr COLORREF kSystemGreen = 0x4B967D;
constexpr int kChildLinks = 0x1802E;  // move, z, refresh, alpha, show and turn with the parent
constexpr int kMarkLinks = 0x18022;
// The frame count and size must fit the dice pictures, because CreateDiceSequence cuts each of its
// twelve strips with these same values.
constexpr int kDiceFrames = 9;
constexpr int kDiceWidth = 106;
constexpr int kDiceHeight = 99;
constexpr int kDiceFrameMs = 60;
constexpr int kSortParticles = 60;
constexpr COLORREF kAutoPlayOnBorder = RGB(255, 220, 0);

// A system-bar button: an engine button that also reports hovering, so that the scene shows its
// tooltip (its caption is kept here and handed out with the hover event, never freed by it).
class BarButton : public AdvancedButton {
public:
    explicit BarButton(COLORREF key) : AdvancedButton(key) {}
    void SetCaptionTag(const char* tag) {
        // The text is copied, so the caller's string need not outlive the call. It is cut to 31
        // bytes plus the terminator, and null gives an empty caption.
        std::snprintf(m_tag, sizeof m_tag, "%s", tag ? tag : "");
    }
    // The two hover events are answered here with 1 and do not reach the base class. Everything
    // else does, as do the hover events while no core is attached.
    std::uint32_t OnMessage(EventRecord* event) override {
        if (event && event->code == CE_HOVER && m_pCore) {
            // The event carries a pointer into this object and no copy, so the button has to exist
            // until the event has been handled.
            m_pCore->PostEvent(MJEV_BUTTON_HOVER, m_tag);
            return 1;
        }
        if (event && event->code == CE_HOVERMOVE && m_pCore) {
            m_pCore->PostEvent(MJEV_BUTTON_HOVER_MOVE, nullptr);
            return 1;
        }
        return AdvancedButton::OnMessage(event);
    }

private:
    char m_tag[32] = {};
};

// A new bar button registered with the core, attached, given a control record of its own and
// initialised (as the engine makes its own buttons).
BarButton* MakeBarButton(EngineCore* core, COLORREF key) {
    // OnInit comes last so that it finds the core and the control record already in place. The
    // core must not be null, and the button is handed over to it without being kept here.
    auto* button = new BarButton(key);
    core->RegisterObject(button);
    button->AttachCore(core);
    button->SetControlRecord(core->NewControl());
    button->OnInit();
    return button;
}

// Gives null for a null control and for one whose owner is not a BarButton, such as a control made
// by CreateIcon. Callers must test the result before using it.
BarButton* OwnerButton(ControlRecord* control) {
    return control ? dynamic_cast<BarButton*>(control->owner) : nullptr;
}

// The auto-play banner's letters change colour every tick (never to the key or to white, the
// colour of their outline); the colour now shown is kept in word 6.
std::uint32_t BannerColourStep(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    // A result of 1 means only that the entity is no plane; each other path returns 0, whether or
    // not the colour changed.
    auto* plane = dynamic_cast<PlaneEntity*>(entity);
    if (!plane) return 1;
    // A few draws at most: a random source that keeps giving the key or white leaves the
    // colour as it is rather than holding the frame.
    COLORREF next = p->w[6];
    for (int tries = 0; tries < 8; ++tries) {
        const COLORREF drawn = RGB(EngineRand() & 0xFF, EngineRand() & 0xFF, EngineRand() & 0xFF);
        // White letters would be merged with their outline, and the next replacement would then
        // recolour both. Letters in the key colour would be lost against the background in the
        // same way.
        if (drawn == kKeyColor || drawn == 0xFFFFFF) continue;
        next = drawn;
        break;
    }
    // Reached with an unchanged colour when all eight draws were rejected or the draw hit the
    // colour already shown; the plane then needs no repaint.
    if (next == p->w[6]) return 0;
    // The letters are found by their present colour, so w[6] must match what is on the plane
    // exactly. It is therefore updated only after the replacement; if the two drifted apart, later
    // steps would find nothing to recolour.
    plane->ReplaceColor(p->w[6], next);
    p->w[6] = next;
    plane->Refresh();
    return 0;
}

// The rectangle of a canvas's pixels that are not the colour key (the whole canvas when all
// are).
RECT OpaqueRect(const PlaneCanvas* canvas) {
    // With no canvas or no pixels the result is an all-zero rectangle, unlike the fully keyed
    // canvas below, which gives its whole area.
    if (!canvas || !canvas->pixels) return RECT{};
    // Starts inside out, with left and top at the far edge and right and bottom at 0, so that the
    // first opaque pixel sets all four sides.
    RECT r{canvas->width, canvas->height, 0, 0};
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x) {
            // The top byte of a pixel is its alpha; 0 marks a pixel that shows nothing.
            if ((canvas->pixels[std::size_t(y) * canvas->width + x] >> 24) == 0) continue;
            r.left = std::min<LONG>(r.left, x);
            r.top = std::min<LONG>(r.top, y);
            // Right and bottom lie one past the last pixel, as usual for a RECT. A single opaque
            // pixel at (3, 5) gives left 3, top 5, right 4, bottom 6, which is 1 by 1.
            r.right = std::max<LONG>(r.right, x + 1);
            r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    }
    // Right is still 0 here when no opaque pixel was met.
    if (r.right <= r.left) return RECT{0, 0, canvas->width, canvas->height};
    return r;
}

CGameApp* App0() {
    return CGameApp::Get();
}

}  // namespace

// ---- Buttons ----

void CMJGame2::GetBarButtonFrame(int code, ImageFrame* out) {
    // The frame is cleared before the search, so a code missing from the table leaves an all-zero
    // frame rather than the values of the caller's previous button.
    if (!out) return;
    *out = ImageFrame{};
    struct Look {
        int code;
        int picture;
        int x;
    };
    // Source offsets inside the two strips: operation buttons 40 pixels apart, system buttons 30
    // apart from 60 on. The offsets are fixed while the sizes come from members, so a change of
    // button size or strip layout has to be matched here.
    static const Look kLooks[] = {
        {MJEV_CHI, PIC_OP_BUTTONS, 80},   {MJEV_PENG, PIC_OP_BUTTONS, 0},
        {MJEV_GANG, PIC_OP_BUTTONS, 40},  {MJEV_HU, PIC_OP_BUTTONS, 120},
        {MJEV_PASS, PIC_OP_BUTTONS, 160}, {MJEV_MUSIC, PIC_BUFF, 60},
        {MJEV_SKIN, PIC_BUFF, 90},        {MJEV_SORT, PIC_BUFF, 120},
        {MJEV_AUTOPLAY, PIC_BUFF, 150},   {MJEV_SCREENSHOT, PIC_BUFF, 180},
    };
    for (const Look& look : kLooks) {
        if (look.code != code) continue;
        // The strip decides which pair of sizes applies. MJEV_SORT, for example, gives the
        // PIC_BUFF image at x 120 with the system button's width and height.
        const bool op = look.picture == PIC_OP_BUTTONS;
        out->imageId = m_pictures[look.picture];
        out->x = look.x;
        out->y = 0;
        out->width = op ? m_nOpButtonWidth : m_nSysButtonWidth;
        out->height = op ? m_nOpButtonHeight : m_nSysButtonHeight;
        if (ImageRecord* image = GetImage(out->imageId)) out->pixels = image->pixels;
        return;
    }
}

// Makes a plain image and lays a control over it, in contrast to NewBarButton, which makes a
// button object. Null comes back when either part fails, and the callers store that null, so users
// of the buttons must test for it.
ControlRecord* CMJGame2::CreateIcon(int x, int y, const ImageFrame& frame, int clickCode,
                                    COLORREF backColor) {
    ImageEntity* icon = CreateImageEx(4, x, y, frame.imageId, frame.x, frame.y, frame.width,
                                      frame.height, 0, "图标", backColor);
    if (!icon) return nullptr;
    icon->SetAlpha(0.8);
    icon->Refresh();
    ControlRecord* control = CreateControl(icon->GetId(), 0);
    if (!control) return nullptr;
    control->SetEnabled(1);
    SetControlEvent(control, CE_ENTER, MJEV_BUTTON_ENTER);
    // Leaving, pressing and releasing run a system command, while entering posts an event to the
    // scene. The click code goes into the separate click-command slot, beside the system command
    // for the click itself.
    for (std::uint32_t slot : {CE_LEAVE, CE_LBUTTONDOWN, CE_LBUTTONUP})
        SetControlSystemEvent(control, slot, SYSCMD_LOOK_BASE);
    SetControlEvent(control, CE_CLICK, SYSCMD_CLICK);
    SetControlEvent(control, CE_CLICKCOMMAND, static_cast<std::uint32_t>(clickCode));
    return control;
}

// Returns the control record and not the button. OwnerButton gets back from the record to the
// BarButton when its border, hover events or click command must be changed.
ControlRecord* CMJGame2::NewBarButton(int x, int y, const ImageFrame& frame, int clickCode,
                                      const char* tag, COLORREF keyColor) {
    BarButton* button = MakeBarButton(GetEngineCore(), keyColor);
    // Create gives the button its id and size before the picture is set; the click code serves as
    // the id.
    button->Create(static_cast<std::uint32_t>(clickCode), x, y, frame.width, frame.height, 0);
    button->SetKeyColor(keyColor);
    button->SetImage(&frame, 0.0, 1.0, 1);
    button->SetCaptionTag(tag);
    return button->GetControlRecord();
}

// Makes the buttons first, off screen, and then hands them to the two bars. The pictures and both
// m_barFrames entries must be loaded before this runs, and BuildBarSurfaces and the slide methods
// use the bar made here.
void CMJGame2::CreateSystemBar() {
    ImageFrame frame{};
    GetImageFrame(&frame, m_pictures[PIC_START], 0);
    m_pStartButton = CreateIcon(-1000, -1000, frame, MJEV_START, kKeyColor);
    GetImageFrame(&frame, m_pictures[PIC_ASK_KANPAI], 0);
    m_pKanpaiButton = CreateIcon(-1000, -1000, frame, MJEV_ASK_KANPAI, kKeyColor);
    // Operation buttons: 1 peng, 2 gang, 3 chi, 4 hu, 5 pass.
    static const int kOpCodes[6] = {0, MJEV_PENG, MJEV_GANG, MJEV_CHI, MJEV_HU, MJEV_PASS};
    // The array is indexed by claim option, which starts at 1, so entry 0 gets no button here.
    for (int i = 1; i <= 5; ++i) {
        GetBarButtonFrame(kOpCodes[i], &frame);
        m_opButtons[i] = CreateIcon(-1000, -1000, frame, kOpCodes[i], kKeyColor);
    }
    m_pOpBar = CreateButtonFrame(5, m_barFrames[0]);
    if (m_pOpBar) {
        // Slot order on the bar differs from the claim option numbers: pass takes slot 0 and chi
        // slot 4. The table translates one into the other.
        static const int kSlots[5] = {CLAIM_OPTION_PASS, CLAIM_OPTION_HU, CLAIM_OPTION_GANG,
                                      CLAIM_OPTION_PENG, CLAIM_OPTION_CHI};
        for (int slot = 0; slot < 5; ++slot)
            m_pOpBar->OnButton(slot, m_opButtons[kSlots[slot]]);
    }
    // Five slots: music, skin, sort, auto-play, screenshot (no empty one).
    m_pSysBar = CreateButtonFrame(5, m_barFrames[1]);
    // Every button a round picture of the strip (the screenshot button was a filled square
    // whose caption "截屏" did not fit its 30 pixels); the caption is the hover note's.
    static const struct {
        int code;
        const char* caption;
    } kSystem[5] = {{MJEV_MUSIC, "音乐"},
                    {MJEV_SKIN, "换肤"},
                    {MJEV_SORT, "排序"},
                    {MJEV_AUTOPLAY, "托管"},
                    {MJEV_SCREENSHOT, "截屏"}};
    // The index is also the slot on the bar and the place in m_sysButtons. ToggleAutoPlay reaches
    // its button as entry 3, so reordering kSystem means changing that index too.
    for (int i = 0; i < 5; ++i) {
        GetBarButtonFrame(kSystem[i].code, &frame);
        m_sysButtons[i] =
            NewBarButton(-1000, -1000, frame, kSystem[i].code, kSystem[i].caption, kKeyColor);
    }
    for (int i = 0; i < 5; ++i) {
        if (m_pSysBar) m_pSysBar->OnButton(i, m_sysButtons[i]);
        if (BarButton* button = OwnerButton(m_sysButtons[i])) {
            // BarButton::OnMessage posts the hover events itself, so these two slots carry the
            // event code 0.
            button->SetEvent(CE_HOVER, 0, nullptr);
            button->SetEvent(CE_HOVERMOVE, 0, nullptr);
        }
    }
    m_pSysBarArrow = CreateImage(4, -1000, -1000, m_pictures[PIC_SYSBAR_ARROW], 0, 0, 0, 0,
                                 "系统栏箭头", kKeyColor);
    Entity* bar = m_pSysBar ? m_pSysBar->GetFrameEntity() : nullptr;
    // The arrow lies 100 above the bar; BuildBarSurfaces puts the tooltip at 50 above it, between
    // the two.
    if (m_pSysBarArrow && bar) m_pSysBarArrow->SetZ(bar->GetZ() + 100);
}

// ---- Table objects ----

void CMJGame2::CreateClockEntities() {
    const std::uint32_t digits = m_pictures[PIC_CLOCK_DIGITS];
    m_pClockFace =
        CreateImage(2, -500, -500, m_pictures[PIC_CLOCK], 0, 0, 65, 65, "计时钟", kKeyColor);
    m_pClockHand =
        CreateImage(2, -500, -500, m_pictures[PIC_CLOCK_HAND], 0, 0, 56, 56, "钟指针", kKeyColor);
    // The digits stand 8 apart, which is their own width, so they sit side by side around the
    // face's x of -500.
    m_pClockTens = CreateImage(2, -504, -500, digits, 0, 0, 8, 17, "数字", kKeyColor);
    m_pClockOnes = CreateImage(2, -496, -500, digits, 0, 0, 8, 17, "数字", kKeyColor);
    // The stacking is face, hand, digits, so that the hand passes behind the figures.
    if (m_pClockFace) m_pClockFace->SetZ(5000);
    if (m_pClockHand) m_pClockHand->SetZ(5001);
    for (ImageEntity* digit : {m_pClockTens, m_pClockOnes})
        if (digit) digit->SetZ(5002);
    // Attached only after positions and depths are set. From then on the parts follow the face,
    // and moving or hiding the face is enough for the whole clock.
    for (Entity* child : {static_cast<Entity*>(m_pClockHand), static_cast<Entity*>(m_pClockTens),
                          static_cast<Entity*>(m_pClockOnes)})
        AddChildEntityPtr(m_pClockFace, child, kChildLinks);
    m_dwClockGroup = NewEventId();
}

// Overwrites the bindings without deleting any entity they held, so it is meant to run once per
// table, after the tile size and the face pictures are known.
void CMJGame2::CreateTilePool() {
    for (TileBinding& b : m_bindings)
        b = TileBinding{};
    const int blank = GetFaceImageIndex(TILE_UNKNOWN);
    const std::uint32_t faces = m_pictures[PIC_LARGE_FACES];
    for (TileBinding& b : m_bindings) {
        // The faces lie side by side in one picture, so the source x is face index times tile
        // width: index 3 with tiles 40 wide starts at 120.
        b.entity = CreateImage(2, -100, -100, faces, blank * m_nLargeWidth, 0, m_nLargeWidth,
                               m_nLargeHeight, "麻将", kKeyColor);
        // Marks the entity as bound to no tile. Zero would not do, since AutoPlayStep accepts 0 as
        // a tile id.
        b.tile = -1;
    }
    m_pFlyingTile = CreateImage(2, -100, -100, faces, blank * m_nLargeWidth, 0, m_nLargeWidth,
                                m_nLargeHeight, "飞牌", kKeyColor);
    m_dwFlyingGroup = NewEventId();
}

void CMJGame2::CreateTileControls() {
    // Starts at 1; entry 0 gets no control here, so code that walks the array must not count on
    // one there.
    for (int i = 1; i < MJ_TILE_CONTROLS; ++i)
        m_tileControls[i] = NewControl();
}

void CMJGame2::CreateInfoPlane() {
    RECT score{};
    GetScoreRect(&score);
    const int w = score.right - score.left;
    const int h = score.bottom - score.top;
    // The plane is placed by its centre: a score rectangle from 100 to 300 has width 200 and
    // centre 200. An empty rectangle still gives a plane of 1 by 1.
    m_pInfoPlane = CreatePlane(2, score.left + w / 2, score.top + h / 2, w > 0 ? w : 1,
                               h > 0 ? h : 1, kKeyColor, "信息");
    if (m_pInfoPlane) {
        m_pInfoPlane->SetZ(100);
        ShowObject(m_pInfoPlane, 0);
    }
}

void CMJGame2::CreateSeatMarks() {
    // Clearing the table leaves used at 0 in all entries but the banker's, which is filled in
    // below.
    std::memset(m_markTable, 0, sizeof m_markTable);
    SeatMarkDesc& banker = m_markTable[1];
    banker.used = 1;
    std::snprintf(banker.caption, sizeof banker.caption, "%s", "庄家");
    banker.imageId = m_pictures[PIC_BUFF];
    banker.width = 30;
    banker.height = 30;
    const SIZE disc = GetWindDiscSize();
    for (int i = 0; i < 4; ++i) {
        // Disc i shows column i of the winds picture. PlaceWindMarks depends on this order when it
        // deals the discs round the table.
        m_windDiscs[i] = CreateImage(2, -1000, -1000, m_pictures[PIC_WINDS], disc.cx * i, 0,
                                     disc.cx, disc.cy, "风", kKeyColor);
        if (!m_windDiscs[i]) continue;
        m_windDiscs[i]->SetZ(30);
        m_windDiscs[i]->SetAlpha(0.7);
        ShowObject(m_windDiscs[i], 0);
    }
}

void CMJGame2::CreateSeatPlanes() {
    for (int p = 0; p < MJ_POSITIONS; ++p) {
        SeatBlock& seat = m_seats[p];
        seat.textPlane = CreatePlane(2, -1000, -1000, 200, 50, kKeyColor, "座位");
        if (!seat.textPlane) continue;
        seat.textPlane->SetZ(2000);
        ShowObject(seat.textPlane, 0);
        // The marks are placed relative to the plane's corner while the plane is still upright.
        // They are attached next and the plane is turned last; turning it earlier would put the
        // corner elsewhere.
        const POINT corner = seat.textPlane->GetTopLeft();
        for (int i = 0; i < MJ_SEAT_MARKS; ++i) {
            ImageEntity* mark =
                CreateImage(2, -1000, -1000, m_pictures[PIC_BUFF], 0, 0, 30, 30, "标记", kKeyColor);
            seat.marks[i] = mark;
            if (!mark) continue;
            mark->SetZ(2001);
            // Mark 0 gets place 0, and the marks after it all start at place 1.
            PlaceSeatMark(i ? 1 : 0, corner.x, corner.y, mark);
            AddChildEntityPtr(seat.textPlane, mark, kMarkLinks);
        }
        // Positions 0 and 2 are turned to opposite sides; 1 and 3, the latter being the own seat,
        // stay level.
        if (p == 0) seat.textPlane->SetAngle(270);
        if (p == 2) seat.textPlane->SetAngle(90);
    }
}

void CMJGame2::CreateDiceSequence() {
    // The twelve dice pictures must have consecutive numbers from PIC_DICE_FIRST on.
    for (int i = 0; i < 12; ++i)
        BuildFrameStrip(&m_diceStrips[i], kDiceFrames, m_pictures[PIC_DICE_FIRST + i], kDiceWidth,
                        kDiceHeight, kDiceFrameMs);
    // The loop variable is a reference to the pointer, so the new entity is stored in m_dice
    // itself.
    for (SequenceEntity*& die : m_dice) {
        // Without a strip of its own: the sequence would free a strip it was made with, and
        // the dice strips are the scene's.
        die = CreateSequence(2, -1000, -1000, nullptr, "骰子");
        if (!die) continue;
        // Made without a strip, the die has no frames to take a size from, so it is given the size
        // of the dice frames.
        die->SetSize(kDiceWidth, kDiceHeight);
        die->SetZ(5000);
        ShowObject(die, 0);
    }
    m_dwDiceGroups[0] = NewEventId();
    m_dwDiceGroups[1] = NewEventId();
}

void CMJGame2::SetupMouseHover() {
    SetMouseEvent(CE_LEAVE, MJEV_MOUSE_LEAVE, 0);
    SetHoverTime(500);
}

// Runs after CreateSystemBar, whose bar gives the tooltip its depth, and after the tile size is
// known, which goes into the particle parameters.
void CMJGame2::BuildBarSurfaces() {
    // The auto-play banner above the clock, its letters changing colour while it shows.
    RECT box{};
    GetInfoBoxRect(&box);
    ImageRecord banner{};
    // The record was zeroed first, so a picture that cannot be found leads to a plane of 1 by 1
    // instead of one without size.
    GetImageRecord(&banner, m_pictures[PIC_AUTOPLAY]);
    const int bw = banner.width > 0 ? banner.width : 1;
    const int bh = banner.frameHeight > 0 ? banner.frameHeight : 1;
    m_pAutoPlayBanner = CreatePlane(2, (box.left + box.right) / 2, (box.top + box.bottom) / 2, bw,
                                    bh, kKeyColor, "托管");
    if (m_pAutoPlayBanner) {
        m_pAutoPlayBanner->SetZ(5010);
        DrawPlane(m_pAutoPlayBanner->GetId(), bw / 2, bh / 2, bw, bh, m_pictures[PIC_AUTOPLAY], 0,
                  0, bw, bh, 0, 0.0, 1.0, 0, 0);
        // Measured after the drawing, because an undrawn plane has no letters to measure, and
        // before the banner is placed.
        m_bannerInk = OpaqueRect(m_pAutoPlayBanner->Canvas());
        PlaceAutoPlayBanner();
        ShowObject(m_pAutoPlayBanner, 0);
        ApplyParams colour;
        InitApplyParams(&colour, 100, 0, nullptr, 0);
        // This is pure red as a COLORREF and must be the colour the letters have in the picture,
        // since the first BannerColourStep replaces exactly this value.
        colour.w[6] = 255;
        // Paused until auto-play starts.
        m_dwBannerApply =
            AddApplyBlock(m_pAutoPlayBanner->GetId(), colour, BannerColourStep, 0, 0, 1, 0);
    }
    // The tooltip board of the system bar.
    ImageRecord note{};
    GetImageRecord(&note, m_pictures[PIC_NOTE_BOARD]);
    m_pTooltip = CreatePlane(4, -1000, -1000, note.width > 0 ? note.width : 1,
                             note.frameHeight > 0 ? note.frameHeight : 1, kKeyColor, "说明板");
    if (m_pTooltip) {
        Entity* bar = m_pSysBar ? m_pSysBar->GetFrameEntity() : nullptr;
        // Without a system bar the tooltip falls back to depth 50.
        m_pTooltip->SetZ((bar ? bar->GetZ() : 0) + 50);
        ShowObject(m_pTooltip, 0);
    }
    // The sort hint: a hand with five particle sprays that sweeps along the own hand.
    m_pSortHint =
        CreateImage(2, -1000, -1000, m_pictures[PIC_SORT_HAND], 0, 0, 0, 0, "手", kKeyColor);
    // Drawn before the early return, so the group id exists even when the hint image could not be
    // made.
    m_dwSortGroup = NewEventId();
    if (!m_pSortHint) return;
    m_pSortHint->SetZ(3000);
    ShowObject(m_pSortHint, 0);
    for (ParticleEntity*& spray : m_sortParticles) {
        spray = CreateParticles(2, -1000, -1000, m_pictures[PIC_PARTICLE], 0, 0, 20, 20, 0,
                                MakeParticle, StepParticle, "粒子");
        if (!spray) continue;
        // Just below the hint's 3000, so the particles come out from behind the hand.
        spray->SetZ(2990);
        // Each spray gets a block of its own from malloc, handed over through SetEmitter and not
        // freed in this method. When the allocation fails, the spray is given null.
        auto* params = static_cast<ParticleParams*>(std::malloc(sizeof(ParticleParams)));
        if (params) *params = ParticleParams{m_nLargeWidth, m_nLargeHeight, 30, 4, 0};
        // The spray starts with no particles and stopped; SortHandCommand sets the real count and
        // starts it.
        spray->SetEmitter(0, 0, params);
        spray->SetRunning(0);
        AddChildEntityPtr(m_pSortHint, spray, kChildLinks);
    }
}

// ---- Wind discs and the system bar's slide ----

void CMJGame2::PlaceWindMarks() {
    CMJGameData* data = GetGameData();
    // Without game data the chair is -1. A negative position hides all four discs below.
    const int banker = PositionFromChair(data ? data->GetBankerChair() : -1);
    for (int i = 0; i < 4; ++i) {
        ImageEntity* disc = m_windDiscs[i];
        if (!disc) continue;
        if (banker < 0) {
            ShowObject(disc, 0);
            continue;
        }
        // Disc 0 goes to the banker and the others follow by falling position; adding 4 keeps the
        // remainder from going negative. With the banker at position 1, discs 0 to 3 go to
        // positions 1, 0, 3 and 2.
        const POINT at = GetSeatMarkPoint((banker + 4 - i) % 4);
        MoveObject(disc, at.x, at.y);
        ShowObject(disc, 1);
    }
}

void CMJGame2::SlideSystemBarOut() {
    Entity* bar = m_pSysBar ? m_pSysBar->GetFrameEntity() : nullptr;
    if (!bar) return;
    if (!IsSmallScreen()) {
        ShowObject(bar, 1);
        m_bSysBarOut = 1;
        return;
    }
    // A slide still running the other way is stopped first, or both would move the bar at once.
    StopApplies(bar->GetId(), 0, 0);
    // The target is the bar's centre, so half the width puts its left edge at 0.
    StartMove(bar, 0, bar->GetWidth() / 2, bar->GetY(), 50, 30, 0, nullptr, 0);
    if (m_pSysBarArrow) ShowObject(m_pSysBarArrow, 0);
    m_bSysBarOut = 1;
}

void CMJGame2::SlideSystemBarIn() {
    Entity* bar = m_pSysBar ? m_pSysBar->GetFrameEntity() : nullptr;
    if (!bar) return;
    if (IsSmallScreen()) {
        // The width of the first item is the part that stays in view. For a bar 200 wide with a
        // first item of 30 the centre goes to -70, so the bar covers -170 to 30. Without frame
        // data the bar leaves the view entirely.
        const int first =
            m_barFrames[1] && m_barFrames[1]->count ? m_barFrames[1]->items[0].width : 0;
        StopApplies(bar->GetId(), 0, 0);
        StartMove(bar, 0, first - bar->GetWidth() / 2, bar->GetY(), 50, 30, MJEV_SYSBAR_IN, nullptr,
                  0);
    }
    // Cleared at once, not when the slide ends; the arrival is reported separately by
    // MJEV_SYSBAR_IN. On a large screen the flag changes while the bar stays where it is.
    m_bSysBarOut = 0;
}

// ---- System-bar commands ----

void CMJGame2::ToggleMusic() {
    SoundPlayer* player = GetEngineCore()->GetSoundPlayer();
    // Decided by what the player is really doing, not by m_bMusic, so a press after the music has
    // ended starts it again.
    if (player->IsOpen() && player->IsPlaying()) {
        player->CloseMusic();
        m_bMusic = 0;
        return;
    }
    player->OpenMusic("default.mp3");
    player->PlayMusic();
    m_bMusic = 1;
}

void CMJGame2::NextSkin() {
    int index = m_nStyle;
    int next = -1;
    // Looks at the two other places of the three, in a circle: from 2 it tries 0 and then 1. Empty
    // names and the style now in use are passed over.
    for (int tries = 0; tries < 2; ++tries) {
        index = (index + 1) % 3;
        if (m_szStyle[index][0] && std::strcmp(m_szStyle[index], m_szCurrentStyle) != 0) {
            next = index;
            break;
        }
    }
    // With no other style to go to, nothing has been touched yet and the table stays as it is.
    if (next < 0) return;
    // The new pictures must be loaded first, since the back image, the bars and the tiles below
    // all draw from them.
    LoadTablePictures(m_szStyle[next]);
    m_nStyle = next;
    if (Screen* screen = GetScreen())
        screen->SetBackImage(m_pictures[PIC_TABLE_CLOTH], 0, 0, 744, 710, 1);
    for (int i = 0; i < 2; ++i) {
        BUTTONFRAME* bar = i ? m_pSysBar : m_pOpBar;
        if (!bar) continue;
        bar->SetButtonCount(-1, m_barFrames[i], 0);
        if (Entity* entity = bar->GetFrameEntity()) ShowObject(entity, 1);
    }
    RebindTiles(TILE_KIND_ALL);
    InvalidateAll();
    // The side panes take the new style's colours.
    FollowTableStyle();
    SoundPlayer* player = GetEngineCore()->GetSoundPlayer();
    if (player->IsOpen() && player->IsPlaying()) {
        // The first call closes the music and the second opens it afresh, so playing music is
        // restarted and silence stays silence.
        ToggleMusic();
        ToggleMusic();
    }
    PostEventTo(MJEV_BUTTON_HOVER_MOVE, nullptr, 0, 0);
}

void CMJGame2::SortHandCommand() {
    if (m_pSortHint && IsEventRunning(m_dwSortGroup)) return;
    // The hand is left alone while a choice is pending or a tile is marked, since both refer to
    // tiles where they now lie.
    if (GetInputState() != INPUT_NONE || HasMarkedHandTile()) return;
    PlaySound(29108, 0x11);
    if (!m_pSortHint) return;
    m_pSortHint->SetSize(3 * m_nLargeWidth, m_nLargeHeight);
    ShowObject(m_pSortHint, 1);
    const int last = GetLastHandIndex(3);
    if (last < 0) return;
    RECT area{};
    GetHandRect(3, &area);
    const TileRecord& r = m_hands[3][last];
    // Tile positions are relative to the hand's rectangle, hence the added top; a quarter of the
    // tile height lowers the hint a little over the tiles.
    const int y = area.top + r.nY + m_nLargeHeight / 4;
    m_pSortHint->SetAlpha(1.0);
    MoveObject(m_pSortHint, area.left + r.nX + m_nLargeWidth, y);
    for (ParticleEntity* spray : m_sortParticles) {
        if (!spray) continue;
        spray->SetEmitter(kSortParticles, 10, nullptr);
        StartParticles(spray, 0, 0, nullptr, 0);
    }
    // Moves level from one tile width past the last tile's left edge to the first tile. The hand
    // is not reordered here: MJEV_SORT_DONE at the end of the sweep announces that the moment has
    // come.
    StartMoveEx(m_pSortHint, m_dwSortGroup, area.left + m_hands[3][0].nX, y, 3, 0, 0, 0.3, 30,
                MJEV_SORT_DONE, nullptr, 0, 0);
}

void CMJGame2::ToggleAutoPlay() {
    if (IsLooker() || !m_pAutoPlayBanner) return;
    char line[160];
    ControlRecord* button = m_sysButtons[3];
    BarButton* owner = OwnerButton(button);
    // The banner's visibility is the on/off state that this toggle reads, so showing or hiding the
    // banner elsewhere would reverse the meaning of the next call.
    if (!m_pAutoPlayBanner->IsVisible()) {
        ShowObject(m_pAutoPlayBanner, 1);
        GetEngineCore()->ResumeApply(m_dwBannerApply);
        std::snprintf(line, sizeof line,
                      "<c=%d>[系统]<c=%d>游戏已进入系统托管状态，点击鼠标左键解除!\r\n",
                      static_cast<int>(kSystemRed), static_cast<int>(kSystemGreen));
        CGameApp::AddChatText(line);
        m_nAutoPlay = 3;
        // The button shows its on-state: a yellow frame while auto-play runs.
        if (owner) owner->SetBorderColor(kAutoPlayOnBorder, 1);
        // While auto-play runs, a click anywhere on the scene has an event of its own. The
        // button's command is emptied so that one click on it does not give two commands.
        if (owner) owner->SetClickCommand(EventRecord{});
        SetMouseEvent(CE_CLICK, MJEV_AUTOPLAY_CLICK, 0);
        SetMouseEvent(CE_RBUTTONDOWN, MJEV_AUTOPLAY_RIGHT, 0);
        return;
    }
    ShowObject(m_pAutoPlayBanner, 0);
    // Paused and not removed, so the stored id can be resumed next time, and w[6] still holds the
    // colour the letters were left in.
    PauseApply(m_dwBannerApply, 0);
    std::snprintf(line, sizeof line, "<c=%d>[系统]<c=%d>系统托管终止!\r\n",
                  static_cast<int>(kSystemRed), static_cast<int>(kSystemGreen));
    CGameApp::AddChatText(line);
    m_nAutoPlay = 0;
    if (owner) owner->SetBorderColor(kKeyColor, 1);
    SetMouseEvent(CE_CLICK, 0, 0);
    SetMouseEvent(CE_RBUTTONDOWN, 0, 0);
    // Gives the button its command back once the scene's click events are cleared; without it
    // auto-play could not be started from the bar again.
    if (owner) owner->SetClickCommand(EventRecord{MJEV_AUTOPLAY, nullptr, 0});
}

void CMJGame2::AskKanpai() {
    CMJGameApp* app = App();
    CMJGameData* data = GetGameData();
    // Goes on only for a looker, during a running hand, while the watched hand at position 3 is
    // still unknown.
    if (!app || !app->IsLooker() || IsHandKnown(3) || !data || !data->IsHandRunning()) return;
    PlaySound(29010, 5);
    // The timer starts as the button is disabled, which spaces out repeated requests.
    if (CGameTableView* view = GetTableView())
        view->SetTimer(IDT_KANPAI_BUTTON, KANPAI_BUTTON_MS, nullptr);
    if (m_pKanpaiButton) BT_Enable(m_pKanpaiButton, 0);
    // The cast is unchecked, so the application's connection must exist and be a
    // CMJGameConnection.
    static_cast<CMJGameConnection*>(app->GetConnection())->SendAskKanpai();
    char line[160];
    // The looker's chair is that of the player being watched, so this is the name of the one who
    // is asked.
    const CString name = app->GetChairDisplayName(app->GetChair());
    std::snprintf(line, sizeof line, " <c=%d>请求%s给我看牌\r\n", 0x2C5858, name.GetString());
    CGameApp::AddChatText(line);
}

void CMJGame2::TakeScreenshot() {
    CGameApp* app = App0();
    if (!app) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The program folder's "temp" folder, made when a fresh program folder has none.
    const CString path =
        CGameApp::GetTempDir() + ScreenshotName(app->GetAppName(), app->GetUserId(), now) + ".jpg";
    // The file is written under the program's own form of the path; the converted one below serves
    // only for the chat line.
    const int saved = JpegFile::SaveScreenToJpeg(path, 75);
    // The player reads the path as the desktop writes it (with '/'), not in the program's form.
    const std::string shown = Utf8ToGbk(ToDiskPath(path));
    // Sized for a long path; snprintf cuts anything beyond 599 bytes, which would also drop the
    // line end.
    char line[600];
    if (saved) {
        std::snprintf(line, sizeof line, "<c=255>[系统]：<c=%d>游戏截图已保存到%s\r\n", 0xFF0000,
                      shown.c_str());
    } else {
        std::snprintf(line, sizeof line, "<c=255>[系统]：<c=%d>游戏截图未能保存到%s\r\n", 0xFF0000,
                      shown.c_str());
    }
    CGameApp::AddChatText(line);
}
