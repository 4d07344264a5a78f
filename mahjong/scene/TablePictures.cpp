// The table's pictures, skins and settings: the shared pictures of the folder "Common", the
// pictures of the current table style, the picture metrics the layouts use, the two bar frame
// lists, and the style and music settings of the game's INI file.
#include <cstdio>
#include <cstring>

#include "engine/core/Screen.h"
#include "engine/core/SoundPlayer.h"
#include "engine/render/ResourceManager.h"
#include "mahjong/MJGameApp.h"

namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;

struct PictureFile {
    int entry;
    const char* name;
    const char* file;
    std::uint32_t key;
};

// The shared pictures after the dice, in their loading order.
const PictureFile kShared[] = {
    {PIC_START, "开始", "start.bmp", kMagenta},
    {PIC_ASK_KANPAI, "看牌", "AskKanPai.bmp", kMagenta},
    {PIC_CLOCK_DIGITS, "数字", "clock_digit.bmp", 0x00FF00},
    {PIC_WINDS, "东南西北", "dnxb.png", kMagenta},
    {PIC_BUFF, "BUFF", "buff.bmp", kMagenta},
    {PIC_SYSBAR_ARROW, "系统栏箭头", "arrowhead.bmp", kMagenta},
    {PIC_AUTOPLAY, "托管", "Autoplay.bmp", kMagenta},
    {PIC_HU, "胡牌", "hu.bmp", kMagenta},
    {PIC_NOTE_BOARD, "说明板", "note.bmp", kMagenta},
    {PIC_SORT_HAND, "手", "hand.png", kMagenta},
    {PIC_PARTICLE, "粒子", "partical.png", kMagenta},
};

// The current style's pictures, in their loading order (the own hand's faces are chosen by the
// screen's size).
const PictureFile kTable[] = {
    {PIC_TABLE_CLOTH, "桌面", "TableCloth0.bmp", kMagenta},
    {PIC_WALL_BACK0, "牌墙背面0", "mj_smallback0.bmp", kMagenta},
    {PIC_WALL_BACK1, "牌墙背面1", "mj_smallback1.bmp", kMagenta},
    {PIC_WALL_FACE0, "牌墙正面0", "mj_small0.bmp", kMagenta},
    {PIC_WALL_FACE1, "牌墙正面1", "mj_small1.bmp", kMagenta},
    {PIC_BACK0, "背面0", "mj_back0.bmp", kMagenta},
    {PIC_BACK1, "背面1", "mj_back1.bmp", kMagenta},
    {PIC_LARGE_FACES, "正面大图", nullptr, kMagenta},
    {PIC_MIDDLE0, "正面中图0", "mj_middle0.bmp", kMagenta},
    {PIC_MIDDLE0 + 1, "正面中图1", "mj_middle1.bmp", kMagenta},
    {PIC_MIDDLE0 + 2, "正面中图2", "mj_middle2.bmp", kMagenta},
    {PIC_MIDDLE0 + 3, "正面中图3", "mj_middle3.bmp", kMagenta},
    {PIC_SIDE0, "侧面0", "mj_side0.bmp", kMagenta},
    {PIC_SIDE0 + 1, "侧面1", "mj_side1.bmp", kMagenta},
    {PIC_SIDE0 + 2, "侧面2", "mj_side2.bmp", kMagenta},
    {PIC_CLOCK, "计时钟", "clock.bmp", kMagenta},
    {PIC_CLOCK_HAND, "钟指针", "clock_hand.bmp", kMagenta},
    {PIC_JOKER, "财神", "mj_joker.bmp", kMagenta},
    {PIC_OP_BUTTONS, "碰杠吃胡过", "PGCHG.png", kMagenta},
    {PIC_OP_BAR_LEFT, "操作栏左", "frame0_left.bmp", kMagenta},
    {PIC_OP_BAR_MAIN, "操作栏中", "frame0_main.bmp", kMagenta},
    {PIC_OP_BAR_RIGHT, "操作栏右", "frame0_right.bmp", kMagenta},
    {PIC_SYS_BAR_LEFT, "系统栏左", "frame1_left.bmp", kMagenta},
    {PIC_SYS_BAR_MAIN, "系统栏中", "frame1_main.bmp", kMagenta},
    {PIC_SYS_BAR_RIGHT, "系统栏右", "frame1_right.bmp", kMagenta},
    // The own melds: the small screen's own faces, a size below the own hand's on the large one.
    {PIC_MELD_FACES, "明牌", "mj_large800.bmp", kMagenta},
};

// Empties a frame list (its block goes back to the resource manager) and fills it with frame 0
// of each picture.
void RefillFrameList(ImageFrameList* list, std::initializer_list<std::uint32_t> pictures) {
    if (!list) return;
    ResourceManager* manager = ResourceManager::GetInstance();
    if (list->items) manager->FreeMemRes(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
    for (std::uint32_t picture : pictures) {
        if (list->count >= list->capacity) {
            list->items = static_cast<ImageFrame*>(
                GrowMemResArray(list->items, sizeof(ImageFrame), &list->capacity, 10));
            if (list->count >= list->capacity) return;
        }
        EngineSystem::GetImageFrame(&list->items[list->count++], picture, 0);
    }
}

CString IniPath() {
    CGameApp* app = CGameApp::Get();
    return app ? app->GetIniPath() : CString();
}

}  // namespace

