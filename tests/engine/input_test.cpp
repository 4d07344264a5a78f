// Input: the mouse manager's events for controls, buttons, button frames and message boxes.
#include "engine/core/ButtonFrame.h"
#include "engine/core/Controls.h"
#include "engine_scene.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds mouse, wheel, key and hover-timer calls into the scene and checks which event codes come
// out, and in what order, for plain controls, buttons, button frames and message boxes. A control
// built by Target reports to a Recorder, whose list can be read as soon as the input call returns.
// Codes meant for the game wait in the queue instead, so tests call PumpEvents or Tick before
// reading scene.Codes(). Time passes through Hover and Tick alone, which keeps the intervals
// exact.
class Recorder : public CoreObject {
public:
    std::vector<std::uint32_t> codes;
    // Stores the code and not the event pointer, so nothing is held after the call returns.
    std::uint32_t OnMessage(EventRecord* event) override {
        codes.push_back(event->code);
        return 1;
    }
};

// Shared by the button, frame and message box tests below, either through an alias or as a base
// class. Target makes something to aim at, and the short helpers stand for the window messages.
class InputTest : public EngineTest {
protected:
    // A shown, hit-testable plane at (x, y) whose control sends slot n as code n to a recorder.
    Recorder* Target(int x, int y, int w = 40, int h = 40, int layer = 2,
                     std::vector<std::uint32_t> slots = {1, 2, 3, 4, 5, 8, 9, 10, 12, 13, 17, 18,
                                                         21, 22}) {
        PlaneEntity* plane = scene.CreatePlane(layer, x, y, w, h, RGB(200, 200, 200), "");
        scene.ShowObject(plane, 1);
        auto* recorder = new Recorder;
        // The object is registered and given its core first, then bound to the control record of
        // the plane. The test keeps the bare pointer to read the codes later, even after the plane
        // has been removed.
        Core()->RegisterObject(recorder);
        recorder->AttachCore(Core());
        ControlRecord* control = Core()->CreateControl(plane->GetId(), 0);
        recorder->SetControlRecord(control);
        // Slot and code are the same number and the target is the control's own id, so a recorded
        // code names the slot that fired. A slot left out of the list records nothing, which is
        // how the drag test keeps move codes (1) out of its lists.
        for (std::uint32_t slot : slots)
            control->SetEvent(slot, slot, control->controlId, nullptr);
        return recorder;
    }
    void Move(int x, int y) { scene.OnMouseMove(0, x, y); }
    void Press(int x, int y) { scene.OnLButtonDown(0, x, y); }
    void Release(int x, int y) { scene.OnLButtonUp(0, x, y); }
    // The tests count one call as 100 ms: 15 calls make 1500 ms and the sixteenth makes 1600 ms.
    void Hover(int ticks) {
        for (int i = 0; i < ticks; ++i)
            scene.OnHoverTimer(1);
    }
    using Codes = std::vector<std::uint32_t>;
};

TEST_F(InputTest, EnterMoveLeaveAndHover) {
    Recorder* a = Target(100, 100);
    // The cursor starts outside the control, so the first move onto it gives enter (2) and a move
    // (1) together; the two moves that follow add one 1 apiece.
    Move(10, 10);
    Move(100, 100);
    Move(101, 100);
    Move(102, 101);
    EXPECT_EQ(a->codes, (Codes{2, 1, 1, 1}));
    a->codes.clear();
    Hover(15);
    // Exactly 1500 ms is not enough, because the limit has to be exceeded.
    EXPECT_TRUE(a->codes.empty());
    Hover(1);  // 1600 ms > 1500
    EXPECT_EQ(a->codes, Codes{12});
    Press(102, 101);
    Release(102, 101);
    Hover(1);  // presses clear the hovering bit but not the elapsed time
    EXPECT_EQ(a->codes, (Codes{12, 4, 5, 8, 12}));
    a->codes.clear();
    Move(300, 200);
    // The hover had been reported, so leaving sends its end (13) after the leave (3).
    EXPECT_EQ(a->codes, (Codes{3, 13}));
}

