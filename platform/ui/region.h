// Rectangles and areas made of rectangles, shared by the software GDI (clip regions) and the
// windows (update areas). An area is a list of rectangles that do not overlap; empty ones are
// never kept.
#pragma once

#include <vector>

#include "platform/win/types.h"

namespace tavo::region {

bool Empty(const RECT& r);
// The common part of a and b; {0, 0, 0, 0} when they do not overlap.
RECT Intersect(const RECT& a, const RECT& b);
// The smallest rectangle holding both (an empty one adds nothing).
RECT Union(const RECT& a, const RECT& b);
// The smallest rectangle holding every rectangle of an area; {0, 0, 0, 0} for an empty area.
RECT Bounds(const std::vector<RECT>& area);
// Adds a minus b to out, as up to four rectangles that do not overlap.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out);
std::vector<RECT> Intersect(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> Subtract(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> Union(const std::vector<RECT>& a, const std::vector<RECT>& b);

}  // namespace tavo::region