void CMJGame2::SetSkinFolder(const char* name) {
    const CString folder = CGameApp::GetExeDir() + "skins\\" + (name ? name : "") + "\\";
    GetResourceManager()->SetResPath(folder);
}

void CMJGame2::SetSoundFolder(const char* name) {
    const CString folder = CGameApp::GetExeDir() + "sound\\" + (name ? name : "") + "\\";
    GetEngineCore()->GetSoundPlayer()->SetSoundPath(folder);
}

void CMJGame2::LoadResources() {
    SetSkinFolder("Common");
    for (int i = 0; i < 12; ++i) {
        char name[32], file[32];
        std::snprintf(name, sizeof name, "骰子%d", i + 1);
        std::snprintf(file, sizeof file, "dice%d.bmp", i + 1);
        m_pictures[PIC_DICE_FIRST + i] = LoadImageFile(file, 1, name, 0xFF0000, 1);
    }
    for (const PictureFile& p : kShared)
        m_pictures[p.entry] = LoadImageFile(p.file, 1, p.name, p.key, 1);
    for (ImageFrameList*& list : m_barFrames) {
        if (!list) list = NewImageFrameList(0);
    }
    const CString ini = IniPath();
    for (int i = 0; i < 3; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Style%d", i);
        GetPrivateProfileString("SKIN", key, "Classic", m_szStyle[i], sizeof m_szStyle[i], ini);
    }
    m_nStyle = static_cast<int>(GetPrivateProfileInt("SKIN", "Default", 0, ini));
    if (m_nStyle < 0 || m_nStyle > 2) {
        char line[80];
        std::snprintf(line, sizeof line, "[SKIN] Default=%d is no style; style 0 is used",
                      m_nStyle);
        Log(line);
        m_nStyle = 0;
    }
    LoadTablePictures(m_szStyle[m_nStyle]);
    m_bMusic = static_cast<int>(GetPrivateProfileInt("GAMESET", "Music", 0, ini));
    m_nAutoPlayPeriod = 2;
    if (Screen* screen = GetScreen())
        screen->SetBackImage(m_pictures[PIC_TABLE_CLOTH], 0, 0, 744, 710, 1);
}

void CMJGame2::LoadTablePictures(const char* styleName) {
    // An empty name (a key written without a value) would name the skins folder itself.
    if (!styleName || !*styleName) {
        Log("an empty table style name; the style Classic is used");
        styleName = "Classic";
    }
    char style[sizeof m_szCurrentStyle];
    std::snprintf(style, sizeof style, "%s", styleName);
    std::memcpy(m_szCurrentStyle, style, sizeof style);
    SetSoundFolder(style);
    SetSkinFolder(style);
    const bool small = IsSmallScreen() != 0;
    for (const PictureFile& p : kTable) {
        const char* file = p.file ? p.file : (small ? "mj_large800.bmp" : "mj_large1024.bmp");
        m_pictures[p.entry] = LoadImageFile(file, 1, p.name, p.key, 1);
    }
    // The metrics are those of the picture set, not read from the pictures.
    m_nLargeWidth = small ? 42 : 54;
    m_nLargeHeight = small ? 60 : 77;
    m_nWallSideStep = 13;
    m_nWallSideCell = 22;
    m_nWallRowStep = 17;
    m_nWallRowWidth = 16;
    m_nWallLift = 10;
    m_middle[0] = m_middle[2] = PictureMetrics{21, 33, 11};
    m_middle[1] = m_middle[3] = PictureMetrics{26, 25, 11};
    m_side[0] = m_side[2] = PictureMetrics{26, 23, 19};
    m_side[1] = PictureMetrics{26, 25, 12};
    m_nOpButtonWidth = m_nOpButtonHeight = 40;
    m_nSysButtonWidth = m_nSysButtonHeight = 30;
    RefillFrameList(m_barFrames[0], {m_pictures[PIC_OP_BAR_LEFT], m_pictures[PIC_OP_BAR_RIGHT],
                                     m_pictures[PIC_OP_BAR_MAIN]});
    RefillFrameList(m_barFrames[1], {m_pictures[PIC_SYS_BAR_LEFT], m_pictures[PIC_SYS_BAR_RIGHT],
                                     m_pictures[PIC_SYS_BAR_MAIN]});
}

void CMJGame2::UnloadTablePictures() {
    RemoveResources(m_pictures, PIC_TABLE_FIRST, PIC_TABLE_LAST + 1);
}

void CMJGame2::LoadSettings() {}
void CMJGame2::LoadSkinBitmaps() {}
