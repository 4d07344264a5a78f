// The headless Win32 stand-in: include this to reach every platform/win declaration.
#pragma once

#include "platform/win/types.h"
