// Socket handle type, until the platform's socket layer is in place.
#pragma once

#include "platform/win/types.h"

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
