// The table scene, second layer: the running table, shown through the engine's entities and
// controls (view mode 2). It overrides the operations of CMJGame that drew the table with GDI
// and adds the pictures and settings, the bars and table objects, the tile bindings and tile
// controls with the dispatch of the game's event codes, the system-bar commands and auto-play's
// basic step.
#pragma once

#include <string>
#include <vector>

#include "mahjong/scene/MJGame.h"

class AdvancedButton;
class BUTTONFRAME;
class ParticleEntity;
class SequenceEntity;
struct FrameStrip;
struct ImageFrame;
struct ImageFrameList;

// The picture entries of the resource-id table.
enum MJPicture : int {
    PIC_DICE_FIRST = 0,  // 0..11: "骰子1".."骰子12"
    PIC_HU = 13,
    PIC_CLOCK_DIGITS = 14,
    PIC_WINDS = 15,
    PIC_ASK_KANPAI = 16,
    PIC_AUTOPLAY = 17,
    PIC_START = 18,
    PIC_BUFF = 19,
    PIC_SYSBAR_ARROW = 20,
    PIC_NOTE_BOARD = 21,
    PIC_SORT_HAND = 22,
    PIC_PARTICLE = 23,
    PIC_TABLE_FIRST = 24,  // 24..49: the current style's pictures
    PIC_MELD_FACES = 24,   // the own melds' faces (42 x 60)
    PIC_LARGE_FACES = 25,
    PIC_WALL_BACK0 = 26,
    PIC_WALL_BACK1 = 27,
    PIC_WALL_FACE0 = 28,
    PIC_WALL_FACE1 = 29,
    PIC_BACK0 = 30,
    PIC_BACK1 = 31,
    PIC_MIDDLE0 = 32,  // 32..35: "正面中图0".."正面中图3"
    PIC_SIDE0 = 36,    // 36..38: "侧面0".."侧面2"
    PIC_TABLE_CLOTH = 39,
    PIC_CLOCK = 40,
    PIC_CLOCK_HAND = 41,
    PIC_JOKER = 42,
    PIC_OP_BUTTONS = 43,
    PIC_OP_BAR_LEFT = 44,
    PIC_OP_BAR_MAIN = 45,
    PIC_OP_BAR_RIGHT = 46,
    PIC_SYS_BAR_LEFT = 47,
    PIC_SYS_BAR_MAIN = 48,
    PIC_SYS_BAR_RIGHT = 49,
    PIC_TABLE_LAST = 49,
};

// A picture's metrics: width, height and the layout offset of the middle and side faces.
struct PictureMetrics {
    int width;
    int height;
    int offset;
};

class CMJGame2 : public CMJGame {
public:
    CMJGame2();
    ~CMJGame2() override;

