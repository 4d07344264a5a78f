// Helpers shared by the rules tests: a clock the test drives, and hands written as shapes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "rules/RulesEnv.h"
#include "rules/TileCodes.h"

namespace rules_test {

// Fixes the rules library's clock for the life of the object (tick count and calendar seconds),
// and restores the system clock afterwards.
class FixedClock {
public:
    explicit FixedClock(std::int64_t seconds = 1700000000, std::uint32_t tick = 1000)
        : seconds_(seconds), tick_(tick) {
        rules::SetClock({[this] { return tick_; }, [this] { return seconds_; }});
    }
    ~FixedClock() { rules::SetClock({}); }
    void Advance(std::uint32_t ms) { tick_ += ms; }
    void SetSeconds(std::int64_t s) { seconds_ = s; }

private:
    std::int64_t seconds_;
    std::uint32_t tick_;
};

// A count array from shapes (each shape once per mention).
inline std::vector<int> Counts(std::initializer_list<int> shapes) {
    std::vector<int> c(rules::kShapeSlots, 0);
    for (int s : shapes)
        c[static_cast<std::size_t>(s)] += 1;
    return c;
}

// The lowest tile id of a shape (default callbacks).
inline int Tile(int shape) {
    return rules::FirstTileOfShape(shape, 0);
}

}  // namespace rules_test
