// Loading script files and translating their surface syntax into flat statements.
#include "engine/base/EngineUtil.h"
#include "engine/render/ResourceManager.h"
#include "engine/script/ScriptInterpreter.h"
#include "engine/script/ScriptScan.h"
#include "platform/win/win.h"
#include "script_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using script_test::TestInterpreter;

namespace {

// Generated statements: each indented by seven spaces and ended by ";" and CRLF.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "       " + line + ";\r\n";
    return text;
}

// Hands back only the text, so a test that has to see a refusal, which shows in the value's type,
// calls TranslateBlock itself.
std::string Translate(TestInterpreter& interpreter, const std::string& body) {
    return interpreter.TranslateBlock(ScriptValue(body)).Text();
}

}  // namespace

// Operands go out through 传出, the operation follows, and 传入 stores its result in a temporary or,
// for the last one, in the target. A temporary is free again once it has been passed out. In "a ==
// 1 && b != 2 || c" the two comparisons are held together in 缓存0 and 缓存1, and the result of &&
// then takes 缓存0 again.
TEST(ScriptTranslation, CompilesExpressionsIntoFlatStatements) {
    struct Case {
        const char* source;
        std::vector<std::string> lines;
    } cases[] = {
        {"x = a + b * 2;",
         {"传出 b,2", "运算 *", "传入 缓存0", "传出 a,缓存0", "运算 +", "传入 x"}},
        {"x = f(a, b) + 1;",
         {"传出 a,b", "函数 f", "传入 缓存0", "传出 缓存0,1", "运算 +", "传入 x"}},
        {"f(x);", {"传出 x", "函数 f"}},
        {"f();", {"函数 f"}},
        {"x = -5;", {"传出 0,5", "运算 -", "传入 x"}},
        {"y = a / f(b);", {"传出 b", "函数 f", "传入 缓存0", "传出 a,缓存0", "运算 /", "传入 y"}},
        {"如果 (a > 3) {", {"传出 a,3", "运算 >", "传入 缓存0", "如果 缓存0", "{"}},
        {"或者(a){", {"传出 a", "传入 缓存0", "或者 缓存0", "{"}},
        {"x = \"a b\" + c;", {"传出 \"a b\",c", "运算 +", "传入 x"}},
        // A sign binds to its operand: a - (0 - b), a * (0 - b).
        {"x = (a - -b) * 2;",
         {"传出 0,b", "运算 -", "传入 缓存0", "传出 a,缓存0", "运算 -", "传入 缓存0",
          "传出 缓存0,2", "运算 *", "传入 x"}},
        {"x = a * -b;", {"传出 0,b", "运算 -", "传入 缓存0", "传出 a,缓存0", "运算 *", "传入 x"}},
        {"x = -a * b;", {"传出 a,b", "运算 *", "传入 缓存0", "传出 0,缓存0", "运算 -", "传入 x"}},
        {"x = a == 1 && b != 2 || c;",
         {"传出 a,1", "运算 ==", "传入 缓存0", "传出 b,2", "运算 !=", "传入 缓存1",
          "传出 缓存0,缓存1", "运算 &&", "传入 缓存0", "传出 缓存0,c", "运算 ||", "传入 x"}},
        {"x = 7;", {"传出 7", "传入 x"}},
        {"x = f(g(1), 2);", {"传出 1", "函数 g", "传入 缓存0", "传出 缓存0,2", "函数 f", "传入 x"}},
        {"跳出;", {"跳出"}},
        {"否则{", {"否则", "{"}},
        {"};", {"}"}},  // the ";" after it is a stray one: nothing
        {";", {}},
        {"x = ;", {"传入 x"}},
        {"a + ;", {}},               // an operator without its operands gives nothing
        {"x = a = b;", {"传入 x"}},  // a lone "=" cannot be read: the expression is dropped
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        EXPECT_EQ(Translate(interpreter, c.source), Lines(c.lines)) << c.source;
        // Also holds for the dropped expressions: "a + ;" and "x = a = b;" lose their code without
        // a report.
        EXPECT_TRUE(interpreter.reports.empty()) << c.source;
    }
}

