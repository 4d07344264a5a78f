/*
 * Appends text lines about the game to a file, so that a program outside the client can follow the
 * play and find the points to click. Notify, Line and Snapshot write through Write, which converts
 * GBK to UTF-8, and all depend on File, which opens the trace on first use and gives null while
 * there is none. Snapshot collects the visible controls and tiles through the Add helpers and
 * EntityPoint. The file and the last snapshot live in the one object of Trace(), which has no
 * lock.
 */
#include "mahjong/PlayTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Controls.h"
#include "engine/core/Screen.h"
#include "mahjong/MJGameApp.h"
#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJNotifyHandler.h"
#include "mahjong/MJOperateView.h"
#include "platform/win/gbk.h"

namespace {

struct TraceFile {
    // Null before the opening and after a failed one; the flag below tells the two apart.
    std::FILE* file = nullptr;
    bool tried = false;
    // The last view line written, against which Snapshot compares the next one.
    std::string lastSnapshot;
};

TraceFile& Trace() {
    // A local static is built at the first call, so the trace can be used whatever the
    // initialisation order of other globals.
    static TraceFile trace;
    return trace;
}

// Opens "play-USER.trace" in the folder the environment names, once the user id is known.
std::FILE* File() {
    TraceFile& t = Trace();
    if (t.file || t.tried) return t.file;
    const char* folder = std::getenv("TAVO_PLAY_TRACE");
    CGameApp* app = CGameApp::Get();
    // This return leaves the tried flag unset, because the user id may still come: the next call
    // looks again.
    if (!folder || !*folder || !app || app->GetUserId() == 0) return nullptr;
    // Set before the opening, so a folder that cannot be written is tried once and not at each
    // event.
    t.tried = true;
    const std::string path =
        std::string(folder) + "/play-" + std::to_string(app->GetUserId()) + ".trace";
    // Append mode keeps the lines of earlier runs of the same user; the client line below marks
    // where a new run begins.
    t.file = std::fopen(path.c_str(), "a");
    if (!t.file) return nullptr;
    std::fprintf(t.file, "client pid=%d user=%d chair=%d looker=%d\n",
                 static_cast<int>(GetCurrentProcessId()), app->GetUserId(), app->GetChair(),
                 app->IsLooker());
    std::fflush(t.file);
    return t.file;
}

void Write(const std::string& gbkLine) {
    std::FILE* file = File();
    if (!file) return;
    const std::string line = GbkToUtf8(gbkLine);
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

std::string Format(const char* format, va_list args) {
    // Text beyond 1023 bytes is cut, as vsnprintf keeps the last byte for the terminator.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// The screen point of an entity's centre: the engine's world, the view, the device's scale and
// the table view's window.
bool EntityPoint(CMJGameEx* game, const Entity* entity, int* x, int* y) {
    // A false result makes the callers leave the item out, so an item's absence from the line
    // means that it is not on the screen.
    if (!entity || !entity->IsVisible() || entity->GetLayer() < 0) return false;
    Screen* screen = game->GetScreen();
    CGameTableView* view = CMJGame::GetTableView();
    if (!screen || !view || !view->GetSafeHwnd()) return false;
    const POINT p = game->LogicalToDevice(
        screen->WorldToScreen(entity->GetLayer(), entity->GetX(), entity->GetY()));
    PlayTrace::WindowPoint(view, p.x, p.y, x, y);
    return true;
}

void AddControl(std::string* out, CMJGameEx* game, const char* name, ControlRecord* control,
                bool withEnabled) {
    int x = 0, y = 0;
    if (!control || !EntityPoint(game, control->entity, &x, &y)) return;
    char part[96];
    // The enabled flag is a third number: " peng=400,500,1" can be clicked and " peng=400,500,0"
    // is shown but cannot.
    if (withEnabled) {
        std::snprintf(part, sizeof part, " %s=%d,%d,%d", name, x, y,
                      control->IsClickable() ? 1 : 0);
    } else {
        std::snprintf(part, sizeof part, " %s=%d,%d", name, x, y);
    }
    *out += part;
}

void AddButton(std::string* out, CMJGameEx* game, const char* name, AdvancedButton* button,
               Entity* panel) {
    // The panel and the button's own plane must both be visible; EntityPoint checks only the
    // plane.
    if (!button || !panel || !panel->IsVisible()) return;
    int x = 0, y = 0;
    if (!EntityPoint(game, button->GetPlane(), &x, &y)) return;
    char part[96];
    std::snprintf(part, sizeof part, " %s=%d,%d", name, x, y);
    *out += part;
}

// The operate pane's leave button, when shown: its screen rectangle.
void AddLeaveButton(std::string* out) {
    auto* frame = dynamic_cast<CMJGameFrameWnd*>(CGameApp::GetMainFrame());
    CMJOperateView* pane = frame ? frame->GetOperateView() : nullptr;
    if (!pane) return;
    CWnd& button = pane->Button(IDC_OPERATE_CLOSE);
    if (!button.GetSafeHwnd() || !button.IsWindowVisible()) return;
    CRect r;
    button.GetWindowRect(&r);
    char part[96];
    std::snprintf(part, sizeof part, " leave=%ld,%ld,%ld,%ld", static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right),
                  static_cast<long>(r.bottom));
    *out += part;
}

}  // namespace

namespace PlayTrace {

bool Enabled() {
    return File() != nullptr;
}

void Notify(int id, const char* format, ...) {
    // Checked before the arguments are touched, so without a trace a call costs no formatting.
    if (!File()) return;
    va_list args;
    va_start(args, format);
    const std::string details = Format(format, args);
    va_end(args);
    char head[96];
    std::snprintf(head, sizeof head, "notify %d %s", id, NotificationName(id));
    // Empty details add no trailing blank after the name.
    Write(details.empty() ? std::string(head) : std::string(head) + " " + details);
}

void Line(const char* format, ...) {
    if (!File()) return;
    va_list args;
    va_start(args, format);
    const std::string line = Format(format, args);
    va_end(args);
    Write(line);
}

void WindowPoint(CWnd* window, int clientX, int clientY, int* screenX, int* screenY) {
    POINT p{clientX, clientY};
    // Without a window the client point is passed through unchanged.
    if (window && window->GetSafeHwnd()) window->ClientToScreen(&p);
    *screenX = p.x;
    *screenY = p.y;
}

void Snapshot(CMJGameEx* game) {
    if (!game || !File()) return;
    char head[96];
    // The own hand is index 3. The caught flag tells whether its record 0 is in use, and the auto
    // flag is 1 from m_nAutoPlay 3 upward.
    std::snprintf(head, sizeof head, "view turn=%d input=%d caught=%d auto=%d",
                  game->m_clock.target, game->m_clock.inputState, game->m_hands[3][0].bUsed ? 1 : 0,
                  game->m_nAutoPlay >= 3 ? 1 : 0);
    std::string line = head;
    AddControl(&line, game, "start", game->m_pStartButton, false);
    AddControl(&line, game, "autoplay", game->m_sysButtons[3], false);
    // The operation buttons count from 1, so the empty name only fills index 0.
    static const char* kNames[6] = {"", "peng", "gang", "chi", "hu", "pass"};
    for (int i = 1; i <= 5; ++i)
        AddControl(&line, game, kNames[i], game->m_opButtons[i], true);
    AddButton(&line, game, "gangleft", game->m_apGangChoiceButtons[0], game->m_pGangChoicePanel);
    AddButton(&line, game, "gangright", game->m_apGangChoiceButtons[1], game->m_pGangChoicePanel);
    AddButton(&line, game, "tanghuyes", game->m_apTangHuButtons[0], game->m_pTangHuPrompt);
    AddButton(&line, game, "tanghuno", game->m_apTangHuButtons[1], game->m_pTangHuPrompt);
    AddLeaveButton(&line);
    line += " tiles=";
    bool first = true;
    for (int i = 0; i < game->GetHandTiles() && i < MJ_HAND_RECORDS; ++i) {
        const TileRecord& r = game->m_hands[3][i];
        // Skipped records still count in i, so the printed number is the record's index and not a
        // running number. With record 0 unused and 1 and 2 standing, the list reads like
        // "1:17@400,600;2:18@440,600".
        if (!r.bUsed || !r.bStanding) continue;
        TileBinding* binding = game->Binding(r.nObject);
        int x = 0, y = 0;
        if (!binding || !EntityPoint(game, binding->entity, &x, &y)) continue;
        char part[64];
        std::snprintf(part, sizeof part, "%s%d:%d@%d,%d", first ? "" : ";", i, r.nTile, x, y);
        line += part;
        first = false;
    }
    TraceFile& t = Trace();
    // The whole line is compared, so a moved tile or a changed flag writes a new line while
    // repeated calls in the same state write nothing.
    if (line == t.lastSnapshot) return;
    t.lastSnapshot = line;
    Write(line);
}

void Reset() {
    TraceFile& t = Trace();
    if (t.file) std::fclose(t.file);
    // This clears the tried flag and the last snapshot as well, so the next use can open a file
    // again, perhaps for another user id.
    t = TraceFile{};
}

}  // namespace PlayTrace
