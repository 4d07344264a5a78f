// The one object that knows which skin is active, which skins are installed, builds the skin
// menu and reads typed values from the active "skin.ini" (on every call; nothing is cached).
// The application owns it for the whole process.
#pragma once

#include <map>

#include "platform/ui/mfc.h"

// The skin menu resource: a popup whose only item is "更多皮肤..." (32781).
constexpr UINT IDR_SKIN_MENU = 131;
constexpr UINT ID_SKIN_MORE_RESOURCE = 32781;
// Commands of the skin menu: the skin web page, and skin index i as ID_SKIN_FIRST_CMD + i.
constexpr UINT ID_SKIN_MORE_CMD = 20000;
constexpr UINT ID_SKIN_FIRST_CMD = 20001;
constexpr UINT ID_SKIN_LAST_CMD = 20064;  // only the first 64 skins can be chosen

class CGameSkinManager {
public:
    CGameSkinManager();
    virtual ~CGameSkinManager();

    // Chooses and loads the active skin.
    virtual void Load();
    virtual void Unload();
    // Fills the skin list from the skins folder.
    virtual void EnumSkins();
    // The active skin becomes skinIni, remembered in the program's INI file.
    virtual void SavePath(const char* skinIni);
    virtual BOOL IsLoaded();
    virtual BOOL IsCurrent(const char* skinIni);
    virtual int GetCurrentIndex();
    virtual UINT TrackSkinMenu(int x, int y, CWnd* pOwner);
    virtual CString GetPath();
    virtual CString GetSkinDir();
    virtual CString GetJpgResource(const char* key);
    virtual CString GetBitmapResource(const char* key);
    virtual CString GetSkinName(const char* skinIni);
    virtual HICON LoadSkinIcon(const char* skinIni);
    virtual COLORREF GetColor(const char* section, const char* key, COLORREF def);
    virtual int GetDlgBarBkLeftWidth();
    virtual int GetAdvertLeft();
    virtual int GetAdvertTop();
    virtual int GetButtonWidth();
    virtual int GetButtonHeight();
    virtual int GetSplitterWidth();
    virtual int GetSplitterHeight();
    virtual void GetFrameColors(COLORREF out[4]);

    // Read and written directly by the main frame.
    CString m_strPending;
    std::map<int, CString> m_skins;  // index -> full path of the skin's "skin.ini"

protected:
    int GetInt(const char* section, const char* key, int def);
    CString GetResource(const char* section, const char* key);

    CString m_strPath;
};
