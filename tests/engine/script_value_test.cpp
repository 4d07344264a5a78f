/*
 * Pins down how a script value, a text with a type tag and a flag beside it, is built, changed,
 * read and combined. The text carries the value: numbers are written into it and parsed out again,
 * while the tag decides how an operator treats it. The operator tests set the tag apart from the
 * text, so that the same digits can act as an integer, a double or a string. Each test makes its
 * own values, so their order does not matter.
 */
#include "engine/script/ScriptValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Sets the tag without touching the text, so "010" stays "010" even as an integer. The flag is 0,
// as the operator tests expect of their results.
ScriptValue Typed(const char* text, std::uint8_t type) {
    ScriptValue v(text);
    v.SetType(type, 0);
    return v;
}

}  // namespace

TEST(ScriptValue, TypedConstructorsWriteTheirTexts) {
    struct Case {
        ScriptValue value;
        const char* text;
        std::uint8_t type;
    } cases[] = {
        {ScriptValue(), "", SVT_NONE},
        {ScriptValue(-7), "-7", SVT_INT},
        {ScriptValue(INT32_MIN), "-2147483648", SVT_INT},
        {ScriptValue(4294967295u), "4294967295", SVT_UINT},
        {ScriptValue(0.25), "0.250000", SVT_DOUBLE},
        {ScriptValue(true), "TRUE", SVT_BOOL},
        {ScriptValue(false), "FALSE", SVT_BOOL},
        {ScriptValue("ab"), "ab", SVT_STRING},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.Text(), c.text);
        EXPECT_EQ(c.value.GetType(), c.type) << c.text;
        EXPECT_EQ(c.value.GetFlag(), 0);
    }
    // Doubles too large for a short buffer print all their digits.
    EXPECT_EQ(ScriptValue(1e300).Length(), 301u + 7u);
}

TEST(ScriptValue, AssignmentAndAppendingFollowTheirTypeRules) {
    ScriptValue v(5, 3);
    v = "text";  // a byte string keeps the flag
    EXPECT_EQ(v.GetType(), SVT_STRING);
    EXPECT_EQ(v.GetFlag(), 3);
    v = std::string("engine");  // an engine string clears it
    EXPECT_EQ(v.GetFlag(), 0);
    EXPECT_EQ(v.SetType(SVT_INT, 2), SVT_INT);
    // Clears only the type; the flag 2 set just before stays.
    v.ClearType();
    EXPECT_EQ(v.GetType(), SVT_NONE);
    EXPECT_EQ(v.GetFlag(), 2);

    ScriptValue s("ab");
    s += ScriptValue(7);  // takes the appended value's type
    EXPECT_EQ(s.Text(), "ab7");
    EXPECT_EQ(s.GetType(), SVT_INT);
    // Adds no text, yet still replaces the type.
    s += ScriptValue();
    EXPECT_EQ(s.GetType(), SVT_NONE);
    s += "c";
    EXPECT_EQ(s.GetType(), SVT_STRING);
    s += 1.5;
    EXPECT_EQ(s.Text(), "ab7c1.500000");
    EXPECT_EQ(s.GetType(), SVT_DOUBLE);
    s += 9u;
    EXPECT_EQ(s.GetType(), SVT_UINT);
    s += -1;
    // Appending puts nothing between the pieces: "9" and "-1" follow "1.500000" directly.
    EXPECT_EQ(s.Text(), "ab7c1.5000009-1");
    EXPECT_EQ(s.GetType(), SVT_INT);
    EXPECT_EQ(s.GetAt(0), 'a');
    // An index past the end is allowed and reads as a zero byte.
    EXPECT_EQ(s.GetAt(1000), '\0');
}

