// MessageBox: a dialog of the window layer made from a layout laid out in code (an icon, the
// text, the buttons of the box's type), run through CDialog::DoModal. So its loop is one of
// the layer's: it stands in the window stack's order (on top, with the keyboard), and a close
// that cannot be refused ends it as any other modal loop. The toolkit's own message dialog ran
// a loop of its own with an input grab of its own: a box opened while it was up (the question
// before leaving) showed but took no input, and the close could not end it.
// The box stays within its share of the work area's height: a text higher than that leaves
// scrolls in a read-only rich edit control, and the buttons stay in view.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/afxdlg.h"
#include "platform/ui/afxrich.h"
#include "platform/ui/dialog_layout.h"
#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

MessageBoxShownHook g_boxShown = nullptr;
void* g_boxShownContext = nullptr;

constexpr int kTextId = -1;  // IDC_STATIC
constexpr int kIconId = 20;
constexpr int kScrollingTextId = 21;
constexpr UINT kShown = WM_APP + 0x3F10;  // posted by the box to itself: it shows

// Margins, gaps and buttons in dialog units, the icon and the text's widths in pixels.
constexpr int kMargin = 7;
constexpr int kGap = 4;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kIconPixels = 32;
constexpr int kMinTextPixels = 120;
constexpr int kMaxTextPixels = 420;
// The most of the work area's height a box takes: below the whole of it, so that a window
// manager's title bar and borders, drawn outside the box's window, fit on the screen too.
constexpr int kMaxHeightPercent = 75;

struct Button {
    int id;
    const char* label;  // UTF-8
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}};
        case MB_YESNO:
            return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {IDCANCEL, "取消"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "重试(&R)"}, {IDCANCEL, "取消"}};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, "取消"}, {IDTRYAGAIN, "重试(&T)"}, {IDCONTINUE, "继续(&C)"}};
        default:
            return {{IDOK, "确定"}};
    }
}

LPCSTR IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return IDI_HAND;
        case MB_ICONQUESTION:
            return IDI_QUESTION;
        case MB_ICONEXCLAMATION:
            return IDI_EXCLAMATION;
        case MB_ICONASTERISK:
            return IDI_ASTERISK;
        default:
            return nullptr;
    }
}

int Ceil(int a, int b) {
    return (a + b - 1) / b;
}