TEST_F(InputTest, DoubleClicksNeedAQuickSecondPressInPlace) {
    Recorder* a = Target(100, 100);
    Move(100, 100);
    // Drops the enter and move codes, so the lists below start with the press.
    a->codes.clear();
    Press(100, 100);
    Release(100, 100);
    // Four ticks are 400 ms, still inside the interval, so the second press arrives as 9 in place
    // of 4. The five ticks further down are 500 ms and give a plain 4 again.
    Hover(4);
    Press(100, 100);
    EXPECT_EQ(a->codes, (Codes{4, 5, 8, 9}));
    Release(100, 100);
    a->codes.clear();
    Hover(5);  // outside the interval
    Press(100, 100);
    EXPECT_EQ(a->codes, Codes{4});
    Release(100, 100);
    a->codes.clear();
    Press(100, 100);
    Release(100, 100);
    Move(101, 100);  // movement makes the next one a plain press
    a->codes.clear();
    Press(101, 100);
    EXPECT_EQ(a->codes, Codes{4});
}

// Press on one control, release on another. The scene has its own codes for button up and click,
// which lets the test tell what the controls get from what the game gets.
TEST_F(InputTest, ADragToAnotherControlClicksNeither) {
    Recorder* a = Target(100, 100, 40, 40, 2, {2, 3, 4, 5, 8});
    Recorder* b = Target(200, 100, 40, 40, 2, {2, 3, 4, 5, 8});
    scene.SetMouseEvent(CE_LBUTTONUP, 9005, 0);
    scene.SetMouseEvent(CE_CLICK, 9008, 0);
    Move(100, 100);
    Press(100, 100);
    Move(200, 100);
    EXPECT_TRUE(b->codes.empty());  // no enter while the button is down over another
    Release(200, 100);
    // The pressed control gets its leave but no up (5) or click (8). The other one gets just the
    // enter that was held back during the drag.
    EXPECT_EQ(a->codes, (Codes{2, 4, 3}));
    EXPECT_EQ(b->codes, Codes{2});
    scene.PumpEvents();
    // The scene's own events do fire for the same release, though neither control was clicked.
    EXPECT_EQ(scene.Codes(), (Codes{9005, 9008}));
}

TEST_F(InputTest, KeysHeldReachTheFocusControl) {
    Recorder* a = Target(100, 100);
    // The mouse does not move in this test: the focus alone decides where the keys go.
    Core()->SetFocusControl(a->GetControlId());
    scene.OnKeyDown('A', 1, 0);
    Hover(5);
    // The key press is sent at once as 22. Repeats (21) start after more than 500 ms, so five
    // ticks add nothing; the sixth brings the first repeat and the next tick another.
    EXPECT_EQ(a->codes, Codes{22});
    Hover(1);  // 600 ms
    Hover(1);
    EXPECT_EQ(a->codes, (Codes{22, 21, 21}));
    EXPECT_TRUE(Mouse()->State().keyFlags & KEY_HELD);
    scene.OnKeyUp('A', 1, 0);
    Hover(10);
    // Still the three codes from before: releasing the key stops the repeats.
    EXPECT_EQ(a->codes.size(), 3u);
}

TEST_F(InputTest, TheWheelGoesToTheFrontControl) {
    Recorder* hovered = Target(100, 100);
    Recorder* front = Target(250, 200, 20, 20, 4);
    Core()->BringToFront(front->GetControlId());
    // Clears whatever arrived during the setup, so the list holds the wheel codes alone.
    front->codes.clear();
    Move(100, 100);
    scene.OnMouseWheel(0, -120, 100, 100);
    scene.OnMouseWheel(0, 120, 100, 100);
    // A negative delta gives 18 and a positive one 17. Both go to the front control although the
    // cursor is over the other, which sees just its enter and move.
    EXPECT_EQ(front->codes, (Codes{18, 17}));
    EXPECT_EQ(hovered->codes, (Codes{2, 1}));
}

TEST_F(InputTest, LeavingTheWindowResetsTheMouse) {
    Recorder* a = Target(100, 100);
    Move(100, 100);
    Press(100, 100);
    scene.OnMouseLeaveWindow();
    // Leaving with the button down finishes the press first: up (5) and click (8) come before the
    // leave (3).
    EXPECT_EQ(a->codes, (Codes{2, 1, 4, 5, 8, 3}));
    // The position is put far outside the picture, so no control there lies under it.
    EXPECT_EQ(Mouse()->State().x, -10000);
    EXPECT_EQ(Mouse()->HoveredEntity(), nullptr);
}

