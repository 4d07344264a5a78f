// Flat statements executed one by one on a record.
#include "engine/script/ScriptRecord.h"
#include "script_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using script_test::Execute;
using script_test::Flat;
using script_test::Local;
using script_test::Params;

TEST(ScriptStatements, OperatorsTypeTheirOperandsByTheNumberMode) {
    struct Case {
        // A whole statement with its ";", put in front of the others; empty leaves the types to be
        // detected from the operand texts.
        const char* mode;
        const char* operands;
        const char* op;
        const char* result;
        std::uint8_t type;
    } cases[] = {
        {"", "7,2", "/", "3", SVT_INT},
        {"小数;", "7,2", "/", "3.500000", SVT_DOUBLE},
        {"", "2.9,2.1", ">", "FALSE", SVT_BOOL},  // ">" compares integers whatever the types
        {"", "2.9,2.1", ">=", "TRUE", SVT_BOOL},
        {"", "10,010", "==", "TRUE", SVT_BOOL},
        {"字符;", "10,010", "==", "FALSE", SVT_BOOL},
        {"", "4,4", "<=", "TRUE", SVT_BOOL},
        {"", "5,4", "<=", "FALSE", SVT_BOOL},
        {"", "5,4", "!=", "TRUE", SVT_BOOL},
        {"", "1.5,2", "<", "TRUE", SVT_BOOL},
        {"", "abc,abd", "<", "TRUE", SVT_BOOL},
        {"", "7,3", "%", "1", SVT_INT},
        {"", "-7,2", "%", "-1", SVT_INT},
        {"", "6,3", "&", "2", SVT_UINT},
        {"", "-1,0", "|", "4294967295", SVT_UINT},
        {"", "TRUE,0", "&&", "FALSE", SVT_BOOL},
        {"", "TRUE,7", "&&", "TRUE", SVT_BOOL},
        {"", "0,5", "||", "TRUE", SVT_BOOL},
        {"", "a,b", "+", "ab", SVT_STRING},
        {"", "abcdef,cd", "-", "cd", SVT_STRING},
        {"整数;", "2.5,2", "*", "4", SVT_INT},
        {"句柄;", "4294967295,1", "+", "0", SVT_INT},
        {"", "2147483647,1", "+", "-2147483648", SVT_INT},
        {"", "-2147483648,-1", "/", "-2147483648", SVT_INT},
        {"", "-2147483648,-1", "%", "0", SVT_INT},
        {"", "7.5,0", "/", "inf", SVT_DOUBLE},
        {"默认类型;", "1,2", "-", "-1", SVT_INT},
    };
    // The operands "7,2" with "/" give 3 as SVT_INT without a mode, but 3.500000 as SVT_DOUBLE
    // after "小数;". In the same way "10,010" are equal as detected numbers and differ after "字符;".
    // Integer results wrap at 32 bits: 2147483647 + 1 gives -2147483648.
    for (const auto& c : cases) {
        ScriptRecord r =
            Flat(std::string(c.mode) + "传出 " + c.operands + ";\r\n运算 " + c.op + ";");
        EXPECT_EQ(Execute(r), SR_END) << c.operands << c.op;
        // The operation replaces its operands by one result. The assertion also guards the
        // ParamAt(0) calls that follow.
        ASSERT_EQ(r.GetParamCount(), 1u) << c.operands << c.op;
        EXPECT_EQ(r.ParamAt(0)->Text(), c.result) << c.operands << c.op;
        EXPECT_EQ(r.ParamAt(0)->GetType(), c.type) << c.operands << c.op;
    }
}

