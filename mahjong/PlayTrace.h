// The play trace: what a test or a person watching the client needs to follow a hand from the
// outside. When the environment names a folder in TAVO_PLAY_TRACE, the client appends one line
// per event to "play-USER.trace" there (USER: the own user id), flushed at once:
//
//   client pid=PID user=USER chair=CHAIR looker=0|1
//   notify ID NAME DETAILS       a notification that passed its checks and is applied
//   result ROW|COLUMN|...        a row of the result dialog's players list (UTF-8)
//   item NAME|VALUE              a row of its score items
//   dialog result x=X y=Y        the result dialog's OK button (screen point)
//   dialog closed
//   view ...                     where the player can act now (screen points; see Snapshot)
//
// Everything else in the client ignores the trace; without the variable nothing is written.
#pragma once

class CMJGameEx;
class CWnd;

namespace PlayTrace {

// True when a trace file is open (opened on first use once the own user id is known).
bool Enabled();
// "notify ID NAME DETAILS" (details formatted printf-style; GBK text is written as UTF-8).
void Notify(int id, const char* format, ...);
// One line as it stands (GBK text is written as UTF-8).
void Line(const char* format, ...);
// The screen point of a window's client point.
void WindowPoint(CWnd* window, int clientX, int clientY, int* screenX, int* screenY);
// Writes what the player can act on now, when it differs from the last snapshot: the turn
// ("turn=" the clock's target, "input=" the input state, "caught=" 0/1), the start and
// auto-play buttons, the operation buttons with their enabled flag, the gang-choice and
// discard-pile buttons when shown, the operate pane's leave button when shown (its screen
// rectangle: leave=LEFT,TOP,RIGHT,BOTTOM) and each own standing tile (record:tile@x,y).
void Snapshot(CMJGameEx* game);
// Closes the file (tests that start several clients in one process).
void Reset();

}  // namespace PlayTrace
