// The script language without the engine: script files loaded into named templates (infix
// conditions, loops and assignments translated into flat statements once), instances run
// statement by statement, calls between scripts, the built-in functions that need no engine,
// errors, and the limits that keep a runaway script from holding the thread. The engine's
// ScriptInterpreter is this runtime with the engine's services added; on its own (tests, the
// fuzz target) it shows errors in the game log.
#pragma once

#include "engine/core/EventRecord.h"
#include "engine/script/ScriptRecord.h"
#include "engine/script/ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Codes given to ScriptInterpreter::FormatCallError by the built-in functions.
enum ScriptCallError : std::uint32_t {
    SCE_MISSING = 1,       // too few parameters
    SCE_FAILED = 10,       // the object is missing or of the wrong kind, or creation failed
    SCE_ILLEGAL = 20,      // a command or attribute word that the function does not know
    SCE_INTERRUPTED = 30,  // a serial call was interrupted
};

// One token of the expression compiler: -1 an operand; 0 punctuation, a keyword or a function
// called without arguments; 2 a binary operator; n > 0 also a function called with n arguments.
struct ExprToken {
    ScriptValue text;
    std::int32_t kind = -1;
};

// The next token of text (blanks skipped first; *consumed counts them, *start is where the token
// begins). A word followed by "(" is a function call and consumes the "(".
ExprToken NextToken(std::string_view text, std::size_t* consumed, std::size_t* start = nullptr);
// Whether the statement text assigns: an "=" outside quotes before the first ";" that neither
// follows ">", "<" or "=" nor is followed by "=".
bool HasAssignment(std::string_view text);
// Whether a "-" after index is a sign: only spaces back to the start, an operator character,
// "(" or ",".
bool IsUnaryPosition(std::string_view text, std::ptrdiff_t index);
// In the text after a "(", the index of its matching ")" outside quotes, or -1.
std::ptrdiff_t FindCloseParen(std::string_view text);

class ScriptRuntime {
public:
    // Capacities of the expression compiler; an expression that needs more fails its block.
    static constexpr std::size_t kOperatorCapacity = 40;
    static constexpr std::size_t kOutputCapacity = 60;
    static constexpr std::size_t kOperandCapacity = 60;
    // Defaults of the run limits: statements per entry into the interpreter (a script that
    // waits starts a new count when it is resumed), and nested script calls.
    static constexpr std::uint32_t kDefaultStatementLimit = 20000000;
    static constexpr std::uint32_t kDefaultCallDepthLimit = 64;
    // Live instances at once (running, waiting, or started and not yet run).
    static constexpr std::uint32_t kDefaultInstanceLimit = 10000;

    ScriptRuntime();
    virtual ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Loading: the number of blocks read, or -1 after a block that failed.
    std::int32_t LoadScripts(const ScriptValue& text, std::uint32_t unused = 0);
    // The next block from "脚本开始" through the ";" after the next "脚本结束" (a type-0 value
    // when there is none); position moves past it.
    ScriptValue CutBlock(const ScriptValue& text, std::size_t& position);
    // Removes every "//" through its line feed (through the end when no line feed follows).
    static void StripComments(ScriptValue& text);

    // Translation: the flat statements of a block, or a type-0 value when the block fails.
    ScriptValue TranslateBlock(const ScriptValue& block);
    // The statements that compute an expression ending in ";"; empty when a token cannot be
    // read, a type-0 value when an operator lacks operands.
    ScriptValue CompileExpression(const ScriptValue& expression);
    // The statements of "target = expression;" (counted loops' initial and step parts).
    ScriptValue TranslateAssignment(const ScriptValue& part);
    void PushOperator(const ExprToken& token);
    void EmitToken(const ExprToken& token);
    ScriptValue NewTempName() const;