    // ---- Overrides of CMJGame's operations (in CMJGame's order) ----
    void LoadResources() override;
    void InitData() override;
    void StartGame() override;
    void OnTimer(std::uint32_t id) override;
    std::uint32_t OnGameEvent(EventRecord event) override;
    void OnExit() override;
    void OnLayout() override;
    void ReloadSkin() override;
    void CreateFonts() override;
    CGameTableView* LoadGameObjects() override;
    void ResetTable() override;
    void OnStart() override;
    void OnPeng() override;
    void OnGang() override;
    void OnChi() override;
    void OnHu() override;
    void OnPass() override;
    void OnGameStart() override;
    void OnGameResult(const void* body, int length) override;
    void OnFlowerReplaced(const void* body, int length) override;
    void OnTileThrown(const void* body, int length) override;
    void OnTileCaught(const void* body, int length) override;
    void OnClockExpired(const void* body, int length) override;
    void OnPengDone(const void* body, int length) override;
    void OnPengClaimed(const void* body, int length) override;
    void OnChiDone(const void* body, int length) override;
    void OnChiClaimed(const void* body, int length) override;
    void OnGangClaimed(const void* body, int length) override;
    void OnGangDone(int id, const void* body, int length) override;
    void OnHandSync(const void* body, int length) override;
    void OnTableEvent(const void* body, int length) override;
    void GetInfoBoxRect(RECT* out) override;
    void ShowScores() override;
    void BindThrownTile(int position) override;
    void GetThrownTileRect(int position, RECT* out) override;
    void ClearThrownTiles() override;
    void DealHands() override;
    void BindHandTiles(int position) override;
    void DropDraggedTile(int target) override;
    void MarkGangTiles() override;
    void ClearHands() override;
    int GetMeldRowX(int position) override;
    int GetMeldRowY(int position) override;
    void GetHandRect(int position, RECT* out) override;
    int GetHandLength(int position) override;
    int GetHandDepth(int position) override;
    void LoadHandsFromGameData(int value) override;
    void ClearWall() override;
    void BindWall() override;
    void DrawShownTileZoom(CDC* dc) override;
    void UpdateWall() override;
    void InitDiscards() override;
    void BindDiscards(int position) override;
    void BindFlowers(int position) override;
    void PlayVoiceNumber(int position, int tile) override;
    void PlayVoice(int position, const char* name) override;
    void SetCaughtTile(int position, int tile) override;
    void ShowHandOpen0(const int* ids) override;
    void ShowHandOpen1(const int* ids) override;
    void ShowHandOpen2(const int* ids) override;
    void ShowHandOpen3(const int* ids) override;
    void ShowHandOpenWithCaught0(const int* ids) override;
    void ShowHandOpenWithCaught1(const int* ids) override;
    void ShowHandOpenWithCaught2(const int* ids) override;
    void ShowHandOpenWithCaught3(const int* ids) override;
    void PlaceChi0(const int* body) override;
    void PlaceChi1(const int* body) override;
    void PlaceChi2(const int* body) override;
    void PlaceChi3(const int* body) override;
    void PlacePeng0(const int* body) override;
    void PlacePeng1(const int* body) override;
    void PlacePeng2(const int* body) override;
    void PlacePeng3(const int* body) override;
    void PlaceGang0(const int* body) override;
    void PlaceGang1(const int* body) override;
    void PlaceGang2(const int* body) override;
    void PlaceGang3(const int* body) override;
    void PlaceSelfGang0(const int* body) override;
    void PlaceSelfGang1(const int* body) override;
    void PlaceSelfGang2(const int* body) override;
    void PlaceSelfGang3(const int* body) override;
    void PlaceAnnouncedGang0(const int* body) override;
    void PlaceAnnouncedGang1(const int* body) override;
    void PlaceAnnouncedGang2(const int* body) override;
    void PlaceAnnouncedGang3(const int* body) override;
    void SortHand(TileRecord* records, int first, int last) override;
    void LoadSkinBitmaps() override;
    void InsertCaughtTile(int position) override;
    void SetInputState(int state) override;
    void QE_MoveClockHand(int start, int end) override;
    int QE_GetPointTo() override;
    void SetClockPointer(int position) override;
    void ShowClock() override;
    void StartClock() override;
    void RebuildTable() override;
    void ClearTable() override;
    int DoHu() override;
    int DoSelfGang(int tile) override;
    int DoAnnouncedGang(int tile) override;
    int DoGang() override;
    int DoPeng() override;
    int DoChi() override;
    int ReplaceFlower(int index) override;
    int ThrowTile(int index) override;
    void OnClockTimeout() override;
    void HideOperationButtons() override;
    void SetOperationButton(int index, int enable) override;
    void ShowOperationButtons(int enable) override;
    void ShowBarButtons(int show) override;
    void LayoutBars() override;
    void PrepareOperations() override;
    void RollDice() override;
    void KillAutoMoveTimers() override;
    int CatchTile() override;
    void FlashJokerTile() override;
    void FindSelfGang() override;
    void SetSelfHuOption(int claimBits) override;

    // ---- 15. Pictures and settings ----
    virtual void LoadTablePictures(const char* styleName);
    virtual void LoadSettings();  // empty here
    virtual void SetSoundFolder(const char* name);
    virtual void SetSkinFolder(const char* name);
    virtual void UnloadTablePictures();