TEST_F(InputTest, MovesAreScaledToAFixedLogicalSize) {
    // The fixture has already set up a 320 by 240 screen. The fixed size is filled in before
    // InitScreen runs again, so that the new screen picks it up.
    scene.m_dwFixedLogicalSize = 1;
    scene.m_nLogicalWidth = 800;
    scene.m_nLogicalHeight = 600;
    scene.InitScreen(&DC(), 1024, 768);
    Move(512, 384);
    // 512 * 800 / 1024 = 400 and 384 * 600 / 768 = 300.
    EXPECT_EQ(Mouse()->State().x, 400);
    EXPECT_EQ(Mouse()->State().y, 300);
}

TEST_F(InputTest, ARemovedHoveredEntityIsNeverRead) {
    Recorder* a = Target(100, 100);
    Move(100, 100);
    Entity* e = Mouse()->HoveredEntity();
    ASSERT_NE(e, nullptr);
    Core()->RemoveEntity(e->GetId());
    // Twenty ticks are 2000 ms, past the 1500 ms limit, so a hover code (12) would show up here if
    // the removed entity were still tracked.
    Hover(20);
    Move(101, 100);
    Press(101, 100);
    Release(101, 100);
    EXPECT_EQ(a->codes, (Codes{2, 1, 3}));  // its leave, and nothing after
}

// ---------------------------------------------------------------------------------------------

using ButtonTest = InputTest;

// The plane's alpha tells the look: 0.8 normal, 1.0 under the cursor, 0.3 pressed or disabled.
// After the release it goes back to 1.0 and not 0.8, because the cursor is still on the button.
TEST_F(ButtonTest, LooksFollowTheMouse) {
    AdvancedButton* button = scene.CreateAdvancedButton(8801, 100, 100, 60, 30, 1);
    PlaneEntity* plane = button->GetPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.8);
    Move(100, 100);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 1.0);
    Press(100, 100);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.3);
    Release(100, 100);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 1.0);
    Move(300, 200);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.8);
    scene.PumpEvents();
    EXPECT_EQ(scene.Codes(), Codes{8801});
    button->Enable(0);
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.3);
    button->Hide();
    button->Redraw();
    // Redrawing the hidden, disabled button does not bring back the normal 0.8.
    EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.3);
}

TEST_F(ButtonTest, HotKeyClicksOnlyAVisibleClickableButton) {
    AdvancedButton* button = scene.CreateAdvancedButton(8802, 100, 100, 60, 30, 1);
    button->SetHotKey('K');
    button->SetEvent(CE_KEYDOWN, 0, nullptr);  // slot 22 with code 22, to the button itself
    // Keys go to the focus control, so without the focus the hot key would not reach the button.
    button->SetFocus();
    scene.OnKeyDown('K', 1, 0);
    button->Hide();
    scene.OnKeyDown('K', 1, 0);
    scene.PumpEvents();
    // Two key presses but one code: the second came while the button was hidden.
    EXPECT_EQ(scene.Codes(), Codes{8802});
}

TEST_F(ButtonTest, StateCopiesStayInsideTheirBlocks) {
    AdvancedButton* button = scene.CreateAdvancedButton(8803, 100, 100, 60, 30, 1);
    button->SetCaption(1, 2, "abc", 0);
    auto* small = static_cast<char*>(NewEventParam(8));
    EventRecord save{CE_SAVESTATE, small, 0};
    EXPECT_EQ(button->OnMessage(&save), 0u);  // copies 8 bytes only
    // The message was handed to the button directly and not posted through the core, so the test
    // frees the block itself.
    FreeEventParam(small);
    ButtonLook look = button->Look();
    look.captionX = 9;
    EventRecord restore{CE_RESTORESTATE, &look, 0};
    button->OnMessage(&restore);
    EXPECT_EQ(button->Look().captionX, 9);
    std::string longText(600, 'x');
    // One byte more than the text, for its terminator: 601 bytes.
    auto* text = static_cast<char*>(NewEventParam(longText.size() + 1));
    std::memcpy(text, longText.c_str(), longText.size() + 1);
    EventRecord caption{CE_SETTEXT, text, 0};
    button->OnMessage(&caption);
    // The text is cut to 255 characters or fewer and must still end in a terminator, or strlen
    // would run on.
    EXPECT_LE(std::strlen(button->Look().caption), 255u);
    FreeEventParam(text);
}