// Reading skips leading blanks, takes a sign and digits, and stops at the first other byte. ToBool
// differs only for the exact text "TRUE"; "5" gives 5, so a truth test must compare with 0 and not
// with 1. The twenty-digit text gives -1, the low 32 bits of the greatest 64-bit integer, where
// plain wrapping would leave 1661992960.
TEST(ScriptValue, ReadsNumbersAndBooleansFromTheText) {
    struct Case {
        const char* text;
        std::int32_t toInt;
        std::int32_t toBool;
        double toDouble;
    } cases[] = {
        {"12", 12, 12, 12.0},
        {"-12", -12, -12, -12.0},
        {"+7", 7, 7, 7.0},
        {"  42x", 42, 42, 42.0},
        {"2.9", 2, 2, 2.9},
        {"TRUE", 0, 1, 0.0},
        {"FALSE", 0, 0, 0.0},
        {"True", 0, 0, 0.0},
        {"5", 5, 5, 5.0},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"-", 0, 0, 0.0},
        {"4294967295", -1, -1, 4294967295.0},  // unsigned ids read back through 32 bits
        {"2147483648", INT32_MIN, INT32_MIN, 2147483648.0},
        {"99999999999999999999", -1, -1, 1e20},
    };
    for (const auto& c : cases) {
        ScriptValue v(c.text);
        EXPECT_EQ(v.ToInt(), c.toInt) << c.text;
        EXPECT_EQ(v.ToBool(), c.toBool) << c.text;
        EXPECT_DOUBLE_EQ(v.ToDouble(), c.toDouble) << c.text;
    }
}

// Only the kinds of bytes and the place of the sign count, not whether a number can be read: "+",
// "." and "1.2.3" pass as numbers. " 1" is a string here although ToInt skips leading blanks.
TEST(ScriptValue, DetectsTheTypeFromTheText) {
    struct Case {
        const char* text;
        std::uint8_t type;
    } cases[] = {
        {"", SVT_INT},     {"-12", SVT_INT},    {"1.5", SVT_DOUBLE}, {"1.2.3", SVT_DOUBLE},
        {"+", SVT_INT},    {"12a", SVT_STRING}, {"1-2", SVT_STRING}, {"\xb2\xe2", SVT_STRING},
        {".", SVT_DOUBLE}, {" 1", SVT_STRING},
    };
    for (const auto& c : cases) {
        ScriptValue v(c.text);
        v.DetectType();
        EXPECT_EQ(v.GetType(), c.type) << c.text;
    }
}

// Not finding the byte gives the text length, also when the search starts past the end (10 in
// "abc" gives 3). A caller must compare the result with the length before using it as an index.
TEST(ScriptValue, FindsBytesOutsideQuotes) {
    const ScriptValue v(std::string("a\"x;y\";b"));
    EXPECT_EQ(v.FindUnquoted(';', 0), 6u);
    EXPECT_EQ(v.FindUnquoted(';', 7), 8u);  // none: the text length
    EXPECT_EQ(ScriptValue("abc").FindUnquoted(';', 0), 3u);
    EXPECT_EQ(ScriptValue("abc").FindUnquoted(';', 10), 3u);
}

