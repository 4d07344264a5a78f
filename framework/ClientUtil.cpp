/*
 * Cuts and tidies texts in the caller's own memory, plays sounds from resources, draws with GDI
 * and converts values for display. The functions are independent of each other and share no state,
 * apart from two file-local helpers that find a sound resource and read the screen's resolution.
 * The drawing functions put back the objects they select into a device context and delete the
 * contexts and bitmaps they create. The only values kept between calls are the two scaling
 * factors.
 */
#include "framework/ClientUtil.h"

#include <cstdlib>
#include <cstring>

#include "platform/media/media.h"

// Cuts the tail first, so n is already the shortened length when the rest is moved. "  ab " goes
// from n = 5 to 4, start becomes 2, and 3 bytes move: "ab" and its terminator. A text of blanks
// only ends up empty.
char* TrimBlanks(char* s) {
    if (!s) return s;
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = 0;
    std::size_t start = 0;
    while (s[start] == ' ')
        ++start;
    if (start > 0) std::memmove(s, s + start, n - start + 1);
    return s;
}

// The fields point into text, so they last only as long as that buffer. max must be at least 1, as
// the first field is stored before the limit is checked; an empty text counts as one empty field.
// "a|b|c" with max 2 gives "a" and "b", returns 2 and leaves rest at "c".
int SplitBar(char* text, char** fields, int max, char** rest) {
    if (!text) return 0;
    int count = 0;
    char* p = text;
    for (;;) {
        fields[count++] = p;
        char* bar = std::strchr(p, '|');
        if (!bar) {
            if (rest) *rest = nullptr;
            break;
        }
        *bar = 0;
        if (count >= max) {
            if (rest) *rest = bar + 1;
            break;
        }
        p = bar + 1;
    }
    return count;
}

namespace {

// The locked bytes of SOUND resource id, or null when the program has none.
LPCSTR SoundResource(UINT id) {
    HMODULE module = AfxGetResourceHandle();
    HRSRC res = FindResource(module, MAKEINTRESOURCE(static_cast<WORD>(id)), "sound");
    if (!res) return nullptr;
    // The data is not released here: with SND_ASYNC and SND_MEMORY the player still reads it after
    // the call has returned.
    HGLOBAL data = LoadResource(module, res);
    return data ? static_cast<LPCSTR>(LockResource(data)) : nullptr;
}

}  // namespace

void PlaySoundResource(UINT id) {
    // Without the resource no sound is passed, which stops the sound that plays.
    sndPlaySound(SoundResource(id), SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP);
}

void PlaySoundResourceEx(UINT id, UINT flags) {
    sndPlaySound(SoundResource(id), flags | SND_NODEFAULT | SND_MEMORY);
}

void TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy,
                    COLORREF transparent) {
    HDC copyDc = CreateCompatibleDC(dst);
    HDC maskDc = CreateCompatibleDC(dst);
    HBITMAP copy = CreateCompatibleBitmap(dst, w, h);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    BitBlt(copyDc, 0, 0, w, h, src, sx, sy, SRCCOPY);
    // Pixels of the transparent colour become white in the mask, all others black.
    SetBkColor(copyDc, transparent);
    BitBlt(maskDc, 0, 0, w, h, copyDc, 0, 0, SRCCOPY);
    // Blacken the copy's transparent pixels.
    SetBkColor(copyDc, RGB(0, 0, 0));
    SetTextColor(copyDc, RGB(255, 255, 255));
    BitBlt(copyDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    // Keep the destination where the source is transparent, then lay the copy over it.
    SetBkColor(dst, RGB(255, 255, 255));
    SetTextColor(dst, RGB(0, 0, 0));
    BitBlt(dst, x, y, w, h, maskDc, 0, 0, SRCAND);
    BitBlt(dst, x, y, w, h, copyDc, 0, 0, SRCPAINT);
    // A bitmap must be out of its context before it can be deleted, so the old objects go back
    // first.
    SelectObject(copyDc, oldCopy);
    SelectObject(maskDc, oldMask);
    DeleteObject(copy);
    DeleteObject(mask);
    DeleteDC(copyDc);
    DeleteDC(maskDc);
}

void TileBitmap(CDC* dc, const RECT* r, HBITMAP bmp, COLORREF fill) {
    BITMAP bm{};
    // A bitmap of no width or height also takes the plain fill, as the grid below divides by both.
    if (!bmp || !GetObject(bmp, sizeof(bm), &bm) || bm.bmWidth == 0 || bm.bmHeight == 0) {
        dc->FillSolidRect(r, fill);
        return;
    }
    const int w = bm.bmWidth;
    const int h = bm.bmHeight;
    HDC mem = CreateCompatibleDC(dc->GetSafeHdc());
    HGDIOBJ old = SelectObject(mem, bmp);
    // The tiles lie on the grid of multiples of the bitmap's size.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // Rounds down for negative edges too: top -5 with h 20 starts at -20, not 0, so the upper
    // strip is covered.
    for (int ty = floorDiv(r->top, h) * h; ty < r->bottom; ty += h) {
        for (int tx = floorDiv(r->left, w) * w; tx < r->right; tx += w) {
            // Clips each tile to r. With left 30 and w 20 the first tile starts at 20, so drawing
            // begins at 30 from source column 10.
            const int x0 = tx > r->left ? tx : r->left;
            const int y0 = ty > r->top ? ty : r->top;
            const int x1 = tx + w < r->right ? tx + w : r->right;
            const int y1 = ty + h < r->bottom ? ty + h : r->bottom;
            BitBlt(dc->GetSafeHdc(), x0, y0, x1 - x0, y1 - y0, mem, x0 - tx, y0 - ty, SRCCOPY);
        }
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

CSize GetTextSize(CDC* dc, CFont* font, const char* text) {
    CFont* old = dc->SelectObject(font);
    CSize size = dc->GetTextExtent(text, static_cast<int>(std::strlen(text)));
    dc->SelectObject(old);
    return size;
}

void GetWealthTitle(int silver, char* out) {
    static const char* const kTitles[] = {"世界首富", "超级大富豪", "超级富豪", "大富豪", "富豪",
                                          "董事长",   "副董事长",   "董事",     "总裁",   "副总裁",
                                          "总经理",   "副总经理",   "经理",     "副经理", "主管",
                                          "副主管",   "正式工",     "合同工",   "临时工"};
    if (silver < 0) {
        std::strcpy(out, "负债");
        return;
    }
    // The bounds are 100 * 2^k, from 2^18 * 100 for the first title down to 100.
    for (int k = 18; k >= 0; --k) {
        // The first bound reached from above wins: 1000 passes 800 (k = 3) and takes title 15. The
        // largest bound, 26214400, fits an int.
        if (silver >= 100 * (1 << k)) {
            std::strcpy(out, kTitles[18 - k]);
            return;
        }
    }
    std::strcpy(out, "待业");
}

// A missing number repeats the last one read, as s stays unchanged without a blank: "10 20" gives
// 10, 20, 20. Of each number only the low byte counts.
COLORREF ParseColor(const char* text, COLORREF def) {
    if (!text || !*text) return def;
    CString s(text);
    int channel[3] = {};
    int n = 0;
    for (;;) {
        channel[n] = std::atoi(s);
        const int blank = s.Find(' ');
        if (n == 2) break;
        ++n;
        if (blank >= 0) {
            CString tail = s.Mid(blank + 1);
            tail.TrimLeft(' ');
            tail.TrimRight(' ');
            s = tail;
        }
    }
    return RGB(channel[0] & 255, channel[1] & 255, channel[2] & 255);
}

CString IntToString(int value) {
    CString s;
    s.Format("%d", value);
    return s;
}

namespace {

int ScreenDpi(int index) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

int ScaleX(int v) {
    // Read once, at the first call, and kept until the program ends. The product is cut, not
    // rounded: at 120 dpi 75 becomes 93.
    static const double factor = ScreenDpi(LOGPIXELSX) / 96.0;
    return static_cast<int>(v * factor);
}

int ScaleY(int v) {
    static const double factor = ScreenDpi(LOGPIXELSY) / 96.0;
    return static_cast<int>(v * factor);
}

void EnsureHttpPrefix(CString& url) {
    if (url.Left(7).CompareNoCase("http://") != 0) url = "http://" + url;
}

// Looks at the prefix only, in any case; OpenUrlThreadProc relies on it before it starts a
// browser.
BOOL IsWebUrl(const char* url) {
    if (!url) return FALSE;
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}
