// The skin library "zuDuze.dll": the calls the program makes, answered from the active skin's
// folder (its "skin.ini" and the pictures that file names).
//
// - A skin is loaded (ordinal 3) or switched to (ordinal 5) by the full path of its "skin.ini";
//   the skin's folder is the folder of that file. Ordinal 2 releases it.
// - zdskinGetBitmapRes(name) loads the BMP file that [BitmapResource] <name> of "skin.ini"
//   names (relative to the skin's folder). The library owns the bitmap: the same handle comes
//   back for the same name until the skin is switched or released, when the bitmaps of the old
//   skin are deleted (callers fetch them again after a switch). NULL when the skin has no such
//   picture or no skin is active.
// - zdskinSetDialogEraseBkgnd(dialog, 1) makes the library erase the dialog's background: the
//   picture [BitmapResource] "DialogBK" of the active skin, tiled. Without that picture (or
//   without a skin) the dialog erases as before. 0 hands erasing back to the dialog.
// - zdskinSetBackgroundDC, ordinal 12 (take a frame), 37 (a button got its font) and 39 (a
//   window is about to be hidden) are recorded per window; windows are not drawn differently.
//
// The program reaches the functions by LoadLibrary("zuDuze.dll") and GetProcAddress with
// MAKEINTRESOURCE(ordinal) or the function's name (platform/win/module.h), or calls the
// named functions directly. Use on the UI thread (the state is locked all the same).
#pragma once

#include <string>

#include "platform/ui/gdi.h"
#include "platform/win/module.h"

// Ordinals of the library's functions and the function types behind them.
constexpr WORD ZDSKIN_ORDINAL_UNLOAD = 2;        // BOOL ()
constexpr WORD ZDSKIN_ORDINAL_LOAD = 3;          // BOOL (LPCSTR skinIni, int)
constexpr WORD ZDSKIN_ORDINAL_SWITCH = 5;        // BOOL (LPCSTR skinIni, int)
constexpr WORD ZDSKIN_ORDINAL_SKIN_FRAME = 12;   // BOOL (HWND frame, DWORD flags)
constexpr WORD ZDSKIN_ORDINAL_BUTTON_FONT = 37;  // BOOL (HWND button, int)
constexpr WORD ZDSKIN_ORDINAL_HIDING = 39;       // BOOL (HWND window)
using ZdskinUnloadProc = BOOL (*)();
using ZdskinLoadProc = BOOL (*)(LPCSTR skinIni, int);
using ZdskinFrameProc = BOOL (*)(HWND frame, DWORD flags);
using ZdskinButtonProc = BOOL (*)(HWND button, int);
using ZdskinWindowProc = BOOL (*)(HWND window);

HBITMAP zdskinGetBitmapRes(LPCSTR name);
BOOL zdskinSetBackgroundDC(HWND view, HDC memoryDC);
BOOL zdskinSetDialogEraseBkgnd(HWND dialog, int on);

// The functions behind the ordinals. Load and switch return FALSE (and leave no skin active)
// when the file cannot be read.
BOOL zdskinUnload();
BOOL zdskinLoad(LPCSTR skinIni, int);
BOOL zdskinSwitch(LPCSTR skinIni, int);
BOOL zdskinSkinFrame(HWND frame, DWORD flags);
BOOL zdskinButtonFont(HWND button, int);
BOOL zdskinWindowHiding(HWND window);

// A function by ordinal (MAKEINTRESOURCE(n)) or by name; null for any other.
FARPROC zdskinProcAddress(LPCSTR nameOrOrdinal);

namespace tavo::skin {

// What the library holds, for the code that draws skinned windows and for tests.
struct WindowState {
    bool frame = false;        // taken by ordinal 12
    bool buttonFont = false;   // told by ordinal 37
    bool hiding = false;       // told by ordinal 39 (cleared when a background DC comes)
    bool eraseDialog = false;  // zdskinSetDialogEraseBkgnd(.., 1)
    HDC backgroundDc = nullptr;
};
// The active "skin.ini" path, empty when none.
std::string ActiveSkin();
// The state of a window; all false and null for a window the library was not told about or
// that no longer exists. A background DC that was deleted since is reported as null.
WindowState StateOf(HWND window);

}  // namespace tavo::skin
