/*
 * Keeps the path of the active skin's INI file and answers from it what the windows need: resource
 * paths, colors, sizes and names. Load picks the path, lists the installed skins and hands the
 * chosen file to the skin library; Unload reverses this and empties the path. That path is the
 * shared state: an empty one means no skin, and the value readers then skip the file.
 * TrackSkinMenu only returns the chosen command, leaving the switch to its caller.
 */
#include "framework/skin/GameSkinManager.h"

#include <cstring>

#include "framework/ClientUtil.h"
#include "framework/GameApp.h"
#include "framework/widgets/OwnerDrawMenu.h"
#include "net/NetUtil.h"
#include "platform/skin/skin.h"

namespace {

CString ProgramIni() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetIniPath() : CString();
}

CString SkinsFolder() {
    return CGameApp::GetExeDir() + "skins\\";
}

}  // namespace

CGameSkinManager::CGameSkinManager() = default;

CGameSkinManager::~CGameSkinManager() {
    m_skins.clear();
}

// The saved path wins while its file exists; otherwise "skin1" is taken and saved as the new
// choice. When neither file exists, m_strPath stays as it was, and if that is empty no skin is
// loaded.
void CGameSkinManager::Load() {
    char saved[260] = {};
    GetPrivateProfileString("SKIN", "Path", "", saved, sizeof(saved), ProgramIni());
    if (saved[0] && PathExists(saved, FALSE)) {
        m_strPath = saved;
    } else {
        const CString fallback = SkinsFolder() + "skin1\\skin.ini";
        if (PathExists(fallback, FALSE)) SavePath(fallback);
    }
    EnumSkins();
    if (!m_strPath.IsEmpty()) zdskinLoad(m_strPath, 1);
}

void CGameSkinManager::Unload() {
    if (m_strPath.IsEmpty()) return;
    zdskinUnload();
    // Only the member is emptied; the path in the program's INI file stays, so the next Load can
    // find the same skin.
    m_strPath.Empty();
}

void CGameSkinManager::EnumSkins() {
    const CString folder = SkinsFolder();
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(folder + "*.*", &data);
    if (find == INVALID_HANDLE_VALUE) return;
    int index = 0;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
        CString ini;
        ini.Format("%s%s\\skin.ini", folder.GetString(), data.cFileName);
        // The index advances only for folders that hold a "skin.ini", so the numbers have no gaps:
        // of three folders where the second lacks the file, the first gets 0 and the third gets 1.
        if (PathExists(ini, FALSE)) m_skins[index++] = ini;
    } while (FindNextFile(find, &data));
    FindClose(find);
}

// Does not call the skin library, so the drawn skin stays until the next Load, while GetColor,
// GetInt and the resource readers use the new file at once.
void CGameSkinManager::SavePath(const char* skinIni) {
    m_strPath = skinIni;
    WritePrivateProfileString("SKIN", "Path", m_strPath, ProgramIni());
}

BOOL CGameSkinManager::IsLoaded() {
    return !m_strPath.IsEmpty();
}

// Ignores case, as Windows file names do. Null counts as an empty path and so matches when no skin
// is active.
BOOL CGameSkinManager::IsCurrent(const char* skinIni) {
    return m_strPath.CompareNoCase(skinIni ? skinIni : "") == 0;
}

int CGameSkinManager::GetCurrentIndex() {
    for (const auto& [index, path] : m_skins)
        if (path.CompareNoCase(m_strPath) == 0) return index;
    // Reached when no skin is active or when the active file is not among those listed from the
    // skins folder.
    return -1;
}

UINT CGameSkinManager::TrackSkinMenu(int x, int y, CWnd* pOwner) {
    COwnerDrawMenu menu;
    if (!menu.LoadMenu(IDR_SKIN_MENU)) return 0;
    auto* popup = static_cast<COwnerDrawMenu*>(menu.GetSubMenu(0));
    if (!popup) {
        menu.DestroyMenu();
        return 0;
    }
    UINT position = 0;
    // The map is walked in index order, so menu positions match the indexes: three skins take
    // positions 0 to 2 with commands 20001 to 20003, and the separator goes to position 3.
    for (const auto& [index, path] : m_skins) {
        const UINT check = IsCurrent(path) ? MF_CHECKED : MF_UNCHECKED;
        popup->InsertMenu(position++, MF_BYPOSITION | MF_STRING | check, ID_SKIN_FIRST_CMD + index,
                          GetSkinName(path));
    }
    if (!m_skins.empty()) popup->InsertMenu(position, MF_BYPOSITION | MF_SEPARATOR, 0, "");
    // The resource's own item is replaced by one with the command ID_SKIN_MORE_CMD, which ends up
    // below the skins and the separator.
    popup->RemoveMenu(ID_SKIN_MORE_RESOURCE, MF_BYCOMMAND);
    popup->AppendMenu(MF_STRING, ID_SKIN_MORE_CMD, "更多皮肤...");
    CWnd* owner = pOwner ? pOwner : AfxGetMainWnd();
    // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the owner; 0
    // means that nothing was chosen.
    const UINT command =
        static_cast<UINT>(popup->TrackPopupMenu(TPM_RIGHTALIGN | TPM_RETURNCMD, x, y, owner));
    menu.DestroyMenu();
    return command;
}

