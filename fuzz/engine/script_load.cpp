// Script files: the loader cuts the blocks and strips the comments, the translator compiles the
// surface syntax into flat statements, and every script that loads is run once (with a short
// statement limit and call depth) by the runtime without the engine. Every input ends with a
// result code. (The fuzz build keeps its literals in UTF-8, so the seed scripts are UTF-8 too.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/ScriptRuntime.h"

namespace {

class FuzzRuntime : public ScriptRuntime {
public:
    void ReportError(const ScriptValue&) override {}
    ScriptResult CallSystemFunction(ScriptRecord* record) override {
        // The time stamp writes the game log: nothing to find there, and slow.
        if (record->CallNameText() == "时间戳") return SR_NEXT;
        return ScriptRuntime::CallSystemFunction(record);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Translation is linear in the file; this keeps one input well inside a second.
    if (size > 256 * 1024) return 0;
    FuzzRuntime runtime;
    runtime.SetStatementLimit(5000);
    runtime.SetCallDepthLimit(16);
    const std::int32_t loaded = runtime.LoadScripts(
        ScriptValue(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (loaded < -1) __builtin_trap();
    std::vector<std::string> names;
    for (const auto& script : runtime.Scripts())
        names.push_back(script.first);
    for (const std::string& name : names) {
        const ScriptResult r = runtime.RunScriptByName(ScriptValue(name), ScriptValue("1,2"));
        if (r != SR_END && r != SR_SUSPEND && r != SR_ERROR && r != SR_WAIT) __builtin_trap();
    }
    return 0;
}
