// The byte buffer the framing and codec code work on.
#pragma once

#include "net/LocalByteBuffer.h"
