/*
 * Holds script values as text and reads that text again whenever a number or truth value is
 * needed. Constructors and appends write the text and set a type tag, and the arithmetic operators
 * on two values look at the left operand's tag to choose integer, double or text rules. Arithmetic
 * results go back to text, so a double keeps just six decimals between steps: 1.0 / 3.0 is stored
 * as 0.333333, and that times 3.0 gives 0.999999. Integer operators work in unsigned arithmetic or
 * through the wrapping helpers, so overflow stays defined.
 */
#include "engine/script/ScriptValue.h"

#include "engine/base/EngineUtil.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string ScriptValue::IntText(std::int32_t value) {
    char buffer[16];
    // to_chars writes no terminating zero, so the end pointer marks the length. The longest
    // result, -2147483648, takes 11 of the 16 bytes.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string ScriptValue::UintText(std::uint32_t value) {
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string ScriptValue::DoubleText(double value) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%f", value);
    // snprintf returns the full length without the terminator, so 63 still fits, while 64 or more
    // means the text was cut and must be printed again into a larger string.
    if (n >= 0 && n < static_cast<int>(sizeof buffer)) return std::string(buffer, n);
    // Large magnitudes print every integer digit (up to 309 of them).
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    // Drops the extra byte that held the terminating zero.
    text.resize(static_cast<std::size_t>(n));
    return text;
}

ScriptValue::ScriptValue(std::int32_t value, std::uint8_t flag)
    : m_text(IntText(value)), m_type(SVT_INT), m_flag(flag) {}

ScriptValue::ScriptValue(bool value, std::uint8_t flag)
    : m_text(value ? "TRUE" : "FALSE"), m_type(SVT_BOOL), m_flag(flag) {}

ScriptValue::ScriptValue(double value, std::uint8_t flag)
    : m_text(DoubleText(value)), m_type(SVT_DOUBLE), m_flag(flag) {}

ScriptValue::ScriptValue(std::uint32_t value, std::uint8_t flag)
    : m_text(UintText(value)), m_type(SVT_UINT), m_flag(flag) {}

ScriptValue& ScriptValue::operator=(const std::string& text) {
    m_text = text;
    m_type = SVT_STRING;
    m_flag = 0;
    return *this;
}

ScriptValue& ScriptValue::operator=(const char* text) {
    m_text = text ? text : "";
    m_type = SVT_STRING;
    return *this;
}

// Joins texts even when both sides are numbers: integer 1 += integer 2 gives "12", not 3. The left
// side's own type and flag are lost.
ScriptValue& ScriptValue::operator+=(const ScriptValue& other) {
    m_text += other.m_text;
    m_type = other.m_type;
    m_flag = other.m_flag;
    return *this;
}

ScriptValue& ScriptValue::operator+=(const char* text) {
    if (text) m_text += text;
    m_type = SVT_STRING;
    return *this;
}

ScriptValue& ScriptValue::operator+=(std::string_view text) {
    m_text += text;
    m_type = SVT_STRING;
    return *this;
}

ScriptValue& ScriptValue::operator+=(std::int32_t value) {
    m_text += IntText(value);
    m_type = SVT_INT;
    return *this;
}

ScriptValue& ScriptValue::operator+=(double value) {
    m_text += DoubleText(value);
    m_type = SVT_DOUBLE;
    return *this;
}

ScriptValue& ScriptValue::operator+=(std::uint32_t value) {
    m_text += UintText(value);
    m_type = SVT_UINT;
    return *this;
}

std::int32_t ScriptValue::ToInt() const {
    // The common case, a short run of digits, without the library's parse.
    const std::size_t n = m_text.size();
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // check. "-42" skips the sign, builds 4, then 42, and returns -42. A lone sign, or any
    // character that is not a digit, ends up in StringToInt instead.
    if (n > 0 && n <= 9) {
        std::int32_t value = 0;
        std::size_t i = 0;
        bool negative = false;
        if (m_text[0] == '-' || m_text[0] == '+') {
            negative = m_text[0] == '-';
            i = 1;
        }
        if (i < n) {
            for (; i < n; ++i) {
                // A character below '0' wraps to a huge unsigned number, so the one test against 9
                // rejects both sides of the digit range.
                const unsigned digit = static_cast<unsigned char>(m_text[i]) - '0';
                if (digit > 9) break;
                value = value * 10 + static_cast<std::int32_t>(digit);
            }
            if (i == n) return negative ? -value : value;
        }
    }
    return StringToInt(m_text.c_str());
}

double ScriptValue::ToDouble() const {
    return std::atof(m_text.c_str());
}

// The result is not limited to 0 and 1: "5" gives 5. The match is case-sensitive, so "true" goes
// on to ToInt.
std::int32_t ScriptValue::ToBool() const {
    if (m_text == "TRUE") return 1;
    if (m_text == "FALSE") return 0;
    return ToInt();
}

// Repeated dots are accepted, so "1.2.3" becomes SVT_DOUBLE. A sign counts only at index 0, so
// "1-2" becomes SVT_STRING. The flag is left alone.
void ScriptValue::DetectType() {
    if (m_text.empty()) {
        m_type = SVT_INT;
        return;
    }
    bool decimal = false;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c >= '0' && c <= '9') continue;
        if (c == '.') {
            decimal = true;
            continue;
        }
        if ((c == '+' || c == '-') && i == 0) continue;
        m_type = SVT_STRING;
        return;
    }
    m_type = decimal ? SVT_DOUBLE : SVT_INT;
}

