/*
 * Turns the app's seat and onlooker records into display rows, then answers what each cell shows
 * and what the row menu offers. Rows hold copies of the records, so a later change in the app
 * shows only after collecting again. A user id below 1 marks a row with nobody in it: it has no
 * text, no enabled menu items and no permission to toggle.
 */
#include "frame/panels/UserListRows.h"

#include <cstring>

#include "engine/objects/LmRichText.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/PlayerText.h"
#include "util/KvxText.h"

namespace {

// The length is bounded by the array size because a name that fills its array may have no
// terminating zero.
std::string Field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// At most max bytes, cut at a whole character.
std::string Cut(const std::string& text, int max)
{
    // One byte beyond max leaves room for the terminator: a limit of 10 needs 11 bytes.
    std::vector<char> out(size_t(max) + 1, 0);
    TruncateDbcs(text.c_str(), out.data(), max + 1);
    return out.data();
}

void Append(std::vector<UserListEntry>& rows, const GamePlayerRecord* player)
{
    UserListEntry e{};
    if (player)
        e.player = *player;
    // Shade follows the row's position before it is added, so rows 0, 1, 2 get 1, 2, 1; blank rows
    // carry on the same striping.
    e.shade = int(rows.size() % 2) + 1;
    e.hover = 0;
    rows.push_back(e);
}

}  // namespace

std::vector<UserListEntry> CollectUserListRows(CGameFrameApp& app)
{
    std::vector<UserListEntry> rows;
    // In a random-seat room a seated player sees only their own chair's row; onlookers are still
    // listed below it.
    const bool onlySelf = app.IsRandomSeatRoom() && !app.IsLookOn();
    for (int chair = 0; chair < kUserListSeats; ++chair) {
        if (!app.IsSeatOccupied(chair))
            continue;
        GamePlayerRecord* p = app.GetSeatRecord(chair);
        if (p && (!onlySelf || p->userId == app.GetMyUserId()))
            Append(rows, p);
    }
    for (int i = 0; i < kMaxOnlookers; ++i) {
        GamePlayerRecord* p = app.GetOnlookerRecord(i);
        if (p && p->userId != 0)
            Append(rows, p);
    }
    // Blank rows only fill up to the minimum, so a longer list gets none.
    while (int(rows.size()) < app.GetChairCount() + kUserListPaddingRows)
        Append(rows, nullptr);
    return rows;
}

int UserListRowCount(CGameFrameApp& app)
{
    int n = 0;
    for (int chair = 0; chair < kUserListSeats; ++chair)
        n += app.IsSeatOccupied(chair) ? 1 : 0;
    for (int i = 0; i < kMaxOnlookers; ++i) {
        GamePlayerRecord* p = app.GetOnlookerRecord(i);
        n += p && p->userId != 0 ? 1 : 0;
    }
    // The same minimum as the padding above: with a minimum of 8, 5 people give 8 and 11 give 11.
    return std::max(n, app.GetChairCount() + kUserListPaddingRows);
}

std::string UserListCellText(CGameFrameApp& app, const GamePlayerRecord& p, int columnId)
{
    if (p.userId < 1)
        return "";
    switch (columnId) {
    case 0:
        return PlainCanvasText(Field(p.nickname, sizeof p.nickname));
    case 1:
        return std::to_string(p.score);
    case 2:
        return std::to_string(p.silver);
    case 3:
        // The cut comes before the canvas conversion, so the 10 bytes are counted on the raw
        // title.
        return PlainCanvasText(Cut(Field(p.levelTitle, sizeof p.levelTitle), 10));
    case 4:
        return Cut(GetWealthTitle(p.silver), 10);
    case 5: {
        // A watched chair outside the table shows no one.
        if (!p.lookOn || p.chair < 0 || p.chair >= kUserListSeats || !app.IsSeatOccupied(p.chair))
            return "";
        const GamePlayerRecord* seated = app.GetSeatRecord(p.chair);
        return seated ? PlainCanvasText(Cut(Field(seated->nickname, sizeof seated->nickname), 10)) : "";
    }
    case 7:
        return PlainCanvasText(Cut(Field(p.secondName, sizeof p.secondName), 12));
    default:
        return "";
    }
}

UserListMenuState UserListMenuFor(CGameFrameApp& app, const GamePlayerRecord& selected,
                                  const std::unordered_set<int32_t>& allowed)
{
    UserListMenuState m;
    const int32_t u = selected.userId;
    if (u < 1)
        return m;
    const int chair = app.GetPlayerChair(u);
    const bool onlooker = app.IsOnlookerPlayer(u) != 0;
    // Calling: never as an onlooker, never someone at no chair, at one's own chair only an
    // onlooker (so never oneself).
    m.callEnabled = !app.IsLookOn() && chair != -1 && (chair != app.GetMyChair() || onlooker);
    // Letting an onlooker see one's cards: during a game, an onlooker watching one's own chair.
    if (app.IsGameRunning() && onlooker && !app.IsLookOn() && chair == app.GetMyChair()) {
        m.lookOnEnabled = true;
        // Someone already allowed gets the opposite action, matching what Toggle would do next.
        m.lookOnForbids = allowed.count(u) != 0;
    }
    return m;
}

bool CLookOnPermissions::Toggle(CGameFrameApp& app, const GamePlayerRecord& onlooker)
{
    const int32_t u = onlooker.userId;
    CGameConnection* connection = app.GetConnection();
    if (u < 1 || !connection || !app.IsOnlookerPlayer(u))
        return false;
    const bool allow = !IsAllowed(u);
    // The request goes first: if it fails, the set stays as it was and no chat line appears, so
    // the menu keeps offering the same action.
    if (!connection->SetLookOnPermission(u, allow ? 1 : 0))
        return false;
    if (allow)
        m_allowed.insert(u);
    else
        m_allowed.erase(u);
    const GamePlayerRecord* own = app.GetSeatRecord(app.GetMyChair());
    const std::string me = own ? Field(own->nickname, sizeof own->nickname) : std::string();
    // Names are the players' own text: escaped so they cannot add markup to the line.
    const std::string line = " <c=" + std::to_string(kNoticeColour) + ">" + LmEscapeMarkup(me) +
                             (allow ? "允许" : "禁止") +
                             LmEscapeMarkup(Field(onlooker.nickname, sizeof onlooker.nickname)) + "看牌 \r\n";
    app.AddChatText(line.c_str());
    return true;
}
