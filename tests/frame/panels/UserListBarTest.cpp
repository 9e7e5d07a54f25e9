// The user list panel on the side bar: the columns per room kind and the rows it draws with
// their shades, a missing header picture, the wheel stepping one row to both ends, the menu a
// real right-click opens, a click that addresses the player in the input, calling, and the
// look-on permissions cleared after the round and when the onlooker leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/core/FrameIds.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/ListScrollBar.h"
#include "frame/panels/PopupMenu.h"
#include "frame/panels/UserListBar.h"
#include "host/Display.h"
#include "tests/frame/panels/SidePanelTestSupport.h"

namespace {

using sidetest::kOtherUser;
using sidetest::kOwnUser;

// Grey and green read the same whichever way the canvas orders red and blue.
constexpr uint32_t kHover = 0xFF303030, kOdd = 0xFF00FF00, kEven = 0xFFA0A0A0;
constexpr int kRowH = 20;

class TableConnection : public sidetest::RecordingConnection {
public:
    bool CallPlayer(int userId, int chair) override
    {
        calls.push_back({userId, chair});
        return true;
    }
    bool SetLookOnPermission(int onlookerId, int allow) override
    {
        permissions.push_back({onlookerId, allow});
        return true;
    }
    std::vector<std::pair<int, int>> calls, permissions;
};

class UserListBarTest : public sidetest::SideFixtureOf<sidetest::SideApp> {
public:
    UserListBarTest()
    {
        app.connection = &connection;
        // Hover, odd-row and even-row backgrounds instead of the fixture's plain row.
        root->ReleaseResource("UserListBlock", 1);
        AddSolidPicture("UserListBlock.pps", 8, kRowH, {kHover, kOdd, kEven});
        app.SetMyChair(0);
    }
    CUserListBar* MakeList()
    {
        MakeSideBar();
        RunFor(22);
        return dynamic_cast<CUserListBar*>(root->FindObjectByName("UserListBar"));
    }
    // A bar of its own size (the side bar's stacking gives every row room).
    CUserListBar* MakeSmallList(int left, int top, int w, int h)
    {
        auto* bar = new CUserListBar;
        scene->AddObject(bar);
        bar->SetSize(w, h);
        bar->SetPos(left + w / 2.0, top + h / 2.0);
        bar->AddColumn(0, 138, "用户名");
        bar->AddColumn(1, 60, "积分");
        bar->Create();
        return bar;
    }
    void AddOnlooker(int index, int userId, int watched, const char* nick)
    {
        *app.GetOnlookerRecord(index) = frametest::Player(userId, watched, nick, 1);
    }
    uint32_t RowPixel(CUserListBlock* block, int row)
    {
        return block->GetCanvas()->GetPixel(2, row * kRowH + 1) | 0xFF000000;
    }
    void RightClick(int x, int y)
    {
        input->OnMouseMove(x, y, 0);
        input->OnRButtonDown(x, y, 0x2);
        input->OnRButtonUp(x, y, 0);
        Deliver();
    }
    int Command(CUserListBlock* block, int32_t id)
    {
        LmEvent e;
        return block->OnEvent(&MakeEvent(e, block->GetId(), id, 0, 0));
    }
    int ToBar(CUserListBar* bar, int32_t id, intptr_t p1 = 0)
    {
        LmEvent e;
        return bar->OnEvent(&MakeEvent(e, bar->GetId(), id, p1, 0));
    }
    // The screen centre of a row of the block.
    std::pair<int, int> RowPoint(CUserListBlock* block, int row)
    {
        return {int(block->GetCanvas()->GetLeft()) + 60, int(block->GetCanvas()->GetTop()) + row * kRowH + 5};
    }

