// The game's side bar: creation, events, heights and layout.
#include "game/GameSubSystem.h"

#include <algorithm>

#include "engine/core/LmFrameInfo.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/PanelChildren.h"
#include "game/GameAdvertBar.h"
#include "game/GameInputBar.h"
#include "game/ScoreBoard.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardTableView.h"
#include "game/base/ChatTextTables.h"
#include "game/base/GameApp.h"

namespace {

// The client entered a game already running.
constexpr int32_t kEvEnteredRunningGame = 80000012;
constexpr int kSmallRowCount = 2;

// Height of a resource picture's frame, or 0 when it is missing, so the height sums below still
// work.
int FrameHeight(CLmEngineObject* object, const char* picture)
{
    LmFrameInfo info{};
    object->GetResFrame(&info, picture, 0);
    return info.image ? info.height : 0;
}

}  // namespace

// ---- helpers -------------------------------------------------------------------------------------
bool CGameSubSystem::IsSingleGameRoom()
{
    // An application that is no CGameApp counts as a room with rounds, so the score board is made
    // and laid out.
    const auto* app = dynamic_cast<const CGameApp*>(App());
    return app && app->IsSingleGameRoom();
}

// Looked up by name on every call instead of being kept, so callers must expect null, as in
// single-game rooms where no board is made.
CScoreBoard* CGameSubSystem::GetScoreBoard()
{
    return dynamic_cast<CScoreBoard*>(FindObjectByName("ScoreBar"));
}

bool CGameSubSystem::RefreshScoreBoard()
{
    CScoreBoard* board = GetScoreBoard();
    if (!board)
        return false;
    board->Refresh();
    return true;
}

void CGameSubSystem::RedrawTableCards()
{
    auto* view = dynamic_cast<CCardTableView*>(FindObjectByName("MainGame"));
    if (!view)
        return;
    // The sprite count may not exceed the fixed array, so it is capped at kMaxSprites; empty slots
    // are skipped.
    const int count = std::min(view->GetCardSpriteCount(), CCardTableView::kMaxSprites);
    for (int i = 0; i < count; ++i)
        if (CCardGroupView* card = view->cardSprites[i])
            card->Redraw();
}

// ---- creation ------------------------------------------------------------------------------------
void CGameSubSystem::OnCreate()
{
    CSubSystem::OnCreate();
    if (!IsSingleGameRoom())
        CreateScoreBoard();
}

void CGameSubSystem::CreateScoreBoard()
{
    AddOwnedChild(this, new CScoreBoard);
}

void CGameSubSystem::CreateAdvertBar()
{
    AddOwnedChild(this, new CGameAdvertBar);
}

CInputBar* CGameSubSystem::MakeInputBar()
{
    return AddOwnedChild(this, new CGameInputBar);
}

void CGameSubSystem::AddDefaultPhrases()
{
    // The phrases go into the existing input bar, so it has to be made before this call; without
    // one nothing is added.
    if (CInputBar* bar = GetInputBar())
        for (const char* phrase : kDefaultChatPhrases)
            bar->AddQuickPhrase(phrase);
}

// ---- events ----------------------------------------------------------------------------------------
int CGameSubSystem::OnEvent(LmEvent* event)
{
    // The event is used up only when a board was refreshed; otherwise the base class still gets
    // it.
    if (event && event->eventId == kEvEnteredRunningGame && RefreshScoreBoard())
        return 1;
    return CSubSystem::OnEvent(event);
}

void CGameSubSystem::OnEmoticonPicked(const char* code, intptr_t value, int intoInput)
{
    // Decided before the base inserts: afterwards the edit holds text either way.
    CInputBar* bar = GetInputBar();
    // True when a code will go into the edit: either the caller asks for it or the edit is already
    // active.
    const bool inserting = code && bar && (intoInput || bar->IsEditActive());
    CSubSystem::OnEmoticonPicked(code, value, intoInput);
    if (inserting)
        RedrawTableCards();
}

