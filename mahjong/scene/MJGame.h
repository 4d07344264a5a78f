// The table scene, first layer: the engine system object that owns the mahjong table. It holds
// the table model, the turn clock and the claim options, and declares every operation of the
// scene in the order of its table of operations: the engine hooks, the scene basics, the rule
// wrappers, the game constants, the commands, the notification operations, the info box and
// thrown tiles, the hands, the wall, the discards and flowers, the tile faces and voices, the
// caught tile and the melds, the turn clock, rebuilding, the local operations and request
// senders, and the seat arithmetic.
//
// This layer is the one that drew the table with GDI (view mode 1); this program never shows
// that table, so the operations that only served it keep empty bodies here and the running
// versions live in CMJGame2 (MJGame2.h) and this game's CMJGameEx (MJGameEx.h).
// docs/mahjong.md says which source file holds which operations.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "mahjong/scene/TableModel.h"
#include "platform/ui/mfc.h"

class CMJGameData;
class CGameTableView;
class CMJGameApp;

class CMJGame : public EngineSystem {
public:
    CMJGame();
    ~CMJGame() override;

    // ---- 1. Engine hooks ----
    void LoadResources() override;
    void InitData() override;
    void StartGame() override;
    void OnTimer(std::uint32_t id) override;
    std::uint32_t OnGameEvent(EventRecord event) override;
    void OnExit() override;
    void OnLayout() override;

    // ---- 2. Scene basics ----
    virtual void ReloadSkin();
    virtual void CreateFonts();
    virtual CMJGameData* GetGameData();
    virtual void ReleaseObjects();  // empty in every layer
    virtual CGameTableView* LoadGameObjects();
    virtual void ResetTable();
    virtual void ResetGameExtra();
    // The echo of an own delivered request (id, the request body that was sent).
    virtual void OnGameNotify(int id, const void* body, int length);
    virtual void OnOtherNotify(int id, const void* body, int length);  // empty

    // ---- 3. Rule wrappers (the record's two joker ids and GetGameFlags) ----
    // hand: 32 tile ids (-1 empty); out: the candidate ids the rules name.
    virtual int CanMingGang(const int* hand, int tile, int* out);
    virtual int CanChi(const int* hand, int tile, int* out);
    virtual int CanPeng(const int* hand, int tile, int* out);
    virtual int IsFlowerTile(int tile);
    virtual int IsJokerTile(int tile);
    virtual int IsJokerStandInTile(int tile);

    // ---- 4. Game constants ----
    virtual std::uint32_t GetGameFlags();
    virtual int HasJokers();
    virtual int GetTotalTiles();
    virtual int GetFlowerCount();
    virtual int GetMaxSeatTiles();
    virtual int GetHandTiles();
    virtual int GetSpareConstant();  // 0

    // ---- 5. Commands ----
    virtual void OnStart();
    virtual void OnPeng();
    virtual void OnGang();
    virtual void OnChi();
    virtual void OnHu();
    virtual void OnPass();
    virtual void DrawTable(CDC* dc);  // view mode 1
    virtual void SpareCommand1();
    virtual void SpareCommand2();
    virtual void SpareCommand3();
    virtual void SpareCommand4();
    virtual void SpareCommand5();

    // ---- 6. Notification operations (body and its length in bytes) ----
    virtual void OnGameStart();
    virtual void OnGameResult(const void* body, int length);
    virtual void OnFlowerReplaced(const void* body, int length);
    virtual void OnTileThrown(const void* body, int length);
    virtual void OnTileCaught(const void* body, int length);
    virtual void OnClockExpired(const void* body, int length);
    virtual void OnPengDone(const void* body, int length);
    virtual void OnPengClaimed(const void* body, int length);
    virtual void OnChiDone(const void* body, int length);
    virtual void OnChiClaimed(const void* body, int length);
    virtual void OnGangClaimed(const void* body, int length);
    virtual void OnGangDone(int id, const void* body, int length);
    virtual void OnHandSync(const void* body, int length);
    virtual void OnKanpaiAnswer(const void* body, int length);
    virtual void OnTableEvent(const void* body, int length);