    TableConnection connection;
};

TEST_F(UserListBarTest, ColumnsFollowTheRoomAndRowsAreShaded)
{
    const struct {
        uint32_t flags;
        std::vector<int> ids;
    } cases[] = {{0, {0, 1, 3, 2, 5}}, {kRoomFlagSilver, {0, 2, 1, 4, 3, 5}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flags);
        app.RoomRecord().roomFlags = k.flags;
        CUserListBar* bar = MakeList();
        ASSERT_NE(bar, nullptr);
        std::vector<int> ids;
        int total = 0;
        for (const UserListColumn& c : bar->Columns()) {
            ids.push_back(c.id);
            total += c.width;
        }
        EXPECT_EQ(ids, k.ids);
        EXPECT_EQ(bar->GetTotalWidth(), total);
        EXPECT_GE(bar->GetHeaderWidth(), total);

        CUserListBlock* block = bar->GetBlock();
        ASSERT_NE(block, nullptr);
        // Two seated at a four-chair table: the two and five empty rows, shaded in turn.
        ASSERT_EQ(block->Rows().size(), 7u);
        EXPECT_EQ(block->GetRowUserId(0), kOwnUser);
        EXPECT_EQ(block->GetRowUserId(1), kOtherUser);
        EXPECT_EQ(block->GetRowName(1), "小红");
        MoveTo(5, 5);  // the pointer away from the rows
        EXPECT_EQ(block->GetHoveredRow(), -1);
        EXPECT_GE(block->GetLeft(), 500);
        // Shade 1 (rows 0, 2, ...) draws the even-row frame, shade 2 the odd-row one.
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(RowPixel(block, row), row % 2 ? kOdd : kEven) << row;
        EXPECT_EQ(block->GetRowUserId(7), 0) << "outside the rows";
        EXPECT_EQ(block->GetRowName(-1), "");
        scene->DeleteObject(side, 0);
        side = nullptr;
        RunFor(22);
    }
}

TEST_F(UserListBarTest, WithoutTheHeaderPictureNothingIsBuilt)
{
    root->ReleaseResource("SystemUserListBar", 1);
    auto* bar = new CUserListBar;
    scene->AddObject(bar);
    bar->AddColumn(0, 138, "用户名");
    bar->Create();
    EXPECT_EQ(bar->GetBlock(), nullptr);
    EXPECT_EQ(bar->GetHeader(), nullptr);
    EXPECT_EQ(bar->GetVerticalBar(), nullptr);
    bar->RebuildRows();  // nothing to rebuild, no crash
}

TEST_F(UserListBarTest, WheelStepsOneRowAndStopsAtBothEnds)
{
    for (int i = 0; i < 10; ++i)
        AddOnlooker(i, 3000 + i, 1, "look");
    CUserListBar* bar = MakeSmallList(100, 100, 300, 100);
    ASSERT_NE(bar->GetBlock(), nullptr);
    ASSERT_EQ(bar->GetBlock()->Rows().size(), 12u);
    // The wheel on the rows and on the header both come here as the step events.
    for (CLmObject* o :
         {static_cast<CLmObject*>(bar->GetBlock()), static_cast<CLmObject*>(bar->GetHeader())}) {
        ASSERT_NE(o->FindBinding(kLmEvWheelAway), nullptr);
        EXPECT_EQ(o->FindBinding(kLmEvWheelAway)->eventId, kLmEvScrollUp);
        EXPECT_EQ(o->FindBinding(kLmEvWheelTowards)->eventId, kLmEvScrollDown);
    }
    CListScrollBar* vertical = bar->GetVerticalBar();
    const int range = vertical->GetRange();
    ASSERT_GT(range, 5 * kRowH);
    const double headerBottom = bar->GetTop() + 30;
    auto blockTop = [&] { return bar->GetBlock()->GetTop(); };
    EXPECT_DOUBLE_EQ(blockTop(), headerBottom);

    std::vector<int> down;
    for (int i = 0; i < 12; ++i) {
        ToBar(bar, kLmEvScrollDown);
        down.push_back(vertical->GetPosition());
    }
    for (int i = 0; i < 12; ++i) {
        const int expected = std::min((i + 1) * kRowH, range);
        EXPECT_EQ(down[std::size_t(i)], expected) << i;
    }
    EXPECT_DOUBLE_EQ(blockTop(), headerBottom - range);
    for (int i = 0; i < 12; ++i)
        ToBar(bar, kLmEvScrollUp);
    EXPECT_EQ(vertical->GetPosition(), 0);
    EXPECT_DOUBLE_EQ(blockTop(), headerBottom);
}

TEST_F(UserListBarTest, RightClickOpensTheMenuForThatRow)
{
    app.GetSeatRecord(1)->silver = 4321;
    app.GetSeatRecord(1)->score = 77;
    CUserListBar* bar = MakeList();
    ASSERT_NE(bar, nullptr);
    CUserListBlock* block = bar->GetBlock();
    CPopupMenu* menu = block->GetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 8);
    EXPECT_FALSE(menu->IsShown());

    // An empty row opens nothing.
    auto empty = RowPoint(block, 4);
    RightClick(empty.first, empty.second);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(block->GetSelectedRow(), -1);

    auto other = RowPoint(block, 1);
    RightClick(other.first, other.second);
    EXPECT_EQ(block->GetSelectedRow(), 1);
    ASSERT_TRUE(menu->IsShown());
    EXPECT_EQ(menu->ItemAt(0)->GetText(), "小红");
    EXPECT_EQ(menu->ItemAt(2)->GetText(), "银子：4321两");
    EXPECT_EQ(menu->ItemAt(3)->GetText(), "积分：77分");
    EXPECT_TRUE(menu->ItemAt(6)->IsEnabled()) << "another seated player can be called";
    EXPECT_FALSE(menu->ItemAt(5)->IsEnabled()) << "no game, and not an onlooker";
    EXPECT_EQ(menu->ItemAt(5)->GetText(), "允许旁观看牌");