CString CGameSkinManager::GetPath() {
    return m_strPath;
}

CString CGameSkinManager::GetSkinDir() {
    char dir[MAX_PATH] = {};
    ExtractPathParts(m_strPath, 1 | 2, dir);
    CString s;
    s.Format("%s", dir);
    return s;
}

CString CGameSkinManager::GetResource(const char* section, const char* key) {
    char value[258] = {};
    if (!m_strPath.IsEmpty())
        GetPrivateProfileString(section, key, "", value, sizeof(value), m_strPath);
    TrimBlanks(value);
    CString s;
    // A key that is missing from the active skin yields the bare skin directory, not an empty
    // string, so callers cannot detect it by testing for empty.
    s.Format("%s%s", GetSkinDir().GetString(), value);
    return s;
}

CString CGameSkinManager::GetJpgResource(const char* key) {
    return GetResource("JPGResource", key);
}

CString CGameSkinManager::GetBitmapResource(const char* key) {
    return GetResource("BitmapResource", key);
}

CString CGameSkinManager::GetSkinName(const char* skinIni) {
    char name[256] = "";
    if (skinIni && skinIni[0])
        GetPrivateProfileString("SKIN", "Name", "", name, sizeof(name), skinIni);
    // Blanks around the name are dropped; a name of blanks only is no name.
    TrimBlanks(name);
    return name[0] ? CString(name) : CString("方案");
}

HICON CGameSkinManager::LoadSkinIcon(const char* skinIni) {
    char dir[MAX_PATH] = {};
    ExtractPathParts(skinIni, 1 | 2, dir);
    CString file;
    file.Format("%sskin.ico", dir);
    // Null when the folder has no "skin.ico". The icon is not shared, so the caller must destroy
    // it.
    return static_cast<HICON>(
        LoadImage(nullptr, file, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

COLORREF CGameSkinManager::GetColor(const char* section, const char* key, COLORREF def) {
    char value[258] = {};
    if (!m_strPath.IsEmpty())
        GetPrivateProfileString(section, key, "", value, sizeof(value), m_strPath);
    TrimBlanks(value);
    return ParseColor(value, def);
}

int CGameSkinManager::GetInt(const char* section, const char* key, int def) {
    // The default serves both cases: no active skin, where no file is read, and a key that the
    // skin lacks.
    if (m_strPath.IsEmpty()) return def;
    return static_cast<int>(GetPrivateProfileInt(section, key, def, m_strPath));
}

int CGameSkinManager::GetDlgBarBkLeftWidth() {
    return GetInt("BitmapResource", "DlgBarBKLeftWidth", 0);
}
int CGameSkinManager::GetAdvertLeft() {
    return GetInt("DLGBAR", "AdvertLeft", 3);
}
int CGameSkinManager::GetAdvertTop() {
    return GetInt("DLGBAR", "AdvertTop", 3);
}
int CGameSkinManager::GetButtonWidth() {
    return GetInt("DLGBAR", "BTNWidth", 0);
}
int CGameSkinManager::GetButtonHeight() {
    return GetInt("DLGBAR", "BTNHeight", 0);
}
int CGameSkinManager::GetSplitterWidth() {
    return GetInt("SPLITTER", "VerWidth", 8);
}
int CGameSkinManager::GetSplitterHeight() {
    return GetInt("SPLITTER", "HorHeight", 6);
}

// The slots run left inner, left outer, right inner, right outer, so the first two are not in
// screen order. Defaults are COLORREF values with blue in the high byte: 0xC8D0D4 is red 212,
// green 208, blue 200.
void CGameSkinManager::GetFrameColors(COLORREF out[4]) {
    out[1] = GetColor("FRAMECOLOR", "LeftOut", 0x808080);
    out[0] = GetColor("FRAMECOLOR", "LeftIn", 0);
    out[2] = GetColor("FRAMECOLOR", "RightIn", 0xC8D0D4);
    out[3] = GetColor("FRAMECOLOR", "RightOut", 0xFFFFFF);
}
