// The run loop: instances made from templates, statements executed until the script ends,
// suspends or fails, function calls to the built-ins, the hook and other scripts, and the limits
// that keep a runaway script from holding the thread.
#include "engine/script/ScriptRuntime.h"

#include "engine/base/EngineUtil.h"
#include "engine/script/ScriptScan.h"

#include <algorithm>

namespace {

// Copies templates into live instances and steps each one until it ends, waits or fails. Run sets
// up the statement budget and nesting depth, then RunInstance executes statements and passes calls
// to CallFunction, which may enter Run again for another script. Arguments and results travel
// between records as comma-joined text. m_running owns the instances, so a raw pointer to one is
// good only until DestroyInstance; code that may outlive an instance saves its id first or asks
// IsRunning.
const char kUnsupportedText[] =
    "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>%s";
const char kNotFoundText[] = "<break;break;>   脚本运行错误,%s不存在!<break;break>";

}  // namespace

ScriptRuntime::ScriptRuntime() {
    m_operators.reserve(kOperatorCapacity);
    m_output.reserve(kOutputCapacity);
    m_operands.reserve(kOperandCapacity);
}

ScriptRuntime::~ScriptRuntime() = default;

const ScriptRecord* ScriptRuntime::FindScript(std::string_view name) const {
    auto it = m_scripts.find(name);
    return it != m_scripts.end() ? &it->second : nullptr;
}

ScriptRecord* ScriptRuntime::FindInstance(std::uint32_t id) const {
    for (const auto& instance : m_running) {
        if (instance->m_instanceId == id) return instance.get();
    }
    return nullptr;
}

// Compares addresses without dereferencing the argument, so it can be asked about an instance that
// has already been destroyed.
bool ScriptRuntime::IsRunning(const ScriptRecord* instance) const {
    return std::any_of(m_running.begin(), m_running.end(),
                       [&](const auto& live) { return live.get() == instance; });
}

// The copy brings the template's text and parsed header with it. The list holds unique_ptr, so the
// returned address stays valid while the vector grows or other instances are erased. With a limit
// of 10000, the report flag is cleared once fewer than 5000 are live.
ScriptRecord* ScriptRuntime::MakeInstance(const ScriptRecord& script) {
    if (m_running.size() >= m_instanceLimit) return nullptr;
    // The limit is shown again once the instances have fallen well below it.
    if (m_running.size() < m_instanceLimit / 2) m_instancesReported = false;
    auto instance = std::make_unique<ScriptRecord>(script);
    instance->m_instanceId = NewInstanceId();
    m_running.push_back(std::move(instance));
    return m_running.back().get();
}

void ScriptRuntime::DestroyInstance(ScriptRecord* instance) {
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [&](const auto& live) { return live.get() == instance; });
    if (it != m_running.end()) m_running.erase(it);
}

void ScriptRuntime::ReportError(const ScriptValue& text) {
    if (!text.IsEmpty()) WriteGameLog("%s", text.CStr());
}

bool ScriptRuntime::StartParallel(ScriptRecord* instance) {
    DestroyInstance(instance);
    return false;
}

void ScriptRuntime::SendCompletion(EventRecord event) {
    FreeEventParam(event.param);
}

// Accepts a null record, using empty names. A code outside the four cases leaves the text empty,
// so nothing is shown, yet SR_ERROR is still returned. The record's own error text is not changed.
ScriptResult ScriptRuntime::FormatCallError(ScriptRecord* record, ScriptCallError code) {
    static const char kHead[] =
        "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s"
        "<rgb=255,255,255>";
    const char* name = record ? record->NameText().c_str() : "";
    const char* call = record ? record->CallNameText().c_str() : "";
    std::string text;
    switch (code) {
        case SCE_MISSING:
            text = FormatText((std::string(kHead) + "参数不足!").c_str(), name, call);
            break;
        case SCE_FAILED:
            text = FormatText((std::string(kHead) + "失败!").c_str(), name, call);
            break;
        case SCE_ILLEGAL:
            text = FormatText((std::string(kHead) + "失败,参数不合法!").c_str(), name, call);
            break;
        case SCE_INTERRUPTED:
            text = FormatText(
                "<color=255>调用脚本<rgb=0,0,255;>%s<rgb=255,255,255>失败,串行调用被打断!", name);
            break;
    }
    ReportError(ScriptValue(text));
    return SR_ERROR;
}

ScriptResult ScriptRuntime::OnUnknownFunction(ScriptRecord*) {
    return SR_UNKNOWN;
}

