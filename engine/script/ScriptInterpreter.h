// The engine's script interpreter ("解释器"): the script runtime as a core object of the engine
// with its own control record. Waits and parallel calls come back to it as events 131 and 132,
// errors are shown in the engine's message box, and the built-in function groups (system,
// create, entity, resource) call the engine's API. The engine system makes one and enables its
// groups; the resource manager hands it the ".script" files.
#pragma once

#include "engine/core/CoreObject.h"
#include "engine/script/ScriptRuntime.h"

#include <cstdint>

class EngineSystem;

class ScriptInterpreter : public CoreObject, public ScriptRuntime {
public:
    ScriptInterpreter() = default;
    ~ScriptInterpreter() override = default;

    // Codes 131 (wake) and 132 (start) run the live instance in the parameter (result 0, the
    // parameter is not freed); any other code: 1.
    std::uint32_t OnMessage(EventRecord* event) override;
    // Shows a message in the engine's message box (nothing for an empty text).
    void ReportError(const ScriptValue& text) override;

    // The built-in groups: system (always), create (0x1), entity (0x2), resource (0x4).
    ScriptResult CallBuiltin(ScriptRecord* record) override;
    // The runtime's system functions and "等待"/"WAIT", "获取当前屏幕大小", "播放音效".
    ScriptResult CallSystemFunction(ScriptRecord* record) override;
    ScriptResult CallCreateFunction(ScriptRecord* record);
    ScriptResult CallEntityFunction(ScriptRecord* record);
    ScriptResult CallResourceFunction(ScriptRecord* record);

    void EnableCreateFunctions() { m_groups |= 0x1; }
    void EnableEntityFunctions() { m_groups |= 0x2; }
    void EnableResourceFunctions() { m_groups |= 0x4; }
    std::uint32_t GetGroupFlags() const { return m_groups; }

protected:
    // The engine system of the core this interpreter is attached to, or null.
    EngineSystem* GetSystem() const;
    // Event 132 to this interpreter's control, queued.
    bool StartParallel(ScriptRecord* instance) override;
    // Queued in the engine (mode 1).
    void SendCompletion(EventRecord event) override;
    // The engine's frame time: every run within one pump of events (scripts started by event
    // 132 from scripts started by event 132 ...) shares one statement budget.
    std::uint64_t BudgetSlice() const override;

private:
    std::uint32_t m_groups = 0;
};

// The resource manager's script loader: the file's text as a string value into LoadScripts.
std::int32_t LoadScriptText(ScriptInterpreter* interpreter, const char* text);
