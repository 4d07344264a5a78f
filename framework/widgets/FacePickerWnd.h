// The chat panel's face popup: every face picture of the face folder ("<number>.bmp") as a
// small button in a grid of ten columns, with the face's remark from "face.ini" as tooltip.
// The chosen number goes to the owner as WM_GAME_FACE_CHOSEN.
#pragma once

#include "framework/widgets/SkinButton.h"
#include "platform/ui/mfc.h"

constexpr int FACE_PICKER_MAX_FACES = 256;
constexpr int FACE_PICKER_COLUMNS = 10;
constexpr int FACE_PICKER_CELL = 24;
constexpr int FACE_PICKER_WIDTH = 240;

class CFacePickerWnd : public CWnd {
    DECLARE_DYNAMIC(CFacePickerWnd)
public:
    CFacePickerWnd();
    ~CFacePickerWnd() override;

    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    void SetFaceFolder(const char* folder) { m_strFolder = folder ? folder : ""; }
    // Width 240; height 24 per row of ten faces (0 without faces).
    void GetPopupSize(int& width, int& height) const;
    // Builds the buttons from the folder; the number of faces.
    int LoadFaces();
    void AddFaceButton(int index, int number, HBITMAP bmp);
    int GetFaceCount() const { return m_nCount; }
    CSkinButton* GetFaceButton(int index) {
        return index >= 0 && index < m_nCount ? &m_buttons[index] : nullptr;
    }

protected:
    CWnd* m_pOwner = nullptr;
    CString m_strFolder;
    CImageList m_images;
    int m_nCount = 0;
    CSkinButton m_buttons[FACE_PICKER_MAX_FACES];

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnFaceCommand(UINT id);
    DECLARE_MESSAGE_MAP()
};
