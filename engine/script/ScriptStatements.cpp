// The statement reader: one keyword and its operands per call, executed on the record's
// parameter list, variables and nesting stack.
#include "engine/script/ScriptRecord.h"
#include "engine/script/ScriptScan.h"

#include <unordered_map>

namespace {

enum class Statement {
    Local,
    Global,
    TakeIn,
    HandOut,
    Call,
    Jump,
    Mark,
    Operate,
    Header,
    End,
    Version,
    Match,
    If,
    Else,
    WhileStart,
    While,
    Break,
    ForStart,
    ForBegin,
    ForIf,
    Open,
    Close,
    MatchEnd,
    Parallel,
    // Keep these five adjacent and in this order: ExecuteStatement subtracts ModeDetect from them,
    // so ModeInt becomes mode 1 and ModeText mode 4.
    ModeDetect,
    ModeInt,
    ModeHandle,
    ModeDouble,
    ModeText,
};

// The result points into a static table built on the first call, so it stays valid. An unknown
// word gives null, which cannot be mistaken for Local, the enumerator with value 0.
const Statement* FindStatement(std::string_view keyword) {
    static const std::unordered_map<std::string_view, Statement> kStatements = {
        {"变量", Statement::Local},
        {"全局变量", Statement::Global},
        {"传入", Statement::TakeIn},
        {"传出", Statement::HandOut},
        {"函数", Statement::Call},
        {"跳转", Statement::Jump},
        {"标记", Statement::Mark},
        {"运算", Statement::Operate},
        {"脚本开始", Statement::Header},
        {"脚本结束", Statement::End},
        {"返回", Statement::End},
        {"解释器", Statement::Version},
        {"匹配", Statement::Match},
        {"如果", Statement::If},
        {"或者", Statement::If},
        {"否则", Statement::Else},
        {"%WhileStart%", Statement::WhileStart},
        {"当", Statement::While},
        {"跳出", Statement::Break},
        {"%ForStart%", Statement::ForStart},
        {"%ForBeGin%", Statement::ForBegin},
        {"%ForIF%", Statement::ForIf},
        {"{", Statement::Open},
        {"}", Statement::Close},
        {"匹配完毕", Statement::MatchEnd},
        {"并行", Statement::Parallel},
        {"默认类型", Statement::ModeDetect},
        {"整数", Statement::ModeInt},
        {"句柄", Statement::ModeHandle},
        {"小数", Statement::ModeDouble},
        {"字符", Statement::ModeText},
    };
    auto it = kStatements.find(keyword);
    return it != kStatements.end() ? &it->second : nullptr;
}

constexpr std::string_view kMatchEnd = "匹配完毕";
constexpr std::string_view kForBegin = "%ForBeGin%";

// Whether a loop starts at p. A loop's opening brace is not kept by the translation, so the
// block scans count its start statement in its place: otherwise the closing brace of an inner
// loop would be taken for the end of the block around it.
bool IsLoopStart(std::string_view s, std::size_t p) {
    const std::string_view rest = s.substr(p);
    return rest.starts_with("%WhileStart%") || rest.starts_with("%ForStart%");
}

}  // namespace