TEST(ScriptStatements, HandOutAndTakeInReadTheirLists) {
    // A quoted item keeps its commas; a local's name gives its value; only the first two
    // parameters take part in an operation.
    ScriptRecord r = Flat("变量 x = 3;\r\n传出 x, \"a,b\", 5;");
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Params(r), (std::vector<std::string>{"3", "a,b", "5"}));
    r = Flat("变量 x = 3;\r\n传出 x, \"a,b\", 5;\r\n运算 +;");
    EXPECT_EQ(Execute(r), SR_END);
    // The operation adds 3 and the text a,b, and the result is 3, not a joined text. The 5 took no
    // part but is gone from the list as well.
    EXPECT_EQ(Params(r), (std::vector<std::string>{"3"}));

    struct Case {
        const char* body;
        std::vector<std::string> params;
    } lists[] = {
        {"传出 a b, c;", {"a", "c"}},  // bytes after an item's first run are ignored
        {"传出 \"x y\";", {"x y"}},
        {"传出 ,a;", {"", "a"}},
        {"传出 a,;", {"a"}},
        {"传出 1;\r\n传出 ;", {}},
        // The keyword takes a ";" right after it: the list then runs to the next ";".
        {"传出;\r\n变量 a = 1;", {"\r\n变量"}},
        {"传出 \"a;b\",c;", {"a;b", "c"}},
    };
    // An empty item counts before a comma but not after the last one: ",a" gives two items, "a,"
    // gives one. A list without items replaces the former one, so "传出 1" followed by "传出 ;" leaves
    // no parameters.
    for (const auto& c : lists) {
        ScriptRecord list = Flat(c.body);
        EXPECT_EQ(Execute(list), SR_END) << c.body;
        EXPECT_EQ(Params(list), c.params) << c.body;
    }
    ScriptRecord empty = Flat("传出 ,a;");
    // The result is not looked at, as the loop above has already checked this body.
    Execute(empty);
    // Params shows an empty item as an empty text; the type tells that it holds no value.
    EXPECT_EQ(empty.ParamAt(0)->GetType(), SVT_NONE);

    // Names take the parameters in order, with or without parentheses around the list. In "b c"
    // the name ends at the blank, so c is never created and d receives the third parameter, not
    // the fourth.
    ScriptRecord in = Flat("传出 1,2,3;\r\n传入 (a, b c, d);");
    EXPECT_EQ(Execute(in), SR_END);
    EXPECT_EQ(Local(in, "a"), "1");
    EXPECT_EQ(Local(in, "b"), "2");
    EXPECT_EQ(Local(in, "c"), "<none>");
    EXPECT_EQ(Local(in, "d"), "3");
}

TEST(ScriptStatements, VariablesMarksAndModes) {
    // Declared before the record that gets its address, so it outlives that record's use of it.
    ScriptVariables globals;
    ScriptRecord r = Flat(
        "变量 s = \"a b\" ;\r\n全局变量 g = 5;\r\n标记 here;\r\n整数;\r\n并行;\r\n并行;"
        "\r\n解释器 0.5;",
        &globals);
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Local(r, "s"), "\"a b\"");  // the text after "=" as it stands
    EXPECT_EQ(globals["g"].Text(), "5");
    EXPECT_EQ(r.ResolveValue("g").Text(), "5");
    // A name that is neither a local nor a global resolves to its own text instead of failing.
    EXPECT_EQ(r.ResolveValue("nothing").Text(), "nothing");
    // A mark is stored among the locals under its own name, so marks and variables share one set
    // of names.
    ASSERT_NE(r.FindLocal("here"), nullptr);
    EXPECT_EQ(r.FindLocal("here")->GetType(), SVT_UINT);
    // The stored value is a byte offset into the script text, just behind the ";" of the mark
    // statement. A jump there goes on with the next statement and does not run the mark again.
    EXPECT_EQ(r.Text().Text().substr(0, r.FindLocal("here")->ToInt()).back(), ';');
    EXPECT_EQ(r.GetNumberMode(), SNM_INT);
    // Each "并行" adds one to the count; it is no switch.
    EXPECT_EQ(r.m_parallelCount, 2u);
    EXPECT_DOUBLE_EQ(r.GetVersion(), 0.5);

    // "函数" asks for a call and keeps that state; "@" names a variable holding the name.
    r = Flat("变量 f = 名字;\r\n函数 @f;");
    // Execute stops at the call and leaves it to its caller. The read offset stays behind the
    // statement, so the second Execute below goes on from there and reaches the end.
    EXPECT_EQ(Execute(r), SR_CALL);
    EXPECT_EQ(r.GetCallName().Text(), "名字");
    EXPECT_EQ(r.GetState(), SR_CALL);
    EXPECT_EQ(Execute(r), SR_END);
}

