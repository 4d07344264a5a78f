// Turns the server's chair numbers into screen positions relative to the own chair and back,
// for tables of 3 or 4 players: position 3 is the own seat (drawn at the bottom), 0 the next
// chair's, 1 the opposite one's and 2 the previous chair's. The game layer's data store and
// seat panel derive from it; it also hands them the table view's size and the sound call.
#pragma once

class CGameChairMapper {
public:
    CGameChairMapper() = default;
    virtual ~CGameChairMapper();

    virtual void GetSideChairs(int chair, int& a, int& b);
    virtual void GetOtherPositions(int pos, int& a, int& b);
    virtual int ChairFromPosition(int pos);
    virtual int PrevPosition(int pos);
    virtual int NextPosition(int pos);
    virtual int OppositePosition(int pos);
    virtual int PositionFromChair(int chair);
    virtual int PrevChair(int chair);
    virtual int NextChair(int chair);
    virtual int OppositeChair(int chair);
    virtual int GetViewWidth();
    virtual int GetViewHeight();
    virtual int PlaySound(int soundId, int flags);

    int GetChairCount() const { return m_nChairCount; }
    void SetChairCount(int count) { m_nChairCount = count; }
    int GetWallCount() const { return m_nWallCount; }
    void SetWallCount(int count) { m_nWallCount = count; }
    int GetLayoutMode() const { return m_nLayoutMode; }
    void SetLayoutMode(int mode) { m_nLayoutMode = mode; }

protected:
    // The own chair: the application's (0 without an application).
    static int OwnChair();

    int m_nChairCount = 4;
    int m_nWallCount = 4;
    int m_nLayoutMode = 1;
};
