// Helpers shared by the rules tests: a clock the test drives, hands written as shapes, and the
// deck replay store kept in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "rules/IniFile.h"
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

// The deck replay store kept in memory.
class MemoryProfile : public rules::ProfileFile {
public:
    std::map<std::string, std::string> values;
    int GetInt(const std::string&, const std::string& key, int def) override {
        return values.count(key) ? std::atoi(values[key].c_str()) : def;
    }
    std::string GetString(const std::string&, const std::string& key, const std::string& def,
                          std::size_t max) override {
        std::string v = values.count(key) ? values[key] : def;
        if (v.size() > max) v.resize(max);
        return v;
    }
    bool WriteString(const std::string&, const std::string& key, const std::string& v) override {
        values[key] = v;
        return true;
    }
};

}  // namespace rules_test