    // ---- 7. Info box and scores; thrown tiles ----
    virtual int GetTextMargin();
    virtual int GetInfoBoxWidth();
    virtual int GetInfoBoxHeight();
    virtual void GetInfoBoxRect(RECT* out);
    virtual void DrawPlayerInfo(CDC* dc);  // view mode 1
    virtual void ShowScores();
    virtual void GetScoreRect(RECT* out);
    virtual void AnimateDice();  // view mode 1
    virtual void GetInfoRect(RECT* out);
    virtual void DrawDice(int frame);  // view mode 1
    virtual void SetThrownTilesInUse(int flag);
    virtual void BindThrownTile(int position);
    virtual void ClearThrownTiles();
    virtual void GetThrownTileRect(int position, RECT* out);
    // The wind discs' size: 59 x 61 here, where no winds picture is loaded.
    virtual SIZE GetWindDiscSize();
    virtual void DrawThrownTile(CDC* dc, int position);  // view mode 1
    virtual int HasThrownTile(int position);
    virtual void RestoreThrownTile();

    // ---- 8. Hands ----
    virtual void DealHands();
    virtual void ShowHandFaces(int position);
    virtual int IsHandKnown(int position);
    virtual int HasCaughtTile(int position);
    virtual void BindHandTiles(int position);
    virtual void DropDraggedTile(int target);
    virtual void EndDragAtCursor();
    virtual int FindHandTile(int position, int tile);
    virtual int GetLastHandIndex(int position);
    virtual int GetRaisedIndex(int position);
    virtual int HitTestOwnHand(int x, int y);
    virtual int HitTestOwnTile(int x, int y);
    virtual int HitTestOwnColumn(int x, int y);
    virtual void SetRaisedTile(int position, int record);
    virtual void RemoveHandTile(int position, int tile);
    virtual int MarkSelectableTiles();
    virtual void MarkChiTiles();
    virtual void MarkGangTiles();
    virtual void ClearHandMarks();
    virtual void ClearFlashMarks();
    virtual void RebuildMelds();
    virtual void ConcealHand(int position);
    virtual void SetHandTiles(int position, const int* ids);  // 32 ids
    virtual int CollectHandTiles(int position, int* out);     // 32 ids
    virtual int CollectRaisedTiles(int* out);
    virtual void SpareHandOperation(int value);  // empty
    virtual void ClearHands();
    virtual int GetMeldRowX(int position);
    virtual int GetMeldRowY(int position);
    virtual void GetHandRect(int position, RECT* out);
    virtual int GetHandLength(int position);
    virtual int GetHandDepth(int position);
    virtual void DrawHand0(CDC* dc);  // view mode 1 (the four painters and DrawHand)
    virtual void DrawHand1(CDC* dc);
    virtual void DrawHand2(CDC* dc);
    virtual void DrawHand3(CDC* dc);
    virtual void DrawHand(CDC* dc, int position);
    virtual void LoadHandsFromGameData(int value);
    // The table view's mouse input in table-view coordinates (the GDI table's; named apart
    // from the engine's input hooks of EngineSystem, which the running table uses). Each
    // answers the table view's cursor mode.
    virtual int OnViewMouseMove(UINT flags, int x, int y);
    virtual int OnViewRButtonDown(UINT flags, int x, int y);
    virtual int OnViewRButtonUp(UINT flags, int x, int y);
    virtual int OnViewLButtonDown(UINT flags, int x, int y);

