// The script interpreter's seam: nothing is loaded or run yet.
#include "engine/script/ScriptInterpreter.h"

std::uint32_t ScriptInterpreter::OnMessage(EventRecord* event) {
    if (event && (event->code == CE_SCRIPTWAKE || event->code == CE_SCRIPTSTART)) return 0;
    return 1;
}

std::uint32_t ScriptInterpreter::GetScriptCount() const {
    return 0;
}

std::uint32_t ScriptInterpreter::GetRunningCount() const {
    return 0;
}