// An unsigned or boolean left operand is calculated as a 32-bit integer and gives SVT_INT: "TRUE"
// reads as 0, so adding 1 gives 1. Integer overflow wraps, as 65536 * 65536 = 2^32 leaves 0, and
// division cuts towards zero, so -7 / 2 is -3.
TEST(ScriptValue, ArithmeticFollowsTheLeftOperandsType) {
    struct Case {
        ScriptValue result;
        const char* text;
        std::uint8_t type;
    } cases[] = {
        {Typed("5", SVT_INT) + Typed("7", SVT_INT), "12", SVT_INT},
        {Typed("ab", SVT_STRING) + Typed("7", SVT_INT), "ab7", SVT_STRING},
        {Typed("2.5", SVT_DOUBLE) * Typed("2", SVT_INT), "5.000000", SVT_DOUBLE},
        {Typed("abcdef", SVT_STRING) - Typed("cd", SVT_STRING), "cd", SVT_STRING},
        {Typed("abcdef", SVT_STRING) - Typed("pq", SVT_STRING), "abcdef", SVT_STRING},
        {Typed("abcdef", SVT_STRING) / Typed("cd", SVT_STRING), "cd", SVT_STRING},
        {Typed("ab", SVT_STRING) * Typed("cd", SVT_STRING), "abcd", SVT_STRING},
        {Typed("ab", SVT_NONE) + Typed("cd", SVT_STRING), "abcd", SVT_STRING},
        {Typed("TRUE", SVT_BOOL) + Typed("1", SVT_STRING), "1", SVT_INT},
        {Typed("4294967295", SVT_UINT) + Typed("1", SVT_INT), "0", SVT_INT},
        {Typed("7", SVT_INT) / Typed("2", SVT_INT), "3", SVT_INT},
        {Typed("-7", SVT_INT) / Typed("2", SVT_INT), "-3", SVT_INT},
        {Typed("7", SVT_DOUBLE) / Typed("2", SVT_INT), "3.500000", SVT_DOUBLE},
        {Typed("2147483647", SVT_INT) + Typed("1", SVT_INT), "-2147483648", SVT_INT},
        {Typed("-2147483648", SVT_INT) - Typed("1", SVT_INT), "2147483647", SVT_INT},
        {Typed("65536", SVT_INT) * Typed("65536", SVT_INT), "0", SVT_INT},
        // No undefined results: a zero divisor gives 0, the least integer over -1 wraps.
        {Typed("7", SVT_INT) / Typed("0", SVT_INT), "0", SVT_INT},
        {Typed("-2147483648", SVT_INT) / Typed("-1", SVT_INT), "-2147483648", SVT_INT},
        {"x" + Typed("1", SVT_INT), "x1", SVT_STRING},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.Text(), c.text);
        EXPECT_EQ(c.result.GetType(), c.type) << c.text;
        EXPECT_EQ(c.result.GetFlag(), 0);
    }
    EXPECT_TRUE(std::isinf((Typed("1", SVT_DOUBLE) / Typed("0", SVT_INT)).ToDouble()));
    EXPECT_EQ(WrapRemainder(INT32_MIN, -1), 0);
    EXPECT_EQ(WrapRemainder(7, 0), 0);
    // The remainder takes the sign of the dividend: -7 = 3 * -2 - 1.
    EXPECT_EQ(WrapRemainder(-7, 3), -1);
}

TEST(ScriptValue, ComparisonsFollowTheLeftOperandsType) {
    // As integers 10 is not below 9; with a string on the left, in the next line, "1" sorts before
    // "9".
    EXPECT_FALSE(Typed("10", SVT_INT) < Typed("9", SVT_STRING));
    EXPECT_TRUE(Typed("10", SVT_STRING) < Typed("9", SVT_INT));
    EXPECT_TRUE(Typed("10", SVT_INT) == Typed("010", SVT_INT));
    EXPECT_FALSE(Typed("10", SVT_STRING) == Typed("010", SVT_STRING));
    EXPECT_TRUE(Typed("1.0", SVT_DOUBLE) == Typed("1", SVT_STRING));
    EXPECT_TRUE(Typed("2.9", SVT_DOUBLE) >= Typed("2.1", SVT_DOUBLE));
    EXPECT_TRUE(Typed("4294967295", SVT_UINT) < Typed("0", SVT_UINT));     // signed comparison
    EXPECT_TRUE(Typed("TRUE", SVT_BOOL) == Typed("FALSE", SVT_BOOL));      // both read as 0
    EXPECT_TRUE(Typed("\xb0\xa1", SVT_STRING) >= Typed("z", SVT_STRING));  // unsigned bytes
    EXPECT_TRUE(Typed("b", SVT_STRING) != Typed("a", SVT_STRING));
    // Against a plain string the texts are compared whatever the tag, so the integer 5 differs
    // from "05".
    EXPECT_TRUE(ScriptValue(5) == "5");
    EXPECT_TRUE(ScriptValue(5) != "05");
    // Against a double the text is read as a number, even under a string tag.
    EXPECT_TRUE(Typed("2.5", SVT_STRING) > 2.0);
    const ScriptValue nan = Typed("nan", SVT_DOUBLE);
    // Every comparison with NaN except != is false. So >= cannot be written as the negation of <,
    // which would give true here.
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < nan);
    EXPECT_FALSE(nan >= nan);
    EXPECT_TRUE(nan != nan);
}