// Runs one statement: reads its keyword, moves m_readOffset behind it and lets the matching method
// read its own operands from there. The outcome is both returned and kept in m_state. SR_WAIT and
// SR_END hold: further calls return them unchanged until m_state is set to something else.
ScriptResult ScriptRecord::ExecuteStatement() {
    const std::string_view s = Script();
    if (m_readOffset >= s.size()) {
        m_state = SR_END;
        return SR_END;
    }
    if (m_state == SR_WAIT || m_state == SR_END) return static_cast<ScriptResult>(m_state);
    m_state = SR_NEXT;
    const ScanResult keyword = ScanKeyword(s, m_readOffset);
    // This must happen before the dispatch. The operand readers start at m_readOffset, and
    // LoopStart stores it as the place each further round begins.
    m_readOffset += static_cast<std::uint32_t>(keyword.consumed);
    if (keyword.text.empty()) {
        // A ";" where a statement should begin, or a word too long for any keyword.
        m_readOffset += 1;
        return SR_NEXT;
    }
    const Statement* statement = FindStatement(keyword.text);
    if (!statement) {
        return Fail(
            FormatText("脚本调用了一个无法识别的符号:%s!", std::string(keyword.text).c_str()));
    }
    ScriptResult r = SR_NEXT;
    switch (*statement) {
        case Statement::Local:
            r = SetLocal();
            break;
        case Statement::Global:
            r = SetGlobal();
            break;
        case Statement::TakeIn:
            r = TakeIn();
            break;
        case Statement::HandOut:
            r = HandOut();
            break;
        case Statement::Call:
            r = CallStatement();
            break;
        case Statement::Jump:
            r = JumpTo();
            break;
        case Statement::Mark:
            r = Mark();
            break;
        case Statement::Operate:
            r = Operate();
            break;
        case Statement::Header:
            r = Header();
            break;
        case Statement::End:
            // A later run starts again from the top.
            m_state = 0;
            m_readOffset = 0;
            // Returning here leaves m_state at 0. Storing SR_END through the common exit would
            // make the check at the top turn away the next run.
            return SR_END;
        case Statement::Version:
            r = Version();
            break;
        case Statement::Match:
            r = Match();
            break;
        case Statement::If:
            r = If();
            break;
        case Statement::Else:
            r = Else();
            break;
        case Statement::WhileStart:
            r = LoopStart(false);
            break;
        case Statement::ForStart:
            r = LoopStart(true);
            break;
        case Statement::While:
            r = LoopCondition("While条件句括号匹配错误!%s");
            break;
        case Statement::ForIf:
            r = LoopCondition("条件句括号匹配错误!%s");
            break;
        case Statement::Break:
            r = Break();
            break;
        // Both are landmarks that LoopStart and Match search for in the text. Execution also runs
        // into them, for example into the for marker after the step of each later round, and then
        // has nothing to do.
        case Statement::ForBegin:
        case Statement::MatchEnd:
            break;
        case Statement::Open:
            r = OpenBlock();
            break;
        case Statement::Close:
            r = CloseBlock();
            break;
        case Statement::Parallel:
            ++m_parallelCount;
            break;
        case Statement::ModeDetect:
        case Statement::ModeInt:
        case Statement::ModeHandle:
        case Statement::ModeDouble:
        case Statement::ModeText:
            // The mode statements stand in the order of the modes 0 to 4.
            m_numberMode = static_cast<std::uint32_t>(*statement) -
                           static_cast<std::uint32_t>(Statement::ModeDetect);
            break;
    }
    // Also records errors from methods that return SR_ERROR without calling Fail, as those do
    // after a failed PushNesting or GetParamValue.
    m_state = r;
    return r;
}

// Returns SR_ERROR so that a statement method can end with "return Fail(...)".
ScriptResult ScriptRecord::Fail(std::string message) {
    m_errorText = std::move(message);
    m_state = SR_ERROR;
    return SR_ERROR;
}

// An entry of 0 stands for a plain block, any other value for a loop and the offset its rounds
// restart at. A loop's offset lies behind its start keyword and so cannot be 0. On overflow only
// the message is set; the caller has to return SR_ERROR.
bool ScriptRecord::PushNesting(std::uint32_t entry) {
    if (m_depth >= kScriptNestingDepth) {
        m_errorText = "段落嵌套过多!";
        return false;
    }
    m_nesting[m_depth++] = entry;
    return true;
}

std::string ScriptRecord::Rest() const {
    const std::string_view s = Script();
    return std::string(m_readOffset < s.size() ? s.substr(m_readOffset) : std::string_view());
}

// pos must lie outside quotes, since the quote state starts fresh there. Without a ";" the offset
// goes to the end of the text, and the next ExecuteStatement reports SR_END.
void ScriptRecord::SkipPastSemicolon(std::size_t pos) {
    const std::string_view s = Script();
    bool quoted = false;
    for (std::size_t p = pos; p < s.size(); ++p) {
        if (s[p] == '"') {
            quoted = !quoted;
        } else if (s[p] == ';' && !quoted) {
            m_readOffset = static_cast<std::uint32_t>(p + 1);
            return;
        }
    }
    m_readOffset = static_cast<std::uint32_t>(s.size());
}

