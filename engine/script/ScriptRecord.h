// One loaded script, or one running instance of it: its translated text and read position, its
// parameter list (the working stack), local variables, the interpreter's shared globals, the
// nesting stack of blocks and loops, and the statement reader that executes it.
#pragma once

#include "engine/core/EventRecord.h"
#include "engine/script/ScriptValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Results of statements, built-in functions and the run loop.
enum ScriptResult : std::uint32_t {
    SR_END = 10000,      // the script has ended
    SR_NEXT = 10500,     // the statement is done; go on
    SR_SUSPEND = 11000,  // waiting for an event or for a called script
    SR_CALL = 12000,     // call the function named by the record's call name
    SR_ERROR = 13000,    // failed; the message is the record's error text
    SR_WAIT = 14000,     // waiting; stays on every later step
    SR_UNKNOWN = 15000,  // a built-in group does not know the name
};

// Number modes of the "运算" statement.
enum ScriptNumberMode : std::uint32_t {
    SNM_DETECT = 0,
    SNM_INT = 1,
    SNM_HANDLE = 2,
    SNM_DOUBLE = 3,
    SNM_TEXT = 4,
};

using ScriptVariables = std::map<std::string, ScriptValue, std::less<>>;

constexpr std::uint32_t kScriptNestingDepth = 12;
// The longest text an operation may make (bytes).
constexpr std::uint32_t kScriptTextLimit = 1024 * 1024;

// The event an instance sends when it ends. A parameter block of the engine's (NewEventParam)
// is owned: each copy of the record has its own, and an event never sent frees its block.
class CompletionEvent {
public:
    CompletionEvent() = default;
    explicit CompletionEvent(const EventRecord& event) : m_event(event), m_set(true) {}
    CompletionEvent(const CompletionEvent& other) { *this = other; }
    CompletionEvent& operator=(const CompletionEvent& other);
    ~CompletionEvent() { Clear(); }

    bool IsSet() const { return m_set; }
    // The event, handed over with its parameter; the record keeps none afterwards.
    EventRecord Take();
    void Clear();

private:
    EventRecord m_event{};
    bool m_set = false;
};

class ScriptRecord {
public:
    explicit ScriptRecord(ScriptVariables* globals = nullptr) : m_pGlobals(globals) {}

    // Installs a block's translated text (resetting a record that had one) and reads its header.
    bool SetText(const ScriptValue& block);
    // Empties the parameters and locals, version and read offset 0, no call name, no text.
    void Reset();
    // Reads the name and counts the parameter names of the "脚本开始" header.
    bool ParseHeader();

    // Reads and executes the statement at the read offset.
    ScriptResult ExecuteStatement();

    // The parameter list.
    std::uint32_t GetParamCount() const { return static_cast<std::uint32_t>(m_params.size()); }
    ScriptValue GetParam(std::uint32_t index) const;
    const ScriptValue* ParamAt(std::uint32_t index) const {
        return index < m_params.size() ? &m_params[index] : nullptr;
    }
    void PushParam(const ScriptValue& value) { m_params.push_back(value); }
    void PushParam(ScriptValue&& value) { m_params.push_back(std::move(value)); }
    ScriptValue PopParam();
    void ClearParams() { m_params.clear(); }
    // The texts of every parameter joined with ",".
    ScriptValue JoinParams() const;
    // Appends the comma-separated items of text (outside double quotes) as texts; the new count.
    std::uint32_t SplitParams(std::string_view text);
    // Stores parameter index into the local variable name; false (with the error text) when the
    // list is too short.
    bool GetParamValue(std::uint32_t index, std::string_view name);

    // Variables.
    void SetVariable(std::string_view name, const ScriptValue& value);
    // The local of that name, else the global, else the name itself as a text.
    ScriptValue ResolveValue(std::string_view name) const;
    const ScriptValue* FindLocal(std::string_view name) const;
    // A quoted token pushes its inner text, a local's name its value, anything else itself.
    void PushArgument(std::string_view token);

    ScriptValue GetName() const { return m_name; }
    ScriptValue GetErrorText() const { return m_errorText; }
    ScriptValue GetCallName() const { return m_callName; }
    const std::string& NameText() const { return m_name.Text(); }
    const std::string& CallNameText() const { return m_callName.Text(); }
    const ScriptValue& Text() const { return m_text; }
    void SetErrorText(std::string text) { m_errorText = std::move(text); }

    std::uint32_t GetState() const { return m_state; }
    void SetState(std::uint32_t state) { m_state = state; }
    std::uint32_t GetReadOffset() const { return m_readOffset; }
    std::uint32_t GetNumberMode() const { return m_numberMode; }
    std::uint32_t GetNestingDepth() const { return m_depth; }
    double GetVersion() const { return m_version; }
    std::uint8_t GetDeclaredParamCount() const { return m_declaredParams; }
    const ScriptVariables& Locals() const { return m_locals; }
    ScriptVariables* Globals() const { return m_pGlobals; }

    // Fields the interpreter's run loop keeps.
    CompletionEvent m_completion;       // sent when the instance ends
    std::uint32_t m_parallelCount = 0;  // pending "并行" marks
    ScriptRecord* m_pCaller = nullptr;  // the instance that waits for this one
    std::uint32_t m_instanceId = 0;
    std::uint32_t m_awaitedId = 0;  // the called instance this one waits for

private:
    // Statement handlers; each reads its operands from the read offset.
    ScriptResult SetLocal();
    ScriptResult SetGlobal();
    ScriptResult TakeIn();
    ScriptResult HandOut();
    ScriptResult CallStatement();
    ScriptResult JumpTo();
    ScriptResult Mark();
    ScriptResult Operate();
    ScriptResult Header();
    ScriptResult Version();
    ScriptResult Match();
    ScriptResult If();
    ScriptResult Else();
    ScriptResult LoopCondition(const char* message);
    ScriptResult Break();
    ScriptResult LoopStart(bool counted);
    ScriptResult OpenBlock();
    ScriptResult CloseBlock();

    ScriptResult Fail(std::string message);
    // Reads an operand up to "=" or ";" (or, as a suffix, up to ";" outside quotes) and moves
    // past it; a scanner's message goes to the error text and the operand is then empty.
    std::string_view ReadOperand(bool suffix);
    bool PushNesting(std::uint32_t entry);
    // The script from the read offset on, for messages.
    std::string Rest() const;
    std::string_view Script() const { return m_text.Text(); }
    // Moves the read offset past the first ";" outside quotes at or after pos (or to the end).
    void SkipPastSemicolon(std::size_t pos);
    // Block skipping: to the end of the next block, or of the enclosing one. False at the end of
    // the text.
    bool SkipBlock(bool enclosing);

    std::uint8_t m_declaredParams = 0;
    ScriptValue m_text;
    ScriptValue m_name;
    ScriptValue m_errorText;
    double m_version = 1.0;
    std::uint32_t m_readOffset = 0;
    std::uint32_t m_state = 0;
    std::uint32_t m_numberMode = SNM_DETECT;
    std::uint32_t m_nesting[kScriptNestingDepth] = {};
    std::uint8_t m_depth = 0;
    ScriptValue m_callName;
    std::vector<ScriptValue> m_params;
    ScriptVariables m_locals;
    ScriptVariables* m_pGlobals = nullptr;
};