TEST(ScriptStatements, MatchRunsFromTheFoundLabelThroughTheFollowingCases) {
    const char* body =
        "匹配 v;\r\n标记 1;\r\n变量 a = 1;\r\n标记 2;\r\n变量 b = 1;\r\n标记 3;\r\n"
        "变量 c = 1;\r\n匹配完毕;\r\n变量 d = 1;";
    struct Case {
        const char* value;
        // The names of the locals that were set to 1, in script order.
        const char* seen;
    } cases[] = {{"2", "bcd"}, {"1", "abcd"}, {"3", "cd"}, {"9", "d"}};
    // With v = 2 the statements after "标记 2" run on through the label 3, so b and c are set, and d
    // after the closing statement: "bcd". A value without a label, 9 here, is no error; it skips
    // the whole block and leaves just d.
    for (const auto& c : cases) {
        ScriptRecord r = Flat(std::string("变量 v = ") + c.value + ";\r\n" + body);
        EXPECT_EQ(Execute(r), SR_END);
        std::string seen;
        for (const char* name : {"a", "b", "c", "d"}) {
            if (Local(r, name) == "1") seen += name;
        }
        EXPECT_EQ(seen, c.seen) << c.value;
    }
    // Labels are found by plain text search: the value 1 finds the label 12 first.
    ScriptRecord r = Flat(
        "变量 v = 1;\r\n匹配 v;\r\n标记 12;\r\n变量 a = 12;\r\n标记 1;\r\n变量 b = "
        "1;\r\n匹配完毕;");
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Local(r, "a"), "12");
}

TEST(ScriptStatements, JumpsGoToMarksThatHaveRun) {
    // k goes from 0 to 1 and 2, each below 3, so the block runs and jumps back to m. At 3 the
    // comparison gives FALSE, the block is skipped and the script ends.
    ScriptRecord r = Flat(
        "变量 k = 0;\r\n变量 early = 0;\r\n跳转 m;\r\n变量 early = 1;\r\n标记 m;\r\n"
        "传出 k,1;\r\n运算 +;\r\n传入 k;\r\n传出 k,3;\r\n运算 <;\r\n传入 c;\r\n如果 c;\r\n{;\r\n"
        "跳转 m;\r\n};");
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Local(r, "early"), "1");  // the mark had not run: the jump went on
    EXPECT_EQ(Local(r, "k"), "3");
    EXPECT_EQ(r.GetNestingDepth(), 0u);  // the jump left the block and emptied the stack
}

TEST(ScriptStatements, BlocksNestTwelveDeep) {
    std::string open, close;
    for (int i = 0; i < 12; ++i) {
        open += "{;\r\n";
        close += "};\r\n";
    }
    // Twelve open blocks at once are the most a record takes; the two scripts below try a
    // thirteenth level.
    ScriptRecord r = Flat(open + close);
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Params(r), (std::vector<std::string>{"TRUE"}));  // a closed block leaves TRUE

    r = Flat(open + "{;\r\n");
    EXPECT_EQ(Execute(r), SR_ERROR);
    EXPECT_EQ(r.GetErrorText().Text(), "段落嵌套过多!");
    // A loop start takes its place on the same stack as a plain block, so it fails at the same
    // depth with the same text.
    r = Flat(open + "%WhileStart%;\r\n");
    EXPECT_EQ(Execute(r), SR_ERROR);
    EXPECT_EQ(r.GetErrorText().Text(), "段落嵌套过多!");
}

