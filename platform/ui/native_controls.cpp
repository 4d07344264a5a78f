// Edits ("Edit") and combo boxes ("ComboBox") as the toolkit's own widgets: typing, caret,
// selection and input methods are the toolkit's. The window's messages (text, limits, list
// items, selection) act on the widget; the widget's changes come back as EN_CHANGE,
// CBN_EDITCHANGE and CBN_SELCHANGE. A combo box is as high as its edit part (the height
// asked for is the drop-down list's, as on Windows). Enter, Escape and Tab are posted to the window
// as key messages, so that a dialog or form view around it sees them (Enter as its default button).
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ui/controls_internal.h"
#include "platform/ui/wnd_internal.h"

namespace tavo::ui {

namespace {

// size counts the ending NUL, so at most size - 1 bytes of the text are copied: "abcdef" with size
// 4 gives "abc" and the answer 3. The check for zero also keeps size - 1 from wrapping round to a
// huge count.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Null while the window has no state or no widget, or has a widget of another kind; EditProc then
// leaves the message to the default procedure.
wxTextEntry* EntryOf(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    if (!st || !st->peer) return nullptr;
    if (auto* text = dynamic_cast<wxTextCtrl*>(st->peer)) return text;
    return dynamic_cast<wxComboBox*>(st->peer);
}

wxComboBox* ComboOf(HWND hwnd) {
    WndState* st = StateOf(hwnd);
    return st ? dynamic_cast<wxComboBox*>(st->peer) : nullptr;
}

// The messages of the edit part, common to edits and combo boxes.
bool EntryMessage(HWND hwnd, wxTextEntry* entry, UINT message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) {
    // True means the message is dealt with and result is its answer. False leaves result
    // untouched, and the calling procedure goes on with its own cases or the default.
    switch (message) {
        case WM_SETTEXT:
            // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so a text set by the program does
            // not come back to the parent as EN_CHANGE or CBN_EDITCHANGE.
            entry->ChangeValue(ToWx(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""));
            result = DefUiWindowProc(hwnd, message, wParam, lParam);
            return true;
        case WM_GETTEXT:
            result = CopyText(FromWx(entry->GetValue()), wParam, lParam);
            return true;
        case WM_GETTEXTLENGTH:
            // Counted in bytes of the converted text, the same string WM_GETTEXT copies, so a
            // buffer of this length plus one takes all of it.
            result = static_cast<LRESULT>(FromWx(entry->GetValue()).size());
            return true;
        case EM_SETSEL: {
            // Narrowed to int first so that a 32-bit -1 keeps its sign: 0xFFFFFFFF in a 64-bit
            // WPARAM becomes -1 here, not 4294967295, and the test for "no selection" below works.
            long from = static_cast<long>(static_cast<int>(wParam));
            long to = static_cast<long>(static_cast<int>(lParam));
            if (from == -1) {
                entry->SelectNone();
            } else {
                entry->SetSelection(from, to);
            }
            result = 0;
            return true;
        }
        case EM_GETSEL: {
            long from = 0, to = 0;
            entry->GetSelection(&from, &to);
            // Either pointer may be null. The answer packs the low 16 bits of both ends, 5 and 9
            // giving 0x00090005; the full values go out only through the pointers.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
            result = MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to));
            return true;
        }
        case EM_REPLACESEL:
            // Goes in at the caret or over the selection. This is an edit like typing: the widget
            // sends its text event, and the parent is notified, unlike with WM_SETTEXT.
            entry->WriteText(ToWx(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""));
            result = 0;
            return true;
        // Both messages carry the limit in wParam, so one case serves both controls. A limit of 0
        // takes the widget's limit away.
        case EM_LIMITTEXT:
        case CB_LIMITTEXT:
            entry->SetMaxLength(static_cast<unsigned long>(wParam));
            result = TRUE;
            return true;
        case EM_SETREADONLY:
            // The message says "read-only", the widget asks "editable", hence the inverted test.
            entry->SetEditable(wParam == 0);
            result = TRUE;
            return true;
        case WM_GETDLGCODE:
            // Tells a dialog that the control keeps characters and arrow keys for itself. Return,
            // Escape and Tab are not claimed, which fits PassDialogKeys handing them over.
            result = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            return true;
        default:
            return false;
    }
}