TEST_F(ButtonTest, MovingAControlFromUnderTheCursorSendsItsLeave) {
    Recorder* a = Target(100, 100);
    Move(100, 100);
    AdvancedButton* button = scene.CreateAdvancedButton(0, 200, 200, 40, 40, 1);
    // The cursor now rests on the button, which is then moved away while the mouse itself stands
    // still.
    Move(200, 200);
    a->codes.clear();
    button->SetPosition(20, 20);
    EXPECT_EQ(Core()->EventCount(), 1u);  // one refresh command
    // The hover is checked after the queue has run, since the move leaves a command in it.
    scene.PumpEvents();
    EXPECT_EQ(Mouse()->HoveredEntity(), nullptr);
    EXPECT_DOUBLE_EQ(button->GetPlane()->GetAlpha(), 0.8);  // it got its leave
}

TEST_F(ButtonTest, SetEventWithoutCodeTakesTheSlotNumber) {
    AdvancedButton* button = scene.CreateAdvancedButton(0, 200, 200, 40, 40, 1);
    button->SetEvent(5, 0, nullptr);
    EventRecord* slot = button->GetControlRecord()->GetEvent(5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->code, 5u);
    // A null target stands for the button's own control.
    EXPECT_EQ(slot->target, button->GetControlId());
}

// ---------------------------------------------------------------------------------------------

class FrameTest : public InputTest {
protected:
    // Three pictures of equal height with different widths: left cap 10, right cap 12, middle
    // piece 40. Their order in the list matters: left, right, middle.
    ImageFrameList* Pictures() {
        std::uint32_t left =
            AddTestImage("capl", 10, 20, 1, [](int, int, int) { return 0xFF404040u; });
        std::uint32_t right =
            AddTestImage("capr", 12, 20, 1, [](int, int, int) { return 0xFF404040u; });
        std::uint32_t middle =
            AddTestImage("mid", 40, 20, 1, [](int, int, int) { return 0xFF808080u; });
        ImageFrameList* list = EngineSystem::NewImageFrameList(0);
        list->items = static_cast<ImageFrame*>(scene.NewMemRes(3 * sizeof(ImageFrame), nullptr, 0));
        EngineSystem::GetImageFrame(&list->items[0], left, 0);
        EngineSystem::GetImageFrame(&list->items[1], right, 0);
        EngineSystem::GetImageFrame(&list->items[2], middle, 0);
        // Both numbers match the three frames allocated above.
        list->count = list->capacity = 3;
        return list;
    }
};

TEST_F(FrameTest, LaysOutCapsPiecesAndSlots) {
    ImageFrameList* list = Pictures();
    BUTTONFRAME* frame = scene.CreateButtonFrame(3, list);
    // 10 + 3 * 40 + 12 = 142: two caps and one middle piece for every button.
    EXPECT_EQ(frame->GetWidth(), 142);
    frame->SetPosition(100, 50);
    frame->LayoutFrame();
    // Offsets run from the frame's centre to the centre of a slot. The left edge lies at -71 and
    // the cap ends at -61, so the 40 wide pieces are centred on -41, -1 and 39.
    EXPECT_EQ(frame->Slot(0)->offsetX, -41);
    EXPECT_EQ(frame->Slot(1)->offsetX, -1);
    EXPECT_EQ(frame->Slot(2)->offsetX, 39);
    Entity* rightCap = frame->GetFrameEntity()->GetChild(1);
    // The frame spans 29 to 171 around x = 100, so the 12 wide right cap starts at 159 and has its
    // centre at 165.
    EXPECT_EQ(rightCap->GetX(), 165);
    // Asking for the count the frame already has answers -1.
    EXPECT_EQ(frame->SetButtonCount(3, list, 0), -1);
    EXPECT_EQ(frame->GetButton(3), nullptr);  // out of range
}

