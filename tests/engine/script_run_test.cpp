// Scripts written in the surface syntax, loaded, translated and run by the interpreter. The
// probe function "记" keeps each call's arguments.
#include "engine/script/ScriptInterpreter.h"
#include "script_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using script_test::TestInterpreter;

TEST(ScriptRun, ExpressionsFollowPrecedenceAndConversions) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"7 % 4 + 1", "4"},
        {"2 * 3 > 5 && 1", "TRUE"},
        {"1 < 2 || 0", "TRUE"},
        {"1 | 2 & 3", "3"},   // one level, left to right
        {"6 & 3 == 2", "0"},  // comparison first: 6 & FALSE
        {"-5 + 2", "-3"},
        {"2 - -3", "5"},
        {"2 * -3 + 1", "-5"},
        {"-2 * -3", "6"},
        {"- -3", "3"},
        {"7 / 2", "3"},
        {"7.0 / 2", "3.500000"},
        {"1.5 + 1", "2.500000"},
        {"3 == 3.0", "TRUE"},
        {"3.0 == 3", "TRUE"},
        {"\"a\" + \"b\"", "ab"},
        {"\"abc\" - \"b\"", "b"},
        {"\"10\" < 9", "FALSE"},  // both detected as integers
        {"x + 1", "x1"},          // an unknown name is its own text
        {"v * 2", "84"},          // a local's value
        {"2147483647 + 1", "-2147483648"},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        const std::string body = std::string("v = 42;\r\n记(") + c.expression + ");";
        EXPECT_EQ(interpreter.RunBody(body), SR_END) << c.expression;
        EXPECT_EQ(interpreter.ProbeText(), c.value) << c.expression;
        EXPECT_TRUE(interpreter.reports.empty()) << c.expression;
    }
}

TEST(ScriptRun, ConditionsRunTheirBranches) {
    const char* body =
        "如果 (a > 2) { 记(big); }\r\n否则 { 记(small); }\r\n"
        "或者 (a == 1) { 记(one); }\r\n否则 { 记(other); }\r\n"
        "如果 (a) { 如果 (a > 5) { 记(huge); } 否则 { 记(inner); } } 否则 { 记(zero); }";
    struct Case {
        const char* a;
        const char* probes;
    } cases[] = {
        {"1", "small|one|inner"},
        {"3", "big|other|inner"},
        {"9", "big|other|huge"},
        {"0", "small|other|zero"},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        EXPECT_EQ(interpreter.RunBody(body, c.a, "a"), SR_END) << c.a;
        EXPECT_EQ(interpreter.ProbeText(), c.probes) << c.a;
        EXPECT_TRUE(interpreter.reports.empty());
    }
}

TEST(ScriptRun, LoopsRepeatBreakAndNest) {
    struct Case {
        const char* body;
        const char* probes;
    } cases[] = {
        {"i = 0; 当 (i < 3) { 记(i); i = i + 1; } 记(end);", "0|1|2|end"},
        {"从 (i = 0; i < 3; i = i + 1) { 记(i); } 记(i);", "0|1|2|3"},
        {"从 (i = 5; i < 3; i = i + 1) { 记(i); } 记(none);", "none"},
        // A break inside an if block leaves the loop and closes both.
        {"i = 0; 当 (1) { 如果 (i == 2) { 跳出; } 记(i); i = i + 1; } 记(out);", "0|1|out"},
        // A loop inside an if block, then the if block closes normally.
        {"如果 (1) { i = 0; 当 (i < 2) { i = i + 1; } 记(i); } 记(after);", "2|after"},
        {"从 (i = 0; i < 2; i = i + 1) { 从 (j = 0; j < 2; j = j + 1) { 记(i, j); } }",
         "0,0|0,1|1,0|1,1"},
        {"i = 0; 当 (i < 5) { i = i + 1; 如果 (i % 2) { 跳出; } } 记(i);", "1"},
        {"跳出; 记(nothing);", "nothing"},
        // Ours: skipping a loop, a false condition or a break passes whole inner loops.
        {"i = 0; 当 (i < 2) { j = 0; 当 (j < 2) { j = j + 1; } i = i + 1; 记(i, j); } 记(end);",
         "1,2|2,2|end"},
        {"如果 (0) { 当 (1) { } 记(wrong); } 记(right);", "right"},
        {"当 (1) { 跳出; 从 (i = 0; i < 1; i = i + 1) { } 记(wrong); } 记(right);", "right"},
        // Ours: a block after the break in the same body is passed, not taken for the loop's
        // end.
        {"当 (1) { 如果 (1) { 跳出; } 如果 (1) { 记(wrong); } 记(wrong); } 记(right);", "right"},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        EXPECT_EQ(interpreter.RunBody(c.body), SR_END) << c.body;
        EXPECT_EQ(interpreter.ProbeText(), c.probes) << c.body;
        EXPECT_TRUE(interpreter.reports.empty()) << c.body;
    }
}