    // ---- 9. Wall ----
    virtual void ClearWall();
    virtual void SetWallInUse(int flag);
    virtual void DrawWall(CDC* dc);  // view mode 1
    virtual void GetWallRect(int side, RECT* out);
    virtual void GetWallTileRect(int record, RECT* out);
    virtual void BindWall();
    virtual void GetShownWallTileRect(RECT* out);
    virtual void GetShownTileZoomRect(RECT* out);
    virtual void DrawShownTileZoom(CDC* dc);  // view mode 1
    virtual void UpdateWall();
    virtual void GetWallStacks(int* stacks);  // 4 entries
    virtual int GetSideStacks(int side);
    virtual int GetWallFirstRecord(int side);
    // Discards and flowers.
    virtual void SetDiscardsUsed(int flag);
    virtual void InitDiscards();
    virtual void GetDiscardRect(int position, RECT* out);
    virtual void DrawDiscards0(CDC* dc);  // view mode 1 (the four painters and DrawDiscards)
    virtual void DrawDiscards1(CDC* dc);
    virtual void DrawDiscards2(CDC* dc);
    virtual void DrawDiscards3(CDC* dc);
    virtual void DrawDiscards(CDC* dc, int position);
    virtual void AddDiscard(int position, int tile);
    virtual void BindDiscards(int position);
    virtual void RestoreDiscards();
    virtual int GetLastDiscard(int position);
    virtual void InitFlowers();
    virtual int CountFlowers(int position);
    virtual void GetFlowerAreaRect(int position, RECT* out);
    virtual void GetUsedFlowerRect(int position, RECT* out);
    virtual void DrawFlowers0(CDC* dc);  // view mode 1 (the four painters and DrawFlowers)
    virtual void DrawFlowers1(CDC* dc);
    virtual void DrawFlowers2(CDC* dc);
    virtual void DrawFlowers3(CDC* dc);
    virtual void DrawFlowers(CDC* dc, int position);
    virtual void RestoreFlowers();
    virtual void AddFlower(int position, int tile);
    virtual void BindFlowers(int position);
    // Tile faces and voices.
    virtual int GetFaceImageIndex(int tile);
    virtual void RemoveFromList(int* list, int tile);  // 32 entries
    virtual void ClearList(int* list);
    virtual int CountList(const int* list);
    virtual int GetTileSuit(int tile);
    virtual int GetTileFace(int tile);
    virtual int GetSortKey(int tile);
    virtual int GetTileVoiceNumber(int tile);
    virtual void GetFaceTileIds(int tile, int* out);  // 4 entries
    virtual int GetOtherFaceTileIds(int tile, int* out);
    virtual void PlayVoiceNumber(int position, int tile);
    virtual void PlayVoice(int position, const char* name);
    virtual const char* GetVoiceFolder(int position);
    virtual const char* GetActionVoice(int action);

    // ---- 10. Caught tile, melds, sorting and hand removal ----
    // Meld bodies are the 16 words of a meld-done notification or do-request.
    virtual void SetCaughtTile(int position, int tile);
    virtual void ShowHandOpen(int position, const int* ids);  // 32 ids
    virtual void ShowHandOpen0(const int* ids);
    virtual void ShowHandOpen1(const int* ids);
    virtual void ShowHandOpen2(const int* ids);
    virtual void ShowHandOpen3(const int* ids);
    virtual void ShowHandOpenWithCaught(int position, const int* ids);
    virtual void ShowHandOpenWithCaught0(const int* ids);
    virtual void ShowHandOpenWithCaught1(const int* ids);
    virtual void ShowHandOpenWithCaught2(const int* ids);
    virtual void ShowHandOpenWithCaught3(const int* ids);
    virtual void PlaceChi(int position, const int* body);
    virtual void PlaceChi0(const int* body);
    virtual void PlaceChi1(const int* body);
    virtual void PlaceChi2(const int* body);
    virtual void PlaceChi3(const int* body);
    virtual void PlacePeng(int position, const int* body);
    virtual void PlacePeng0(const int* body);
    virtual void PlacePeng1(const int* body);
    virtual void PlacePeng2(const int* body);
    virtual void PlacePeng3(const int* body);
    virtual void PlaceGang(int position, const int* body);
    virtual void PlaceGang0(const int* body);
    virtual void PlaceGang1(const int* body);
    virtual void PlaceGang2(const int* body);
    virtual void PlaceGang3(const int* body);
    virtual void PlaceSelfGang(int position, const int* body);
    virtual void PlaceSelfGang0(const int* body);
    virtual void PlaceSelfGang1(const int* body);
    virtual void PlaceSelfGang2(const int* body);
    virtual void PlaceSelfGang3(const int* body);
    virtual void PlaceAnnouncedGang(int position, const int* body);
    virtual void PlaceAnnouncedGang0(const int* body);
    virtual void PlaceAnnouncedGang1(const int* body);
    virtual void PlaceAnnouncedGang2(const int* body);
    virtual void PlaceAnnouncedGang3(const int* body);
    virtual int FillHandTiles(int position, const int* ids);
    virtual int FillHandTilesWithCaught(int position, const int* ids);
    // records: the first of a position's 32 hand records.
    virtual void SortHand(TileRecord* records, int first, int last);
    virtual void LoadSkinBitmaps();  // view mode 1
    virtual void MoveFirstTileToCaught(int position);
    virtual void InsertCaughtTile(int position);
    virtual void TakeTwoFromHand(int position, const int* body);
    virtual void TakeThreeFromHand(int position, const int* body);
    virtual void TakeFourFromHand(int position, const int* body);
    virtual void TakeOneFromHand(int position, const int* body);