TEST(ScriptTranslation, RewritesLoopsAndCopiesPlainStatements) {
    TestInterpreter interpreter;
    // 当 receives only the temporary; the statements that compute the condition stand between
    // %WhileStart% and it.
    EXPECT_EQ(Translate(interpreter, "当 (i < 3) { i = i + 1; }"),
              Lines({"%WhileStart%", "传出 i,3", "运算 <", "传入 缓存0", "当 缓存0", "传出 i,1",
                     "运算 +", "传入 i", "}"}));
    // The step is written ahead of the condition, between %ForStart% and %ForBeGin%, although the
    // source has it last. The start value stands before both markers, outside the repeated part.
    EXPECT_EQ(
        Translate(interpreter, "从 (i = 0; i < n; i = i + 1) { f(i); }"),
        Lines({"传出 0", "传入 i", "%ForStart%", "传出 i,1", "运算 +", "传入 i", "%ForBeGin%",
               "传出 i,n", "运算 <", "传入 缓存0", "%ForIF% 缓存0", "传出 i", "函数 f", "}"}));
    // The header and the end keep their text without indentation; plain statements are
    // copied with it.
    EXPECT_EQ(
        Translate(interpreter,
                  "脚本开始 s(a);\r\n变量 v = \"x;y\";\r\n  传出 a,b;标记 m;并行;\r\n脚本结束;"),
        "脚本开始 s(a);\r\n       变量 v = \"x;y\";\r\n       传出 a,b;\r\n       标记 m;\r\n"
        "       并行;\r\n脚本结束;\r\n");
    EXPECT_TRUE(interpreter.reports.empty());
}

TEST(ScriptTranslation, ReportsUnmatchedParenthesesAndRunsOutOfTemporaries) {
    TestInterpreter interpreter;
    // The stray ")" is reported but does not refuse the statement: the output is that of "x = a;".
    EXPECT_EQ(Translate(interpreter, "x = a);"), Lines({"传出 a", "传入 x"}));
    EXPECT_EQ(interpreter.reports, std::vector<std::string>{"运算格式括号不匹配!"});

    // A sixth temporary held at once gets an empty name.
    const std::string text = Translate(interpreter, "x = a*b+(c*d+(e*f+(g*h+(i*j+k*l))));");
    // All six products are computed before the first addition can use them: a*b to i*j fill 缓存0 to
    // 缓存4, and k*l is the sixth.
    EXPECT_NE(text.find("传入 缓存4;"), std::string::npos);
    EXPECT_NE(text.find("传入 ;"), std::string::npos);
}

TEST(ScriptTranslation, RefusesExpressionsBeyondTheCompilersStorage) {
    // Gives n operands and n - 1 operators, so 2n - 1 places: 59 for 30 and 61 for 31. The number
    // is odd for every n, so these cases do not settle whether exactly 60 places fit.
    auto sum = [](int n) {
        std::string e = "1";
        for (int i = 1; i < n; ++i)
            e += "+1";
        return e;
    };
    struct Case {
        std::string expression;
        bool ok;
    } cases[] = {
        {std::string(40, '(') + "1" + std::string(40, ')'), true},
        {std::string(41, '(') + "1" + std::string(41, ')'), false},  // 41 pending operators
        {sum(30), true},   // 30 operands and 29 operators: 59 places of the output
        {sum(31), false},  // 61 places
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        const ScriptValue out =
            interpreter.TranslateBlock(ScriptValue("x = " + c.expression + ";"));
        // A refusal is told by the type SVT_NONE; an accepted expression may have any other type.
        EXPECT_EQ(out.GetType() != SVT_NONE, c.ok) << c.expression;
        if (c.ok) {
            EXPECT_TRUE(interpreter.reports.empty()) << c.expression;
        } else {
            // Must be an ASSERT, since the next check indexes the first report.
            ASSERT_EQ(interpreter.reports.size(), 1u) << c.expression;
            // Fifteen bytes are the seven two-byte characters and the colon; whatever follows this
            // prefix is not compared.
            EXPECT_EQ(interpreter.reports[0].substr(0, 15), "表达式过于复杂:");
        }
    }
    // The same inside a condition and a loop.
    for (const std::string& source : {"如果 (" + sum(31) + ") {}", "当 (" + sum(31) + ") {}",
                                      "从 (i = " + sum(31) + "; i < 1; i = i + 1) {}"}) {
        TestInterpreter loop;
        EXPECT_EQ(loop.TranslateBlock(ScriptValue(source)).GetType(), SVT_NONE) << source;
    }
}

