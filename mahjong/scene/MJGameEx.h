// The table scene of this game: the final layer over CMJGame2. It fixes this game's constants
// and adds its own rules and pictures: the choice of a tail tile after every gang, the
// discard-pile win prompt, the ring of the own last twelve throws, the landlord picture and
// table events, speech bubbles, the result dialog and auto-play's weighted choice. The
// application embeds exactly one object of this class.
#pragma once

#include "mahjong/scene/MJGame2.h"

class CGameResultDlg;

// The weights of auto-play's hand evaluation ([AI] of the game's INI file).
struct AutoPlayWeights {
    int shape = 1;         // "weight_shape"
    int shun = 50;         // "weight_Shun"
    int jiang = 100;       // "weight_Jiang"
    int pengPeng = 200;    // "weight_PnPn"
    int gang = 205;        // "weight_Gang"
    int jiang258 = 20;     // "weight_258Jiang"
    int tile258 = 100;     // "weight_258"
    int feng = 100;        // "weight_Feng"
    int sevenPairs = 200;  // "weight_7dui"
    int use = 5;           // "weight_use"
};

class CMJGameEx : public CMJGame2 {
public:
    CMJGameEx();
    ~CMJGameEx() override;

    // ---- Overrides, in slot order ----
    void InitData() override;
    void OnTimer(std::uint32_t id) override;
    CGameTableView* LoadGameObjects() override;
    void ResetGameExtra() override;
    std::uint32_t GetGameFlags() override;
    int GetTotalTiles() override;
    int GetFlowerCount() override;
    int GetMaxSeatTiles() override;
    int GetHandTiles() override;
    void OnGameStart() override;
    void OnGameResult(const void* body, int length) override;
    void OnTileThrown(const void* body, int length) override;
    void OnGangDone(int id, const void* body, int length) override;
    void OnTableEvent(const void* body, int length) override;
    void ShowScores() override;
    POINT GetScoreLabelPoint() override;
    void GetInfoPlaneParts(std::vector<RECT>* out) override;
    void UpdateWall() override;
    void BindDiscards(int position) override;
    void SetCaughtTile(int position, int tile) override;
    void TakeThreeFromHand(int position, const int* body) override;
    void TakeFourFromHand(int position, const int* body) override;
    void TakeOneFromHand(int position, const int* body) override;
    void RebuildTable() override;
    int DoSelfGang(int tile) override;
    int DoAnnouncedGang(int tile) override;
    int DoGang() override;
    int ThrowTile(int index) override;
    void OnClockTimeout() override;
    void LoadSettings() override;
    std::uint32_t OnOtherControlEvent(EventRecord event) override;
    void PlaceSeatMark(int flag, int x, int y, Entity* entity) override;
    // The result dialog still up goes with the table view, then the layer below's exit.
    void OnExit() override;
    void PlaceTableObjects() override;
    void ReturnToWaiting() override;
    void ShowWaitText() override;
    void AutoPlayStep() override;

    // ---- Added operations ----
    // The index (0..31) of the own hand record that auto-play throws.
    virtual int ChooseDiscard();
    // The score of the hand (32 ids) without the tile at skip; available: 49 counts,
    // meldSuits: 5 counts.
    virtual int EvaluateHand(const int* hand, const int* available, const int* meldSuits, int skip);
    // GR_THROW_TILE with the given throw value (3 declare the discard-pile win, 2 not); the
    // result code.
    virtual int SendThrowTileEx(int tile, int kind);

    // ---- Further members ----
    // GR_GANG_TAKE_TILE pushed by the server (another player took a tail tile).
    void OnGangTakeTile(const void* body, int length);
    // A chat line's bubble over the talker's seat (the chat body).
    void ShowSpeechBubble(const void* body, int length);
    // GR_GANG_TAKE_TILE for the own seat; the result code (GRC_SEND_FAILED when not
    // delivered); out9: the reply's 9 words on GRC_OK.
    int SendGangTakeTile(int tile, int* out9);
    // GR_DO_SELF_GANG answering the result code (the table's SendDoSelfGang answers success).
    int SendDoSelfGangCode(int tile, int* outBody, int* out8);
    void UpdateGangChoiceTiles(int tailCount, int tile1, int tile2);
    void ShowTangCards();
    void ShowLordPicture(int position);
    POINT GetBubblePoint(int position);
    // The answer to the discard-pile question (the throw sent again); the event's result.
    std::uint32_t AnswerTangHu(bool declare);
    // Takes the offered tail tile 0 (left) or 1 (right) after an own gang.
    void TakeGangTile(int which);
    // Destroys the result dialog still up (the application's exit, the table view's end).
    void DestroyResultDialog();
    // An own gang carried out: the tail-tile choice begins.
    void EnterGangChoice();
    // The tail-tile choice's panel over the own thrown-tile place and its input state.
    void OpenGangChoice();
    // The own seat holds its tail tile: the choice ends, the own tiles can be thrown, and the
    // gang and hu on the tile are offered (claimBits: the hu bits on it).
    void CloseGangChoice(int claimBits);
    // Whether the stored record leaves the own seat choosing its tail tile (a gang carried
    // out, the seat on turn without its replacement tile, a tile offered).
    bool IsOwnGangChoiceStored();
    // The offered tail tiles' faces in the info box and on the choice buttons.
    void DrawGangChoiceFaces();
    // A tile into the ring of the own last twelve throws.
    void AppendOwnThrown(int tile);
    // After a win (the end record's body): the tiles that lay in the table centre leave it,
    // the winner's own throw into its discards, a tile won from another seat's throw into the
    // winner's hand.
    void ClearCentreAfterWin(int winner, const void* body, int length);
    // The weights read by LoadSettings.
    const AutoPlayWeights& Weights() const { return m_weights; }

    // ---- Fields of this layer ----
    AutoPlayWeights m_weights;
    int m_anGangChoiceTiles[2] = {-1, -1};
    PlaneEntity* m_pGangChoicePanel = nullptr;
    AdvancedButton* m_apGangChoiceButtons[2] = {};
    PlaneEntity* m_pTangHuPrompt = nullptr;
    AdvancedButton* m_apTangHuButtons[2] = {};
    int m_anOwnThrown[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_nOwnThrownNext = 0;
    PlaneEntity* m_pDiscardHoverPlane = nullptr;
    PlaneEntity* m_pTangCardsPanel = nullptr;
    std::uint32_t m_nLordImage = 0;
    std::uint32_t m_nPassImage = 0;
    std::uint32_t m_nTangCardsImage = 0;
    std::uint32_t m_nChooseGangImage = 0;
    std::uint32_t m_nTangHuImage = 0;
    CGameResultDlg* m_pResultDlg = nullptr;
    PlaneEntity* m_apBubbleText[4] = {};
    PlaneEntity* m_apBubble[4] = {};
    std::uint32_t m_nWaitAnimation = 0;
};
