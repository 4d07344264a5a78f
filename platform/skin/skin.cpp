// The skin library's calls over the active skin folder.
#include "platform/skin/skin.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/ini.h"
#include "platform/win/module.h"
#include "platform/win/window.h"

namespace {

// Keeps one process-wide state for the active skin: the path of its ini file, the pictures loaded
// from it so far, and what callers have reported about single windows. Loading or switching only
// releases the old pictures and stores a path; a picture is read when its name is first asked for,
// with names compared without regard to case. The state has one mutex, taken by the entry points,
// while the small helpers that receive the state expect it to be held already. Dialogs that want a
// skinned background are subclassed, and their erase messages come back here. A static initialiser
// at the end registers the lookup by name or ordinal.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Holds the window procedure that DialogProc replaced, needed both to pass messages on and to
// restore it later.
struct Dialog {
    WNDPROC previous = nullptr;
};

// The mutex guards all the other members. It is not recursive, so code that holds it must not call
// a function here that locks it again.
struct State {
    std::mutex mutex;
    std::string ini;  // the active skin.ini; empty when none
    std::map<std::string, HBITMAP, CaseLess> bitmaps;
    std::vector<HBITMAP> retired;  // bitmaps still selected into a DC when their skin went
    std::map<HWND, tavo::skin::WindowState> windows;
    std::map<HWND, Dialog> dialogs;
};

State& S() {
    static State* s = new State;  // lives to the end: windows may erase during exit
    return *s;
}

// Keeps the trailing separator so that a file name can be appended directly: "skins/blue/skin.ini"
// gives "skins/blue/". A path without a separator gives an empty string, which leaves the
// picture's name relative to the current directory.
std::string FolderOf(const std::string& path) {
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool IsFile(LPCSTR path) {
    DWORD a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes the bitmaps of the skin that goes; a bitmap that a DC still holds is kept until it
// can go. Called with the lock held.
void ReleaseBitmaps(State& s) {
    // Joining the cache to the retired list first gives bitmaps left over from earlier skins
    // another attempt in the same pass.
    for (auto& [name, bmp] : s.bitmaps)
        s.retired.push_back(bmp);
    s.bitmaps.clear();
    std::vector<HBITMAP> kept;
    for (HBITMAP bmp : s.retired) {
        // A handle that is no longer a bitmap was deleted elsewhere and is simply dropped; only a
        // live bitmap that refuses deletion is kept for the next release.
        if (GetObjectType(bmp) == OBJ_BITMAP && !DeleteObject(bmp)) kept.push_back(bmp);
    }
    s.retired.swap(kept);
}

// The bitmap of a name in the active skin; null when there is none. Called with the lock held.
HBITMAP BitmapOf(State& s, const std::string& name) {
    if (s.ini.empty() || name.empty()) return nullptr;
    auto it = s.bitmaps.find(name);
    if (it != s.bitmaps.end()) {
        if (GetObjectType(it->second) == OBJ_BITMAP) return it->second;
        s.bitmaps.erase(it);  // the caller deleted it: load it again
    }
    char file[MAX_PATH] = {};
    // The empty default makes a missing section or key look the same as an empty value, and both
    // end as "no picture" below.
    GetPrivateProfileString("BitmapResource", name.c_str(), "", file, sizeof file, s.ini.c_str());
    if (!file[0]) return nullptr;
    std::string path = FolderOf(s.ini) + file;
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bmp) {
        std::fprintf(stderr, "tavo: skin picture \"%s\" (%s) cannot be loaded\n", name.c_str(),
                     path.c_str());
        return nullptr;
    }
    // Only successful loads are cached, so a name that failed is looked up in the ini again at the
    // next request.
    s.bitmaps[name] = bmp;
    return bmp;
}

// Forgets the windows that are gone, so that a window id used again starts afresh.
void ForgetGoneWindows(State& s) {
    for (auto it = s.windows.begin(); it != s.windows.end();) {
        // Erasing returns the following iterator, so the loop advances exactly once on either
        // branch.
        it = IsWindow(it->first) ? std::next(it) : s.windows.erase(it);
    }
}

// Finds or creates the record of a live window, and gives null for a dead one. The caller must
// hold the lock for as long as it uses the pointer, because a later sweep may erase the record.
tavo::skin::WindowState* Track(State& s, HWND window) {
    if (!IsWindow(window)) return nullptr;
    ForgetGoneWindows(s);
    return &s.windows[window];
}

BOOL LoadSkin(LPCSTR skinIni) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The old skin goes before the new path is checked, so a failed load ends with no skin active
    // rather than with the former one. Window records and subclassed dialogs survive the change.
    ReleaseBitmaps(s);
    s.ini.clear();
    if (!skinIni || !IsFile(skinIni)) {
        std::fprintf(stderr, "tavo: skin \"%s\" not found; windows stay unskinned\n",
                     skinIni ? skinIni : "(null)");
        return FALSE;
    }
    s.ini = skinIni;
    return TRUE;
}

// Tiles the skin's dialog background over the DC's drawable area; false without the picture.
bool EraseDialog(HDC dc) {
    State& s = S();
    HBITMAP bmp;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        bmp = BitmapOf(s, "DialogBK");
    }
    BITMAP info{};
    if (!bmp || !dc || !GetObject(bmp, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return false;
    RECT area{};
    GetClipBox(dc, &area);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bmp);
    // Tiles start at a multiple of the picture size, so the pattern is anchored to the DC's origin
    // and a partial repaint lines up with what is already drawn. With top 70, bottom 130 and a
    // picture 32 high, 70 - 70 % 32 = 64, and rows are drawn at 64, 96 and 128.
    for (int y = area.top - area.top % info.bmHeight; y < area.bottom; y += info.bmHeight) {
        for (int x = area.left - area.left % info.bmWidth; x < area.right; x += info.bmWidth)
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, src, 0, 0, SRCCOPY);
    }
    // Takes the skin picture out of the DC before the DC goes, since a bitmap still selected
    // cannot be deleted by ReleaseBitmaps.
    SelectObject(src, old);
    DeleteDC(src);
    return true;
}