class CMessageBoxDialog : public CDialog {
public:
    CMessageBoxDialog(CWnd* owner, LPCSTR text, LPCSTR caption, UINT type)
        : m_text(text ? text : ""),
          // What a system of the program's language names a box without a caption.
          m_caption(caption ? caption : Utf8ToGbk("错误")),
          m_type(type),
          m_buttons(ButtonsOf(type)) {
        m_pParentWnd = owner;
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (LPCSTR icon = IconOf(m_type))
            SendDlgItemMessage(kIconId, STM_SETICON,
                               reinterpret_cast<WPARAM>(LoadIcon(nullptr, icon)), 0);
        if (m_scrolls) {
            // Read as the box's text: its face's colour, no margins, shown from its start.
            SendDlgItemMessage(kScrollingTextId, EM_SETREADONLY, TRUE, 0);
            SendDlgItemMessage(kScrollingTextId, EM_SETBKGNDCOLOR, 0,
                               static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
            SendDlgItemMessage(kScrollingTextId, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
            SendDlgItemMessage(kScrollingTextId, EM_REPLACESEL, FALSE,
                               reinterpret_cast<LPARAM>(m_text.c_str()));
            SendDlgItemMessage(kScrollingTextId, WM_VSCROLL, SB_TOP, 0);
        }
        // Centred on its owner as made, and fully on the screen where the owner is not.
        CenterWindow();
        // Once the box shows, inside its own loop.
        if (g_boxShown) PostMessage(kShown);
        return TRUE;
    }

    void OnCancel() override {
        // Escape and the close button: Cancel where the box has it, OK where OK is its one
        // button; a box that asks yes or no must be answered.
        const bool hasCancel = std::any_of(m_buttons.begin(), m_buttons.end(),
                                           [](const Button& b) { return b.id == IDCANCEL; });
        if (hasCancel) {
            Answer(IDCANCEL);
        } else if (m_buttons.size() == 1) {
            Answer(IDOK);
        }
    }

    // A button other than Cancel answers with its id.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id != IDCANCEL &&
            std::any_of(m_buttons.begin(), m_buttons.end(),
                        [id](const Button& b) { return b.id == id; })) {
            Answer(id);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kShown) {
            if (g_boxShown && g_boxShown(m_text.c_str(), g_boxShownContext)) Answer(IDCANCEL);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

protected:
    bool GetLayout(DialogLayout& layout) override {
        layout.caption = m_caption;
        layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        if (m_type & MB_TOPMOST) layout.exStyle |= WS_EX_TOPMOST;
        layout.pointSize = 9;
        layout.face = Utf8ToGbk("宋体");
        const SIZE base = DialogBaseUnits(layout);
        const auto toX = [&base](int pixels) {
            return Ceil(pixels * 4, std::max<int>(base.cx, 1));
        };
        const auto toY = [&base](int pixels) {
            return Ceil(pixels * 8, std::max<int>(base.cy, 1));
        };
        // The text at the width that holds its longest line, within the box's bounds.
        RECT text{0, 0, kMaxTextPixels, 0};
        if (HDC dc = ::GetDC(nullptr)) {
            HFONT font = CreateLayoutFont(layout);
            HGDIOBJ old = SelectObject(dc, font);
            ::DrawText(dc, m_text.c_str(), static_cast<int>(m_text.size()), &text,
                       DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            DeleteObject(font);
            ::ReleaseDC(nullptr, dc);
        }
        int textWidth = toX(std::max<int>(text.right - text.left, kMinTextPixels));
        int textHeight = toY(std::max<int>(text.bottom - text.top, 8));
        const bool icon = IconOf(m_type) != nullptr;
        const int iconWidth = icon ? toX(kIconPixels) : 0;
        const int iconHeight = icon ? toY(kIconPixels) : 0;
        const int textLeft = kMargin + (icon ? iconWidth + kMargin : 0);
        const int rest = kMargin + kMargin + kButtonHeight + kMargin;  // beside the text's height
        // The box within its share of the work area (dialog units rounded down); a higher text
        // scrolls in what is left of it, beside a scroll bar.
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        const int mostHeight =
            (work.bottom - work.top) * kMaxHeightPercent / 100 * 8 / std::max<int>(base.cy, 1);
        m_scrolls = rest + std::max(textHeight, iconHeight) > mostHeight;
        if (m_scrolls) {
            textHeight = std::max({mostHeight - rest, iconHeight, 8});
            textWidth += toX(GetSystemMetrics(SM_CXVSCROLL));
            AfxInitRichEdit();
        }
        const int top = std::max(textHeight, iconHeight);
        const int buttons = static_cast<int>(m_buttons.size());
        const int rowWidth = buttons * kButtonWidth + (buttons - 1) * kGap;
        layout.width = std::max(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);
        layout.height = rest + top;
        layout.controls.clear();
        if (icon) {
            LayoutControl c;
            c.className = "Static";
            c.id = kIconId;
            c.style = WS_CHILD | WS_VISIBLE | SS_ICON;
            c.rect = RECT{kMargin, kMargin, kMargin + iconWidth, kMargin + iconHeight};
            layout.controls.push_back(c);
        }
        LayoutControl label;
        if (m_scrolls) {
            label.className = "RichEdit20A";  // its text is given once it is made
            label.id = kScrollingTextId;
            label.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY;
        } else {
            label.className = "Static";
            label.id = kTextId;
            label.text = m_text;
            label.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
        }
        label.rect = RECT{textLeft, kMargin, textLeft + textWidth, kMargin + textHeight};
        layout.controls.push_back(label);
        // MB_DEFBUTTON1 to 4; a default past the box's buttons is its first, as in Win32.
        const int asked = static_cast<int>((m_type & MB_DEFMASK) >> 8);
        const int defaultIndex = asked < buttons ? asked : 0;
        int x = (layout.width - rowWidth) / 2;
        const int y = layout.height - kMargin - kButtonHeight;
        // The default button first in the tab order, so that it has the focus as the box opens.
        std::vector<LayoutControl> row;
        for (int i = 0; i < buttons; ++i, x += kButtonWidth + kGap) {
            LayoutControl b;
            b.className = "Button";
            b.id = m_buttons[static_cast<std::size_t>(i)].id;
            b.text = Utf8ToGbk(m_buttons[static_cast<std::size_t>(i)].label);
            b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                      (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            b.rect = RECT{x, y, x + kButtonWidth, y + kButtonHeight};
            row.push_back(b);
        }
        std::rotate(row.begin(), row.begin() + defaultIndex, row.end());
        layout.controls.insert(layout.controls.end(), row.begin(), row.end());
        return true;
    }

    std::string WhatIsShown() const override { return "the box \"" + GbkToUtf8(m_text) + "\""; }

private:
    // The first answer holds: the loop handles every message queued before it looks whether
    // the box has ended, so a key or click queued behind the answer (Escape and Return pressed
    // at once on a busy machine) would answer again.
    void Answer(int id) {
        if (m_answered) return;
        m_answered = true;
        EndDialog(id);
    }

    std::string m_text;
    std::string m_caption;
    UINT m_type;
    std::vector<Button> m_buttons;
    bool m_scrolls = false;  // the text is in a scrolling control
    bool m_answered = false;
};

}  // namespace

void SetMessageBoxShownHookForTesting(MessageBoxShownHook hook, void* context) {
    g_boxShown = hook;
    g_boxShownContext = context;
}

}  // namespace tavo::ui

using namespace tavo::ui;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (const char* answer = std::getenv("TAVO_MESSAGEBOX_ANSWER")) {
        std::fprintf(stderr, "tavo: message box \"%s\" answered %s\n",
                     tavo::text::GbkToUtf8(text ? text : "").c_str(), answer);
        return std::atoi(answer);
    }
    if (UiThreadId() == 0) return IDCANCEL;
    int result = IDCANCEL;
    RunOnUiThread([&] {
        // Owned by the owner's top-level window when that is one of this thread's.
        CWnd* parent = nullptr;
        if (owner && IsWindow(owner) &&
            GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
            parent = CWnd::FromHandle(TopLevelOf(owner));
        CMessageBoxDialog box(parent, text, caption, type);
        const INT_PTR answer = box.DoModal();
        // Not shown, or ended unanswered: cancelled.
        result = answer > 0 ? static_cast<int>(answer) : IDCANCEL;
    });
    return result;
}