TEST(ScriptStatements, StrayBytesAndLongWordsAreSkipped) {
    ScriptRecord r = Flat(";;;\r\n变量 a = 1;");
    EXPECT_EQ(Execute(r), SR_END);
    EXPECT_EQ(Local(r, "a"), "1");
    // A word of 16 bytes is no keyword: the reader moves one byte and reads the rest again.
    r = Flat("aaaaaaaaaaaaaaaa 变量 a = 1;");
    // One byte further on, the remaining 15 bytes are short enough to be read as a word. They
    // match no keyword, so the error names them without the first byte, and the assignment behind
    // them is not reached.
    EXPECT_EQ(Execute(r), SR_ERROR);
    EXPECT_EQ(r.GetErrorText().Text(), "脚本调用了一个无法识别的符号:aaaaaaaaaaaaaaa!");
    // The end of the text ends the script; so does "返回", which rewinds it.
    r = Flat("变量 a = 1;\r\n返回;\r\n变量 b = 1;");
    EXPECT_EQ(Execute(r), SR_END);
    // Offset and state are back at their starting values, so another Execute would begin at the
    // top of the script.
    EXPECT_EQ(r.GetReadOffset(), 0u);
    EXPECT_EQ(r.GetState(), 0u);
    EXPECT_EQ(Local(r, "b"), "<none>");
}

TEST(ScriptStatements, ErrorsGiveTheirTexts) {
    struct Case {
        const char* body;
        const char* error;  // the whole text, or its beginning when it ends in "..."
    } cases[] = {
        {"乱写;", "脚本调用了一个无法识别的符号:乱写!"},
        {"全局变量 g = 1;\r\n全局变量 g = 2;", "脚本t全局变量g重复定义!"},
        {"传入 a;", "t:GetParamValue错误,传入参数不足!"},
        {"传出 1;\r\n传入 ,a;", "传入：接受参数名不能为空!"},
        {"传出 1;\r\n运算 +;", "运算传入参数不能小于2,+;..."},
        {"传出 1,2;\r\n运算 ^;", "无法匹配的运算操作符^!"},
        {"脚本开始 (a);", "脚本名为空!"},
        {"解释器 1.5;", "脚本版本号过高,请换用更高级的脚本解释器!"},
        {"匹配 ;", "匹配语句不能匹配空."},
        {"匹配 1;\r\n标记 1;", "匹配错误，没有正确的结束语."},
        {"如果 c;\r\n{;", "条件句括号匹配错误!"},
        {"否则;", "Else语法错误，缺乏前置条件\r\n脚本结束;\r\n"},
        {"传出 TRUE;\r\n否则;\r\n{;", "条件句Else括号匹配错误!"},
        {"%WhileStart%;\r\n当 c;", "While条件句括号匹配错误!"},
        {"%ForStart%;\r\n%ForBeGin%;\r\n%ForIF% c;", "条件句括号匹配错误!"},
        {"};", "右括号匹配错误!少了一个左括号,大哥!"},
        {"%WhileStart%;\r\n跳出;", "跳出失败!"},
        // Ours: no result is defined for these.
        {"{;\r\n跳出;\r\n};", "跳出失败!"},  // no loop left when the last block closes
        {"%ForStart%;", "循环语句缺少%ForBeGin%!..."},
        {"传出 7,0;\r\n运算 /;", "运算7/0除数不能为零!"},
        {"传出 7,0.5;\r\n运算 %;", "运算7%0.5除数不能为零!"},
    };
    for (const auto& c : cases) {
        // New for each case, so that the duplicate definition of g comes from its own body and not
        // from an earlier case.
        ScriptVariables globals;
        ScriptRecord r = Flat(c.body, &globals);
        EXPECT_EQ(Execute(r), SR_ERROR) << c.body;
        const std::string error = c.error;
        // The size check comes first because size() - 3 is unsigned and would wrap for a shorter
        // text. For an entry with dots, just the part before them is compared, against as many
        // bytes of the real message.
        if (error.size() > 3 && error.substr(error.size() - 3) == "...") {
            EXPECT_EQ(r.GetErrorText().Text().substr(0, error.size() - 3),
                      error.substr(0, error.size() - 3));
        } else {
            EXPECT_EQ(r.GetErrorText().Text(), error) << c.body;
        }
        // The failure stays in the record's state as well as in the returned code.
        EXPECT_EQ(r.GetState(), SR_ERROR);
    }
}

