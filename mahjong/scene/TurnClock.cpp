// The turn clock and the dice roll. The clock's hand points at the seat whose move is awaited
// and turns from seat to seat in steps of 100 ms; two digits count the seconds that seat has
// left. The dice that open a hand tumble in the info box, linger a second and end the roll with
// the event that deals the hands.
#include <cstdlib>
#include <cstring>

#include "engine/core/ApplyCallbacks.h"
#include "framework/GameFormView.h"
#include "mahjong/MJGameApp.h"

namespace {

constexpr COLORREF kKeyColor = 0xff00ff;
constexpr int kClockSize = 65;
constexpr int kHandCell = 56;
constexpr int kDigitWidth = 8;
constexpr int kDigitHeight = 17;
constexpr int kSteps = 10;  // entries of a clock-hand step list
constexpr std::uint32_t kStepPeriod = 100;
constexpr std::uint32_t kTumblePeriod = 60;
constexpr std::uint32_t kLingerFirst = 30;
constexpr std::uint32_t kLingerPeriod = 1000;

}  // namespace

// ---- The clock block ----

int CMJGame::IsClockRunning() {
    return m_clock.soundOn;
}

int CMJGame::GetClockField() {
    return m_clock.claimWindow;
}

int CMJGame::GetClockSize() {
    return kClockSize;
}

int CMJGame::GetClockSeconds() {
    return m_clock.seconds;
}

void CMJGame::SetClockSeconds(int seconds) {
    m_clock.seconds = seconds;
    // The digits show the seconds from the moment they are set: a turn shows its full time from
    // its start (also one whose hand does not turn), not the last seconds until the next tick.
    ShowClock();
}

void CMJGame::DecClockSeconds() {
    --m_clock.seconds;
}

int CMJGame::GetInputState() {
    return m_clock.inputState;
}

void CMJGame::GetClockRect(RECT* out) {
    if (!out) return;
    RECT box{};
    GetInfoBoxRect(&box);
    out->left = box.left + 10;
    out->top = box.top + ((box.bottom - box.top) - kClockSize) / 2;
    out->right = out->left + kClockSize;
    out->bottom = out->top + kClockSize;
}

int CMJGame::ResetClock() {
    std::memset(&m_clock, 0, sizeof m_clock);
    m_clock.handX = 4;
    m_clock.handY = 4;
    m_clock.digitX = 24;
    m_clock.digitY = 25;
    return 4;
}

void CMJGame2::SetInputState(int state) {
    const bool changed = m_clock.inputState != state;
    m_clock.inputState = state;
    // Every state set here is a fresh one (a choice opened or closed, a notification's reset):
    // the waiting states of a claim are written directly. A claim still marked pending would
    // make the time-out repeat a request nobody waits for.
    m_bClaimPending = 0;
    if (changed && !IsLooker()) ApplyTileControlEvents();
}

// ---- The hand ----

int CMJGame2::QE_GetPointTo() {
    if (m_clock.target % 2) Log("Error:QE_GetPointTo():nPointTo%2==1");
    return m_clock.target;
}

void CMJGame2::SetClockPointer(int position) {
    m_clock.target = position;
    m_clock.frame = position;
}

void CMJGame2::QE_MoveClockHand(int start, int end) {
    m_clock.target = end;
    // Also a hand that stays where it points was set by the play (StartClock keeps it).
    m_nClockAnimated = 1;
    if (start == 6 || end == 6) ApplyTileControlEvents();
    if (start == end) return;
    if (end % 2) Log("QE_MoveClockHand()ERROR,nEnd%2==1");
    int steps[kSteps];
    for (int& s : steps)
        s = -1;
    int count = 0;
    const int d = std::abs(end - start);
    if (d == 4) {
        for (int k = 1; k <= 4; ++k) {
            const int s = start - k;
            steps[count++] = s < 0 ? s + 8 : s;
        }
    } else if (d == 6) {
        steps[count++] = 7;
        steps[count++] = end;
    } else if (d == 2) {
        steps[count++] = end > start ? start + 1 : start - 1;
        steps[count++] = end;
    }
    if (count) {
        // The list belongs to the apply (freed when it ends); each step event carries it as it
        // is, and the handler marks the step it took.
        auto* list = static_cast<int*>(std::malloc(sizeof steps));
        if (list) {
            std::memcpy(list, steps, sizeof steps);
            ApplyParams params;
            InitApplyParams(&params, kStepPeriod, MJEV_CLOCK_STEP, list, 0);
            params.w[1] = static_cast<std::uint32_t>(count);
            params.data = list;
            params.ownsData = 1;
            if (!AddApplyBlock(0, params, ApplyRepeatEvent, m_dwClockGroup, 0, 0, 0))
                std::free(list);
        }
    }
    m_nClockAnimated = 1;
}

std::uint32_t CMJGame2::QE_Moveing(int* steps) {
    if (!steps) {
        Log("一个错误的数据QE_Moveing");
        return 0;
    }
    for (int i = 0; i < kSteps; ++i) {
        const int s = steps[i];
        if (s < 0 || s > 8) continue;
        m_clock.frame = s == 8 ? 0 : s;
        steps[i] = -1;
        ShowClock();
        break;
    }
    return 0;
}