TEST(ScriptRun, CallsHandResultsBackAsTexts) {
    TestInterpreter interpreter;
    ASSERT_EQ(interpreter.LoadScripts(ScriptValue(
                  "脚本开始 加(a, b);\r\n r = a + b;\r\n 传出 r, \"x,y\";\r\n脚本结束;\r\n"
                  "脚本开始 主();\r\n s = 加(2, 3);\r\n 记(s);\r\n 加(1, 1);\r\n 传入 p, q, w;"
                  "\r\n 记(p, q, w);\r\n 函数 空;\r\n 记(empty);\r\n脚本结束;\r\n"
                  "脚本开始 空();\r\n脚本结束;")),
              3);
    EXPECT_EQ(interpreter.RunScriptByName(ScriptValue("主"), ScriptValue()), SR_END);
    // The callee's final list comes back split at its commas again.
    EXPECT_EQ(interpreter.ProbeText(), "5|2,x,y|empty");
    EXPECT_TRUE(interpreter.reports.empty());
    EXPECT_EQ(interpreter.GetRunningCount(), 0u);
}

TEST(ScriptRun, UnknownNamesFailWithTheirTexts) {
    struct Case {
        const char* body;
        const char* report;
    } cases[] = {
        {"无此函数(1);",
         "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>"
         "无此函数"},
        {"wait(10);",
         "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>wait"},
        {"RGB(1, 2);",
         "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用函数<rgb=0,255,0>RGB"
         "<rgb=255,255,255>参数不足!"},
        {"}", "右括号匹配错误!少了一个左括号,大哥!"},
        {"加(1);", "加:GetParamValue错误,传入参数不足!"},  // too few arguments for a script
        {"x = 1 / 0;", "运算1/0除数不能为零!"},
        {"x = 1 % 0;", "运算1%0除数不能为零!"},
        {"RUNSCRIPT(没有);", "<break;break;>   脚本运行错误,没有不存在!<break;break>"},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        ASSERT_EQ(interpreter.LoadScripts(ScriptValue("脚本开始 加(a, b);\r\n脚本结束;")), 1);
        const ScriptResult result = interpreter.RunBody(std::string(c.body) + "\r\n记(after);");
        // RUNSCRIPT of a script that is not loaded shows its text and the caller goes on.
        const bool goesOn = std::string(c.body).rfind("RUNSCRIPT", 0) == 0;
        EXPECT_EQ(result, goesOn ? SR_END : SR_ERROR) << c.body;
        EXPECT_EQ(interpreter.reports, std::vector<std::string>{c.report}) << c.body;
        EXPECT_EQ(interpreter.ProbeText(), goesOn ? "after" : "") << c.body;
        EXPECT_EQ(interpreter.GetRunningCount(), 0u);  // a failed instance is gone at once
    }
}

TEST(ScriptRun, SystemFunctionsWithoutTheEngine) {
    struct Case {
        const char* body;
        const char* probes;
    } cases[] = {
        {"记(RGB(255, 0, 0));", "255"}, {"记(红黄绿(256, 1, 2));", "131328"},
        {"记(颜色(-1, 0, 0));", "255"}, {"RGB(1, 2, 3); 传入 c; 记(c);", "197121"},
        {"x = 时间戳(a); 记(x);", "a"},
    };
    for (const auto& c : cases) {
        TestInterpreter interpreter;
        EXPECT_EQ(interpreter.RunBody(c.body), SR_END) << c.body;
        EXPECT_EQ(interpreter.ProbeText(), c.probes) << c.body;
        EXPECT_TRUE(interpreter.reports.empty()) << c.body;
    }

    // RUNSCRIPT starts a script of its own with the other arguments, split again at their
    // commas; the caller goes on with its own list, without the started script's results.
    struct Started {
        const char* body;
        std::vector<std::vector<std::string>> probes;
    } started[] = {
        {"RUNSCRIPT(s, 1, 2); 函数 记;", {{"1", "2"}, {"s", "1", "2"}}},
        {"触发脚本(s); 函数 记;", {{}, {"s"}}},
        {"RUNSCRIPT(s, \"a,b\"); 函数 记;", {{"a", "b"}, {"s", "a,b"}}},
    };
    for (const auto& c : started) {
        TestInterpreter interpreter;
        ASSERT_EQ(interpreter.LoadScripts(
                      ScriptValue("脚本开始 s();\r\n 函数 记;\r\n 传出 lost;\r\n脚本结束;")),
                  1);
        EXPECT_EQ(interpreter.RunBody(c.body), SR_END) << c.body;
        EXPECT_EQ(interpreter.probes, c.probes) << c.body;
        EXPECT_TRUE(interpreter.reports.empty()) << c.body;
    }
}

