// The script interpreter as the engine system holds it: a core object with its own control
// record (events 131 and 132 reach it there), function groups switched on by the system, and
// the counts that the console shows. This declaration is the seam between the engine core and
// the script runtime; the bodies here do nothing until the runtime is built.
#pragma once

#include "engine/core/CoreObject.h"

#include <cstdint>

class ScriptInterpreter : public CoreObject {
public:
    ScriptInterpreter() = default;
    ~ScriptInterpreter() override = default;

    // Codes 131 and 132 resume or start the instance in the parameter (result 0, the parameter
    // is not freed); any other code: 1.
    std::uint32_t OnMessage(EventRecord* event) override;

    void EnableCreateFunctions() { m_dwGroups |= 0x1; }
    void EnableEntityFunctions() { m_dwGroups |= 0x2; }
    void EnableResourceFunctions() { m_dwGroups |= 0x4; }
    std::uint32_t GetGroupFlags() const { return m_dwGroups; }

    // Loaded scripts and running instances ("/showsystem").
    std::uint32_t GetScriptCount() const;
    std::uint32_t GetRunningCount() const;

private:
    std::uint32_t m_dwGroups = 0;
};
