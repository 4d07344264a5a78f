// The program's resources (dialog layouts, menus, bitmaps, icons, sounds) under the Win32
// resource calls. They are files in the resource folder (see docs/platform-ui.md): "res/" next
// to the program, or the folders named by the environment variable TAVO_RES_DIR (several
// folders separated by ':' are searched in order). Headless: usable from any thread.
#pragma once

#include "platform/win/types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// The program's module. Every resource call accepts it or NULL for the program's resources.
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

// type: one of the RT_ values or a type name ("sound", compared without case).
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
    return FindResourceA(module, name, type);
}
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL data);

// Flags of the binary menu template that LoadResource returns for a MENU resource: a header
// of two zero WORDs, then per item: WORD flags, WORD id (not for MF_POPUP items), and the
// item's text as zero-terminated UTF-16; MF_END marks the last item of a level.