    // ---- 16. Bars and table objects ----
    virtual void ShowStartButtonIfAllowed();
    virtual void EnterRunningGame();
    virtual std::uint32_t OnOtherControlEvent(EventRecord event);
    // The picture and source rectangle of a button's click code (an empty one for others).
    virtual void GetBarButtonFrame(int code, ImageFrame* out);
    virtual void CreateSystemBar();
    virtual void CreateClockEntities();
    virtual void CreateTilePool();
    virtual void CreateTileControls();
    virtual void CreateInfoPlane();
    virtual void CreateSeatPlanes();
    // Moves the objects made once at their places of the view (the info plane, the auto-play
    // banner, the clock, the seat texts, the wind discs) to their places in the present view.
    virtual void PlaceTableObjects();
    // Puts the auto-play banner on the free place of the table nearest to its centre.
    void PlaceAutoPlayBanner();
    // The banner's letters on the table: the part of its plane its picture draws (the rest
    // is the colour key, transparent).
    RECT GetAutoPlayBannerRect();
    // The letters' rectangle with the banner's centre at `at`.
    RECT GetAutoPlayBannerRect(POINT at);
    static constexpr int kBannerClearance = 4;  // pixels kept free around the banner
    static constexpr int kBannerGridStep = 4;   // the step of the places tried
    // The part of the view the table is laid out in: the whole view up to kMaxTableWidth x
    // kMaxTableHeight, centred (on larger views the hands stay near the walls).
    void GetTableArea(RECT* out);
    // Moves an entity (and with it the linked ones given) the least that keeps them all inside
    // the view.
    void KeepInView(Entity* entity, const std::vector<Entity*>& linked);
    // Where the hu picture (w x h) of a position stands: beyond the inner edge of the hand area,
    // clear of the hand's tiles and of the seat's name, centred along the hand.
    POINT GetHuPoint(int position, int w, int h);
    // Frames the seat text of the position the clock points at (and unframes the last one).
    void MarkTurnSeat();
    int m_nTurnMarked = -1;  // the position whose seat text is framed, -1: none
    static constexpr COLORREF kTurnFrame = 0x00E0FF;  // a gold frame
    static constexpr int kMaxTableWidth = 960;
    static constexpr int kMaxTableHeight = 860;
    // The least view each layout is laid out in with every part inside and none covering
    // another (the small screen's and the large one's). A smaller view shows the table laid out
    // at the least size of the view's proportions, shrunk to the view (OnBeforeInit).
    static constexpr SIZE kSmallLeastSize{612, 594};
    static constexpr SIZE kLargeLeastSize{772, 726};
    SIZE GetLeastTableSize() const;
    // Gives the engine the least size of the layout the screen takes.
    void OnBeforeInit() override;
    // The own melds beside the own hand: whether a hand record of a position is a meld tile of
    // the own seat, and where in the own hand area such a record's tile stands.
    bool IsOwnMeldRecord(int position, int index) const;
    POINT GetOwnMeldPlace(int index);
    static constexpr int kMeldTileWidth = 42;
    static constexpr int kMeldTileHeight = 60;
    static constexpr int kMeldTurnedDrop = 6;   // the tile taken from another seat stands lower
    static constexpr int kMeldFourthRise = 14;  // a gang's fourth tile over the middle one
    virtual void CreateSeatMarks();
    virtual void CreateDiceSequence();
    virtual void SetupMouseHover();
    virtual void SpareBuildStep();  // empty
    virtual void BuildBarSurfaces();
    virtual ControlRecord* CreateIcon(int x, int y, const ImageFrame& frame, int clickCode,
                                      COLORREF backColor);
    virtual ControlRecord* NewBarButton(int x, int y, const ImageFrame& frame, int clickCode,
                                        const char* tag, COLORREF keyColor);
    virtual void ReleaseAllBindings();
    virtual void ReturnToWaiting();
    virtual void RebindTiles(int kind);
    virtual int GetConstant15a();  // 15
    virtual int GetConstant15b();  // 15
    virtual int HasWindMarks();    // 1: ShowScores places the wind discs
    virtual void PlaceWindMarks();
    virtual void ShowWaitText();
    virtual POINT GetSeatMarkPoint(int position);
    // The small table's (four walls) wind disc and thrown tile of a seat, in the corner past
    // its discards' start.
    void GetSmallCornerPlaces(int position, POINT* disc, RECT* thrown);
    // Where the small table's (four walls) first seat mark of a position stands: in the seat's
    // corner beside its disc and thrown tile (the others follow it as on the seat plane).
    POINT GetSmallMarkPoint(int position);
    // Where a seat text's plane stands (its name centred on it).
    POINT GetSeatTextPoint(int position);
    // The name a seat text shows (the seat record's name field, which need not end in a zero;
    // empty without an application or a seat) and its width as drawn, in pixels.
    std::string GetSeatName(int position);
    int GetSeatNameWidth(int position);
    // The wind discs' size: one of the four discs side by side in the winds picture (the
    // layer below's while the picture is not loaded).
    SIZE GetWindDiscSize() override;
    // A wind disc's rectangle with its centre at `at`.
    RECT GetWindDiscRect(POINT at);
    // How far the seat marks reach before the centre of their name along its line (from the
    // seat plane's middle to the first mark's far edge, PlaceSeatMark).
    int GetMarksBefore(int position);
    virtual void SlideSystemBarIn();
    virtual void SlideSystemBarOut();
    virtual void SetThrowValue(int value);
    virtual void SpareBarOperation();  // empty