    // Running.
    virtual ScriptResult Run(ScriptRecord* instance);
    virtual ScriptResult CallFunction(ScriptRecord* record);
    // Further functions supplied by a subclass; 15000 for names it does not know.
    virtual ScriptResult OnUnknownFunction(ScriptRecord* record);
    // Shows a message (nothing for an empty text); here it goes to the game log.
    virtual void ReportError(const ScriptValue& text);
    // Shows the text of a built-in function's error code; 13000.
    virtual ScriptResult FormatCallError(ScriptRecord* record, ScriptCallError code);
    // The built-in functions; here only the system functions that need no engine.
    virtual ScriptResult CallBuiltin(ScriptRecord* record);
    // "红黄绿"/"颜色"/"RGB", "触发脚本"/"RUNSCRIPT" and "时间戳".
    virtual ScriptResult CallSystemFunction(ScriptRecord* record);
    // Starts the loaded script name as an instance of its own with the comma list arguments.
    ScriptResult RunScriptByName(const ScriptValue& name, const ScriptValue& arguments);
    std::uint32_t NewInstanceId() { return ++m_instanceCounter; }

    std::uint32_t GetScriptCount() const { return static_cast<std::uint32_t>(m_scripts.size()); }
    std::uint32_t GetRunningCount() const { return static_cast<std::uint32_t>(m_running.size()); }
    const ScriptRecord* FindScript(std::string_view name) const;
    const std::map<std::string, ScriptRecord, std::less<>>& Scripts() const { return m_scripts; }
    // A live instance by id (null when it ended, failed or never existed).
    ScriptRecord* FindInstance(std::uint32_t id) const;
    bool IsRunning(const ScriptRecord* instance) const;
    ScriptVariables& Globals() { return m_globals; }

    void SetStatementLimit(std::uint32_t limit) { m_statementLimit = limit; }
    std::uint32_t GetStatementLimit() const { return m_statementLimit; }
    void SetCallDepthLimit(std::uint32_t limit) { m_callDepthLimit = limit; }
    std::uint32_t GetCallDepthLimit() const { return m_callDepthLimit; }
    void SetInstanceLimit(std::uint32_t limit) { m_instanceLimit = limit; }

protected:
    // A new instance of a template, appended to the running list; null at the instance limit.
    ScriptRecord* MakeInstance(const ScriptRecord& script);
    void DestroyInstance(ScriptRecord* instance);

    // Starts an instance of a parallel call later (through the engine's event queue); false
    // when it cannot (here: never), the instance then destroyed.
    virtual bool StartParallel(ScriptRecord* instance);
    // Sends the completion event of an ended instance (here: its parameter is freed).
    virtual void SendCompletion(EventRecord event);
    // The share of time an outermost run belongs to: the runs of one share draw on one
    // statement budget, so that scripts that start each other within it cannot go on for ever.
    // 0 (here): every outermost run has a budget of its own.
    virtual std::uint64_t BudgetSlice() const { return 0; }

private:
    // Runs one instance until it ends, suspends or fails; an ended instance whose caller waited
    // for it hands that caller back in *resume.
    ScriptResult RunInstance(ScriptRecord* instance, ScriptRecord** resume);
    // Gives the record the error text of a limit, unless *reported says it has been shown.
    void SetLimitText(ScriptRecord* record, std::string text, bool* reported);
    // Fails the record's call when the interpreter is already nested as deep as allowed.
    bool CheckCallDepth(ScriptRecord* record, std::string_view callee);
    // Ends the translation of a block with a message: a type-0 value.
    ScriptValue TranslationFailed(const std::string& message);

    std::uint32_t m_instanceCounter = 0;
    std::map<std::string, ScriptRecord, std::less<>> m_scripts;
    std::vector<std::unique_ptr<ScriptRecord>> m_running;
    ScriptVariables m_globals;

    // Expression compiler storage.
    std::vector<ExprToken> m_operators;
    std::vector<ExprToken> m_output;
    std::vector<ScriptValue> m_operands;
    bool m_compileOverflow = false;

    std::uint32_t m_statementLimit = kDefaultStatementLimit;
    std::uint32_t m_callDepthLimit = kDefaultCallDepthLimit;
    std::uint32_t m_instanceLimit = kDefaultInstanceLimit;
    std::uint32_t m_runDepth = 0;         // nested Run calls
    std::uint32_t m_statementBudget = 0;  // statements left in the current share
    std::uint64_t m_budgetSlice = 0;      // the share the budget belongs to
    bool m_budgetReported = false;        // the spent budget has been shown in this share
    bool m_instancesReported = false;     // the instance limit has been shown
};
