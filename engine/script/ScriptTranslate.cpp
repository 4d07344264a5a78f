// Loading and translation: script files cut into blocks, comments removed, and the surface
// syntax (conditions, loops, assignments, infix expressions) rewritten into flat statements.
// Expressions go through a shunting-yard conversion to postfix order and a stack-based code
// generator that uses the temporaries 缓存0 to 缓存4.
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptScan.h"

namespace {

constexpr std::string_view kIndent = "       ";
constexpr std::string_view kScriptStart = "脚本开始";
constexpr std::string_view kScriptEnd = "脚本结束";

bool IsPunctuation(std::string_view t) {
    return t == "(" || t == ")" || t == ";" || t == ",";
}

// A byte that ends a word of an expression (outside quotes).
bool IsWordStop(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '(':
        case ')':
        case '&':
        case '|':
        case '=':
        case '>':
        case '<':
        case '!':
        case ';':
        case ' ':
        case ',':
            return true;
        default:
            return false;
    }
}

// A higher level binds tighter. "&&" and "||" share one level, so a || b && c is read as (a || b)
// && c. ";" is lowest and brings out all that waits, while function names at 15 go out before any
// operator.
int Level(std::string_view t) {
    if (t.empty() || t == ";" || t == "(") return 0;
    if (t == ",") return 1;
    if (t == "&&" || t == "||") return 2;
    if (t == "&" || t == "|") return 3;
    if (t == ">" || t == "<" || t == "==" || t == ">=" || t == "<=" || t == "!=") return 4;
    if (t == "+" || t == "-") return 5;
    if (t == "*" || t == "/" || t == "%") return 10;
    return 15;
}

// The index of the first ";" outside quotes at or after from, or the text length.
std::size_t FindSemicolon(std::string_view s, std::size_t from) {
    bool quoted = false;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == ';' && !quoted) {
            return i;
        }
    }
    return s.size();
}

// Without a brace the result is the text length, which the caller can use as the end position.
std::size_t FindUnquotedBrace(std::string_view s, std::size_t from) {
    bool quoted = false;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == '{' && !quoted) {
            return i;
        }
    }
    return s.size();
}

// Writes one flat statement. The ";" directly behind the text matters, as Match steps over exactly
// one byte after its end keyword. The indent is layout only, since the scanners skip leading
// blanks.
void AppendLine(ScriptValue& out, std::string_view a, std::string_view b = {},
                std::string_view c = {}) {
    std::string line;
    line.reserve(kIndent.size() + a.size() + b.size() + c.size() + 3);
    line += kIndent;
    line += a;
    line += b;
    line += c;
    line += ";\r\n";
    out += std::string_view(line);
}

}  // namespace

// kind tells the compiler what was read: 2 for an operator, 0 for punctuation or a keyword, and
// the argument count for a function. Other words keep the kind a token starts with. For "f(a,b)"
// the token is f with kind 2 and consumed is 2, because the "(" is taken along. start receives the
// offset of the first non-blank byte.
ExprToken NextToken(std::string_view text, std::size_t* consumed, std::size_t* start) {
    std::size_t p = 0;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    if (start) *start = p;
    ExprToken token;
    auto take = [&](std::size_t length, std::int32_t kind) {
        token.text = ScriptValue(text.substr(p, length));
        token.kind = kind;
        *consumed = p + length;
        return token;
    };
    // Two-byte operators are tried first; otherwise ">=" would be read as ">" and leave a stray
    // "=".
    if (p + 1 < text.size()) {
        const std::string_view two = text.substr(p, 2);
        if (two == "==" || two == "&&" || two == "||" || two == ">=" || two == "<=" ||
            two == "!=") {
            return take(2, 2);
        }
    }
    if (p < text.size()) {
        switch (text[p]) {
            case '+':
            case '-':
            case '*':
            case '/':
            case '%':
            case '&':
            case '|':
            case '>':
            case '<':
                return take(1, 2);
            case ';':
            case '(':
            case ')':
            case ',':
                return take(1, 0);
            default:
                break;
        }
    }
    std::size_t q = p;
    bool quoted = false;
    for (; q < text.size(); ++q) {
        const char c = text[q];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && IsWordStop(c)) {
            break;
        }
    }
    const std::string_view word = text.substr(p, q - p);
    token.text = ScriptValue(word);
    *consumed = q;
    if (word.empty()) return token;
    if (IsKeyword(word)) {
        token.kind = 0;
        return token;
    }
    // Only a "(" after optional spaces turns the word into a function. Its arguments are counted
    // ahead here, because the code generator must know how many operands to take off its stack.
    std::size_t r = q;
    while (r < text.size() && text[r] == ' ')
        ++r;
    if (r < text.size() && text[r] == '(') {
        const std::string_view inner = text.substr(r + 1);
        const std::ptrdiff_t close = FindCloseParen(inner);
        token.kind = static_cast<std::int32_t>(
            CountParams(close >= 0 ? inner.substr(0, static_cast<std::size_t>(close)) : inner));
        *consumed = r + 1;
    }
    return token;
}

