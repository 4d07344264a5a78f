// The record's parameter list, variables and header; statements are in ScriptStatements.cpp.
#include "engine/script/ScriptRecord.h"

#include "engine/script/ScriptScan.h"

#include <cstring>

namespace {

// Holds what a script keeps between statements: the header fields read from its text, a parameter
// list used as a stack, and its locals. SetText stores a text and has ParseHeader read the name
// and parameter count. Values enter the list through SplitParams, PushArgument or PushParam and
// leave it joined, popped or copied into a local. Name lookups try the locals first.
constexpr std::string_view kScriptStart = "脚本开始";

}  // namespace

// The self check must come before Clear, which would otherwise free the very block that is to be
// copied.
CompletionEvent& CompletionEvent::operator=(const CompletionEvent& other) {
    if (this == &other) return *this;
    Clear();
    m_event = other.m_event;
    m_set = other.m_set;
    // Both objects free their block when cleared, so the copy needs its own; a shared pointer
    // would be freed twice.
    if (m_set) m_event.param = CopyEventParam(other.m_event.param);
    return *this;
}

// Frees nothing: dropping m_set hands the block to the caller, and a later Clear leaves it alone.
EventRecord CompletionEvent::Take() {
    const EventRecord event = m_event;
    m_event = EventRecord{};
    m_set = false;
    return event;
}

void CompletionEvent::Clear() {
    if (m_set) FreeEventParam(m_event.param);
    m_event = EventRecord{};
    m_set = false;
}

bool ScriptRecord::SetText(const ScriptValue& block) {
    if (!m_text.IsEmpty()) Reset();
    m_text = block;
    m_version = 1.0;
    m_readOffset = 0;
    m_state = 0;
    return ParseHeader();
}

void ScriptRecord::Reset() {
    m_params.clear();
    m_locals.clear();
    m_version = 0;
    m_readOffset = 0;
    m_callName.ClearType();
    m_text = ScriptValue();
}

// Fails with an error text when the start mark is missing or no name follows it. A missing
// parenthesis also fails, but by then the name is set and the error text stays as it was.
bool ScriptRecord::ParseHeader() {
    const std::string_view s = Script();
    const std::size_t start = s.find(kScriptStart);
    ScanResult name;
    if (start != std::string_view::npos) name = ScanName(s, start + kScriptStart.size());
    if (!name.ok) {
        m_errorText = "脚本名为空!";
        return false;
    }
    m_name = ScriptValue(name.text);
    const std::size_t afterName = start + kScriptStart.size() + name.consumed;
    const std::size_t open = s.find('(', afterName);
    if (open == std::string_view::npos) return false;
    const std::size_t close = s.find(')', open + 1);
    if (close == std::string_view::npos) return false;
    const std::uint32_t count = CountParams(s.substr(open + 1, close - open - 1));
    // The field holds eight bits, so 300 names are stored as 255; a plain cast would give 44.
    m_declaredParams = static_cast<std::uint8_t>(count > 255 ? 255 : count);
    return true;
}

ScriptValue ScriptRecord::GetParam(std::uint32_t index) const {
    return index < m_params.size() ? m_params[index] : ScriptValue();
}

ScriptValue ScriptRecord::PopParam() {
    if (m_params.empty()) return ScriptValue();
    ScriptValue last = std::move(m_params.back());
    m_params.pop_back();
    return last;
}

ScriptValue ScriptRecord::JoinParams() const {
    std::string text;
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        if (i) text += ',';
        text += m_params[i].Text();
    }
    return ScriptValue(std::move(text));
}

// Quotes stay part of an item, and blanks before a comma are trimmed. The text a, "b,c" ,d gives
// three items: a, "b,c" and d. In a,,b the middle item is empty, while a trailing comma adds none.
std::uint32_t ScriptRecord::SplitParams(std::string_view text) {
    if (text.empty()) return 0;
    auto skipLeading = [&](std::size_t p) {
        while (p < text.size() && IsBlank(text[p]))
            ++p;
        return p;
    };
    bool quoted = false;
    std::size_t start = skipLeading(0);
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            std::size_t end = i;
            while (end > start && IsBlank(text[end - 1]))
                --end;
            m_params.emplace_back(text.substr(start, end > start ? end - start : 0));
            start = skipLeading(i + 1);
            i = start - 1;
        }
    }
    if (start < text.size()) m_params.emplace_back(text.substr(start));
    return GetParamCount();
}

bool ScriptRecord::GetParamValue(std::uint32_t index, std::string_view name) {
    if (index >= m_params.size()) {
        m_errorText = FormatText("%s:GetParamValue错误,传入参数不足!", m_name.CStr());
        return false;
    }
    SetVariable(name, m_params[index]);
    return true;
}

void ScriptRecord::SetVariable(std::string_view name, const ScriptValue& value) {
    auto it = m_locals.find(name);
    if (it != m_locals.end()) {
        it->second = value;
    } else {
        m_locals.emplace(std::string(name), value);
    }
}

const ScriptValue* ScriptRecord::FindLocal(std::string_view name) const {
    auto it = m_locals.find(name);
    return it != m_locals.end() ? &it->second : nullptr;
}

ScriptValue ScriptRecord::ResolveValue(std::string_view name) const {
    if (const ScriptValue* local = FindLocal(name)) return *local;
    if (m_pGlobals) {
        auto it = m_pGlobals->find(name);
        if (it != m_pGlobals->end()) return it->second;
    }
    return ScriptValue(name);
}

// Globals are not consulted here, unlike in ResolveValue. The length check keeps a lone quote
// mark, both front and back at once, from counting as a quoted token.
void ScriptRecord::PushArgument(std::string_view token) {
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        m_params.emplace_back(token.substr(1, token.size() - 2));
    } else if (const ScriptValue* local = FindLocal(token)) {
        m_params.push_back(*local);
    } else {
        m_params.emplace_back(token);
    }
}
