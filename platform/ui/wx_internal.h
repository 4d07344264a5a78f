// The few wxWidgets headers that the platform/ui sources use (never included above platform/).
#pragma once

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>
