// Placeholder bodies: auto-play.
// Each answers a plain default, so that the table runs without them; the file is replaced
// whole by the real operations (docs/mahjong.md).
#include "mahjong/scene/MJGameEx.h"

void CMJGameEx::LoadSettings() {
    CMJGame2::LoadSettings();
}

void CMJGameEx::AutoPlayStep() {
    CMJGame2::AutoPlayStep();
}

int CMJGameEx::ChooseDiscard() {
    return 0;
}

int CMJGameEx::EvaluateHand(const int* /*hand*/, const int* /*available*/, const int* /*meldSuits*/,
                            int /*skip*/) {
    return 0;
}