    // ---- 17. Tile controls and control-event dispatch ----
    virtual void SetTileControlEvents(TileBinding* binding);
    virtual void SetBarButtonLook(ControlRecord* control, bool on);
    virtual void ShowButtonTip(const char* text);
    virtual std::uint32_t OnControl210010(std::uint32_t code, EventRecord event);
    virtual std::uint32_t OnBarCommand(std::uint32_t code, EventRecord event);
    virtual std::uint32_t OnControl210001(std::uint32_t code, EventRecord event);
    virtual std::uint32_t OnControl210039(std::uint32_t code, EventRecord event);
    virtual void OnHandRightDown(TileRecord* record, TileBinding* binding);
    virtual void OnHandRightUp(TileRecord* record, TileBinding* binding);
    virtual void OnHandRightDrag(TileRecord* record, TileBinding* binding);
    virtual void OnChiChoiceClick(TileRecord* record, TileBinding* binding);
    virtual void OnGangChoiceClick(TileRecord* record, TileBinding* binding);
    virtual void OnStateOneClick(TileRecord* record, TileBinding* binding);
    virtual void OnTileClick(TileRecord* record, TileBinding* binding);
    virtual void DrawSeatText(int position);
    virtual void SetSeatMark(int position, int code);
    virtual void PlaceSeatMark(int flag, int x, int y, Entity* entity);
    virtual int ShowSeatMarks(int position);
    virtual void OnHandBound(int position);
    virtual void OnFlowerBound(int position);
    virtual void ShowHuEffect(int position);

    // ---- 18. System-bar commands ----
    virtual void AskKanpai();
    virtual void TakeScreenshot();
    virtual void ToggleMusic();
    virtual void SortHandCommand();
    virtual void NextSkin();
    virtual void ToggleAutoPlay();

    // ---- 19. Further operations ----
    virtual int HasMarkedHandTile();
    virtual void ResetOwnTilePositions();
    virtual int CountHandShapes(int* counts);  // 64 entries
    virtual int CollectHandTilesExcept(int* out, int count, int tile);
    virtual int GetRaisedTileY();
    virtual int GetLoweredTileY();
    virtual std::uint32_t QE_Moveing(int* steps);  // 10 entries
    virtual void RunHandOperation();
    virtual void ScheduleFlowerReplays();
    virtual void FinishDeal();
    // The scene takes a hand (its start, a rebuilt table) or lets it go (its result): either way
    // the hand it plays is another one from now on (GetHandSerial).
    virtual void SetPlaying() {
        m_bPlaying = 1;
        ++m_nHandSerial;
    }
    virtual void ClearPlaying() {
        m_bPlaying = 0;
        ++m_nHandSerial;
    }
    virtual void SetPlayingFlag(int value) { m_bPlaying = value; }
    virtual void AutoPlayStep();
    virtual void SpareAutoOperation();  // empty
    virtual int SendThrowTileWait(int tile);
    virtual int SendDoGang2(int* outBody, int* out8);
    virtual int SendDoAnnouncedGang2(const int* tiles3, int* outBody, int* out8);
    virtual int SendDoChi2(const int* pair, int* outBody);