namespace {

// Walks script from pos outside double quotes, counting "{" and a loop's start up and "}" down;
// at every "}" atClose(p, counter) sees the count after the brace (and may change it), and a
// true answer stops the walk there. The stop position, or npos at the end of the text.
template <typename AtClose>
std::size_t WalkBlocks(std::string_view s, std::size_t pos, AtClose atClose) {
    bool quoted = false;
    int counter = 0;
    for (std::size_t p = pos; p < s.size(); ++p) {
        const char c = s[p];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '{' || (c == '%' && IsLoopStart(s, p))) {
            ++counter;
        } else if (c == '}' && atClose(p, --counter)) {
            return p;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// In "{ a { b } c }" the count runs 1, 2, 1, 0 and the next block ends at the last brace. Inside a
// loop body, "{ b } c }" runs 1, 0, -1 and the enclosing block ends there. If the text ends first,
// the result is false and m_readOffset has not moved.
bool ScriptRecord::SkipBlock(bool enclosing) {
    // The next block ends where its count comes back to 0; the enclosing one at the first
    // brace without an opening of its own.
    const std::size_t end = WalkBlocks(Script(), m_readOffset, [&](std::size_t, int& counter) {
        return counter == (enclosing ? -1 : 0);
    });
    if (end == std::string_view::npos) return false;
    SkipPastSemicolon(end + 1);
    return true;
}

// Reads up to "=" or ";" as a prefix, or up to ";" as a suffix. The offset moves even when the
// scan fails; an overlong operand then comes back empty with m_errorText set, but m_state is left
// alone.
std::string_view ScriptRecord::ReadOperand(bool suffix) {
    const ScanResult operand =
        suffix ? ScanSuffix(Script(), m_readOffset) : ScanPrefix(Script(), m_readOffset);
    m_readOffset += static_cast<std::uint32_t>(operand.consumed);
    if (!operand.error.empty()) m_errorText = operand.error;
    return operand.text;
}

ScriptResult ScriptRecord::SetLocal() {
    // The name is read in a statement of its own because both reads move m_readOffset, and the
    // order in which function arguments are evaluated is not fixed.
    const std::string_view name = ReadOperand(false);
    SetVariable(name, ScriptValue(ReadOperand(true)));
    return SR_NEXT;
}

ScriptResult ScriptRecord::SetGlobal() {
    const std::string_view name = ReadOperand(false);
    const std::string_view text = ReadOperand(true);
    // Checked only after both operands are read, so that a record without globals still moves past
    // the whole statement.
    if (!m_pGlobals) return SR_NEXT;
    if (m_pGlobals->find(name) != m_pGlobals->end()) {
        return Fail(
            FormatText("脚本%s全局变量%s重复定义!", m_name.CStr(), std::string(name).c_str()));
    }
    m_pGlobals->emplace(std::string(name), ScriptValue(text));
    return SR_NEXT;
}

// Walks the list of names and passes each one with its position to GetParamValue: "传入 a, b;" asks
// for parameter 0 as a and parameter 1 as b. An opening "(" is skipped like any delimiter, which
// lets Header use the same code. In "a x, b" the second word x is ignored. An empty name before a
// comma is an error, but a trailing comma is not.
ScriptResult ScriptRecord::TakeIn() {
    const std::string_view s = Script();
    std::size_t p = m_readOffset;
    std::uint32_t index = 0;
    std::size_t start = 0, end = 0;
    int run = 0;  // 0 before a name, 1 inside it, 2 after it
    for (; p < s.size(); ++p) {
        const char c = s[p];
        if (c == ';' || c == ')') break;
        if (c == ',') {
            if (run == 0) return Fail("传入：接受参数名不能为空!");
            if (run == 1) end = p;
            if (!GetParamValue(index++, s.substr(start, end - start))) return SR_ERROR;
            run = 0;
        } else if (IsDelimiter(c)) {
            if (run == 1) {
                end = p;
                run = 2;
            }
        } else if (run == 0) {
            start = p;
            run = 1;
        }
    }
    if (run != 0) {
        if (run == 1) end = p;
        if (!GetParamValue(index, s.substr(start, end - start))) return SR_ERROR;
    }
    // After a ")" the statement's ";" is still ahead; after a ";" this steps just over it.
    SkipPastSemicolon(p);
    return SR_NEXT;
}

// Replaces the whole parameter list with the listed items. Delimiters inside quotes belong to the
// item, so "a;b" in quotes is one argument and reaches PushArgument with its quotes.
ScriptResult ScriptRecord::HandOut() {
    const std::string_view s = Script();
    m_params.clear();
    std::size_t p = m_readOffset;
    std::size_t start = 0, end = 0;
    int run = 0;  // 0 before an item, 1 inside it, 2 after it (ignored up to the next ",")
    bool quoted = false;
    auto push = [&](std::size_t at) {
        // Nothing before a comma still fills its place with a default value, so the later
        // arguments keep their positions. After a trailing comma nothing is added.
        if (run == 0) {
            m_params.emplace_back();
            return;
        }
        if (run == 1) end = at;
        PushArgument(s.substr(start, end - start));
    };
    for (; p < s.size(); ++p) {
        const char c = s[p];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            if (run == 0) {
                start = p;
                run = 1;
            }
        } else if (c == ';') {
            break;
        } else if (c == ',') {
            push(p);
            run = 0;
        } else if (IsDelimiter(c)) {
            if (run == 1) {
                end = p;
                run = 2;
            }
        } else if (run == 0) {
            start = p;
            run = 1;
        }
    }
    if (run != 0) push(p);
    m_readOffset = static_cast<std::uint32_t>(p < s.size() ? p + 1 : p);
    return SR_NEXT;
}

// Only settles the name and returns SR_CALL; the call itself is left to whoever runs the record.
// With a leading "@" the rest is resolved as a value, and that value names the function.
ScriptResult ScriptRecord::CallStatement() {
    const std::string_view name = ReadOperand(false);
    if (!name.empty() && name.front() == '@') {
        m_callName = ResolveValue(name.substr(1));
    } else {
        m_callName = ScriptValue(name);
    }
    return SR_CALL;
}

ScriptResult ScriptRecord::JumpTo() {
    if (const ScriptValue* mark = FindLocal(ReadOperand(false))) {
        // The entries describe blocks around the place being left, so they are dropped. An unknown
        // mark changes nothing, and execution goes on behind the jump.
        m_depth = 0;
        m_readOffset = static_cast<std::uint32_t>(mark->ToInt());
    }
    return SR_NEXT;
}

ScriptResult ScriptRecord::Mark() {
    const std::string_view name = ReadOperand(false);
    // Read after ReadOperand, m_readOffset is the byte behind the mark's ";". It is stored through
    // SetVariable, as SetLocal does, so marks and variables share their names.
    SetVariable(name, ScriptValue(m_readOffset));
    return SR_NEXT;
}

// Applies an operator to the first two parameters and leaves the result as the only one, where a
// following 传入 can fetch it.
ScriptResult ScriptRecord::Operate() {
    if (m_params.size() < 2) return Fail(FormatText("运算传入参数不能小于2,%s", Rest().c_str()));
    // A suffix scan is needed here: ScanPrefix stops at "=" and would cut "==" or ">=" apart.
    const ScanResult scanned = ScanSuffix(Script(), m_readOffset);
    m_readOffset += static_cast<std::uint32_t>(scanned.consumed);
    if (!scanned.ok) return Fail(scanned.error);
    const std::string_view op = scanned.text;
    ScriptValue a = std::move(m_params[0]), b = std::move(m_params[1]);
    // A fixed mode forces both operands to one type; otherwise each finds its type by itself.
    switch (m_numberMode) {
        case SNM_INT:
            a.SetType(SVT_INT, 0);
            b.SetType(SVT_INT, 0);
            break;
        case SNM_HANDLE:
            a.SetType(SVT_UINT, 0);
            b.SetType(SVT_UINT, 0);
            break;
        case SNM_DOUBLE:
            a.SetType(SVT_DOUBLE, 0);
            b.SetType(SVT_DOUBLE, 0);
            break;
        case SNM_TEXT:
            a.SetType(SVT_STRING, 0);
            b.SetType(SVT_STRING, 0);
            break;
        default:
            a.DetectType();
            b.DetectType();
            break;
    }
    m_params.clear();
    auto divisionByZero = [&] {
        return Fail(
            FormatText("运算%s%s%s除数不能为零!", a.CStr(), std::string(op).c_str(), b.CStr()));
    };
    // Texts grow only by concatenation ("+" and "*" of texts): a loop that doubles one must
    // not take all memory.
    if ((op == "+" || op == "*") && !IsIntegerType(a.GetType()) && a.GetType() != SVT_DOUBLE &&
        a.Length() + b.Length() > kScriptTextLimit) {
        return Fail(FormatText("运算结果超过%u字节!", kScriptTextLimit));
    }
    ScriptValue result;
    if (op == "+") {
        result = a + b;
    } else if (op == "-") {
        result = a - b;
    } else if (op == "*") {
        result = a * b;
    } else if (op == "/") {
        if (IsIntegerType(a.GetType()) && b.ToInt() == 0) return divisionByZero();
        result = a / b;
    } else if (op == "%") {
        // The remainder is computed on the integer values whatever the types are, so this check
        // has no type condition, unlike the one for "/".
        if (b.ToInt() == 0) return divisionByZero();
        result = ScriptValue(WrapRemainder(a.ToInt(), b.ToInt()));
    } else if (op == ">=") {
        result = ScriptValue(a >= b);
    } else if (op == ">") {
        result = ScriptValue(a.ToInt() > b.ToInt());
    } else if (op == "<") {
        result = ScriptValue(a < b);
    } else if (op == "==") {
        result = ScriptValue(a == b);
    } else if (op == "<=") {
        result = ScriptValue(a < b || a == b);
    } else if (op == "!=") {
        result = ScriptValue(a != b);
    } else if (op == "&&") {
        result = ScriptValue(a.ToBool() != 0 && b.ToBool() != 0);
    } else if (op == "||") {
        result = ScriptValue(a.ToBool() != 0 || b.ToBool() != 0);
    } else if (op == "&") {
        result = ScriptValue(static_cast<std::uint32_t>(a.ToInt() & b.ToInt()));
    } else if (op == "|") {
        result = ScriptValue(static_cast<std::uint32_t>(a.ToInt() | b.ToInt()));
    } else {
        return Fail(FormatText("无法匹配的运算操作符%s!", std::string(op).c_str()));
    }
    m_params.push_back(std::move(result));
    return SR_NEXT;
}

// For "脚本开始 f(a,b);" ScanName stops before the "(", and TakeIn continues there with the parameter
// names. The name is only checked for presence here.
ScriptResult ScriptRecord::Header() {
    const ScanResult name = ScanName(Script(), m_readOffset);
    m_readOffset += static_cast<std::uint32_t>(name.consumed);
    if (!name.ok) return Fail("脚本名为空!");
    return TakeIn() == SR_NEXT ? SR_NEXT : SR_ERROR;
}

ScriptResult ScriptRecord::Version() {
    const double version = ScriptValue(ReadOperand(false)).ToDouble();
    if (version > 1.0) return Fail("脚本版本号过高,请换用更高级的脚本解释器!");
    m_version = version;
    return SR_NEXT;
}

// Finds the label text "标记 " plus the value between here and the end keyword and continues behind
// it. Without such a label it continues behind the end keyword.
ScriptResult ScriptRecord::Match() {
    const std::string_view operand = ReadOperand(false);
    const ScriptValue value = operand.empty() ? ScriptValue() : ResolveValue(operand);
    const std::string_view s = Script();
    if (value.GetType() == SVT_NONE) return Fail("匹配语句不能匹配空.");
    const std::string_view rest = s.substr(m_readOffset < s.size() ? m_readOffset : s.size());
    const std::size_t end = rest.find(kMatchEnd);
    if (end == std::string_view::npos) return Fail("匹配错误，没有正确的结束语.");
    const std::string label = "标记 " + value.Text();
    const std::size_t found = rest.find(label);
    // The extra 1 is the ";" that the translator writes directly behind the keyword.
    const std::size_t past = end + kMatchEnd.size() + 1;
    // A label found further on lies outside this match and must not be taken.
    if (found != std::string_view::npos && found < past) {
        SkipPastSemicolon(m_readOffset + found + label.size());
    } else {
        m_readOffset += static_cast<std::uint32_t>(past);
    }
    return SR_NEXT;
}

// When true, the following "{" is simply executed next and OpenBlock enters it. When false, the
// block is jumped over and never reaches the nesting stack.
ScriptResult ScriptRecord::If() {
    if (ResolveValue(ReadOperand(false)).ToBool()) return SR_NEXT;
    if (!SkipBlock(false)) return Fail(FormatText("条件句括号匹配错误!%s", ""));
    return SR_NEXT;
}

ScriptResult ScriptRecord::Else() {
    if (m_params.empty()) return Fail(FormatText("Else语法错误，缺乏前置条件%s", Rest().c_str()));
    // CloseBlock leaves "TRUE" as the only parameter when a plain block has run, so this skips the
    // alternative. Jumping over a block with SkipBlock does not touch the parameters.
    if (!PopParam().ToBool()) return SR_NEXT;
    if (!SkipBlock(false)) return Fail(FormatText("条件句Else括号匹配错误!%s", ""));
    return SR_NEXT;
}

ScriptResult ScriptRecord::LoopCondition(const char* message) {
    if (ResolveValue(ReadOperand(false)).ToBool()) return SR_NEXT;
    // The loop's "{" is absent from the translated text, so from here its "}" is the first one
    // without an opening and the search is for the enclosing block.
    if (!SkipBlock(true)) return Fail(FormatText(message, ""));
    if (m_depth > 0) --m_depth;  // the loop's entry
    return SR_NEXT;
}

// Unwinds to the innermost loop. In a loop holding an if block with the break, the first unmatched
// "}" pops the 0 entry of that block; the next one pops the loop's entry, and execution continues
// behind that brace.
ScriptResult ScriptRecord::Break() {
    if (m_depth == 0) return SR_NEXT;
    bool left = false;
    WalkBlocks(Script(), m_readOffset, [&](std::size_t p, int& counter) {
        // Only a brace that closes a block opened before the break counts: one that closes a
        // block met on the way (the count back at 0) is passed.
        if (counter >= 0) return false;
        // m_depth is above 0 at this point: it was checked on entry, and the walk stops as soon as
        // it reaches 0.
        const std::uint32_t top = m_nesting[--m_depth];
        if (top != 0) {
            m_readOffset = static_cast<std::uint32_t>(p + 1);
            left = true;
            return true;
        }
        // A plain block closed on the way out; none left means no loop to leave.
        counter = 0;
        return m_depth == 0;
    });
    return left ? SR_NEXT : Fail(FormatText("跳出失败!%s", ""));
}

// The offset pushed is where CloseBlock returns to. For a counted loop the step comes next in the
// text, so the first round jumps over it to the condition; later rounds start at the pushed offset
// and run the step first.
ScriptResult ScriptRecord::LoopStart(bool counted) {
    if (!PushNesting(m_readOffset)) return SR_ERROR;
    if (!counted) return SR_NEXT;
    const std::size_t begin = Script().find(kForBegin, m_readOffset);
    if (begin == std::string_view::npos) {
        return Fail(
            FormatText("循环语句缺少%s!%s", std::string(kForBegin).c_str(), Rest().c_str()));
    }
    m_readOffset = static_cast<std::uint32_t>(begin + kForBegin.size());
    return SR_NEXT;
}

ScriptResult ScriptRecord::OpenBlock() {
    if (!PushNesting(0)) return SR_ERROR;
    // ScanKeyword takes the brace alone, so the ";" the translator puts behind it has to be passed
    // here.
    SkipPastSemicolon(m_readOffset);
    return SR_NEXT;
}

ScriptResult ScriptRecord::CloseBlock() {
    if (m_depth == 0) return Fail("右括号匹配错误!少了一个左括号,大哥!");
    const std::uint32_t top = m_nesting[m_depth - 1];
    if (top != 0) {
        m_readOffset = top;  // the loop's next iteration; its entry stays
        return SR_NEXT;
    }
    m_params.clear();
    // This is the mark that a following 否则 reads to learn that the block before it has run.
    m_params.emplace_back("TRUE");
    --m_depth;
    return SR_NEXT;
}
