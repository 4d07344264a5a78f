// Dialog layouts: the text files res/dialog/<id>.dlg (format: res/dialog/README.md), read into
// a record of the dialog and its controls. Inside of platform/ui.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ctlconst.h"

namespace tavo::ui {

struct LayoutControl {
    std::string className;  // window class, as written ("Button", "SysListView32", ...)
    int id = 0;             // the control id; -1 (IDC_STATIC) for controls nobody addresses
    std::string text;       // GBK
    DWORD style = 0;        // always with WS_CHILD
    DWORD exStyle = 0;
    RECT rect{};  // dialog units: left, top, right, bottom
    int line = 0;
};

struct DialogLayout {
    int width = 0;  // dialog units
    int height = 0;
    std::string caption;  // GBK
    DWORD style = 0;
    DWORD exStyle = 0;
    int pointSize = 9;
    std::string face;  // GBK; empty: the default GUI font
    std::vector<LayoutControl> controls;
};

// Reads a layout from the file's bytes. On failure: false, and error names the line and the
// fault ("line 4: unknown style name 'BS_FOO'").
bool ParseDialogLayout(std::string_view text, DialogLayout& out, std::string& error);

// Finds and reads layout `name` (MAKEINTRESOURCE(id) or a name) through FindResource(RT_DIALOG).
// On failure error says why, with the resource's id.
bool LoadDialogLayout(LPCSTR name, DialogLayout& out, std::string& error);

// Dialog base units of a layout's font in pixels (average character width, character height):
// one horizontal dialog unit is cx / 4 pixels, one vertical unit cy / 8.
SIZE DialogBaseUnits(const DialogLayout& layout);

// A rectangle of dialog units in pixels, for the given base units.
RECT DialogUnitsToPixels(const RECT& du, SIZE base);

// The font a layout's text is drawn in (a new font; the caller deletes it).
HFONT CreateLayoutFont(const DialogLayout& layout);

}  // namespace tavo::ui