TEST(ScriptStatements, ScannerMessagesDoNotStopOperandStatements) {
    const std::string longName(300, 'n');
    ScriptRecord r = Flat("变量 " + longName + " = 1;\r\n变量 b = 2;");
    // The script ends normally although an error text is set, so a text in GetErrorText does not
    // by itself mean that the run failed.
    EXPECT_EQ(Execute(r), SR_END);
    // 13 bytes are four Chinese characters of two bytes each, the colon and the first four bytes
    // of the name. The count depends on that two-byte encoding of the literals.
    EXPECT_EQ(r.GetErrorText().Text().substr(0, 13), "前缀超长:" + longName.substr(0, 4));
    EXPECT_EQ(Local(r, "b"), "2");
}

TEST(ScriptRecords, SplitJoinAndReadParameters) {
    ScriptRecord r;
    EXPECT_EQ(r.SplitParams("a, b ,,c "), 4u);
    // Blanks in front of an item and before a comma are dropped, but the one at the end of the
    // text stays, as in "c ". Joining puts bare commas between the items and so does not restore
    // the original spacing.
    EXPECT_EQ(Params(r), (std::vector<std::string>{"a", "b", "", "c "}));
    EXPECT_EQ(r.JoinParams().Text(), "a,b,,c ");
    // An empty text adds nothing and also clears nothing: the four earlier parameters remain,
    // which is why ClearParams comes before the next split.
    EXPECT_EQ(r.SplitParams(""), 0u);
    EXPECT_EQ(r.GetParamCount(), 4u);
    // An index past the end gives an empty value instead of failing.
    EXPECT_EQ(r.GetParam(9).GetType(), SVT_NONE);
    EXPECT_EQ(r.GetParam(0).GetType(), SVT_STRING);
    r.ClearParams();
    // The quotes protect the comma and stay part of the item here, unlike in a "传出" list, which
    // strips them.
    EXPECT_EQ(r.SplitParams("\"x,y\",z"), 2u);
    EXPECT_EQ(r.PopParam().Text(), "z");
    EXPECT_EQ(r.PopParam().Text(), "\"x,y\"");
    // The list is empty by now; popping again gives a value of type none.
    EXPECT_EQ(r.PopParam().GetType(), SVT_NONE);
}

TEST(ScriptRecords, HeadersNameTheScriptAndCountItsParameters) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        // Compared just for accepted headers; a trailing comma, as in "(a,)", adds no parameter.
        int params;
    } cases[] = {
        {"脚本开始 甲(a, b);", true, "甲", 2},
        {"脚本开始 \r\n 乙();", true, "乙", 0},
        {"脚本开始 丙(a,);", true, "丙", 1},
        {"脚本开始 (a);", false, "", 0},
        {"脚本开始 abcdefghijabcdefghijabcdefghij12(a);", false, "", 0},
        {"脚本开始 丁;", false, "丁", 0},  // no parentheses: refused without a message
        {"没有头;", false, "", 0},
    };
    for (const auto& c : cases) {
        ScriptRecord r;
        // A name of 32 bytes is refused just like a missing one: the name stays empty and the
        // message is the same.
        EXPECT_EQ(r.SetText(ScriptValue(c.text)), c.ok) << c.text;
        EXPECT_EQ(r.GetName().Text(), c.name) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.GetDeclaredParamCount(), c.params) << c.text;
        } else if (std::string(c.name).empty()) {
            // Asked only where no name was kept. The header without parentheses keeps its name
            // although it is refused, so this branch passes it by.
            EXPECT_EQ(r.GetErrorText().Text(), "脚本名为空!");
        }
    }
}