    // ---- The tile pool (non-virtual) ----
    // The record a binding names (kind, position, index), or null.
    TileRecord* GetTileRecord(int kind, int position, int index);
    // The first free binding 1..336, or 0 (logged).
    int AllocBinding();
    // The first free tile control 1..31, or 0 (logged).
    int AllocTileControl();
    void ReleaseBinding(TileRecord* record, TileBinding* binding);
    void ReleaseRecordBinding(TileRecord* record);
    void ReleaseAllRecordBindings();
    // Releases every binding whose record changed since it was bound.
    void ValidateBindings();
    // Sets the mouse events of every tile control with a bound entity (seated players only).
    void ApplyTileControlEvents();
    // Takes a free binding for a record about to be shown: the record names it, the binding
    // gets the kind, position and index and copies of the record's shown fields, its entity
    // the record's z order. Null (logged) when the pool is exhausted.
    TileBinding* TakeBinding(TileRecord* record, int kind, int position, int index);
    // The info plane's stake or score label with the score picture centred at (pictureX, y)
    // and the text after it, the banker's mark and the wind discs; centred on the score
    // rectangle and shown. ShowScores of this layer draws it at (30, 50); this game's at (40, 20),
    // which leaves the plane's lower part to the faces of the offered tail tiles.
    void ShowScoreLabel(int pictureX, int y);
    // Where ShowScores draws the score picture in the info plane (its centre; the text follows).
    virtual POINT GetScoreLabelPoint();
    // The parts of the info plane a player reads, on the table: the score label's line (and in
    // this game the offered tail tiles' places).
    virtual void GetInfoPlaneParts(std::vector<RECT>* out);
    // The info plane's rectangle on the table once the score label has placed it.
    RECT GetInfoPlaneRect();
    // Takes tiles from the wall's tail: the game record's start, stepping over its face-up
    // tile, until tailCount tiles are counted; the count reached.
    int TakeWallTail(int tailCount);
    // Moves a seat's non-zero mark codes to the front.
    void CompactMarks(int position);
    // The binding of an index 1..336, or null.
    TileBinding* Binding(int index);
    // The entity of a picture entry, or 0 when it is not loaded.
    std::uint32_t Picture(int entry) const {
        return entry >= 0 && entry < MJ_PICTURES ? m_pictures[entry] : 0;
    }
    int IsPlaying() const { return m_bPlaying; }
    // Which hand the scene plays: a number that changes whenever the scene takes a hand or lets
    // one go, so that what a hand left pending (the steps of its deal) is known as the ended
    // hand's when it comes.
    std::uint32_t GetHandSerial() const { return m_nHandSerial; }
    // The parameter of a step of the deal (the dice's end, a seat's hand or flowers shown, the
    // deal's end): the seat it shows (-1 for none) and the hand it deals, the one played now.
    void* NewDealStep(int position);
    // Whether a step of the deal belongs to the hand the scene plays: the rest of the deal of a
    // hand whose result came, or that a new hand or a rebuilt table replaced, is dropped (it
    // would deal the ended hand's tiles again and start its clock).
    bool IsStepOfPlayedHand(const EventRecord& event) const;
    // The picture cell (source x in "碰杠吃胡过") an operation button shows: its own cell, or
    // the cancel cell (200) while a gang or chi choice runs. Own cell for a missing button.
    int GetButtonCell(int index);
    void SetButtonCell(int index, int cellX);
    int IsSmallScreen() const;
    int IsLooker() const;

    // ---- Helpers of the claim flow and the notifications (non-virtual) ----
    // The time-out action; gangChoice: this game's tail-tile choice is taken at the time-out.
    void ClockTimeout(bool gangChoice);
    // An added gang waiting for robbers asked again at the time-out; true when placed.
    bool RetryAnnouncedGang();
    // A throw the server carried out (own hand record index, tile): the tile leaves the hand,
    // the clock turns to the next seat; flight: the tile flies to the table centre.
    void ApplyOwnThrow(int index, int tile, bool flight);
    // The flying tile shows the tile's face and moves to (toX, toY), raising arrival there.
    void FlyTile(int tile, int x, int y, int toX, int toY, int z, int speed, std::uint32_t arrival);
    // The centre of an own hand record's place (world coordinates).
    POINT OwnRecordCentre(int index);
    // The 8 reply words of a replacement tile to the scene 200 ms later under the code.
    void DeliverReplacement(const int* reply8, std::uint32_t code);
    // The claim options and buttons on a tile another chair threw (GN_TILE_THROWN).
    void OfferClaims(int throwerChair, int tile, const int* claimBits);
    // A tile the server gives the own hand (what: its source, for the log): true when it is a
    // tile of this game that the hand does not hold yet; otherwise the table resynchronises.
    bool AcceptOwnTile(int tile, const char* what);