// Looks no further than the first ";" outside quotes, so a later statement cannot affect the
// answer. In "a == b" the first "=" is ruled out by the byte after it and the second by the byte
// before it.
bool HasAssignment(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == ';') return false;
        if (c == '=') {
            const char before = i > 0 ? text[i - 1] : '\0';
            const char after = i + 1 < text.size() ? text[i + 1] : '\0';
            if (before != '>' && before != '<' && before != '=' && after != '=') return true;
        }
    }
    return false;
}

// index is the byte before the sign, -1 when the sign comes first. In "a - -b" the first sign
// finds a and is binary; the second finds "-" and is unary. A ")" before the sign makes it binary
// too.
bool IsUnaryPosition(std::string_view text, std::ptrdiff_t index) {
    while (index >= 0 && static_cast<std::size_t>(index) < text.size() && text[index] == ' ')
        --index;
    if (index < 0) return true;
    if (static_cast<std::size_t>(index) >= text.size()) return false;
    const char c = text[index];
    return IsOperatorChar(c) || c == '(' || c == ',';
}

// text starts behind the opening parenthesis, hence the depth of 1. For "a,(b)),c" the result is
// 5; -1 means it is never closed.
std::ptrdiff_t FindCloseParen(std::string_view text) {
    int depth = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
    }
    return -1;
}

// Cuts, strips, translates and stores one script after another. Returns the number of blocks
// handled, which includes a dropped duplicate, or -1 at the first failure; scripts stored before
// that stay loaded.
std::int32_t ScriptRuntime::LoadScripts(const ScriptValue& text, std::uint32_t) {
    std::size_t position = 0;
    std::int32_t count = 0;
    for (;;) {
        ScriptValue block = CutBlock(text, position);
        if (block.GetType() == SVT_NONE) return count;
        ++count;
        StripComments(block);
        const ScriptValue translated = TranslateBlock(block);
        // TranslateBlock has already reported its own failures through TranslationFailed, so no
        // message is added here.
        if (translated.GetType() == SVT_NONE) return -1;
        ScriptRecord record(&m_globals);
        if (!record.SetText(translated)) {
            ReportError(record.GetErrorText());
            return -1;
        }
        // A second script of a name already loaded is dropped.
        m_scripts.emplace(record.NameText(), std::move(record));
    }
}

// Returns the text from the start keyword through the ";" after the end keyword and moves position
// behind it. When a keyword or that ";" is missing, the value has type SVT_NONE, which LoadScripts
// takes as the end, and position stays.
ScriptValue ScriptRuntime::CutBlock(const ScriptValue& text, std::size_t& position) {
    const std::string_view s = text.Text();
    if (position > s.size()) return ScriptValue();
    const std::size_t start = s.find(kScriptStart, position);
    const std::size_t end = s.find(kScriptEnd, position);
    if (start == std::string_view::npos || end == std::string_view::npos) return ScriptValue();
    const std::size_t semicolon = s.find(';', end + kScriptEnd.size());
    if (semicolon == std::string_view::npos) return ScriptValue();
    position = semicolon + 1;
    // An end keyword before the start keyword gives an empty block.
    if (start > semicolon) return ScriptValue(std::string_view());
    return ScriptValue(s.substr(start, semicolon + 1 - start));
}

void ScriptRuntime::StripComments(ScriptValue& text) {
    std::string& s = text.MutableText();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comment = s.find("//", from);
        if (comment == std::string::npos) return;
        const std::size_t lineFeed = s.find('\n', comment + 2);
        // The line feed goes with the comment; a comment on an unterminated last line is erased to
        // the end of the text.
        s.erase(comment,
                lineFeed == std::string::npos ? std::string::npos : lineFeed + 1 - comment);
        // The bytes on both sides of the cut may form a new "//".
        from = comment > 0 ? comment - 1 : 0;
    }
}

