// The dialog layout reader: one statement per line, '#' starts a comment outside quotes.
#include "platform/ui/dialog_layout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/ui/text_internal.h"
#include "platform/win/resource.h"
#include "platform/win/resource_files.h"

namespace tavo::ui {

namespace {

// Turns the text of a dialog layout into a DialogLayout record and supplies the font and unit
// conversion that place it on the screen. LoadDialogLayout fetches a resource's bytes and hands
// them to ParseDialogLayout, which cuts them into lines for ParseLine; a Lexer splits each line
// into words, and ParseInt and ParseStyle read the values. The first fault ends the reading, and
// its message gains the line number and then the resource name on its way up. For pixels,
// DialogBaseUnits measures the font made by CreateLayoutFont, and DialogUnitsToPixels scales
// rectangles by the result.
constexpr std::size_t kMaxControls = 1024;
// Sizes and positions in dialog units: larger ones would make window pictures of gigabytes.
constexpr int kMaxUnits = 4000;

// The table is built at the first call and shared afterwards; lookups are exact and
// case-sensitive. Some values are numbers in a shared field, not single bits: SS_CENTER (1) ORed
// with SS_RIGHT (2) gives 3, which is SS_ICON. Zero values such as SS_LEFT add nothing and clear
// nothing.
const std::map<std::string, DWORD>& StyleNames() {
    static const std::map<std::string, DWORD> names = {
        {"WS_POPUP", WS_POPUP},
        {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE},
        {"WS_DISABLED", WS_DISABLED},
        {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
        {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
        {"WS_CAPTION", WS_CAPTION},
        {"WS_BORDER", WS_BORDER},
        {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_VSCROLL", WS_VSCROLL},
        {"WS_HSCROLL", WS_HSCROLL},
        {"WS_SYSMENU", WS_SYSMENU},
        {"WS_THICKFRAME", WS_THICKFRAME},
        {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP},
        {"WS_EX_TOPMOST", WS_EX_TOPMOST},
        {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
        {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
        {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
        {"DS_SETFONT", DS_SETFONT},
        {"DS_MODALFRAME", DS_MODALFRAME},
        {"DS_CONTROL", DS_CONTROL},
        {"DS_CENTER", DS_CENTER},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_CHECKBOX", BS_CHECKBOX},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
        {"BS_GROUPBOX", BS_GROUPBOX},
        {"BS_OWNERDRAW", BS_OWNERDRAW},
        {"SS_LEFT", SS_LEFT},
        {"SS_CENTER", SS_CENTER},
        {"SS_RIGHT", SS_RIGHT},
        {"SS_ICON", SS_ICON},
        {"SS_BITMAP", SS_BITMAP},
        {"SS_NOTIFY", SS_NOTIFY},
        {"SS_CENTERIMAGE", SS_CENTERIMAGE},
        {"SS_NOPREFIX", SS_NOPREFIX},
        {"ES_LEFT", ES_LEFT},
        {"ES_MULTILINE", ES_MULTILINE},
        {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_READONLY", ES_READONLY},
        {"ES_WANTRETURN", ES_WANTRETURN},
        {"CBS_DROPDOWN", CBS_DROPDOWN},
        {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
        {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
        {"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT},
        {"LVS_REPORT", LVS_REPORT},
        {"LVS_SINGLESEL", LVS_SINGLESEL},
        {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
        {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
        {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    };
    return names;
}

// The words of one line: bare words, and quoted texts (kept with a leading '"' so that an
// empty text stays a word).
struct Lexer {
    // A view into the caller's text, which must outlive the lexer.
    std::string_view line;
    std::size_t pos = 0;
    // Next returns false both at the end of a line and on a fault; only a non-empty error tells
    // the two apart, so callers check it after the last word.
    std::string error;

    bool Next(std::string& word) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r'))
            ++pos;
        if (pos >= line.size() || line[pos] == '#') return false;
        word.clear();
        if (line[pos] != '"') {
            // A quote inside a bare word is an ordinary character, while '#' ends the word at
            // once: 12#x gives the word 12, and the rest is a comment.
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' &&
                   line[pos] != '\r' && line[pos] != '#')
                word.push_back(line[pos++]);
            return true;
        }
        word.push_back('"');
        ++pos;
        while (pos < line.size() && line[pos] != '"') {
            char c = line[pos++];
            if (c != '\\') {
                word.push_back(c);
                continue;
            }
            // A backslash as the last character has nothing to escape; leaving the loop here lets
            // the check below report the missing closing quote.
            if (pos >= line.size()) break;
            char e = line[pos++];
            switch (e) {
                case 'n':
                    word.push_back('\n');
                    break;
                case 'r':
                    word.push_back('\r');
                    break;
                case 't':
                    word.push_back('\t');
                    break;
                case '"':
                case '\\':
                    word.push_back(e);
                    break;
                default:
                    error = std::string("unknown escape '\\") + e + "' in a text";
                    return false;
            }
        }
        if (pos >= line.size()) {
            error = "a text without its closing quote";
            return false;
        }
        // Steps over the closing quote. No blank is needed after it, so "a"b gives two words.
        ++pos;
        return true;
    }
};

// Reads a whole word as a number from min to max; out changes only on success. Base 0 lets strtol
// take decimal, 0x hexadecimal and, after a leading 0, octal: 010 is 8. The empty word is refused
// first because strtol would return 0 for it with no characters left over.
bool ParseInt(const std::string& word, long min, long max, long& out) {
    if (word.empty() || word[0] == '"') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 0);
    // errno catches values too large for a long, and *end catches trailing characters, as in 12px.
    if (errno != 0 || *end != 0 || v < min || v > max) return false;
    out = v;
    return true;
}

// NAME|NAME|0x10|~WS_VISIBLE: names and numbers ORed together; "~X" clears X. Starts from
// `value`.
bool ParseStyle(const std::string& word, DWORD& value, std::string& error) {
    if (word.empty() || word[0] == '"') {
        error = "a style expected";
        return false;
    }
    std::size_t i = 0;
    // The <= gives a word ending in '|' one more round with an empty part. That part is neither a
    // name nor a number, so A| and A||B are both refused.
    while (i <= word.size()) {
        std::size_t j = word.find('|', i);
        if (j == std::string::npos) j = word.size();
        std::string part = word.substr(i, j - i);
        bool clear = !part.empty() && part[0] == '~';
        if (clear) part.erase(0, 1);
        DWORD bits = 0;
        long number = 0;
        auto named = StyleNames().find(part);
        if (named != StyleNames().end()) {
            bits = named->second;
        } else if (ParseInt(part, 0, 0xFFFFFFFFL, number)) {
            bits = static_cast<DWORD>(number);
        } else {
            error = "unknown style name '" + part + "'";
            return false;
        }
        // Parts apply from left to right, so order counts: WS_BORDER|~WS_BORDER leaves the bit
        // clear, the reverse leaves it set.
        value = clear ? value & ~bits : value | bits;
        i = j + 1;
    }
    return true;
}

// Handles one line: collects all its words first, then picks the statement by the keyword. On
// false the reason is in lex.error, and out may already hold part of the line's values.
bool ParseLine(Lexer& lex, DialogLayout& out, bool& seenDialog, int lineNo) {
    std::string keyword;
    // A blank line or a pure comment has no keyword and counts as success.
    if (!lex.Next(keyword)) return lex.error.empty();
    std::vector<std::string> args;
    std::string word;
    while (lex.Next(word))
        args.push_back(word);
    if (!lex.error.empty()) return false;
    // Checks the number of values. It has to run before text and number, which index args without
    // a check of their own; the && and || chains below rely on that order.
    auto want = [&](std::size_t min, std::size_t max) {
        if (args.size() >= min && args.size() <= max) return true;
        lex.error = "'" + keyword + "' takes " + std::to_string(min) +
                    (max > min ? " to " + std::to_string(max) : std::string()) + " values";
        return false;
    };
    auto text = [&](std::size_t i, std::string& dst) {
        if (args[i].empty() || args[i][0] != '"') {
            lex.error = "a quoted text expected";
            return false;
        }
        // Drops the leading quote that the lexer keeps as a marker for texts.
        dst = text::Utf8ToGbk(std::string_view(args[i]).substr(1));
        return true;
    };
    auto number = [&](std::size_t i, long min, long max, long& dst, const char* what) {
        if (ParseInt(args[i], min, max, dst)) return true;
        lex.error = std::string("bad ") + what + " '" + args[i] + "'";
        return false;
    };
    if (keyword == "dialog") {
        if (seenDialog) {
            lex.error = "a second 'dialog' line";
            return false;
        }
        long w, h;
        if (!want(2, 2) || !number(0, 0, kMaxUnits, w, "width") ||
            !number(1, 0, kMaxUnits, h, "height"))
            return false;
        out.width = static_cast<int>(w);
        out.height = static_cast<int>(h);
        // The default style, for layouts without a 'style' line.
        out.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        seenDialog = true;
        return true;
    }
    if (!seenDialog) {
        lex.error = "the layout must start with 'dialog <width> <height>'";
        return false;
    }
    if (keyword == "caption") return want(1, 1) && text(0, out.caption);
    if (keyword == "style") {
        // A 'style' line replaces the default instead of adding to it, so it must name every bit
        // the dialog needs.
        out.style = 0;
        return want(1, 1) && ParseStyle(args[0], out.style, lex.error);
    }
    if (keyword == "exstyle") {
        out.exStyle = 0;
        return want(1, 1) && ParseStyle(args[0], out.exStyle, lex.error);
    }
    if (keyword == "font") {
        long points;
        if (!want(2, 2) || !number(0, 1, 144, points, "point size") || !text(1, out.face))
            return false;
        out.pointSize = static_cast<int>(points);
        return true;
    }
    if (keyword == "control") {
        // control <class> <id> "<text>" <x> <y> <width> <height> [<style>] [<exstyle>]
        if (!want(7, 9)) return false;
        // Tested before the control is added: the 1024th is still accepted, the next one refused.
        if (out.controls.size() >= kMaxControls) {
            lex.error = "more than " + std::to_string(kMaxControls) + " controls";
            return false;
        }
        LayoutControl c;
        c.line = lineNo;
        c.className = args[0];
        if (c.className.empty() || c.className[0] == '"') {
            lex.error = "a control class name expected";
            return false;
        }
        long id, x, y, w, h;
        if (!number(1, -1, 0xFFFF, id, "control id") || !text(2, c.text) ||
            !number(3, 0, kMaxUnits, x, "x") || !number(4, 0, kMaxUnits, y, "y") ||
            !number(5, 0, kMaxUnits, w, "width") || !number(6, 0, kMaxUnits, h, "height"))
            return false;
        // 65535 is -1 in 16 bits, so both spellings end up as the same id, -1.
        c.id = id == 0xFFFF ? -1 : static_cast<int>(id);
        // The file gives a size, the record holds edges: x 10 and width 50 become left 10 and
        // right 60.
        c.rect = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w),
                      static_cast<LONG>(y + h)};
        // A control's style starts from these bits and its style word adds to them; a hidden
        // control therefore needs ~WS_VISIBLE.
        c.style = WS_CHILD | WS_VISIBLE;
        if (args.size() > 7 && !ParseStyle(args[7], c.style, lex.error)) return false;
        // Set again because the style word may have cleared it with ~WS_CHILD.
        c.style |= WS_CHILD;
        if (args.size() > 8 && !ParseStyle(args[8], c.exStyle, lex.error)) return false;
        out.controls.push_back(std::move(c));
        return true;
    }
    lex.error = "unknown statement '" + keyword + "'";
    return false;
}

}  // namespace

bool ParseDialogLayout(std::string_view text, DialogLayout& out, std::string& error) {
    // Clears what an earlier reading left, so that old controls don't mix with new ones. After a
    // failure out holds the lines read up to the fault.
    out = DialogLayout{};
    error.clear();
    // A zero byte would also end a number early for strtol, which would then accept the word
    // without seeing its tail.
    if (text.find('\0') != std::string_view::npos) {
        error = "not a text file";
        return false;
    }
    bool seenDialog = false;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        Lexer lex;
        lex.line = text.substr(pos, eol - pos);
        // Steps past the line break. For a last line without one, pos passes the end of the text
        // and the loop stops.
        pos = eol + 1;
        ++lineNo;
        if (!ParseLine(lex, out, seenDialog, lineNo)) {
            error = "line " + std::to_string(lineNo) + ": " + lex.error;
            return false;
        }
    }
    if (!seenDialog) {
        error = "no 'dialog <width> <height>' line";
        return false;
    }
    return true;
}

// If the resource isn't found, out is left as it was; otherwise ParseDialogLayout resets it.
bool LoadDialogLayout(LPCSTR name, DialogLayout& out, std::string& error) {
    std::string what = "dialog layout " + res::NameOf(name);
    HRSRC res = FindResource(AfxGetResourceHandle(), name, RT_DIALOG);
    if (!res) {
        error = what + ": not found in the resource folders";
        return false;
    }
    auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
    // Data that can't be loaded becomes an empty text, which then fails for its missing 'dialog'
    // line.
    std::string_view bytes(data ? data : "", data ? SizeofResource(nullptr, res) : 0);
    if (!ParseDialogLayout(bytes, out, error)) {
        error = what + ", " + error;
        return false;
    }
    return true;
}

HFONT CreateLayoutFont(const DialogLayout& layout) {
    // Without a face name the point size is ignored and the default GUI font is copied, so the
    // caller gets a font of its own to delete in either case.
    if (layout.face.empty()) {
        LOGFONTA lf{};
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        return CreateFontIndirect(&lf);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
    // Points to pixels, where 72 points are an inch and the 36 rounds to nearest: 9 points at 96
    // dpi give (864 + 36) / 72 = 12. The minus asks for character height without internal leading.
    return CreateFont(-(layout.pointSize * dpi + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH, layout.face.c_str());
}

SIZE DialogBaseUnits(const DialogLayout& layout) {
    HFONT font = CreateLayoutFont(layout);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, kLetters, 52, &extent);
    TEXTMETRICA tm{};
    GetTextMetrics(dc, &tm);
    // The font must leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    // The average width of the 52 letters, rounded: a text 338 pixels wide gives 338 / 26 = 13,
    // then (13 + 1) / 2 = 7.
    SIZE base{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    // Fallbacks for a failed measurement, so that controls don't shrink to nothing.
    if (base.cx <= 0) base.cx = 6;
    if (base.cy <= 0) base.cy = 12;
    return base;
}

// Converts each edge by itself with rounding, so rectangles that touch in units also touch in
// pixels. Equal widths may differ by one pixel: with cx 6, units 0 to 5 become 0 to 8, but 5 to 10
// become 8 to 15.
RECT DialogUnitsToPixels(const RECT& du, SIZE base) {
    auto x = [&](LONG v) { return static_cast<LONG>((v * base.cx + 2) / 4); };
    auto y = [&](LONG v) { return static_cast<LONG>((v * base.cy + 4) / 8); };
    return RECT{x(du.left), y(du.top), x(du.right), y(du.bottom)};
}

}  // namespace tavo::ui