// The scan takes start to lie outside quotes. In a,"b,c",d a search for a comma from index 2 skips
// the one at 4 and returns 7. The quote test comes first, so searching for the quote character
// itself gives the text length.
std::size_t ScriptValue::FindUnquoted(char c, std::size_t start) const {
    bool quoted = false;
    for (std::size_t i = start; i < m_text.size(); ++i) {
        const char b = m_text[i];
        if (b == '"') {
            quoted = !quoted;
        } else if (b == c && !quoted) {
            return i;
        }
    }
    return m_text.size();
}

bool IsIntegerType(std::uint8_t type) {
    return type == SVT_INT || type == SVT_BOOL || type == SVT_UINT;
}

std::int32_t WrapDivide(std::int32_t a, std::int32_t b) {
    if (b == 0) return 0;
    // Unsigned negation turns the least integer into itself, where the signed division would
    // overflow.
    if (b == -1) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    return a / b;
}

std::int32_t WrapRemainder(std::int32_t a, std::int32_t b) {
    // Division by -1 leaves no remainder, and answering early avoids the overflow of the least
    // integer.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

namespace {

std::int32_t Wrap(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// The text rule of "-" (and "/"): the matched part of a when b's text occurs in it, else a.
ScriptValue Substring(const ScriptValue& a, const ScriptValue& b) {
    // "abc" - "bc" gives "bc" as a plain text with flag 0, while "abc" - "x" returns a copy of a
    // with its type and flag. An empty b is found in every text, so the result is then empty.
    if (a.Text().find(b.Text()) != std::string::npos) return ScriptValue(b.Text());
    return a;
}

ScriptValue Concatenate(const ScriptValue& a, const ScriptValue& b) {
    std::string text;
    text.reserve(a.Length() + b.Length());
    text += a.Text();
    text += b.Text();
    return ScriptValue(std::move(text));
}

}  // namespace

// Operand order matters: integer 2 + text "3" gives 5, while text "2" + integer 3 gives "23".
ScriptValue operator+(const ScriptValue& a, const ScriptValue& b) {
    if (IsIntegerType(a.GetType())) {
        return ScriptValue(
            Wrap(static_cast<std::uint32_t>(a.ToInt()) + static_cast<std::uint32_t>(b.ToInt())));
    }
    if (a.GetType() == SVT_DOUBLE) return ScriptValue(a.ToDouble() + b.ToDouble());
    return Concatenate(a, b);
}

ScriptValue operator-(const ScriptValue& a, const ScriptValue& b) {
    if (IsIntegerType(a.GetType())) {
        return ScriptValue(
            Wrap(static_cast<std::uint32_t>(a.ToInt()) - static_cast<std::uint32_t>(b.ToInt())));
    }
    if (a.GetType() == SVT_DOUBLE) return ScriptValue(a.ToDouble() - b.ToDouble());
    return Substring(a, b);
}

ScriptValue operator*(const ScriptValue& a, const ScriptValue& b) {
    if (IsIntegerType(a.GetType())) {
        return ScriptValue(
            Wrap(static_cast<std::uint32_t>(a.ToInt()) * static_cast<std::uint32_t>(b.ToInt())));
    }
    if (a.GetType() == SVT_DOUBLE) return ScriptValue(a.ToDouble() * b.ToDouble());
    return Concatenate(a, b);
}

ScriptValue operator/(const ScriptValue& a, const ScriptValue& b) {
    if (IsIntegerType(a.GetType())) return ScriptValue(WrapDivide(a.ToInt(), b.ToInt()));
    if (a.GetType() == SVT_DOUBLE) return ScriptValue(a.ToDouble() / b.ToDouble());
    return Substring(a, b);
}

ScriptValue operator+(const char* a, const ScriptValue& b) {
    std::string text = a ? a : "";
    text += b.Text();
    return ScriptValue(std::move(text));
}

namespace {

// -1, 0 or 1 by the left operand's rule.
int Compare(const ScriptValue& a, const ScriptValue& b) {
    if (IsIntegerType(a.GetType())) {
        const std::int32_t x = a.ToInt(), y = b.ToInt();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.GetType() == SVT_DOUBLE) {
        const double x = a.ToDouble(), y = b.ToDouble();
        // Not-a-number compares unequal and neither less nor greater, as the operators do.
        if (x < y) return -1;
        if (x > y) return 1;
        // The extra result 2 means unordered, so callers must test for exact values and not just
        // for the sign.
        return x == y ? 0 : 2;
    }
    // Byte-wise as unsigned bytes, up to the first NUL as strcmp reads them.
    const int r = std::strcmp(a.CStr(), b.CStr());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

bool operator==(const ScriptValue& a, const ScriptValue& b) {
    return Compare(a, b) == 0;
}

bool operator!=(const ScriptValue& a, const ScriptValue& b) {
    return Compare(a, b) != 0;
}

bool operator<(const ScriptValue& a, const ScriptValue& b) {
    return Compare(a, b) == -1;
}

bool operator>=(const ScriptValue& a, const ScriptValue& b) {
    const int r = Compare(a, b);
    // Not the same as !(a < b): an unordered pair gives 2 and must be false here too.
    return r == 0 || r == 1;
}

// Compares the stored bytes whatever the type, so a double 1, held as "1.000000", does not equal
// "1".
bool operator==(const ScriptValue& a, const char* b) {
    return std::strcmp(a.CStr(), b ? b : "") == 0;
}

bool operator!=(const ScriptValue& a, const char* b) {
    return !(a == b);
}

bool operator>(const ScriptValue& a, double b) {
    return a.ToDouble() > b;
}
