// The framework's handler of server notifications: maps each platform notification id to one
// virtual handler, which updates the application's player tables and the views (through the
// main frame's accessors) or tells the user. The game's handler derives from it, handles its
// own ids in its own Dispatch and passes every other id to this one.
//
// Every handler gets the notification's body and its length in bytes (the body belongs to the
// frame and is freed after Dispatch returns); a body too short for what its handler reads, or
// whose counts do not fit it, is logged and dropped.
#pragma once

struct PlayerRecord;

class CGameNotifyHandler {
public:
    CGameNotifyHandler() = default;
    virtual ~CGameNotifyHandler();

    // Calls the handler of the id; other ids do nothing.
    virtual void Dispatch(int id, void* body, int length);
    virtual void OnPlayerScore(void* body, int length);
    virtual void OnSessionEnd(void* body, int length);
    virtual void OnChat(void* body, int length);
    virtual void OnCallPlayer(void* body, int length);
    virtual void OnPassUserToHall(void* body, int length);
    virtual void OnLookerLeave(void* body, int length);
    virtual void OnSilverNotEnough(void* body, int length);
    virtual void OnScoreNotEnough(void* body, int length);
    virtual void OnScoreOverLimit(void* body, int length);
    virtual void OnTotalRoundsOverLimit(void* body, int length);
    virtual void OnTableRoundsOverLimit(void* body, int length);
    virtual void OnOutsideOpenHours(void* body, int length);
    virtual void OnServerMessage(void* body, int length);
    virtual void OnPlayerSitDown(void* body, int length);
    virtual void OnPlayerStandUp(void* body, int length);
    virtual void OnRandomTable(void* body, int length);
    // The game's own start data that follows the players of a random-table notification;
    // empty in the base.
    virtual void OnTableStart(void* startData, int length);

    // Takes a seated player off the chair as a stand-up does: the chat's leave line, the list's
    // row, the table's seat, then the record is cleared (which frees the chair).
    static void StandUpRecord(PlayerRecord* seat);
    // Takes a looker off the table as a looker's leave does: the chat's line, then the list's
    // row and the record.
    static void RemoveLookerRecord(PlayerRecord* looker);

protected:
    // Shows a table-ending message in a modeless box when the thread has a main window.
    void ShowTableEnd(const char* text, int seconds, int extraHeight);
};