// The kind is -1 for a plain operand, 2 for the binary operators here, and the number of
// parameters for a call, so the text is needed to tell "==" from a call with two parameters. For a
// call, the consumed bytes end just after "(": "f (a, g(b, c))" consumes 3, which leaves the
// parameters to be read next. An unreadable "!x" consumes 0, so a caller that loops over tokens
// has to stop there.
TEST(ScriptTranslation, TokensAssignmentsAndSigns) {
    struct Token {
        const char* text;
        const char* token;
        std::int32_t kind;
        std::size_t consumed;
    } tokens[] = {
        {"  == b", "==", 2, 4},
        {"-x", "-", 2, 1},
        {"; x", ";", 0, 1},
        {"abc+d", "abc", -1, 3},
        {"\"a+b\"+c", "\"a+b\"", -1, 5},
        {"f (a, g(b, c))", "f", 2, 3},
        {"f()", "f", 0, 2},
        {"并行;", "并行", 0, 4},
        {"!x", "", -1, 0},
        {"f(a", "f", 1, 2},
    };
    for (const auto& t : tokens) {
        // A start value that no case expects, so a call that leaves the count unwritten fails.
        std::size_t consumed = 99;
        const ExprToken token = NextToken(t.text, &consumed);
        EXPECT_EQ(token.text.Text(), t.token) << t.text;
        EXPECT_EQ(token.kind, t.kind) << t.text;
        EXPECT_EQ(consumed, t.consumed) << t.text;
    }
    struct Assignment {
        const char* text;
        bool assigns;
    } assignments[] = {
        {"x = 1;", true},  {"a == b;", false}, {"a >= b;", false},  {"a <= b;", false},
        {"a != b;", true}, {"\"=\";", false},  {"a; b = 1", false}, {"f(a);", false},
    };
    // Only the first statement counts, and quoted text does not: "a; b = 1" and "\"=\";" both give
    // false.
    for (const auto& a : assignments)
        EXPECT_EQ(HasAssignment(a.text), a.assigns) << a.text;
    // The index is that of the byte before the sign, -1 when there is none. Blanks are skipped
    // backwards: in "a * -b" index 3 is a blank and "*" lies before it, so the sign is unary,
    // while in "a -b" the operand "a" is met and the sign is a subtraction.
    EXPECT_TRUE(IsUnaryPosition("-5", -1));
    EXPECT_TRUE(IsUnaryPosition("a * -b", 3));
    EXPECT_TRUE(IsUnaryPosition("(-b", 0));
    EXPECT_TRUE(IsUnaryPosition("f(a, -b", 4));
    EXPECT_FALSE(IsUnaryPosition("a -b", 1));
    // The text starts after the opening parenthesis. The pair around b closes itself at index 5,
    // so the match is at 6; without a further ")" the result is -1.
    EXPECT_EQ(FindCloseParen("a, (b)) c"), 6);
    EXPECT_EQ(FindCloseParen("\")\")"), 3);
    EXPECT_EQ(FindCloseParen("a, (b)"), -1);
    // Commas inside parentheses or quotes do not separate parameters, and an empty or blank piece
    // after the last comma adds none: "a," and " , " both count 1.
    EXPECT_EQ(CountParams(""), 0u);
    EXPECT_EQ(CountParams("a,"), 1u);
    EXPECT_EQ(CountParams("a, b"), 2u);
    EXPECT_EQ(CountParams("f(a,b), \"c,d\""), 2u);
    EXPECT_EQ(CountParams(" , "), 1u);
}

TEST(ScriptLoading, CutsBlocksStripsCommentsAndKeepsTheFirstOfAName) {
    TestInterpreter interpreter;
    const std::string text =
        "头部的字节\r\n脚本开始 甲();\r\n变量 v = 1; // 注释\r\n脚本结束;\r\n中间\r\n"
        "脚本开始 乙(a);\r\n脚本结束;\r\n脚本开始 甲();\r\n变量 v = 2;\r\n脚本结束;尾部";
    // The result counts the blocks read, including the second 甲 that is then not kept, so it can
    // exceed GetScriptCount().
    EXPECT_EQ(interpreter.LoadScripts(ScriptValue(text)), 3);
    EXPECT_EQ(interpreter.GetScriptCount(), 2u);
    ASSERT_NE(interpreter.FindScript("甲"), nullptr);
    const std::string& first = interpreter.FindScript("甲")->Text().Text();
    // The value 1 shows that the first 甲 was kept. Stripping a comment takes its line feed too, so
    // the CRLF found here is the one translation writes.
    EXPECT_NE(first.find("变量 v = 1;\r\n"), std::string::npos);
    EXPECT_EQ(first.find("注释"), std::string::npos);
    EXPECT_EQ(interpreter.FindScript("乙")->GetDeclaredParamCount(), 1);
    EXPECT_TRUE(interpreter.reports.empty());

    // No complete block: nothing.
    EXPECT_EQ(interpreter.LoadScripts(ScriptValue("脚本开始 丙(); 变量 a = 1;")), 0);
    EXPECT_EQ(interpreter.LoadScripts(ScriptValue("")), 0);
}

