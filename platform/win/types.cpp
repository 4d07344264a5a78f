// Basic types need no code; this unit keeps the library non-empty and checks the layouts
// that records on the wire and in files depend on.
#include "platform/win/types.h"

static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
static_assert(RGB(1, 2, 3) == 0x00030201u);
