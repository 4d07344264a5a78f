// The window layer's umbrella: GDI, resources, Win32 user calls and the class library's
// classes (the dialog, control, rich-edit, HTML and download headers add themselves here).
#pragma once

#include "platform/ui/afxdlg.h"
#include "platform/ui/afxhtml.h"
#include "platform/ui/afxinet.h"
#include "platform/ui/afxrich.h"
#include "platform/ui/afxwin.h"
#include "platform/ui/gdi.h"
#include "platform/ui/winuser.h"