// Replaces the procedure of dialogs that asked for skinned erasing. The previous procedure is
// copied under the lock and called after the lock is released, because its handlers may call back
// into this library.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    WNDPROC previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.dialogs.find(hwnd);
        if (it != s.dialogs.end()) previous = it->second.previous;
        // WM_NCDESTROY is the last message a window gets, so its records go here and the old
        // procedure is put back. The local copy still serves to forward this message.
        if (message == WM_NCDESTROY && it != s.dialogs.end()) {
            s.dialogs.erase(it);
            s.windows.erase(hwnd);
            SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        }
    }
    // Returning 1 tells the system that the background is erased; without a usable picture the
    // message goes on to the dialog's own procedure.
    if (message == WM_ERASEBKGND && EraseDialog(reinterpret_cast<HDC>(wParam))) return 1;
    return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam)
                    : DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

BOOL zdskinLoad(LPCSTR skinIni, int) {
    return LoadSkin(skinIni);
}

BOOL zdskinSwitch(LPCSTR skinIni, int) {
    return LoadSkin(skinIni);
}

// Succeeds even when no skin is active. Dialogs stay subclassed, but with no ini path they find no
// picture and erase as they did before.
BOOL zdskinUnload() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    ReleaseBitmaps(s);
    s.ini.clear();
    return TRUE;
}

HBITMAP zdskinGetBitmapRes(LPCSTR name) {
    // Must come before the call below, which builds a std::string from the name, and that is
    // undefined for null.
    if (!name) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return BitmapOf(s, name);
}

BOOL zdskinSetBackgroundDC(HWND view, HDC memoryDC) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    tavo::skin::WindowState* w = Track(s, view);
    if (!w) return FALSE;
    w->backgroundDc = memoryDC;
    w->hiding = false;
    return TRUE;
}

