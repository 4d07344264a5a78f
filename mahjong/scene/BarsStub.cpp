// Placeholder bodies: the bars, the table objects and the system-bar commands.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGame2::GetBarButtonFrame(int /*code*/, ImageFrame* /*out*/) {}

void CMJGame2::CreateSystemBar() {}

void CMJGame2::CreateClockEntities() {}

void CMJGame2::CreateTilePool() {}

void CMJGame2::CreateTileControls() {}

void CMJGame2::CreateInfoPlane() {}

void CMJGame2::CreateSeatPlanes() {}

void CMJGame2::CreateSeatMarks() {}

void CMJGame2::CreateDiceSequence() {}

void CMJGame2::SetupMouseHover() {}

void CMJGame2::BuildBarSurfaces() {}

ControlRecord* CMJGame2::CreateIcon(int /*x*/, int /*y*/, const ImageFrame& /*frame*/,
                                    int /*clickCode*/, COLORREF /*backColor*/) {
    return nullptr;
}

ControlRecord* CMJGame2::NewBarButton(int /*x*/, int /*y*/, const ImageFrame& /*frame*/,
                                      int /*clickCode*/, const char* /*tag*/,
                                      COLORREF /*keyColor*/) {
    return nullptr;
}

void CMJGame2::PlaceWindMarks() {}

void CMJGame2::SlideSystemBarIn() {}

void CMJGame2::SlideSystemBarOut() {}

void CMJGame2::AskKanpai() {}

void CMJGame2::TakeScreenshot() {}

void CMJGame2::ToggleMusic() {}

void CMJGame2::SortHandCommand() {}

void CMJGame2::NextSkin() {}

void CMJGame2::ToggleAutoPlay() {}