TEST(ScriptRun, RunawayLoopsAndDeepCallsStop) {
    TestInterpreter loop;
    loop.SetStatementLimit(1000);
    EXPECT_EQ(loop.RunBody("当 (1) { }"), SR_ERROR);
    EXPECT_EQ(loop.reports, std::vector<std::string>{"脚本t执行超过1000条语句,已中止!"});
    EXPECT_EQ(loop.GetRunningCount(), 0u);
    // A later run starts with a fresh count.
    loop.reports.clear();
    EXPECT_EQ(loop.RunScriptByName(ScriptValue("t"), ScriptValue()), SR_ERROR);
    EXPECT_EQ(loop.reports.size(), 1u);
    // A jump back to a mark is bounded the same way.
    TestInterpreter jump;
    jump.SetStatementLimit(50);
    EXPECT_EQ(jump.RunBody("标记 top; 跳转 top;"), SR_ERROR);

    // A script that calls itself without end stops at the call depth.
    TestInterpreter self;
    ASSERT_EQ(self.LoadScripts(ScriptValue("脚本开始 r(n);\r\n r(n + 1);\r\n脚本结束;")), 1);
    EXPECT_EQ(self.RunScriptByName(ScriptValue("r"), ScriptValue("0")), SR_ERROR);
    ASSERT_EQ(self.reports.size(), 1u);
    EXPECT_EQ(self.reports[0], "脚本r调用r嵌套超过64层,已中止!");
    EXPECT_EQ(self.GetRunningCount(), 0u);

    // A script that starts itself with RUNSCRIPT nests the same way: the start that would go
    // too deep is refused and shown once; every caller goes on.
    TestInterpreter started;
    started.SetCallDepthLimit(8);
    ASSERT_EQ(started.LoadScripts(
                  ScriptValue("脚本开始 s();\r\n RUNSCRIPT(s);\r\n 记(back);\r\n脚本结束;")),
              1);
    EXPECT_EQ(started.RunScriptByName(ScriptValue("s"), ScriptValue()), SR_END);
    EXPECT_EQ(started.reports, std::vector<std::string>{"脚本s嵌套超过8层,未能运行!"});
    EXPECT_EQ(started.probes.size(), 8u);

    // Live instances are bounded: a call that would make one more fails.
    TestInterpreter many;
    many.SetInstanceLimit(3);
    ASSERT_EQ(many.LoadScripts(ScriptValue("脚本开始 r(n);\r\n r(n + 1);\r\n脚本结束;")), 1);
    EXPECT_EQ(many.RunScriptByName(ScriptValue("r"), ScriptValue("0")), SR_ERROR);
    EXPECT_EQ(many.reports, std::vector<std::string>{"脚本r调用r失败,运行中的脚本超过3个!"});
    EXPECT_EQ(many.GetRunningCount(), 0u);

    // A text that doubles in a loop stops at its bound instead of taking all memory.
    TestInterpreter doubling;
    EXPECT_EQ(doubling.RunBody("x = \"ab\"; 当 (1) { x = x + x; }"), SR_ERROR);
    EXPECT_EQ(doubling.reports, std::vector<std::string>{"运算结果超过1048576字节!"});

    // Calls within the limit return normally.
    TestInterpreter counted;
    counted.SetCallDepthLimit(5);
    ASSERT_EQ(counted.LoadScripts(ScriptValue(
                  "脚本开始 r(n);\r\n 如果 (n > 0) { r(n - 1); } 否则 { 记(bottom); }\r\n"
                  "脚本结束;")),
              1);
    EXPECT_EQ(counted.RunScriptByName(ScriptValue("r"), ScriptValue("4")), SR_END);
    EXPECT_EQ(counted.ProbeText(), "bottom");
    EXPECT_EQ(counted.RunScriptByName(ScriptValue("r"), ScriptValue("5")), SR_ERROR);
    EXPECT_EQ(counted.reports, std::vector<std::string>{"脚本r调用r嵌套超过5层,已中止!"});
}

TEST(ScriptRun, AHookMayLeaveTheScriptWaiting) {
    class Waiting : public TestInterpreter {
    public:
        ScriptResult OnUnknownFunction(ScriptRecord* record) override {
            if (record->CallNameText() != "停") return TestInterpreter::OnUnknownFunction(record);
            record->SetState(SR_WAIT);
            return SR_WAIT;
        }
    };
    Waiting interpreter;
    EXPECT_EQ(interpreter.RunBody("停(); 记(never);"), SR_WAIT);
    ASSERT_EQ(interpreter.GetRunningCount(), 1u);
    // Run again, the instance still waits: it answers at once instead of spinning.
    interpreter.SetStatementLimit(10);
    EXPECT_EQ(interpreter.Run(interpreter.FindInstance(1)), SR_WAIT);
    EXPECT_TRUE(interpreter.probes.empty());
    EXPECT_TRUE(interpreter.reports.empty());
}