// A failure gives -1, but scripts loaded before it stay: in the second case 甲 remains although the
// nameless block fails. A last block whose end lacks its ";" is merely incomplete and is ignored,
// so the fifth case returns 1.
TEST(ScriptLoading, FailedBlocksStopTheLoad) {
    struct Case {
        const char* text;
        std::int32_t result;
        std::uint32_t loaded;
        const char* report;
    } cases[] = {
        // The end and its ";" stand before the start: an empty block.
        {"脚本结束;脚本开始 甲();脚本结束;", -1, 0, nullptr},
        {"脚本开始 甲();脚本结束;脚本开始 (a);脚本结束;", -1, 1, "脚本名为空!"},
        {"脚本开始 甲;脚本结束;", -1, 0, nullptr},
        {"脚本开始 甲();\r\n= 5;\r\n脚本结束;", -1, 0, nullptr},  // no assignment target
        {"脚本开始 甲();\r\nx = 1;\r\n脚本结束; 脚本开始 乙();脚本结束", 1, 1, nullptr},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        EXPECT_EQ(interpreter.LoadScripts(ScriptValue(c.text)), c.result) << c.text;
        EXPECT_EQ(interpreter.GetScriptCount(), c.loaded) << c.text;
        if (c.report) {
            EXPECT_EQ(interpreter.reports, std::vector<std::string>{c.report});
        } else {
            EXPECT_TRUE(interpreter.reports.empty()) << c.text;
        }
    }
}

// The line feed is removed along with the comment. In "a// 1\n// 2\nb" the second comment then
// starts exactly where the first was cut, so the search has to go on from that place and not
// behind it.
TEST(ScriptLoading, CommentsRunToTheLineFeedOrTheEnd) {
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"a // b\nc", "a c"},
        {"x = \"//not a comment\";\nd", "x = \"d"},  // inside quotes all the same
        {"a // no line feed", "a "},                 // ours: no endless loop
        {"a/\n//x\n/b", "a/\n/b"},
        {"a// 1\n// 2\nb", "ab"},
    };
    for (const auto& c : cases) {
        ScriptValue text(c.text);
        ScriptInterpreter::StripComments(text);
        EXPECT_EQ(text.Text(), c.stripped) << c.text;
    }
}

namespace {

// The manager is a shared instance that outlives each test, while the interpreter is a member of
// the fixture. TearDown therefore takes the interpreter's pointer out again before the member is
// destroyed.
class ScriptFiles : public testing::Test {
protected:
    void SetUp() override {
        rm = ResourceManager::GetInstance();
        rm->Release();
        rm->SetInterpreter(&interpreter);
        rm->SetScriptLoader(LoadScriptText);
    }
    void TearDown() override {
        rm->SetInterpreter(nullptr);
        rm->SetScriptLoader(nullptr);
        rm->Release();
    }
    static std::string Write(const char* name, const std::string& text) {
        // The name is appended directly, so the program folder must already end with a separator.
        const std::string path = std::string(GetProgramDir()) + name;
        // Binary mode keeps the CRLFs and the two-byte characters exactly as given.
        FILE* f = FOpen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return path;
    }
    ResourceManager* rm = nullptr;
    TestInterpreter interpreter;
};

}  // namespace

TEST_F(ScriptFiles, ReachTheInterpreterThroughTheResourceManager) {
    const std::string path = Write(
        "scripts_two.script", "脚本开始 甲();\r\n脚本结束;\r\n脚本开始 乙();\r\n脚本结束;\r\n");
    EXPECT_NE(rm->AddRes(path.c_str(), "two", ".script", 1, 0), 0u);
    EXPECT_EQ(interpreter.GetScriptCount(), 2u);
    EXPECT_NE(interpreter.FindScript("乙"), nullptr);

    // A file whose block fails is a resource that cannot be loaded.
    const std::string bad = Write("scripts_bad.script", "脚本开始 (a);\r\n脚本结束;");
    // The failed load ends the process, with exit code 0. EXPECT_EXIT runs the call in a child
    // process, so this test goes on and its own manager and interpreter stay unchanged.
    EXPECT_EXIT(rm->AddRes(bad.c_str(), "bad", ".script", 1, 0), testing::ExitedWithCode(0), "");
    // Without an interpreter a script cannot be loaded either.
    rm->SetInterpreter(nullptr);
    EXPECT_EXIT(rm->AddRes(path.c_str(), "two", ".script", 1, 0), testing::ExitedWithCode(0), "");
}