    // ---- 11. Turn clock ----
    virtual int IsClockRunning();
    virtual int GetClockField();
    virtual int GetClockSize();
    virtual int GetClockSeconds();
    virtual void SetClockSeconds(int seconds);
    virtual void DecClockSeconds();
    virtual int GetInputState();
    virtual void SetInputState(int state);
    virtual void GetClockRect(RECT* out);
    virtual void DrawClock(CDC* dc);  // view mode 1
    virtual int ResetClock();
    virtual void QE_MoveClockHand(int start, int end);
    virtual int QE_GetPointTo();
    virtual void SetClockPointer(int position);
    virtual void ShowClock();
    virtual void StartClock();

    // ---- 12. Rebuilding ----
    virtual void RebuildTable();
    virtual void ClearTable();
    virtual int DoHu();

    // ---- 13. Local operations, the time-out action, the buttons and the senders ----
    virtual int DoSelfGang(int tile);
    virtual int DoAnnouncedGang(int tile);
    virtual int DoGang();
    virtual int DoPeng();
    virtual int DoChi();
    virtual int ReplaceFlower(int index);
    virtual int ThrowTile(int index);
    virtual void Send229505();
    virtual void SpareOperation1();
    virtual void SpareOperation2();
    virtual void SpareOperation3();
    virtual void SpareOperation4();
    virtual void SpareOperation5();
    virtual void OnClockTimeout();
    virtual void HideOperationButtons();
    virtual void SetOperationButton(int index, int enable);
    virtual void ShowOperationButtons(int enable);
    virtual void ShowBarButtons(int show);
    virtual void LayoutBars();
    virtual void SpareOperation6();
    virtual void PrepareOperations();
    virtual void RollDice();
    virtual void KillAutoMoveTimers();
    virtual int CatchTile();
    virtual void FlashJokerTile();
    virtual void FindSelfGang();
    virtual void SetSelfHuOption(int claimBits);
    virtual void BeforeFindSelfGang();  // empty; called before FindSelfGang
    // Senders (the bodies of the mahjong requests). out8/out12: reply words; outBody: a copy
    // of the 64-byte body sent (16 words).
    virtual int SendReplaceFlower(int tile, int* out8);
    virtual int SendThrowTile(int tile);
    virtual int SendDoChi(const int* pair, int* outBody);
    virtual int SendChi();
    virtual int SendGang(int* out12);
    virtual int SendGang2(const int* tiles3, int* out12);
    virtual int SendHu();
    virtual int SendHu2();
    virtual int SendPass();
    virtual int SendDoPeng(int* outBody);
    virtual int SendDoGang(int* outBody, int* out8);
    virtual int SendDoSelfGang(int tile, int* outBody, int* out8);
    virtual int SendDoAnnouncedGang(const int* tiles3, int* outBody, int* out8);
    virtual int SendPeng();
    virtual int SendCatchTile(int* out8);
    virtual int SendCatchTileNoWait();
    virtual int SendThrowTileNoWait();