// The empty value returned is what LoadScripts recognises as a failed translation.
ScriptValue ScriptRuntime::TranslationFailed(const std::string& message) {
    ReportError(ScriptValue(message));
    return ScriptValue();
}

// Each round looks at the word at pos without moving, and the branch it selects then advances pos.
// Flat statements are copied, keywords get a line of their own, and conditions, loops and
// assignments are compiled into several statements, with m_compileOverflow checked after each
// expression.
ScriptValue ScriptRuntime::TranslateBlock(const ScriptValue& block) {
    static constexpr std::string_view kCopied[] = {"解释器",   "传入", "传出", "变量",
                                                   "全局变量", "函数", "跳转", "标记",
                                                   "运算",     "返回", "匹配"};
    const std::string_view s = block.Text();
    ScriptValue out;
    std::size_t pos = 0;
    // Appends an expression's statements; false when it needs more storage than the compiler
    // has.
    auto compile = [&](const std::string& expression) {
        out += CompileExpression(ScriptValue(expression));
        // CompileExpression clears the flag when it starts, so it has to be read before the next
        // expression is compiled.
        return !m_compileOverflow;
    };
    auto tooComplex = [&](const std::string& expression) {
        return TranslationFailed(FormatText("表达式过于复杂:%s", expression.c_str()));
    };
    while (pos < s.size()) {
        const ScanResult keyword = ScanKeyword(s, pos);
        const std::string_view word = keyword.text;
        std::size_t wordStart = pos;
        while (wordStart < s.size() && IsBlank(s[wordStart]))
            ++wordStart;

        bool copied = false;
        for (std::string_view k : kCopied)
            copied = copied || word == k;
        if (word == kScriptStart || word == kScriptEnd || copied) {
            // This search respects quotes, so a ";" inside a text argument does not cut the copied
            // statement short.
            const std::size_t semicolon = FindSemicolon(s, wordStart);
            const std::size_t end = semicolon < s.size() ? semicolon + 1 : s.size();
            std::string line;
            if (copied) line += kIndent;
            line += s.substr(wordStart, end - wordStart);
            line += "\r\n";
            out += std::string_view(line);
            pos = end;
        } else if (!word.empty() && IsKeyword(word)) {
            // A brace comes out as "{;" or "};", which gives OpenBlock the ";" it skips to.
            AppendLine(out, word);
            pos += keyword.consumed;
        } else if (word == "如果" || word == "或者") {
            const ScanResult condition = ScanCondition(s, pos + keyword.consumed);
            pos += keyword.consumed + condition.consumed;
            // The added ";" has the lowest level and makes PushOperator move all waiting operators
            // to the output.
            const std::string expression = std::string(condition.text) + ";";
            if (!compile(expression)) return tooComplex(expression);
            // The compiled expression leaves its value in the parameter list, from where it is
            // fetched for the test. 如果(a>1) becomes 传出 a,1; 运算 >; 传入 缓存0; 如果 缓存0;
            AppendLine(out, "传入 缓存0");
            AppendLine(out, word, " 缓存0");
        } else if (word == "否则") {
            AppendLine(out, "否则");
            pos += keyword.consumed;
        } else if (word == "从" || word == "当") {
            const ScanResult condition = ScanCondition(s, pos + keyword.consumed);
            const std::string_view c = condition.text;
            pos += keyword.consumed + condition.consumed;
            if (word == "从") {
                // For 从(i=0;i<3;i=i+1) p1 is 3 and p2 is 7, which gives the parts "i=0;", "i<3"
                // and "i=i+1".
                const std::size_t p1 = FindSemicolon(c, 0);
                const std::size_t p2 = p1 < c.size() ? FindSemicolon(c, p1 + 1) : c.size();
                out += TranslateAssignment(ScriptValue(c.substr(0, p1 < c.size() ? p1 + 1 : p1)));
                if (m_compileOverflow) return tooComplex(std::string(c));
                AppendLine(out, "%ForStart%");
                // The step is written before the condition because a loop has just one offset to
                // return to: going back there runs the step and then the condition, and LoopStart
                // passes over the step the first time.
                out += TranslateAssignment(
                    ScriptValue(p2 < c.size() ? c.substr(p2 + 1) : std::string_view()));
                if (m_compileOverflow) return tooComplex(std::string(c));
                AppendLine(out, "%ForBeGin%");
                std::string expression;
                if (p1 < c.size()) expression = std::string(c.substr(p1 + 1, p2 - p1 - 1));
                expression += ";";
                if (!compile(expression)) return tooComplex(expression);
                AppendLine(out, "传入 缓存0");
                AppendLine(out, "%ForIF%", " 缓存0");
            } else {
                // The marker must precede the compiled condition, so that each round computes it
                // again.
                AppendLine(out, "%WhileStart%");
                const std::string expression = std::string(c) + ";";
                if (!compile(expression)) return tooComplex(expression);
                AppendLine(out, "传入 缓存0");
                AppendLine(out, "当", " 缓存0");
            }
            // The loop's opening brace is not copied: its body ends at its own "}".
            const std::size_t brace = FindUnquotedBrace(s, pos);
            pos = brace < s.size() ? brace + 1 : s.size();
        } else {
            // An expression statement, possibly an assignment.
            std::string_view target;
            if (HasAssignment(s.substr(pos))) {
                const ScanResult prefix = ScanPrefix(s, pos);
                if (!prefix.ok) return TranslationFailed(prefix.error);
                target = prefix.text;
                pos += prefix.consumed;
            }
            // A lone ";" gives an empty suffix without an error, moves pos on and writes nothing.
            const ScanResult suffix = ScanSuffix(s, pos);
            pos += suffix.consumed;
            if (!suffix.error.empty()) return TranslationFailed(suffix.error);
            if (suffix.ok || !target.empty()) {
                const std::string expression = std::string(suffix.text) + ";";
                if (!compile(expression)) return tooComplex(expression);
            }
            // The value is already the parameter left by the compiled expression, so fetching it
            // into the target completes the assignment.
            if (!target.empty()) AppendLine(out, "传入 ", target);
        }
    }
    return out;
}

