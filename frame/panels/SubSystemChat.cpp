// The side bar: sending the player's chat lines and showing the lines of the table.
#include <cstdio>
#include <string>

#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"

namespace {

// Both limits count bytes, not characters: 60 bytes hold 60 ASCII letters but only 30 double-byte
// characters.
constexpr std::size_t kLineLimit = 60;
constexpr std::size_t kMemberLineLimit = 250;
constexpr uint32_t kFloodGapMs = 2000;
constexpr const char* kRedStyle = "c=255,e=b,s=240";

// At most limit bytes of text, never ending inside a double-byte character.
std::string CutAtCharacter(const char* text, std::size_t limit)
{
    std::size_t i = 0;
    while (text[i] && i < limit) {
        const auto b = uint8_t(text[i]);
        // A lead byte with the terminator right behind it counts as one byte, so the walk cannot
        // step over the NUL. With a limit of 60, 59 ASCII letters followed by a double-byte
        // character give 59 + 2 > 60, and the result is 59 bytes.
        const std::size_t n = (b >= 0x81 && b <= 0xFE && text[i + 1]) ? 2 : 1;
        if (i + n > limit)
            break;
        i += n;
    }
    return std::string(text, i);
}

std::string ColourTag(int32_t colour)
{
    return "c=" + std::to_string(colour);
}

}  // namespace

// Non-members get one plain space whichever value leadingSpace has; the flag only matters in front
// of the member badge.
std::string CSubSystem::Badge(int userId, bool leadingSpace)
{
    CGameFrameApp* app = App();
    if (app && app->IsMemberPlayer(userId))
        return leadingSpace ? " <m=qz蓝钻>" : "<m=qz蓝钻>";
    return " ";
}

// The style comes back without angle brackets because it goes to AppendPlayerLine as its own
// argument. The red-chat flag overrides the caller's colour.
std::string CSubSystem::TextStyle(int userId, int32_t colour)
{
    CGameFrameApp* app = App();
    return app && app->HasRedChatFlag(userId) ? kRedStyle : ColourTag(colour);
}

// A line dropped for coming too soon returns before ClearInput, so the input bar keeps its text.
// Online, nothing is written to the chat box here; ShowChatEcho shows the player's own line when a
// kind 8 record with that id arrives.
void CSubSystem::SendChatLine(const char* text)
{
    CGameFrameApp* app = App();
    if (!text || !app)
        return;
    const int me = app->GetMyUserId();
    const std::string line = CutAtCharacter(text, app->IsMemberPlayer(me) ? kMemberLineLimit : kLineLimit);
    if (line.empty())
        return;
    const bool offline = app->IsOfflineMode() != 0;
    // Only a line that goes out moves the time: after one at 10000, a try at 11500 is dropped
    // (1500 < 2000) and one at 12000 goes. Red-chat users and offline play skip the gap and leave
    // the time as it was.
    if (!app->HasRedChatFlag(me) && !offline) {
        const uint32_t now = host::GetTickCount();
        // Tick counts wrap: the difference is taken unsigned. The first line always goes.
        if (everSent_ && now - lastChatSend_ < kFloodGapMs)
            return;
        lastChatSend_ = now;
        everSent_ = true;
    }
    if (CInputBar* bar = GetInputBar())
        bar->ClearInput();
    if (CGameConnection* connection = app->GetConnection())
        connection->SendChatText(line.c_str());
    if (!offline)
        return;
    if (CChatBox* box = GetChatBox()) {
        const int32_t own = GetIntProperty(50013);
        box->ResetFont();
        box->AppendPlayerLine(Badge(me, false) + "<" + ColourTag(own) + ">我说: ", TextStyle(me, own),
                              line.c_str(), "<><>\r\n");
        box->ScrollToEnd();
    }
}

void CSubSystem::ShowPlayerChat(const uint8_t* record)
{
    CChatBox* box = GetChatBox();
    CGameFrameApp* app = App();
    if (!box || !app || !record)
        return;
    const int userId = Word(record, 0);
    const std::string text = SlotText(record, 48, kChatRecordSize - 48);
    const std::string name = LmEscapeMarkup(app->GetPlayerName(userId));
    box->AppendPlayerLine(Badge(userId, true) + "<" + ColourTag(GetIntProperty(50014)) + ">" + name + "说: ",
                          TextStyle(userId, GetIntProperty(50015)), text.c_str(), "\n");
}

// The word at 8 picks the form: 2 appends the text as it is, without a speaker, and 8 writes a
// player's line. Other kinds show nothing.
void CSubSystem::ShowChatEcho(const uint8_t* record)
{
    CChatBox* box = GetChatBox();
    CGameFrameApp* app = App();
    if (!box || !app || !record)
        return;
    const int userId = Word(record, 0);
    const std::string text = SlotText(record, 36, kEchoRecordSize - 36);
    switch (Word(record, 8)) {
    case 2:
        box->AppendText(text.c_str());
        break;
    case 8: {
        const std::string name = app->GetPlayerName(userId);
        // This comes before the own-id test, so even the player's own line is dropped while the
        // name is empty.
        if (name.empty())
            break;
        if (userId == app->GetMyUserId()) {
            const int32_t own = GetIntProperty(50013);
            box->AppendPlayerLine(Badge(userId, true) + "<" + ColourTag(own) + ">我说: ",
                                  TextStyle(userId, own), text.c_str(), "");
        } else {
            const int32_t other = GetIntProperty(50014);
            box->AppendPlayerLine(
                Badge(userId, true) + "<" + ColourTag(other) + ">" + LmEscapeMarkup(name) + "说: ",
                TextStyle(userId, other), text.c_str(), "");
        }
        break;
    }
    default:
        break;
    }
}

void CSubSystem::OnEmoticonPicked(const char* code, intptr_t /*value*/, int intoInput)
{
    if (!code)
        return;
    CInputBar* bar = GetInputBar();
    // Without intoInput and with the edit inactive, the code is sent at once as a chat line, under
    // SendChatLine's length and time limits. With intoInput set but no input bar, nothing happens.
    if (bar && (intoInput || bar->IsEditActive())) {
        bar->InsertInputText(code);
        return;
    }
    if (!intoInput && GetChatPanel())
        SendChatLine(code);
}