    // ---- 14. Seat arithmetic ----
    virtual void SpareSeatOperation();  // empty
    virtual void GetSideChairs(int position, int& a, int& b);
    virtual void GetOtherPositions(int position, int& a, int& b);
    virtual int ChairFromPosition(int position);
    virtual int PrevPosition(int position);
    virtual int NextPosition(int position);
    virtual int OppositePosition(int position);
    virtual int PositionFromChair(int chair);
    virtual int PrevChair(int chair);
    virtual int NextChair(int chair);
    virtual int OppositeChair(int chair);
    // The main frame's table view size (the engine's own view size is EngineSystem's
    // GetViewWidth and GetViewHeight, reached with the class name).
    virtual int GetViewWidth();
    virtual int GetViewHeight();
    virtual int PlaySound(int soundId, int flags);

    // ---- Inline mouse hooks of the GDI table (three arguments, answer 0) ----
    int OnOwnHandClick(int, int, int) { return 0; }
    int OnOwnTileHover(int, int, int) { return 0; }
    int OnBarClick(int, int, int) { return 0; }
    int OnClockClick(int, int, int) { return 0; }
    int OnSeatClick(int, int, int) { return 0; }

    // ---- Non-virtual helpers ----
    // The application object of this game (null in a process without one).
    static CMJGameApp* App();
    // The main frame's table view, or null without a main window.
    static CGameTableView* GetTableView();
    // The scene's table parameters (the application writes them before the table starts).
    void SetPlayerCount(int count) { m_nPlayerCount = count; }
    void SetWallCount(int count) { m_nWallCount = count; }
    void SetLayoutMode(int mode) { m_nLayoutMode = mode; }
    int GetPlayerCount() const { return m_nPlayerCount; }
    int GetWallCount() const { return m_nWallCount; }
    // How far the info box stands above the middle of the walls' hole: the small table's four
    // walls leave room for the claim bar and the start button below the box.
    int GetInfoBoxLift() const;
    int GetLayoutMode() const { return m_nLayoutMode; }
    int GetViewMode() const { return m_nViewMode; }
    // The record of a hand position and number, or null outside the arrays.
    TileRecord* HandRecord(int position, int index);
    const std::vector<GameNotifyRecord>& NotifyLog() const { return m_notifyLog; }
    int NotifySerial() const { return m_nNotifySerial; }
    int NotifyOwnCount() const { return m_nNotifyOwnCount; }

    // ---- The table model and the scene's state (declaration order) ----
    TileRecord m_wall[MJ_WALL_RECORDS];
    TileRecord m_hands[MJ_POSITIONS][MJ_HAND_RECORDS];  // record 0: the caught tile
    TileRecord m_discards[MJ_POSITIONS][MJ_DISCARD_RECORDS];
    TileRecord m_flowers[MJ_POSITIONS][MJ_FLOWER_RECORDS];
    TileRecord m_thrown[MJ_POSITIONS];
    HandDrag m_drag;
    TurnClock m_clock;
    ClaimOption m_claims[MJ_CLAIM_OPTIONS];
    int m_nNotifySerial = 0;
    int m_nNotifyOwnCount = 0;
    std::vector<GameNotifyRecord> m_notifyLog;
    int m_nViewMode = 1;
    int m_nIdleTicks = 0;
    unsigned m_nGameProgressSeen = 0;  // the app's game-progress count at the last tick
    int m_bClaimPending = 0;
    CFont m_fonts[4];
    UINT_PTR m_nAutoCatchTimer = 0;
    UINT_PTR m_nAutoThrowTimer = 0;
    HBITMAP m_hSkinBitmaps[22] = {};
    int m_nPlayerCount = 4;
    int m_nWallCount = 4;
    int m_nLayoutMode = 1;

protected:
    // Zeroes the tile-record arrays, the drag block, the clock and the claim options.
    void ZeroModel();
    // Whether a and b overlap or come nearer each other than gap.
    static bool WithinGap(const RECT& a, const RECT& b, int gap);
    // Moves r along a seat's hand until it lies gap clear of `from` on the side where the seat's
    // discards start: the left seat's above it, the top seat's right of it, the right seat's
    // below it, the own seat's left of it.
    static void MovePastStart(int position, const RECT& from, int gap, RECT* r);
};