void CGameSubSystem::OnSeatNames(const void* /*data*/)
{
    // Unlike the three notices below, this one is not passed on to the base class.
    RefreshScoreBoard();
}

void CGameSubSystem::OnUserEntered(GamePlayerRecord* player)
{
    RefreshScoreBoard();
    CSubSystem::OnUserEntered(player);
}

void CGameSubSystem::OnUserLeft(GamePlayerRecord* player)
{
    RefreshScoreBoard();
    CSubSystem::OnUserLeft(player);
}

void CGameSubSystem::OnRandomTable()
{
    RefreshScoreBoard();
    CSubSystem::OnRandomTable();
}

// ---- heights -------------------------------------------------------------------------------------
int CGameSubSystem::GetUserRowCount()
{
    CGameFrameScene* scene = ::GetFrameScene();
    auto* app = dynamic_cast<CGameApp*>(App());
    // A missing scene is treated like a window that is not fitted: the short list is used.
    if (!scene || !scene->IsFitToWorkArea() || (app && app->IsSmallWindow()))
        return kSmallRowCount;
    return App() ? App()->GetChairCount() : 4;
}

int CGameSubSystem::GetUserListBarHeight()
{
    if (IsSingleGameRoom())
        return CSubSystem::GetUserListBarHeight();
    CGameFrameApp* app = App();
    // A seated player at a random-seat table sees only himself in the list, so two rows are enough
    // there; an onlooker gets the usual count.
    const bool seatedRandom = app && app->IsRandomSeatRoom() && !app->IsLookOn();
    const int rows = seatedRandom ? kSmallRowCount : GetUserRowCount();
    // Bar picture, property and rows add up: 25 + 20 + 4 rows of 18 make 117.
    return FrameHeight(this, "SystemUserListBar") + GetIntProperty(50011) + GetUserRowHeight() * rows;
}

int CGameSubSystem::GetTopPanelHeight()
{
    CGameFrameApp* app = App();
    return app && app->IsMatch() ? GetMatchListBarHeight() : GetAdvertBarHeight();
}

int CGameSubSystem::GetChatPanelHeight()
{
    if (IsSingleGameRoom())
        return CSubSystem::GetChatPanelHeight();
    host::RECT r{};
    GetRect(&r);
    CGameFrameApp* app = App();
    // In match mode the match list replaces both the advert bar and the user list, so neither
    // counts, nor does the extra pixel.
    const int above = app && app->IsMatch()
                          ? GetOperateBarHeight() + GetMatchListBarHeight()
                          : GetAdvertBarHeight() + GetOperateBarHeight() + GetUserListBarHeight() + 1;
    // The chat gets what the other panels leave: in a bar 700 high with 251 above, 170 for the
    // score board and 80 for the input bar, 199 remain.
    return (r.bottom - r.top) - above - GetScoreBarHeight() - GetInputBarHeight();
}

// ---- layout ----------------------------------------------------------------------------------------
void CGameSubSystem::LayoutPanels()
{
    if (IsSingleGameRoom()) {
        CSubSystem::LayoutPanels();
        return;
    }
    host::RECT r{};
    GetRect(&r);
    const int l = r.left, t = r.top, w = r.right - r.left;
    const int operate = GetOperateBarHeight();
    const int strip = GetScoreBarHeight();
    LayoutTopBars(l, t, w);
    LayoutMatchListBar(l, t + operate, w);
    if (CScoreBoard* board = GetScoreBoard()) {
        // Right below the top panel: the advert bar, or the match list in match mode.
        board->Resize(w - 2, strip);
        // SetPos takes the centre, hence the halves: with t 0, a top panel of 100, an operate bar
        // of 30 and a strip of 170 the centre is at 215 and the board covers 130 to 300.
        board->SetPos(l + w / 2, t + GetTopPanelHeight() + operate + strip / 2);
        board->Update();
        board->Refresh();
    }
    // The strip's height is passed even when no board was found, and GetChatPanelHeight subtracts
    // the same value; both must change together.
    LayoutUserListBar(l, t, w, strip);
    LayoutBottomBars(l, w, r.bottom, w);
}