// Serves the first and last part of a counted loop. An empty part yields no statements. An
// overflow stays in m_compileOverflow, which the caller has to check.
ScriptValue ScriptRuntime::TranslateAssignment(const ScriptValue& part) {
    const std::string_view s = part.Text();
    const ScanResult target = ScanPrefix(s, 0);
    if (!target.ok) return ScriptValue();
    const ScanResult suffix = ScanSuffix(s, target.consumed);
    ScriptValue out = CompileExpression(ScriptValue(std::string(suffix.text) + ";"));
    AppendLine(out, "传入 ", target.text);
    return out;
}

// A full output only sets the flag; the loop in CompileExpression sees it and stops.
void ScriptRuntime::EmitToken(const ExprToken& token) {
    if (m_output.size() >= kOutputCapacity) {
        m_compileOverflow = true;
        return;
    }
    m_output.push_back(token);
}

// The operator half of the shunting-yard conversion: operands go straight to the output, while
// operators wait on m_operators until one of the same or a lower level arrives.
void ScriptRuntime::PushOperator(const ExprToken& token) {
    const std::string_view t = token.text.Text();
    auto push = [&] {
        if (m_operators.size() >= kOperatorCapacity) {
            m_compileOverflow = true;
            return;
        }
        m_operators.push_back(token);
    };
    if (t == "(") {
        push();
        return;
    }
    if (t == ")") {
        while (!m_operators.empty() && m_operators.back().text.Text() != "(") {
            EmitToken(m_operators.back());
            m_operators.pop_back();
        }
        if (m_operators.empty()) {
            ReportError(ScriptValue("运算格式括号不匹配!"));
        } else {
            // Only the "(" is dropped. A function name below it stays and goes out with the next
            // operator, comma, ")" or ";", and thus after its arguments.
            m_operators.pop_back();
        }
        return;
    }
    const int level = Level(t);
    while (!m_operators.empty()) {
        const std::string_view top = m_operators.back().text.Text();
        // Equal levels are moved out as well, which makes operators group from the left: a - b - c
        // is (a - b) - c.
        if (top == "(" || Level(top) < level) break;
        EmitToken(m_operators.back());
        m_operators.pop_back();
    }
    // A comma has done its work by bringing out the finished argument; the function token already
    // carries the count.
    if (t != ",") push();
}

// Takes the first of the five temporaries that no waiting operand uses. The result is empty when
// all are in use.
ScriptValue ScriptRuntime::NewTempName() const {
    static constexpr std::string_view kTemps[] = {"缓存0", "缓存1", "缓存2", "缓存3", "缓存4"};
    for (std::string_view name : kTemps) {
        bool used = false;
        for (const ScriptValue& operand : m_operands)
            used = used || operand.Text() == name;
        if (!used) return ScriptValue(name);
    }
    return ScriptValue(std::string_view());
}

