// Choosing the size, spacing and margin with which a short caption fills a box.
#pragma once

#include "engine/render/TextRenderer.h"
#include "platform/win/types.h"

#include <cstdint>

// Fits caption (changed in place when it is shortened with "..") into a box of width x height:
// sets the style's size, pitch, row space and left margin and returns where to draw it. A margin
// or font size of 0 lets the function choose it from the box.
POINT FitCaptionText(std::int32_t width, std::int32_t height, char* caption, TextStyle& style,
                     std::int32_t marginX, std::int32_t marginY, std::int32_t fontSize);