void CMJGame2::ShowClock() {
    ImageEntity* face = m_pClockFace;
    if (!face) return;
    if (!m_clock.shown) {
        ShowObject(face, 0);
        MarkTurnSeat();
        return;
    }
    RECT r{};
    GetClockRect(&r);
    const int frame = ((m_clock.frame % 8) + 8) % 8;
    if (m_pClockHand)
        m_pClockHand->Init(m_pictures[PIC_CLOCK_HAND], kHandCell * frame, 0, kHandCell, kHandCell,
                           kKeyColor);
    // Seconds outside two digits show their last two.
    const int seconds = m_clock.seconds < 0 ? 0 : m_clock.seconds % 100;
    if (m_pClockTens)
        m_pClockTens->Init(m_pictures[PIC_CLOCK_DIGITS], kDigitWidth * (seconds / 10), 0,
                           kDigitWidth, kDigitHeight, kKeyColor);
    if (m_pClockOnes)
        m_pClockOnes->Init(m_pictures[PIC_CLOCK_DIGITS], kDigitWidth * (seconds % 10), 0,
                           kDigitWidth, kDigitHeight, kKeyColor);
    MoveObject(face, r.left + kClockSize / 2 + 1, r.top + kClockSize / 2 + 1);
    ShowObject(face, 1);
    MarkTurnSeat();
}

void CMJGame2::MarkTurnSeat() {
    // The seat the clock's hand points at is framed, not only the hand on the clock.
    const int target =
        m_clock.shown ? ((m_clock.target / 2) % MJ_POSITIONS + MJ_POSITIONS) % MJ_POSITIONS : -1;
    if (target == m_nTurnMarked) return;
    const int before = m_nTurnMarked;
    m_nTurnMarked = target;
    for (int p : {before, target}) {
        PlaneEntity* plane = p >= 0 ? m_seats[p].textPlane : nullptr;
        if (plane && plane->IsVisible()) DrawSeatText(p);
    }
}

void CMJGame2::StartClock() {
    if (CGameTableView* view = GetTableView()) view->StartGameTimer();
    m_clock.shown = 1;
    m_clock.soundOn = 1;
    m_clock.running = 1;
    if (!m_nClockAnimated) {
        CMJGameData* data = GetGameData();
        const int p = PositionFromChair(data ? data->GetTurnChair() : -1);
        // A turn chair that is not at the table leaves the hand where it is.
        if (p >= 0) {
            m_clock.target = m_clock.frame = 2 * p;
            if (m_clock.target == 6) ApplyTileControlEvents();
        }
        if (data)
            m_clock.seconds =
                data->IsStatusBit100() ? data->GetTurnSeconds() : data->GetClaimSeconds();
    }
    // Shown at once, with the hand and the seconds the turn starts with.
    ShowClock();
}

// ---- The dice ----

namespace {

// A die tumbles: its frames play while the sequence runs.
std::uint32_t DiceTumbleStep(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t now) {
    auto* die = dynamic_cast<SequenceEntity*>(entity);
    if (!die) return 1;
    if (!p->w[6]) {
        p->w[6] = 1;
        die->Play();
    }
    die->Show();
    const std::uint32_t shown = die->Update(now);
    die->Refresh();
    return shown ? 0 : 1;
}

// The die lingers on its value for a second, then goes.
std::uint32_t DiceLingerStep(Entity* entity, ApplyParams* p, EngineCore*, std::uint32_t) {
    if (p->w[3] != kLingerPeriod) {
        p->w[3] = kLingerPeriod;
        return 0;
    }
    if (entity) {
        entity->Hide();
        entity->Refresh();
    }
    return 1;
}

}  // namespace

void CMJGame2::RollDice() {
    CMJGameData* data = GetGameData();
    int values[4] = {};
    if (data) data->GetDice(values);
    RECT info{};
    GetInfoRect(&info);
    struct Roll {
        SequenceEntity* die;
        std::uint32_t group;
    };
    Roll rolls[4] = {};
    int count = 0;
    // Dice 1 and 3 in the first group, 2 and 4 in the second; the second pair only when the
    // record names it.
    for (int i = 0; i < 4; ++i) {
        SequenceEntity* die = m_dice[i];
        if (!die) continue;
        const bool left = i % 2 == 0;
        MoveObject(die, info.left + (left ? 53 : 159), info.top + 49);
        const int v = values[i];
        if (v < 1 || v > 6) continue;
        die->SetStrip(&m_diceStrips[(left ? 0 : 6) + v - 1], 1.0, 4);
        rolls[count++] = Roll{die, m_dwDiceGroups[left ? 0 : 1]};
    }
    if (!count) {
        // Nothing to roll: the deal goes on at once.
        PostEventTo(MJEV_DICE_DONE, NewDealStep(-1), 0, 0);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const Roll& roll = rolls[i];
        ApplyParams tumble;
        InitApplyParams(&tumble, kTumblePeriod, 0, nullptr, 0);
        AddApplyBlock(roll.die->GetId(), tumble, DiceTumbleStep, roll.group, 0, 0, 0);
        ApplyParams linger;
        // The last linger of the roll goes on with the deal.
        const bool last = i == count - 1;
        InitApplyParams(&linger, kLingerFirst,
                        last ? static_cast<std::uint32_t>(MJEV_DICE_DONE) : 0u,
                        last ? NewDealStep(-1) : nullptr, 0);
        AddApplyBlock(roll.die->GetId(), linger, DiceLingerStep, roll.group, 0, 0, 0);
    }
}