ScriptResult ScriptRuntime::Run(ScriptRecord* instance) {
    if (!instance) return SR_ERROR;
    if (m_runDepth == 0) {
        // An outermost run: a new share of time gets a fresh statement budget.
        const std::uint64_t slice = BudgetSlice();
        // Slice 0 refills the budget on each outermost run. With any other value, runs that report
        // the same slice keep drawing on what is left. Nested runs never refill it.
        if (slice == 0 || slice != m_budgetSlice) {
            m_statementBudget = m_statementLimit;
            m_budgetSlice = slice;
            m_budgetReported = false;
        }
    }
    // The destructor lowers the depth on every way out, including an exception; a missed decrement
    // would keep later runs from counting as outermost.
    struct Nesting {
        std::uint32_t& depth;
        ~Nesting() { --depth; }
    } nesting{++m_runDepth};
    ScriptRecord* resume = nullptr;
    const ScriptResult result = RunInstance(instance, &resume);
    // A caller that waited for the instance goes on now, one after another rather than nested,
    // so that a long chain of callers does not deepen the stack; their results are not ours.
    while (resume) {
        ScriptRecord* next = nullptr;
        RunInstance(resume, &next);
        resume = next;
    }
    return result;
}

ScriptResult ScriptRuntime::RunInstance(ScriptRecord* instance, ScriptRecord** resume) {
    auto fail = [&] {
        ReportError(instance->GetErrorText());
        DestroyInstance(instance);  // a failed instance is never run again
        return SR_ERROR;
    };
    for (;;) {
        // Tested before the decrement because the counter is unsigned and would wrap at 0. A limit
        // of 3 lets three statements run and stops the instance before the fourth.
        if (m_statementBudget == 0) {
            instance->SetState(SR_ERROR);
            SetLimitText(instance,
                         FormatText("脚本%s执行超过%u条语句,已中止!", instance->NameText().c_str(),
                                    m_statementLimit),
                         &m_budgetReported);
            return fail();
        }
        --m_statementBudget;
        const ScriptResult r = instance->ExecuteStatement();
        if (r == SR_END) break;
        if (r == SR_ERROR) return fail();
        // A waiting state stays on every later statement: the instance waits, it does not spin.
        if (r == SR_WAIT) return SR_WAIT;
        if (r == SR_CALL) {
            const ScriptResult called = CallFunction(instance);
            // The instance stays in m_running here, so that it can be run again later.
            if (called == SR_SUSPEND || called == SR_WAIT) return called;
            if (called == SR_ERROR) return fail();
        }
    }
    ScriptRecord* caller = instance->m_pCaller;
    // The caller may have been destroyed while this instance waited, so the pointer is checked
    // against the live list before any use.
    if (caller && !IsRunning(caller)) caller = nullptr;
    // What is left in the ended script's parameter list is its result, appended to the caller's
    // list. This has to happen before the instance is destroyed.
    if (caller) caller->SplitParams(instance->JoinParams().Text());
    if (instance->m_completion.IsSet()) SendCompletion(instance->m_completion.Take());
    const std::uint32_t id = instance->m_instanceId;
    DestroyInstance(instance);
    // Only a caller that was suspended has m_awaitedId set. When the callee ends within the same
    // CallFunction, the id does not match, and the caller simply goes on from there instead of
    // being run a second time.
    if (caller && id != 0 && caller->m_awaitedId == id) {
        caller->m_awaitedId = 0;
        *resume = caller;
    }
    return SR_END;
}

void ScriptRuntime::SetLimitText(ScriptRecord* record, std::string text, bool* reported) {
    // Once: the scripts that run into the limit after it stop silently (an empty text is not
    // shown), so that a flood of them does not flood the screen with boxes.
    if (*reported) return;
    *reported = true;
    record->SetErrorText(std::move(text));
}

// The outermost run already counts as depth 1. With a limit of 64, a script at depth 63 may still
// call one that runs at depth 64, but that one's own call is refused.
bool ScriptRuntime::CheckCallDepth(ScriptRecord* record, std::string_view callee) {
    if (m_runDepth < m_callDepthLimit) return true;
    record->SetErrorText(FormatText("脚本%s调用%s嵌套超过%u层,已中止!", record->NameText().c_str(),
                                    std::string(callee).c_str(), m_callDepthLimit));
    return false;
}