// Works in two passes over stacks that are members and are cleared here: tokens to postfix order,
// then postfix to statements. a+b+c becomes a b + c + and then 传出 a,b; 运算 +; 传入 缓存0; 传出 缓存0,c; 运算
// +; with the sum left as the parameter. An overflow in either pass gives an empty value and sets
// m_compileOverflow.
ScriptValue ScriptRuntime::CompileExpression(const ScriptValue& expression) {
    const std::string_view e = expression.Text();
    m_operators.clear();
    m_output.clear();
    m_operands.clear();
    m_compileOverflow = false;

    // Infix to postfix.
    std::size_t pos = 0;
    while (pos < e.size() && !m_compileOverflow) {
        std::size_t consumed = 0, start = 0;
        const ExprToken token = NextToken(e.substr(pos), &consumed, &start);
        // A byte that ends words but starts no token, such as a lone "!", consumes nothing;
        // without this exit the loop would never end.
        if (consumed == 0) return ScriptValue(std::string_view());
        const std::size_t at = pos + start;
        pos += consumed;
        const std::string_view t = token.text.Text();
        // Operators are tested before functions because a function with two arguments also has
        // kind 2.
        if (IsOperator(t) || (token.kind == 0 && IsKeyword(t))) {
            if (t == "-" && IsUnaryPosition(e, static_cast<std::ptrdiff_t>(at) - 1)) {
                // -x is read as 0 - x. The sign binds to what follows: it is stacked without
                // first moving the pending operators out, so a - -b is a - (0 - b) and a * -b
                // is a * (0 - b), not (a - 0) - b and (a * 0) - b.
                EmitToken({ScriptValue("0"), -1});
                if (m_operators.size() >= kOperatorCapacity) {
                    m_compileOverflow = true;
                } else {
                    m_operators.push_back(token);
                }
                continue;
            }
            PushOperator(token);
        } else if (token.kind == 0 && IsPunctuation(t)) {
            PushOperator(token);
        } else if (token.kind >= 0) {
            PushOperator(token);  // a function with its argument count
            // NextToken has consumed the function's "(" already, so it is stacked by hand for the
            // closing one to find.
            PushOperator({ScriptValue("("), 0});
        } else {
            EmitToken(token);
        }
    }
    if (m_compileOverflow) return ScriptValue();

    // Postfix to statements.
    ScriptValue out(std::string_view{});
    auto join = [&](std::size_t from) {
        std::string list;
        for (std::size_t i = from; i < m_operands.size(); ++i) {
            if (i > from) list += ',';
            list += m_operands[i].Text();
        }
        return list;
    };
    for (std::size_t i = 0; i < m_output.size(); ++i) {
        const ExprToken& token = m_output[i];
        const std::string_view t = token.text.Text();
        if (token.kind < 0) {
            if (m_operands.size() >= kOperandCapacity) {
                m_compileOverflow = true;
                return ScriptValue();
            }
            m_operands.push_back(token.text);
        } else if (token.kind > 0) {
            const bool isOperator = IsOperator(t);
            const std::size_t k = isOperator ? 2 : static_cast<std::size_t>(token.kind);
            if (m_operands.size() < k) return ScriptValue();
            AppendLine(out, "传出 ", join(m_operands.size() - k));
            // The operands come off before the name is chosen, so a temporary that this step
            // consumes can be used again for its result.
            m_operands.resize(m_operands.size() - k);
            const ScriptValue temp = NewTempName();
            AppendLine(out, isOperator ? "运算 " : "函数 ", t);
            // A result is saved only when something still follows. The last one stays in the
            // parameter list, where the statement written after the expression fetches it.
            if (i + 1 < m_output.size() || !m_operands.empty()) {
                AppendLine(out, "传入 ", temp.Text());
                m_operands.push_back(temp);
            }
        } else if (IsKeyword(t)) {
            AppendLine(out, t);
        } else if (!IsPunctuation(t)) {
            AppendLine(out, "函数 ", t);
        }
    }
    // An expression without operators, such as "a;", reaches this line with its operand untouched,
    // so b=a becomes 传出 a; 传入 b;
    if (!m_operands.empty()) AppendLine(out, "传出 ", join(0));
    return out;
}