wxWindow* MakeEdit(HWND hwnd, const CREATESTRUCT& cs, wxWindow* parent) {
    long style = wxBORDER_SUNKEN;
    if (cs.style & ES_MULTILINE) style |= wxTE_MULTILINE;
    if (cs.style & ES_READONLY) style |= wxTE_READONLY;
    auto* text = new wxTextCtrl(parent, wxID_ANY, ToWx(cs.lpszName ? cs.lpszName : ""),
                                wxDefaultPosition, wxDefaultSize, style);
    // Bound after the constructor has set the first text, so making the control does not run this
    // handler. The window is captured by handle, not by pointer to its state.
    text->Bind(wxEVT_TEXT, [hwnd](wxCommandEvent&) { NotifyParentCommand(hwnd, EN_CHANGE); });
    // An edit with ES_WANTRETURN keeps Return for new lines. PassDialogKeys takes all three keys
    // or none, so Escape and Tab stay with such an edit too.
    if (!(cs.style & ES_WANTRETURN)) PassDialogKeys(text, hwnd);
    return text;
}

wxWindow* MakeCombo(HWND hwnd, const CREATESTRUCT& cs, wxWindow* parent) {
    // The low two bits hold the combo box's kind as a number, not as flags: 1 simple, 2 drop-down,
    // 3 drop-down list. Only 3 makes the text read-only; the others can be typed in.
    long style = (cs.style & 0x3) == CBS_DROPDOWNLIST ? wxCB_READONLY : wxCB_DROPDOWN;
    auto* combo = new wxComboBox(parent, wxID_ANY, ToWx(cs.lpszName ? cs.lpszName : ""),
                                 wxDefaultPosition, wxDefaultSize, 0, nullptr, style);
    combo->Bind(wxEVT_TEXT, [hwnd](wxCommandEvent&) { NotifyParentCommand(hwnd, CBN_EDITCHANGE); });
    combo->Bind(wxEVT_COMBOBOX,
                [hwnd](wxCommandEvent&) { NotifyParentCommand(hwnd, CBN_SELCHANGE); });
    PassDialogKeys(combo, hwnd);
    return combo;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (wxTextEntry* entry = EntryOf(hwnd)) {
        if (EntryMessage(hwnd, entry, message, wParam, lParam, result)) return result;
    }
    return DefUiWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    wxComboBox* combo = ComboOf(hwnd);
    if (!combo) return DefUiWindowProc(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    // The edit part's messages are tried first; what is left are list and window messages.
    if (EntryMessage(hwnd, combo, message, wParam, lParam, result)) return result;
    // Both are read before the switch: count is the number of items before the message acts, and
    // index has a meaning only for messages that pass one in wParam. The cast turns a 32-bit -1
    // back into -1.
    int count = static_cast<int>(combo->GetCount());
    int index = static_cast<int>(wParam);
    switch (message) {
        case WM_CREATE: {
            // The height given at creation is the drop-down list's; the window itself is as
            // high as its edit part.
            LRESULT r = DefUiWindowProc(hwnd, message, wParam, lParam);
            RECT rc;
            GetClientRect(hwnd, &rc);
            // The height of 0 is only a placeholder. The resize raises WM_WINDOWPOSCHANGING, whose
            // case below puts in the real height; the width stays as created.
            SetWindowPos(hwnd, nullptr, 0, 0, rc.right, 0,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return r;
        }
        case WM_WINDOWPOSCHANGING:
            // Holds for later resizes as well, so a caller can change only the width. With
            // SWP_NOSIZE the size fields carry nothing and are left alone.
            if (auto* wp = reinterpret_cast<WINDOWPOS*>(lParam); wp && !(wp->flags & SWP_NOSIZE))
                wp->cy = combo->GetBestSize().y;
            return DefUiWindowProc(hwnd, message, wParam, lParam);
        case CB_ADDSTRING:
            return combo->Append(ToWx(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""));
        case CB_INSERTSTRING:
            // -1 means the end, and so does an index equal to count: with 3 items, -1 and 0 to 3
            // are accepted, 4 is refused.
            if (index < -1 || index > count) return CB_ERR;
            return combo->Insert(ToWx(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""),
                                 index == -1 ? count : index);
        case CB_DELETESTRING:
            if (index < 0 || index >= count) return CB_ERR;
            combo->Delete(static_cast<unsigned>(index));
            // The number of items left, from the count taken before the deletion: 3 items, one
            // deleted, gives 2.
            return count - 1;
        case CB_RESETCONTENT:
            combo->Clear();
            return 0;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL: {
            int sel = combo->GetSelection();
            return sel == wxNOT_FOUND ? CB_ERR : sel;
        }
        case CB_SETCURSEL:
            // An index outside the list, -1 included, clears the selection and answers CB_ERR, so
            // CB_ERR after a deliberate -1 is no failure. SetSelection sends no event, so
            // CBN_SELCHANGE is not raised by this message.
            if (index < 0 || index >= count) {
                combo->SetSelection(wxNOT_FOUND);
                return CB_ERR;
            }
            combo->SetSelection(index);
            return index;
        case CB_GETLBTEXT: {
            if (index < 0 || index >= count || !lParam) return CB_ERR;
            std::string text = FromWx(combo->GetString(static_cast<unsigned>(index)));
            // The message carries no buffer size: the caller must have room for CB_GETLBTEXTLEN's
            // answer plus one. The NUL is copied but not counted in the result.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case CB_GETLBTEXTLEN:
            if (index < 0 || index >= count) return CB_ERR;
            return static_cast<LRESULT>(
                FromWx(combo->GetString(static_cast<unsigned>(index))).size());
        default:
            return DefUiWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void PassDialogKeys(wxWindow* widget, HWND hwnd) {
    // A key that matches is not skipped, so the widget itself does not act on it: Tab puts no tab
    // into the text. Other keys are skipped, which lets the widget handle them as usual.
    widget->Bind(wxEVT_KEY_DOWN, [hwnd](wxKeyEvent& e) {
        UINT vk = 0;
        switch (e.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER:
                vk = VK_RETURN;
                break;
            case WXK_ESCAPE:
                vk = VK_ESCAPE;
                break;
            case WXK_TAB:
                vk = VK_TAB;
                break;
            default:
                e.Skip();
                return;
        }
        // Posted, not sent, so that the key passes through the message loop, where a dialog can
        // act on it before it is dispatched. The 1 is the repeat count.
        PostMessage(hwnd, WM_KEYDOWN, vk, 1);
    });
}

void SetWidgetTip(HWND hwnd, const CString& text, int) {
    WndState* st = StateOf(hwnd);
    if (!st || !st->peer) return;
    // An empty text removes the tip; a window without a widget is left as it is.
    if (text.IsEmpty()) {
        st->peer->UnsetToolTip();
    } else {
        st->peer->SetToolTip(ToWx(text));
    }
}

void RegisterNativeControlClasses() {
    struct Entry {
        const char* name;
        WNDPROC proc;
        PeerFactory peer;
    };
    // Procedure and factory belong together: EditProc and ComboBoxProc find their widget by
    // casting the peer to the class that MakeEdit or MakeCombo creates. A factory returning
    // another widget would send the control's messages to the default procedure.
    for (const Entry& e :
         {Entry{"Edit", EditProc, MakeEdit}, Entry{"ComboBox", ComboBoxProc, MakeCombo}}) {
        UiClass cls;
        cls.name = e.name;
        cls.style = CS_DBLCLKS;
        cls.classProc = e.proc;
        cls.makePeer = e.peer;
        RegisterUiClass(cls);
    }
}

}  // namespace tavo::ui
