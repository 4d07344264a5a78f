// The headless Win32 stand-in: include this to reach every platform/win declaration.
#pragma once

#include "platform/win/error.h"
#include "platform/win/types.h"

// Windows, messages, timers, threads, synchronisation, sockets and the hall link:
#include "platform/win/sync.h"
#include "platform/win/window.h"
// Sockets are separate: include "platform/win/winsock.h" (Winsock) or
// "platform/win/asyncsocket.h" (CAsyncSocket); they cannot share a source file with the
// system's socket headers.

// Files, folders, INI profiles, GBK text, local time and system information:
#include "platform/win/collections.h"
#include "platform/win/cstring.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"
#include "platform/win/ini.h"
#include "platform/win/system.h"

// Processes, libraries built into the program, and the program's resources:
#include "platform/win/module.h"
#include "platform/win/process.h"
#include "platform/win/resource.h"
