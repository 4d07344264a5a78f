/*
 * Converts bytes to base64 text and back. Both Encode forms wrap EncodeText, which builds the
 * whole text with its line breaks before the result is stored. The Decode forms end in the private
 * overload, which looks each character up in a table built once per process and gathers four 6-bit
 * values into three bytes. When decoding fails, the output array is left empty.
 */
#include "net/Base64.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both marks lie above 63, the largest value a base64 character can have.
constexpr unsigned char kInvalid = 0xFF;
constexpr unsigned char kSkipped = 0xFE;

// The decoding table, built on first use.
unsigned char g_decode[256];
std::once_flag g_decodeOnce;

void BuildDecodeTable() {
    std::memset(g_decode, kInvalid, sizeof(g_decode));
    for (int i = 0; i < 64; ++i)
        g_decode[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (unsigned char c : {'\t', '\n', '\r', ' '})
        g_decode[c] = kSkipped;
}

std::string EncodeText(const unsigned char* in, int length) {
    std::string out;
    // Room for the groups, the line breaks and a last partial group: 100 bytes need 132 + 2 + 4 =
    // 138 characters.
    out.reserve(static_cast<std::size_t>(length) / 3 * 4 + length / 54 * 2 + 4);
    int i = 0;
    int column = 0;
    for (; i + 2 < length; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 4D 61 6E gives 19,
        // 22, 5 and 46, or "TWFu".
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(v >> shift) & 63]);
        column += 4;
        // 72 characters stand for 54 bytes. The break is written as soon as the line is full, so
        // an input of exactly 54 bytes also ends in CR LF.
        if (column == 72) {
            out += "\r\n";
            column = 0;
        }
    }
    if (length - i == 1) {
        const unsigned v = in[i] << 16;
        out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (length - i == 2) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out +=
            {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

void CBase64::Encode(const CByteArray& in, CString& out) {
    out = CString(EncodeText(in.GetData(), in.GetSize()));
}

void CBase64::Encode(const CByteArray& in, CByteArray& out) {
    // The text is complete before out is resized, so in and out may be the same array.
    const std::string text = EncodeText(in.GetData(), in.GetSize());
    out.SetSize(static_cast<int>(text.size()));
    if (!text.empty()) std::memcpy(out.GetData(), text.data(), text.size());
}

BOOL CBase64::Decode(const char* text, CByteArray& out) {
    // A null text counts as empty and succeeds with no bytes.
    return Decode(reinterpret_cast<const unsigned char*>(text ? text : ""),
                  text ? static_cast<int>(std::strlen(text)) : 0, out);
}

BOOL CBase64::Decode(const CByteArray& in, CByteArray& out) {
    return Decode(in.GetData(), in.GetSize(), out);
}

BOOL CBase64::Decode(const unsigned char* in, int length, CByteArray& out) {
    std::call_once(g_decodeOnce, BuildDecodeTable);
    out.RemoveAll();
    unsigned group = 0;
    int count = 0;
    // Stops at the first '=', so whatever follows it is not examined.
    for (int i = 0; i < length && in[i] != '='; ++i) {
        const unsigned char v = g_decode[in[i]];
        if (v == kSkipped) continue;
        if (v == kInvalid) {
            out.RemoveAll();
            return FALSE;
        }
        group = (group << 6) | v;
        if (++count == 4) {
            out.Add(static_cast<BYTE>(group >> 16));
            out.Add(static_cast<BYTE>(group >> 8));
            out.Add(static_cast<BYTE>(group));
            group = 0;
            count = 0;
        }
    }
    // A last group of two or three characters gives one or two bytes; one alone is no byte.
    if (count == 1) {
        out.RemoveAll();
        return FALSE;
    }
    // Two characters hold 12 bits, of which the top 8 count: "TQ" gives 0x4D0, shifted by 4 to
    // 0x4D. Three hold 18 bits, so the shifts are 10 and then 2.
    if (count >= 2) out.Add(static_cast<BYTE>(group >> (6 * count - 8)));
    if (count == 3) out.Add(static_cast<BYTE>(group >> 2));
    return TRUE;
}
