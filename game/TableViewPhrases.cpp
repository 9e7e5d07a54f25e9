// The quick phrases: the "语音" button's menu, the phrases the player picks, and the lines and
// phrases other seats say.
//
// Index: constants | the menu | picking | hearing

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmInputModule.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/SubSystem.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/VoiceBubble.h"
#include "game/base/CardGameMsgHandler.h"
#include "game/base/ChatTextTables.h"
#include "host/Clock.h"
#include "host/Gbk.h"

namespace {

constexpr int kItemWidth = 173;
constexpr int kItemHeight = 20;
constexpr int kItemFontSize = 12;
constexpr uint32_t kMenuKeyColour = 0xFF00FF;
constexpr double kMenuDepth = 10000;
constexpr int kPhraseItemValue = 0x353504;
constexpr int kGapAboveButton = 8;
// The close button's centre from the menu's top-right corner.
constexpr int kCloseFromRight = 26;
constexpr int kCloseFromTop = 30;
constexpr uint32_t kPhraseCloseClickMs = 1000;

// The table's chat line (211200), as the side bar reads it.
constexpr int kChatUserAt = 0;
constexpr int kChatKindAt = 8;
constexpr int kChatTextAt = 36;
constexpr int32_t kPlayerLineKind = 8;
// The text runs to the end of the record. This length bounds the search for its zero, so a text
// without one is not read past the record.
constexpr std::size_t kChatTextBytes = kEchoRecordSize - kChatTextAt;
// Quick-phrase notice (19840342).
constexpr int kQuickSeatAt = 0;
constexpr int kQuickIndexAt = 4;

// What a line shows: the part after the first '>' (never a GBK trail byte) without the line end
// the server puts on it; empty when there is nothing to show.
std::string ShownChatText(std::string text)
{
    // A line without '>' is kept from its start.
    const std::size_t close = text.find('>');
    if (close != std::string::npos)
        text.erase(0, close + 1);
    // Also keeps size() - 2 below from wrapping round, since the size is unsigned. A bare line end
    // passes this test and becomes empty further down.
    if (text.size() < 2)
        return std::string();
    if (text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    else
        // A line without its end loses its last two bytes, never half a character.
        text.resize(host::GbkCutLength(text, text.size() - 2));
    // "<x>Hello\r\n" gives "Hello", while "<x>Hello" without the line end gives "Hel".
    return text;
}

}  // namespace

// ---- the menu -------------------------------------------------------------------------------------

CVoiceBubble* CTableView::CreatePhraseMenu()
{
    auto* menu = new CVoiceBubble;
    AddObject(menu);
    // A menu that could not be registered is deleted here, and the null result lets the next click
    // on the button try again.
    if (!menu->IsRegistered()) {
        delete menu;
        return nullptr;
    }
    menu->Create(kItemWidth, kItemHeight, kItemFontSize, kMenuKeyColour);
    menu->SetTopLayer();
    menu->SetInputTarget(1);
    menu->SetDepth(kMenuDepth);
    menu->Enable(1);
    menu->BindEvent(kLmEvLeftDrag, GetId(), kEvPhraseMenuDrag, 0, 0);
    menu->BindEvent(kLmEvLostFocus, GetId(), kEvPhraseMenuLostFocus, 0, 0);
    menu->Hide();
    LmEvent click{};
    for (int i = 0; i < kQuickPhraseCount; ++i) {
        // The two spaces only indent the label. The event carries the index, and OnPhrasePicked
        // looks the phrase up by it, so the spaces do not reach the chat line.
        const std::string text = std::string("  ") + kQuickPhrases[i];
        menu->AddItem(text.c_str(), &MakeEvent(click, GetId(), kEvPhrasePicked, i, 0),
                      CVoiceBubble::kItemColour, kPhraseItemValue);
    }
    phraseMenuClose =
        CreateButton("X", &MakeEvent(click, GetId(), kEvPhraseMenuClose, 0, 0), nullptr, 0, 0, 0);
    if (phraseMenuClose) {
        // Half a step deeper than the menu's own value keeps the button apart from the menu in the
        // depth order.
        phraseMenuClose->SetDepth(menu->GetDepth() + 0.5);
        phraseMenuClose->SetPos(menu->GetRight() - kCloseFromRight, menu->GetTop() + kCloseFromTop);
        phraseMenuClose->Hide();
        // PlacePhraseMenu later moves only the menu, so the close button depends on this
        // attachment to keep its corner.
        menu->AttachChild(phraseMenuClose, CVoiceBubble::kItemMask);
    }
    return menu;
}

// Moves the menu by the distance between edges: right edges line up and the menu ends 8 above the
// button. With menu edges at right 300 and bottom 200, and a button with right 900 and top 500, it
// moves by 600 and 292. This is repeated at each opening because Layout may have moved the button
// since.
void CTableView::PlacePhraseMenu()
{
    if (phraseMenu == nullptr || voiceButton == nullptr)
        return;
    const double right = voiceButton->GetRight();
    const double bottom = voiceButton->GetTop() - kGapAboveButton;
    phraseMenu->MoveBy(right - phraseMenu->GetRight(), bottom - phraseMenu->GetBottom());
}

// Pressing the voice button while the menu is open takes the focus from the menu before the click
// reaches TogglePhraseMenu. The time noted here tells that click apart from one meant to open the
// menu; a focus lost elsewhere leaves no note.
void CTableView::OnPhraseMenuLostFocus()
{
    CLmInputModule* input = GetInputModule();
    if (voiceButton == nullptr || input == nullptr)
        return;
    const LmInputState& state = input->GetState();
    if (voiceButton->IsShown() && voiceButton->ContainsPoint(state.x, state.y))
        phraseMenuClosedByButton = host::GetTickCount() | 1;
}

void CTableView::TogglePhraseMenu()
{
    if (phraseMenu == nullptr)
        phraseMenu = CreatePhraseMenu();
    if (phraseMenu == nullptr)
        return;
    // The press on this button already closed the menu (a click lasts well under a second).
    const uint32_t closedAt = phraseMenuClosedByButton;
    // Cleared on each click, so one closing can swallow one click at most.
    phraseMenuClosedByButton = 0;
    // A menu closed at 5001 and clicked at 5120 stays closed, as 119 is below 1000. The unsigned
    // difference also holds when the tick count wraps: from 4294967197 to 100 it is 199.
    if (closedAt != 0 && !phraseMenu->IsShown() && host::GetTickCount() - closedAt < kPhraseCloseClickMs) {
        phraseMenu->Update();
        return;
    }
    if (phraseMenu->IsShown()) {
        phraseMenu->Hide();
    } else {
        PlacePhraseMenu();
        // The menu needs the focus in order to lose it later, which is what OnPhraseMenuLostFocus
        // relies on.
        SetFocusObject(phraseMenu->GetId());
        phraseMenu->Show();
    }
    phraseMenu->Update();
}

// ---- picking --------------------------------------------------------------------------------------

void CTableView::OnPhrasePicked(int index)
{
    const char* phrase = GetQuickPhrase(index);
    // A pick during the cooldown is dropped, not queued.
    if (phrase == nullptr || phraseCooldown)
        return;
    CGameFrameApp* app = GetFrameApp();
    if (auto* side = dynamic_cast<CSubSystem*>(app ? app->GetSubSystem() : nullptr))
        side->SendChatLine(phrase);
    // The cooldown starts even when there was no side bar to send the line. Nothing is spoken or
    // shown here; this method only sends.
    phraseCooldown = 1;
    LmEvent over{};
    DelayEvent(kPhraseCooldownMs, &MakeEvent(over, GetId(), kEvPhraseCooldownOver, 0, 0));
}

// ---- hearing --------------------------------------------------------------------------------------

void CTableView::ShowSeatChat(int chair, const char* text)
{
    const int view = GetViewIndex(chair);
    // The chair may have no board in this client's view, and the index is checked before boards is
    // read.
    if (view < 0 || view >= kMaxBoards)
        return;
    if (auto* board = dynamic_cast<CPlayerBoard*>(boards[view]))
        board->ShowChatText(text);
}

void CTableView::OnChatPhrase(const uint8_t* chat)
{
    CGameFrameApp* app = GetFrameApp();
    if (chat == nullptr || app == nullptr || BodyWord(chat, kChatKindAt) != kPlayerLineKind)
        return;
    const int32_t user = BodyWord(chat, kChatUserAt);
    const GamePlayerRecord* player = app->FindPlayer(user);
    // Onlookers and players without a seat have no board at the table for their words, so their
    // lines stop here.
    if (player == nullptr || player->lookOn != 0 || !app->IsSeatedPlayer(user))
        return;
    const int chair = app->GetPlayerChair(user);
    if (!IsTableSeat(chair))
        return;
    const char* field = reinterpret_cast<const char*>(chat + kChatTextAt);
    const std::string text = ShownChatText(std::string(field, strnlen(field, kChatTextBytes)));
    if (text.empty())
        return;
    // The comparison needs the text already stripped of its prefix and line end. Index 0 is a
    // phrase too, hence >= 0; other text is shown without a voice.
    if (FindQuickPhrase(text) >= 0)
        PlayVoice(chair, text.c_str());
    ShowSeatChat(chair, text.c_str());
}

// Unlike a chat line, this notice names the seat and the phrase's index directly, so no player is
// looked up. Both numbers are checked before either is used, and a bad one drops the whole notice.
void CTableView::OnQuickPhrase(const uint8_t* record)
{
    if (record == nullptr)
        return;
    const int32_t seat = BodyWord(record, kQuickSeatAt);
    const char* phrase = GetQuickPhrase(BodyWord(record, kQuickIndexAt));
    if (!IsTableSeat(seat) || phrase == nullptr)
        return;
    PlayVoice(seat, phrase);
    ShowSeatChat(seat, phrase);
}