BOOL zdskinSetDialogEraseBkgnd(HWND dialog, int on) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    tavo::skin::WindowState* w = Track(s, dialog);
    if (!w) return FALSE;
    auto it = s.dialogs.find(dialog);
    // A dialog is subclassed once only. Doing it again would record DialogProc as its own previous
    // procedure, and forwarding a message would never end.
    if (on && it == s.dialogs.end()) {
        WNDPROC previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc)));
        s.dialogs[dialog].previous = previous;
    } else if (!on && it != s.dialogs.end()) {
        // Only when nobody subclassed the dialog after us; otherwise erasing passes through.
        if (GetWindowLongPtr(dialog, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&DialogProc)) {
            SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
            s.dialogs.erase(it);
        }
    }
    w->eraseDialog = on != 0;
    return TRUE;
}

BOOL zdskinSkinFrame(HWND frame, DWORD) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    tavo::skin::WindowState* w = Track(s, frame);
    if (!w) return FALSE;
    w->frame = true;
    return TRUE;
}

BOOL zdskinButtonFont(HWND button, int) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    tavo::skin::WindowState* w = Track(s, button);
    if (!w) return FALSE;
    w->buttonFont = true;
    return TRUE;
}

BOOL zdskinWindowHiding(HWND window) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    tavo::skin::WindowState* w = Track(s, window);
    if (!w) return FALSE;
    w->hiding = true;
    return TRUE;
}

FARPROC zdskinProcAddress(LPCSTR nameOrOrdinal) {
    if (!nameOrOrdinal) return nullptr;
    // An ordinal is a small number carried in the pointer itself, so it must be sorted out before
    // strcmp treats the value as text.
    if (IS_INTRESOURCE(nameOrOrdinal)) {
        switch (static_cast<WORD>(reinterpret_cast<ULONG_PTR>(nameOrOrdinal))) {
            case ZDSKIN_ORDINAL_UNLOAD:
                return tavo::win::AsFarProc(static_cast<ZdskinUnloadProc>(&zdskinUnload));
            case ZDSKIN_ORDINAL_LOAD:
                return tavo::win::AsFarProc(static_cast<ZdskinLoadProc>(&zdskinLoad));
            case ZDSKIN_ORDINAL_SWITCH:
                return tavo::win::AsFarProc(static_cast<ZdskinLoadProc>(&zdskinSwitch));
            case ZDSKIN_ORDINAL_SKIN_FRAME:
                return tavo::win::AsFarProc(static_cast<ZdskinFrameProc>(&zdskinSkinFrame));
            case ZDSKIN_ORDINAL_BUTTON_FONT:
                return tavo::win::AsFarProc(static_cast<ZdskinButtonProc>(&zdskinButtonFont));
            case ZDSKIN_ORDINAL_HIDING:
                return tavo::win::AsFarProc(static_cast<ZdskinWindowProc>(&zdskinWindowHiding));
            default:
                return nullptr;
        }
    }
    struct Entry {
        const char* name;
        FARPROC proc;
    };
    // Names match exactly, including case. The functions behind the ordinals are not found by
    // name.
    const Entry table[] = {
        {"zdskinGetBitmapRes", tavo::win::AsFarProc(&zdskinGetBitmapRes)},
        {"zdskinSetBackgroundDC", tavo::win::AsFarProc(&zdskinSetBackgroundDC)},
        {"zdskinSetDialogEraseBkgnd", tavo::win::AsFarProc(&zdskinSetDialogEraseBkgnd)},
    };
    for (const Entry& e : table) {
        if (std::strcmp(e.name, nameOrOrdinal) == 0) return e.proc;
    }
    return nullptr;
}

namespace tavo::skin {

std::string ActiveSkin() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ini;
}

// Returns a copy, usable after the lock is released, and unlike Track creates no record for an
// unknown window.
WindowState StateOf(HWND window) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    if (it == s.windows.end() || !IsWindow(window)) return {};
    WindowState w = it->second;
    // Only the copy is corrected; the stored handle stays as it was given.
    if (w.backgroundDc && GetObjectType(w.backgroundDc) != OBJ_MEMDC) w.backgroundDc = nullptr;
    return w;
}

}  // namespace tavo::skin

// Named by platform/CMakeLists.txt so that every program linking platform_skin keeps this file.
extern "C" const int tavo_link_skin_modules = 0;

namespace {

const bool g_registered = [] {
    tavo::win::RegisterBuiltinModule({"zuDuze.dll", nullptr, &zdskinProcAddress});
    return true;
}();

}  // namespace
