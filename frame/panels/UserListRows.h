#pragma once
// The rows of the side bar's user list and what its menu offers, worked out from the
// application's seats and onlookers: the seated players first (only oneself at a random-seat
// table one sits at), then the onlookers, padded with empty rows to the chairs plus three.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/core/FrameRecords.h"

class CGameFrameApp;

struct UserListEntry {
    GamePlayerRecord player;  // all zero for an empty row
    int shade;                // 1 for rows 0, 2, 4 ..., 2 for the others
    int hover;
};

constexpr int kUserListSeats = 8;
constexpr int kUserListPaddingRows = 3;

std::vector<UserListEntry> CollectUserListRows(CGameFrameApp& app);
// Occupied seats and onlookers, at least the chairs plus three.
int UserListRowCount(CGameFrameApp& app);

// The text a row shows in a column (the name column's text after its picture), safe for a
// canvas; "" where the column shows nothing.
std::string UserListCellText(CGameFrameApp& app, const GamePlayerRecord& player, int columnId);

struct UserListMenuState {
    bool callEnabled = false;
    bool lookOnEnabled = false;
    bool lookOnForbids = false;  // the item reads "禁止旁观看牌"
};
UserListMenuState UserListMenuFor(CGameFrameApp& app, const GamePlayerRecord& selected,
                                  const std::unordered_set<int32_t>& allowed);

// The onlookers the player let see his cards; the application clears it after every round.
class CLookOnPermissions {
public:
    static constexpr int kNoticeColour = 2906200;

    // Allows the selected onlooker when he is not allowed yet, else forbids him; on success the
    // set follows and the chat says so. False when nothing was sent or the request failed.
    bool Toggle(CGameFrameApp& app, const GamePlayerRecord& onlooker);
    void Remove(int32_t userId) { m_allowed.erase(userId); }
    void Clear() { m_allowed.clear(); }
    bool IsAllowed(int32_t userId) const { return m_allowed.count(userId) != 0; }
    const std::unordered_set<int32_t>& Allowed() const { return m_allowed; }

private:
    std::unordered_set<int32_t> m_allowed;
};