TEST_F(FrameTest, SmallerCountsKeepTheFirstButtons) {
    ImageFrameList* list = Pictures();
    BUTTONFRAME* frame = scene.CreateButtonFrame(4, list);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        AdvancedButton* button = scene.CreateAdvancedButton(0, 0, 0, 30, 16, 1);
        ControlRecord* record = button->GetControlRecord();
        // Ids are kept instead of records, because a record may be gone once the count shrinks and
        // must not be read then.
        ids.push_back(record->controlId);
        EXPECT_EQ(frame->OnButton(i, record), nullptr);
        EXPECT_EQ(frame->OnButton(i, record), record);  // already there: not linked again
    }
    // Two caps and four middle pieces, plus the four linked buttons.
    EXPECT_EQ(frame->GetFrameEntity()->GetChildCount(), 6u + 4u);
    // With 1 as the last argument the buttons cut off are destroyed; with 0, as below, they are
    // just unlinked.
    EXPECT_EQ(frame->SetButtonCount(2, nullptr, 1), 2);
    EXPECT_EQ(frame->GetButton(1)->controlId, ids[1]);
    EXPECT_EQ(Core()->FindControl(ids[2]), nullptr);
    EXPECT_EQ(Core()->FindControl(ids[3]), nullptr);
    EXPECT_EQ(frame->SetButtonCount(1, nullptr, 0), 1);
    EXPECT_NE(Core()->FindControl(ids[1]), nullptr);  // left alive, outside the frame
}

// The frame keeps no parameter: whatever it answers, the block sent with an event is gone
// after it (a frame without the hover fade answers 0 to its enter and leave codes).
TEST_F(FrameTest, NoEventParameterOutlivesTheFramesAnswer) {
    BUTTONFRAME* frame = scene.CreateButtonFrame(1, Pictures());
    for (std::uint32_t code :
         {static_cast<std::uint32_t>(CE_ENTER), static_cast<std::uint32_t>(CE_LEAVE),
          static_cast<std::uint32_t>(CE_REDRAW), 4242u}) {
        SCOPED_TRACE(code);
        // Counted afresh in every round and before the block is made, so blocks that live
        // elsewhere do not disturb the comparison.
        const std::size_t live = LiveEventParams();
        Core()->PostEventTo(frame->GetControlId(), code, NewEventParam(sizeof(MouseState)), 0);
        EXPECT_EQ(LiveEventParams(), live);
    }
}

TEST_F(FrameTest, HoverFadeShowsTheFrameAndEnablesItsButtons) {
    ImageFrameList* list = Pictures();
    BUTTONFRAME* frame = scene.CreateButtonFrame(1, list);
    frame->AddStyle(BF_HOVER_FADE | BF_ENABLE_WHEN_SHOWN);
    // Enter and leave are addressed to the frame's own control, so that the frame hears of them
    // and can fade.
    frame->SetEvent(CE_ENTER, CE_ENTER, frame->GetControlId());
    frame->SetEvent(CE_LEAVE, CE_LEAVE, frame->GetControlId());
    AdvancedButton* button = scene.CreateAdvancedButton(8901, 0, 0, 30, 16, 1);
    frame->OnButton(0, button->GetControlRecord());
    frame->SetPosition(100, 100);
    frame->LayoutFrame();
    frame->Show();
    Entity* body = frame->GetFrameEntity();
    // Starts from an invisible frame, so the rise to 1.0 is the work of the fade. Hit testing is
    // switched on so the cursor can find it.
    body->SetAlpha(0.0);
    body->Refresh();
    body->SetHitTest(1);
    Frames(2);
    // The frame is 10 + 40 + 12 = 62 wide and spans 69 to 131, so x = 72 falls on the left cap (69
    // to 79), clear of the button.
    Move(100 - 28, 100);  // on the left cap: inside the frame's box (62 wide)
    EXPECT_TRUE(frame->IsHovered());
    Frames(15);
    EXPECT_NEAR(body->GetAlpha(), 1.0, 1e-9);
    EXPECT_TRUE(button->GetControlRecord()->enabled);
    // Onto the button: the frame keeps its hover (the cursor is still inside its box).
    Move(99, 100);
    Press(99, 100);
    Release(99, 100);
    EXPECT_TRUE(frame->IsHovered());
    scene.PumpEvents();
    EXPECT_EQ(scene.Codes(), Codes{8901});
    // Going back over the frame first makes the next move a leave from the frame itself and not
    // from the button.
    Move(100 - 28, 100);  // back on the frame, then away from it
    Move(300, 230);
    EXPECT_FALSE(frame->IsHovered());
    EXPECT_FALSE(button->GetControlRecord()->enabled);  // disabled before the fade-out
    Frames(15);
    EXPECT_NEAR(body->GetAlpha(), 0.0, 1e-9);
}

