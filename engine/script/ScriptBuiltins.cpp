// The built-in function groups.
#include "engine/base/EngineUtil.h"
#include "engine/script/ScriptInterpreter.h"
#include "engine/script/ScriptScan.h"

namespace {

bool Is(const std::string& name, const char* a, const char* b = nullptr, const char* c = nullptr) {
    return name == a || (b && name == b) || (c && name == c);
}

}  // namespace

ScriptResult ScriptInterpreter::CallSystemFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const std::uint32_t count = record->GetParamCount();
    if (Is(name, "红黄绿", "颜色", "RGB")) {
        if (count < 3) return FormatCallError(record, SCE_MISSING);
        const std::uint32_t colour =
            (static_cast<std::uint32_t>(record->ParamAt(0)->ToInt()) & 0xFF) |
            (static_cast<std::uint32_t>(record->ParamAt(1)->ToInt()) & 0xFF) << 8 |
            (static_cast<std::uint32_t>(record->ParamAt(2)->ToInt()) & 0xFF) << 16;
        record->ClearParams();
        record->PushParam(ScriptValue(colour));
        return SR_NEXT;
    }
    if (Is(name, "触发脚本", "RUNSCRIPT")) {
        if (count < 1) return FormatCallError(record, SCE_MISSING);
        std::string arguments;
        for (std::uint32_t i = 1; i < count; ++i) {
            if (i > 1) arguments += ',';
            arguments += record->ParamAt(i)->Text();
        }
        // The started script runs on its own: its result is not the caller's.
        RunScriptByName(*record->ParamAt(0), ScriptValue(arguments));
        return SR_NEXT;
    }
    if (Is(name, "时间戳")) {
        if (count < 1) return FormatCallError(record, SCE_MISSING);
        WriteGameLog(
            "%s", FormatText("%d:%s", static_cast<int>(GetEngineTime()), record->ParamAt(0)->CStr())
                      .c_str());
        return SR_NEXT;
    }
    return SR_UNKNOWN;
}

ScriptResult ScriptInterpreter::CallCreateFunction(ScriptRecord*) {
    return SR_UNKNOWN;
}

ScriptResult ScriptInterpreter::CallEntityFunction(ScriptRecord*) {
    return SR_UNKNOWN;
}

ScriptResult ScriptInterpreter::CallResourceFunction(ScriptRecord*) {
    return SR_UNKNOWN;
}

bool ScriptInterpreter::StartParallel(ScriptRecord* instance) {
    DestroyInstance(instance);
    return false;
}