// Built-ins come first, then the subclass hook, then loaded scripts, so a script that shares a
// name with a built-in is not reached by a call.
ScriptResult ScriptRuntime::CallFunction(ScriptRecord* record) {
    ScriptResult r = CallBuiltin(record);
    if (r == SR_UNKNOWN) r = OnUnknownFunction(record);
    if (r != SR_UNKNOWN) return r;
    const std::string& name = record->CallNameText();
    const ScriptRecord* script = FindScript(name);
    if (!script) {
        ReportError(
            ScriptValue(FormatText(kUnsupportedText, record->NameText().c_str(), name.c_str())));
        return SR_ERROR;
    }
    // A parallel call does not enter Run from here, so the depth check is left out for it.
    if (record->m_parallelCount == 0 && !CheckCallDepth(record, name)) return SR_ERROR;
    ScriptRecord* instance = MakeInstance(*script);
    if (!instance) {
        SetLimitText(record,
                     FormatText("脚本%s调用%s失败,运行中的脚本超过%u个!",
                                record->NameText().c_str(), name.c_str(), m_instanceLimit),
                     &m_instancesReported);
        return SR_ERROR;
    }
    instance->SplitParams(record->JoinParams().Text());
    // Cleared after the arguments are handed on and before the callee runs, so that its results do
    // not land behind the old arguments.
    record->ClearParams();
    if (record->m_parallelCount > 0) {
        --record->m_parallelCount;
        // On false the instance is already gone, so there is nothing to destroy here.
        if (!StartParallel(instance)) return FormatCallError(record, SCE_FAILED);
        return SR_NEXT;
    }
    instance->m_pCaller = record;
    // Saved now because Run destroys an instance that ends or fails.
    const std::uint32_t id = instance->m_instanceId;
    const ScriptResult called = Run(instance);
    // The caller fails along with its callee: its own RunInstance destroys it too, and so on up
    // the chain of nested calls.
    if (called == SR_ERROR) return SR_ERROR;
    if (called == SR_SUSPEND) {
        record->m_awaitedId = id;
        record->SetState(SR_SUSPEND);
        return SR_SUSPEND;
    }
    return SR_NEXT;
}

ScriptResult ScriptRuntime::CallBuiltin(ScriptRecord* record) {
    return CallSystemFunction(record);
}

ScriptResult ScriptRuntime::RunScriptByName(const ScriptValue& name, const ScriptValue& arguments) {
    const ScriptRecord* script = FindScript(name.Text());
    if (!script) {
        ReportError(ScriptValue(FormatText(kNotFoundText, name.CStr())));
        return SR_ERROR;
    }
    // Started from a running script ("触发脚本"), it nests like a call.
    if (m_runDepth >= m_callDepthLimit) {
        ReportError(
            ScriptValue(FormatText("脚本%s嵌套超过%u层,未能运行!", name.CStr(), m_callDepthLimit)));
        return SR_ERROR;
    }
    ScriptRecord* instance = MakeInstance(*script);
    if (!instance) {
        // There is no calling record to hold an error text, so the message is shown directly. The
        // flag is shared with CallFunction, and whichever meets the limit first reports it.
        if (!m_instancesReported) {
            m_instancesReported = true;
            ReportError(ScriptValue(
                FormatText("脚本%s未能运行,运行中的脚本超过%u个!", name.CStr(), m_instanceLimit)));
        }
        return SR_ERROR;
    }
    if (!arguments.IsEmpty()) instance->SplitParams(arguments.Text());
    return Run(instance);
}

ScriptResult ScriptRuntime::CallSystemFunction(ScriptRecord* record) {
    const std::string& name = record->CallNameText();
    const std::uint32_t count = record->GetParamCount();
    if (name == "红黄绿" || name == "颜色" || name == "RGB") {
        if (count < 3) return FormatCallError(record, SCE_MISSING);
        auto low = [&](std::uint32_t i) {
            return static_cast<std::uint32_t>(record->ParamAt(i)->ToInt()) & 0xFF;
        };
        // The first parameter takes the lowest byte: 255, 128, 0 gives 255 + 128 * 256 = 33023.
        // Only the low eight bits count, so 300 acts as 44.
        const std::uint32_t colour = low(0) | low(1) << 8 | low(2) << 16;
        record->ClearParams();
        record->PushParam(ScriptValue(colour));
        return SR_NEXT;
    }
    if (name == "触发脚本" || name == "RUNSCRIPT") {
        if (count < 1) return FormatCallError(record, SCE_MISSING);
        std::string arguments;
        for (std::uint32_t i = 1; i < count; ++i) {
            if (i > 1) arguments += ',';
            arguments += record->ParamAt(i)->Text();
        }
        // The started script runs on its own: the caller goes on whatever its result.
        RunScriptByName(*record->ParamAt(0), ScriptValue(arguments));
        return SR_NEXT;
    }
    if (name == "时间戳") {
        if (count < 1) return FormatCallError(record, SCE_MISSING);
        // The script's text is written as it stands: a "%" in it is no directive.
        WriteGameLog("%s", FormatText("%d:%s", static_cast<std::int32_t>(GetEngineTime()),
                                      record->ParamAt(0)->CStr())
                               .c_str());
        return SR_NEXT;
    }
    // Not a failure: CallFunction takes this as the sign to try the hook and then the loaded
    // scripts.
    return SR_UNKNOWN;
}