// ---------------------------------------------------------------------------------------------

using MessageBoxTest = InputTest;

TEST_F(MessageBoxTest, ABoxWithoutButtonsFadesInOutAndGoes) {
    Frames(1);
    // A position of -1000 asks for the middle of the screen, here (160, 120).
    std::uint32_t fade = scene.ShowMessageBox("hello", 0, 500, -1000, -1000, 100, 80, 0, 0, 0);
    ASSERT_NE(fade, 0u);
    Entity* box = Mouse()->GetCore()->FindEntity(Core()->Entities().rbegin()->first);
    std::uint32_t id = box->GetId();
    EXPECT_EQ(box->GetX(), kWidth / 2);
    EXPECT_EQ(box->GetY(), kHeight / 2);
    EXPECT_GE(box->GetZ(), 10000);
    EXPECT_LT(box->GetZ(), 20000);
    double top = 0;
    int frames = 0;
    // The box removes itself, so it is looked up by id in every round and the old pointer is not
    // used again. The bound of 100 ends the loop if the box stays.
    while (Core()->FindEntity(id) && frames < 100) {
        top = std::max(top, Core()->FindEntity(id)->GetAlpha());
        Tick();
        ++frames;
    }
    EXPECT_NEAR(top, 1.0, 1e-9);
    EXPECT_EQ(Core()->FindEntity(id), nullptr);
    EXPECT_LT(frames, 30);
}

TEST_F(MessageBoxTest, TwoButtonsAndAClickThatClosesTheBox) {
    Frames(1);
    scene.ShowMessageBox("是否退出?", 9, 4000, 160, 120, 100, 80, 9101, 9102, 0);
    std::size_t entities = Core()->EntityCount();
    ASSERT_EQ(entities, 3u);
    // The map yields the box first, then its two buttons, in the order they were made.
    auto it = Core()->Entities().begin();
    Entity* box = it->second.get();
    Entity* ok = (++it)->second.get();
    Entity* cancel = (++it)->second.get();
    EXPECT_EQ(ok->GetParent(), box);
    // Integer thirds: for a box 100 wide with its left edge at 110, the buttons are centred at 143
    // and 176.
    EXPECT_EQ(ok->GetX(), box->GetLeft() + box->GetWidth() / 3);
    EXPECT_EQ(cancel->GetX(), box->GetLeft() + 2 * box->GetWidth() / 3);
    // The paused fade-out stores -2.5 per frame as -2 hundredths.
    bool found = false;
    for (const ApplyRecord& a : Core()->Applies())
        found |= a.params.I(7) == -2;
    // The records are searched before and after one tick, and a match in either pass is enough.
    Tick();
    for (const ApplyRecord& a : Core()->Applies())
        found |= a.params.I(7) == -2;
    EXPECT_TRUE(found);
    Frames(12);
    Move(cancel->GetX(), cancel->GetY());
    Press(cancel->GetX(), cancel->GetY());
    Release(cancel->GetX(), cancel->GetY());
    // The release alone removes the box and both buttons, with no tick in between, so the three
    // pointers are dead from here. The code for the game arrives with the next tick.
    EXPECT_EQ(Core()->EntityCount(), 0u);
    Tick();
    EXPECT_EQ(scene.Codes(), Codes{9102});
}

TEST_F(MessageBoxTest, ConsoleCommands) {
    EXPECT_EQ(scene.OnConsoleCommand("/showsystem"), 1u);
    // Commands are case-sensitive: the capitals are not recognised and answer 0.
    EXPECT_EQ(scene.OnConsoleCommand("/SHOWFPS"), 0u);
    EXPECT_EQ(scene.OnConsoleCommand("/showfps"), 1u);
    EXPECT_EQ(scene.OnConsoleCommand("/logon"), 1u);
    EXPECT_TRUE(scene.IsLogging());
    EXPECT_EQ(scene.OnConsoleCommand("/invalidate fullscreen"), 1u);
    EXPECT_EQ(scene.GetScreen()->GetFullRedraw(), 1u);
    Frames(2);
    EXPECT_GE(Core()->EntityCount(), 1u);  // the counts' box
}

}  // namespace
