/*
 * Shows a popup grid of face buttons built from the picture files of a folder. Creating the window
 * loads the faces, so the folder must be set before that, and the popup size is known after it.
 * Each button's command id is its face number, which lets one range handler pass the chosen id
 * straight to the owner. The popup hides on a choice or when it loses focus with the pointer
 * outside it.
 */
#include "framework/widgets/FacePickerWnd.h"

#include <cstdlib>

#include "framework/wire/WireIds.h"

IMPLEMENT_DYNAMIC(CFacePickerWnd, CWnd)

BEGIN_MESSAGE_MAP(CFacePickerWnd, CWnd)
ON_WM_CREATE()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
ON_COMMAND_RANGE(1, FACE_PICKER_MAX_FACES, OnFaceCommand)
END_MESSAGE_MAP()

CFacePickerWnd::CFacePickerWnd() = default;

CFacePickerWnd::~CFacePickerWnd() {
    for (CSkinButton& button : m_buttons) {
        // Slots beyond the loaded faces have no window, so the handle is checked first.
        if (button.GetSafeHwnd()) button.DestroyWindow();
    }
}

void CFacePickerWnd::GetPopupSize(int& width, int& height) const {
    width = FACE_PICKER_WIDTH;
    // A partly filled row counts as a whole one: 23 faces take 3 rows, 72 pixels.
    int rows = m_nCount / FACE_PICKER_COLUMNS;
    if (m_nCount % FACE_PICKER_COLUMNS) ++rows;
    height = FACE_PICKER_CELL * rows;
}

int CFacePickerWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_images.Create(20, 20, ILC_COLOR24 | ILC_MASK, 50, 1);
    m_nCount = LoadFaces();
    return 0;
}

int CFacePickerWnd::LoadFaces() {
    int count = 0;
    // The pattern is joined without a separator, so the folder string has to end with one.
    CString pattern = m_strFolder + "*.bmp";
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFile(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // In a do-while loop `continue` still runs FindNextFile, so skipped files do not stall the
        // search.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
        if (count >= FACE_PICKER_MAX_FACES) break;  // the grid has no more cells
        CString path;
        path.Format("%s%s", m_strFolder.GetString(), found.cFileName);
        auto bmp =
            static_cast<HBITMAP>(LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (!bmp) continue;
        // atoi reads the leading digits: "12.bmp" gives 12, while a name without a leading number
        // gives 0 and its bitmap is freed. Cells fill in the order the search returns the files.
        const int number = std::atoi(found.cFileName);
        if (number > 0) {
            AddFaceButton(count, number, bmp);
            ++count;
        } else {
            DeleteObject(bmp);
        }
    } while (FindNextFile(search, &found));
    FindClose(search);
    return count;
}

// Takes ownership of bmp on every path, so the caller must not free it.
void CFacePickerWnd::AddFaceButton(int index, int number, HBITMAP bmp) {
    if (index < 0 || index >= FACE_PICKER_MAX_FACES) {
        DeleteObject(bmp);
        return;
    }
    char tip[256] = {};
    CString key;
    key.Format("%d", number);
    GetPrivateProfileString("Remark", key, "", tip, 254, m_strFolder + "face.ini");
    CBitmap bitmap;
    bitmap.Attach(bmp);
    // White becomes the transparent colour. The image list keeps its own copy, so the bitmap can
    // go right after.
    const int image = m_images.Add(&bitmap, RGB(255, 255, 255));
    bitmap.DeleteObject();
    // Index 23 lands in column 3 of row 2, at x 72 and y 48.
    const int column = index % FACE_PICKER_COLUMNS;
    const int row = index / FACE_PICKER_COLUMNS;
    CRect cell(FACE_PICKER_CELL * column, FACE_PICKER_CELL * row, FACE_PICKER_CELL * (column + 1),
               FACE_PICKER_CELL * (row + 1));
    CSkinButton& button = m_buttons[index];
    if (!button.Create("", WS_CHILD | WS_VISIBLE, cell, this, static_cast<UINT>(number))) return;
    if (image >= 0) button.SetIcon(ImageList_GetIcon(m_images, image, ILD_NORMAL), nullptr);
    button.SetTooltipText(tip);
    button.SetColor(SKINBUTTON_BK_HOVER, RGB(255, 255, 255));
    button.SetColor(SKINBUTTON_BK_NORMAL, RGB(255, 255, 255));
    button.OffsetColor(SKINBUTTON_BK_HOVER, -255);
}

void CFacePickerWnd::OnFaceCommand(UINT id) {
    // Hides first, because SendMessage returns only after the owner has handled the choice.
    ShowWindow(SW_HIDE);
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->SendMessage(WM_GAME_FACE_CHOSEN, id, 0);
}

void CFacePickerWnd::OnKillFocus(CWnd* /*newWnd*/) {
    Default();
    // A click on one of the popup's own buttons keeps it open until its command arrives.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // The window rectangle and the cursor are both in screen coordinates, so they compare
    // directly.
    CRect r;
    GetWindowRect(&r);
    if (!r.PtInRect(cursor)) ShowWindow(SW_HIDE);
}

BOOL CFacePickerWnd::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 255));
    return TRUE;
}