    Command(block, CUserListBlock::kEvInfoLine);
    EXPECT_FALSE(menu->IsShown());

    // Hovering flags the row and draws it with the hover background; leaving clears it.
    MoveTo(other.first, other.second);
    EXPECT_EQ(block->GetHoveredRow(), 1);
    EXPECT_EQ(RowPixel(block, 1), kHover);
    Command(block, CUserListBlock::kEvLeave);
    EXPECT_EQ(block->GetHoveredRow(), -1);
    EXPECT_EQ(RowPixel(block, 1), kOdd);
}

TEST_F(UserListBarTest, ClickAddressesThePlayerAndCallsGoOutOnlyAtChosenSeats)
{
    CUserListBar* bar = MakeList();
    ASSERT_NE(bar, nullptr);
    CUserListBlock* block = bar->GetBlock();
    auto other = RowPoint(block, 1);
    Press(other.first, other.second);
    Release(other.first, other.second);
    auto* input = dynamic_cast<CInputBar*>(root->FindObjectByName("InputBar"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetEdit()->GetText(), "小红，");
    EXPECT_EQ(block->GetSelectedRow(), 1);

    Command(block, CUserListBlock::kEvCall);
    ASSERT_EQ(connection.calls.size(), 1u);
    EXPECT_EQ(connection.calls[0], std::make_pair(int(kOtherUser), 1));

    app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    Command(block, CUserListBlock::kEvCall);
    EXPECT_EQ(connection.calls.size(), 1u) << "no calls at random seats";
}

TEST_F(UserListBarTest, CopyNamePutsTheRawNameOnTheClipboard)
{
    // A nickname with markup, and one filling its whole field without an end: the clipboard
    // gets the bytes as the player wrote them (the input's escaping is for the edit only),
    // never a byte past the field.
    constexpr std::size_t kField = sizeof(GamePlayerRecord{}.nickname);
    const struct {
        const char* nick;
        bool fillField;
        std::string copied;
    } cases[] = {{"<b>小红</b>", false, "<b>小红</b>"}, {"", true, std::string(kField, 'n')}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.copied);
        SetPlayer(1, kOtherUser, k.nick, 0);
        if (k.fillField)
            std::memset(app.GetSeatRecord(1)->nickname, 'n', kField);
        CUserListBar* bar = MakeList();
        ASSERT_NE(bar, nullptr);
        CUserListBlock* block = bar->GetBlock();
        host::SetClipboardText("before");
        Command(block, CUserListBlock::kEvCopyName);
        EXPECT_EQ(host::GetClipboardText(), "before") << "no row selected";
        auto other = RowPoint(block, 1);
        RightClick(other.first, other.second);
        ASSERT_TRUE(block->GetMenu()->IsShown());
        Command(block, CUserListBlock::kEvCopyName);
        EXPECT_EQ(host::GetClipboardText(), k.copied);
        EXPECT_FALSE(block->GetMenu()->IsShown());
        scene->DeleteObject(side, 0);
        RunFor(22);
    }
}

TEST_F(UserListBarTest, PermissionsLastTheRoundAndLeaveWithTheOnlooker)
{
    constexpr int kLooker = 4004;
    AddOnlooker(0, kLooker, 0, "看客");
    app.SetGameRunning();
    CUserListBar* bar = MakeList();
    ASSERT_NE(bar, nullptr);
    CUserListBlock* block = bar->GetBlock();
    ASSERT_EQ(block->GetRowUserId(2), kLooker);
    auto allow = [&] {
        block->Select(2);
        Command(block, CUserListBlock::kEvLookOn);
    };

    allow();
    EXPECT_TRUE(block->Permissions().IsAllowed(kLooker));
    block->ShowMenu(1, -1, -1);
    EXPECT_EQ(block->GetMenu()->ItemAt(5)->GetText(), "禁止旁观看牌");
    EXPECT_TRUE(block->GetMenu()->ItemAt(5)->IsEnabled());
    block->ShowMenu(0, 0, 0);

    ToBar(bar, kFrEvClearLookOnMap);
    EXPECT_FALSE(block->Permissions().IsAllowed(kLooker)) << "the round ended";

    allow();
    EXPECT_TRUE(block->Permissions().IsAllowed(kLooker));
    GamePlayerRecord leaving = *app.GetOnlookerRecord(0);
    ToBar(bar, kFrEvUserLeftLookOn, reinterpret_cast<intptr_t>(&leaving));
    EXPECT_FALSE(block->Permissions().IsAllowed(kLooker));
    const std::vector<std::pair<int, int>> sent = {{kLooker, 1}, {kLooker, 1}};
    EXPECT_EQ(connection.permissions, sent);
}

}  // namespace