    // ---- Fields of this layer (declaration order) ----
    // Clock.
    ImageEntity* m_pClockFace = nullptr;
    ImageEntity* m_pClockHand = nullptr;
    ImageEntity* m_pClockTens = nullptr;
    ImageEntity* m_pClockOnes = nullptr;
    std::uint32_t m_dwClockGroup = 0;
    // Dice.
    FrameStrip m_diceStrips[12] = {};
    SequenceEntity* m_dice[4] = {};
    std::uint32_t m_dwDiceGroups[2] = {};
    // Tooltip board, info plane, seats, auto-play banner, seat-mark table.
    PlaneEntity* m_pTooltip = nullptr;
    PlaneEntity* m_pInfoPlane = nullptr;
    SeatBlock m_seats[MJ_POSITIONS] = {};
    PlaneEntity* m_pAutoPlayBanner = nullptr;
    std::uint32_t m_dwBannerApply = 0;
    RECT m_bannerInk{};  // the letters' rectangle in the banner's plane
    SeatMarkDesc m_markTable[MJ_MARK_TABLE] = {};
    // Pictures and bar frame lists.
    std::uint32_t m_pictures[MJ_PICTURES] = {};
    ImageFrameList* m_barFrames[2] = {};  // operation bar, system bar
    // Controls.
    ControlRecord* m_tileControls[MJ_TILE_CONTROLS] = {};
    ControlRecord* m_opButtons[6] = {};  // 1 peng, 2 gang, 3 chi, 4 hu, 5 pass
    ControlRecord* m_pKanpaiButton = nullptr;
    ControlRecord* m_pStartButton = nullptr;
    ControlRecord* m_sysButtons[5] = {};  // music, skin, sort, auto-play, screenshot
    BUTTONFRAME* m_pOpBar = nullptr;
    BUTTONFRAME* m_pSysBar = nullptr;
    ImageEntity* m_pSysBarArrow = nullptr;
    int m_bSysBarOut = 0;
    ImageEntity* m_windDiscs[4] = {};
    ImageEntity* m_pSortHint = nullptr;
    std::uint32_t m_dwSortGroup = 0;
    ParticleEntity* m_sortParticles[5] = {};
    int m_bPlaying = 0;
    std::uint32_t m_nHandSerial = 0;
    TileBinding m_bindings[MJ_BINDINGS] = {};
    ImageEntity* m_pFlyingTile = nullptr;
    std::uint32_t m_dwFlyingGroup = 0;
    char m_szCurrentStyle[256] = {};
    int m_nStyle = 0;
    int m_bMusic = 0;
    // Picture metrics (set by LoadTablePictures).
    int m_nLargeWidth = 54;  // own hand faces
    int m_nLargeHeight = 77;
    int m_nWallSideStep = 13;  // the five layout values of the wall
    int m_nWallSideCell = 22;
    int m_nWallRowStep = 17;
    int m_nWallRowWidth = 16;
    int m_nWallLift = 10;
    PictureMetrics m_middle[4] = {};  // "正面中图0".."3"
    PictureMetrics m_side[3] = {};    // "侧面0".."2"
    int m_nOpButtonWidth = 40;
    int m_nOpButtonHeight = 40;
    int m_nSysButtonWidth = 30;
    int m_nSysButtonHeight = 30;
    char m_szStyle[3][256] = {};
    int m_nThrowValue = 0;
    int m_nClockAnimated = 0;  // 1 once the hand was moved in this hand
    int m_nAutoPlay = 0;       // 1, 2: forced throws counted; 3 and more: auto-play on
    int m_nAutoPlayPeriod = 2;
    int m_nAutoPlayTicks = 0;
};
