// The interpreter's link to the engine: events 131 and 132, errors in the engine's message box,
// parallel calls and completion events through the event queue, and the built-in groups.
#include "engine/script/ScriptInterpreter.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/EngineCore.h"
#include "engine/core/EngineSystem.h"

#include <cstring>

EngineSystem* ScriptInterpreter::GetSystem() const {
    return m_pCore ? m_pCore->GetSystem() : nullptr;
}

std::uint32_t ScriptInterpreter::OnMessage(EventRecord* event) {
    if (!event || (event->code != CE_SCRIPTWAKE && event->code != CE_SCRIPTSTART)) return 1;
    // The parameter is an instance of ours; one that is gone (ended, failed) is not touched.
    auto* instance = static_cast<ScriptRecord*>(event->param);
    if (IsRunning(instance)) Run(instance);
    return 0;
}

void ScriptInterpreter::ReportError(const ScriptValue& text) {
    if (text.IsEmpty()) return;
    EngineSystem* system = GetSystem();
    if (!system) {
        WriteGameLog("%s", text.CStr());
        return;
    }
    // The engine's message box shows it when the event is pumped; the pump frees the copy.
    char* copy = static_cast<char*>(NewEventParam(text.Length() + 1));
    if (!copy) return;
    std::memcpy(copy, text.CStr(), text.Length() + 1);
    if (!system->PostEventTo(SYSCMD_SHOW_TEXT, copy, 0, 0)) FreeEventParam(copy);
}

bool ScriptInterpreter::StartParallel(ScriptRecord* instance) {
    EngineSystem* system = GetSystem();
    if (!system || !system->PostEventTo(CE_SCRIPTSTART, instance, GetControlId(), 1)) {
        DestroyInstance(instance);
        return false;
    }
    return true;
}

void ScriptInterpreter::SendCompletion(EventRecord event) {
    EngineSystem* system = GetSystem();
    if (!system || !system->SendEvent(&event, 1)) FreeEventParam(event.param);
}

std::uint64_t ScriptInterpreter::BudgetSlice() const {
    return m_pCore ? static_cast<std::uint64_t>(m_pCore->GetTime()) + 1 : 0;
}

ScriptResult ScriptInterpreter::CallBuiltin(ScriptRecord* record) {
    ScriptResult r = CallSystemFunction(record);
    if (r == SR_UNKNOWN && (m_groups & 0x1)) r = CallCreateFunction(record);
    if (r == SR_UNKNOWN && (m_groups & 0x2)) r = CallEntityFunction(record);
    if (r == SR_UNKNOWN && (m_groups & 0x4)) r = CallResourceFunction(record);
    return r;
}

std::int32_t LoadScriptText(ScriptInterpreter* interpreter, const char* text) {
    if (!interpreter) return -1;
    return interpreter->LoadScripts(ScriptValue(text), 0);
}
