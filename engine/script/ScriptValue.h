// The script interpreter's variant value: a byte text (GBK, not multibyte-aware) with a type tag.
// The text is the authority: numbers live as their decimal text and are read on demand; the tag
// tells operators which rule to apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ScriptValueType : std::uint8_t {
    SVT_NONE = 0,
    SVT_STRING = 5,
    SVT_INT = 10,
    SVT_BOOL = 20,
    SVT_DOUBLE = 30,
    SVT_UINT = 40,
};

class ScriptValue {
public:
    ScriptValue() = default;
    explicit ScriptValue(std::int32_t value, std::uint8_t flag = 0);
    explicit ScriptValue(bool value, std::uint8_t flag = 0);
    explicit ScriptValue(double value, std::uint8_t flag = 0);
    explicit ScriptValue(std::uint32_t value, std::uint8_t flag = 0);
    // Texts, type SVT_STRING, flag 0.
    explicit ScriptValue(std::string text) : m_text(std::move(text)), m_type(SVT_STRING) {}
    explicit ScriptValue(const char* text) : m_text(text ? text : ""), m_type(SVT_STRING) {}
    explicit ScriptValue(std::string_view text) : m_text(text), m_type(SVT_STRING) {}

    void Assign(const ScriptValue& other) { *this = other; }
    // An engine string: type SVT_STRING, flag 0.
    ScriptValue& operator=(const std::string& text);
    // A NUL-terminated byte string: type SVT_STRING, the flag stays.
    ScriptValue& operator=(const char* text);

    std::uint8_t SetType(std::uint8_t type, std::uint8_t flag) {
        m_type = type;
        m_flag = flag;
        return type;
    }
    void ClearType() { m_type = SVT_NONE; }
    std::uint8_t GetType() const { return m_type; }
    std::uint8_t GetFlag() const { return m_flag; }

    // Appending, always to the text. A value passes its type and flag on; byte strings make the
    // value a text; numbers append their text and set their own type.
    ScriptValue& operator+=(const ScriptValue& other);
    ScriptValue& operator+=(const char* text);
    ScriptValue& operator+=(std::string_view text);
    ScriptValue& operator+=(std::int32_t value);
    ScriptValue& operator+=(double value);
    ScriptValue& operator+=(std::uint32_t value);

    std::string GetText() const { return m_text; }
    const std::string& Text() const { return m_text; }
    std::string& MutableText() { return m_text; }
    const char* CStr() const { return m_text.c_str(); }
    std::size_t Length() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    char GetAt(std::size_t index) const { return index < m_text.size() ? m_text[index] : '\0'; }

    // atoi of the text, wrapping to 32 bits on overflow.
    std::int32_t ToInt() const;
    // atof of the text.
    double ToDouble() const;
    // 1 for exactly "TRUE", 0 for exactly "FALSE", otherwise ToInt.
    std::int32_t ToBool() const;
    // Types the value from its text: empty or digits with an optional leading sign are
    // SVT_INT, with any '.' SVT_DOUBLE, anything else SVT_STRING.
    void DetectType();
    // The index of the first c at or after start outside double quotes, or the text length.
    std::size_t FindUnquoted(char c, std::size_t start) const;

    // The decimal texts the typed constructors write.
    static std::string IntText(std::int32_t value);
    static std::string UintText(std::uint32_t value);
    static std::string DoubleText(double value);

private:
    std::string m_text;
    std::uint8_t m_type = SVT_NONE;
    std::uint8_t m_flag = 0;
};

bool IsIntegerType(std::uint8_t type);

// Arithmetic: the left operand's type decides (integer-like: 32-bit wrapping integers, type
// SVT_INT; SVT_DOUBLE: doubles; others: texts). Integer division truncates toward zero; a zero
// divisor gives 0 (callers that must refuse it test first), the least integer over -1 wraps.
ScriptValue operator+(const ScriptValue& a, const ScriptValue& b);
ScriptValue operator-(const ScriptValue& a, const ScriptValue& b);
ScriptValue operator*(const ScriptValue& a, const ScriptValue& b);
ScriptValue operator/(const ScriptValue& a, const ScriptValue& b);
ScriptValue operator+(const char* a, const ScriptValue& b);

// Comparisons: the left operand's type decides (integers, doubles or byte-wise texts).
bool operator==(const ScriptValue& a, const ScriptValue& b);
bool operator!=(const ScriptValue& a, const ScriptValue& b);
bool operator<(const ScriptValue& a, const ScriptValue& b);
bool operator>=(const ScriptValue& a, const ScriptValue& b);
bool operator==(const ScriptValue& a, const char* b);
bool operator!=(const ScriptValue& a, const char* b);
bool operator>(const ScriptValue& a, double b);

// 32-bit integer arithmetic without undefined behaviour: results wrap; a zero divisor gives 0.
std::int32_t WrapDivide(std::int32_t a, std::int32_t b);
std::int32_t WrapRemainder(std::int32_t a, std::int32_t b);
