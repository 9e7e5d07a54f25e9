/*
 * Stands in for the table view, side bar and scene so that a test can deliver a notification and
 * then compare what came out. A test points the view, side and scene of TestGameApp at recorders
 * it owns, and the application's getters hand those out to the code under test. Table-view calls
 * are kept in order of arrival with a copy of their bytes. PutWord and Word write and read the
 * 32-bit words of message bodies by byte offset, and CountLogLines reads the log file back to show
 * what was reported.
 */
#pragma once
// The game application for tests: its table view, side bar and scene are recorders the test
// owns; the channel, the handler and the store are the application's own.

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "frame/panels/SubSystem.h"
#include "game/base/CardTableView.h"
#include "game/base/GameApp.h"
#include "host/Paths.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "util/KvxLog.h"

namespace gametest {

// One call of a table-view operation: its name, the int it was given (or the body's word at
// 0) and, for records, the bytes it saw.
struct ViewCall {
    std::string name;
    int value = 0;
    std::vector<uint8_t> bytes;
};

// Each override that takes a body copies a size fixed here, or one worked out from the body,
// without knowing how long the buffer is. The caller must hand over at least that many bytes.
class RecordingTableView : public CCardTableView {
public:
    void OnPlayerStarted(int chair) override { Add("OnPlayerStarted", chair); }
    void OnRoundStart(const uint8_t* b) override { Add("OnRoundStart", b, 544); }
    void OnPlayerOffline(int userId) override { Add("OnPlayerOffline", userId); }
    void OnLookOnPermission(const uint8_t* b) override { Add("OnLookOnPermission", b, 24); }
    void OnViewCardsRequest(const uint8_t* b) override { Add("OnViewCardsRequest", b, 4); }
    void OnGameMessage(const uint8_t* b) override
    {
        // The word at 16 counts the data bytes behind the 20-byte head: with 4 there, 24 bytes are
        // copied. It is used unchecked, so the handler must have tested it first.
        int32_t n = 0;
        std::memcpy(&n, b + 16, 4);
        Add("OnGameMessage", b, 20 + static_cast<size_t>(n));
    }
    // 320 bytes are a 64-byte head and 64 ids of 4 bytes, copied in full however few cards were
    // thrown.
    void OnCardsThrown(const uint8_t* b) override { Add("OnCardsThrown", b, 320); }
    void OnPlayerPassed(const uint8_t* b) override { Add("OnPlayerPassed", b, 36); }
    void OnShowSeatCards(const uint8_t* b) override { Add("OnShowSeatCards", b, 12 + 256); }
    void OnSeatClockNotice(const uint8_t* b) override { Add("OnSeatClockNotice", b, 8); }
    // Size 0 reads nothing, so a notice without a body may arrive here with a null pointer.
    void OnTurnClockNotice(const uint8_t* b) override { Add("OnTurnClockNotice", b, 0); }
    void ResetRound() override { Add("ResetRound", 0); }
    void ResetBoards() override { Add("ResetBoards", 0); }
    void ShowGameResult(const uint8_t* b) override { Add("ShowGameResult", b, 2136); }
    void OnPlayersChanged() override { Add("OnPlayersChanged", 0); }
    // Only the id is kept, but the call shows up in Names() like the others, so comparing the
    // whole list also catches an unexpected recording.
    void RecordNotification(int32_t id, const uint8_t*, int) override { Add("RecordNotification", id); }
    void OnChatPhrase(const uint8_t* b) override { Add("OnChatPhrase", b, 4); }
    void OnQuickPhrase(const uint8_t* b) override { Add("OnQuickPhrase", b, 8); }
    void OnSignInClaimed(const uint8_t* b) override { Add("OnSignInClaimed", b, 52); }
    void ShowSignInState(const uint8_t* b) override { Add("ShowSignInState", b, 52); }
    void SetExchangeActivity(const uint8_t* b) override { Add("SetExchangeActivity", b, 20); }
    void ShowTicketAward(const uint8_t* b) override { Add("ShowTicketAward", b, 20); }
    void ArrangeTable() override { Add("ArrangeTable", 0); }
    void EndSession() override { Add("EndSession", 0); }
    void RestoreFromSnapshot() override { Add("RestoreFromSnapshot", 0); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const ViewCall& c : calls)
            out.push_back(c.name);
        return out;
    }

    std::vector<ViewCall> calls;

private:
    void Add(const char* name, int value) { calls.push_back({name, value, {}}); }
    void Add(const char* name, const uint8_t* body, size_t size)
    {
        ViewCall c{name, 0, std::vector<uint8_t>(body, body + size)};
        // A body under 4 bytes leaves the value at 0 instead of reading past its end.
        if (size >= 4)
            std::memcpy(&c.value, body, 4);
        calls.push_back(c);
    }
};

class RecordingSideBar : public CSubSystem {
public:
    void OnTableStatus() override { calls.push_back("OnTableStatus"); }
    void RefreshMatchListBar() override { calls.push_back("RefreshMatchListBar"); }
    int OnEvent(LmEvent* event) override
    {
        // For this event p1 is read as the address of zero-terminated text, which is copied at
        // once. Other events leave only their id, as in "event 80000059".
        if (event->eventId == 80000057)
            chat.emplace_back(reinterpret_cast<const char*>(event->p1));
        else
            calls.push_back("event " + std::to_string(event->eventId));
        return 1;
    }
    std::vector<std::string> calls;
    std::vector<std::string> chat;
};

// The pointers are borrowed and start null, so set them before running code that asks for them.
class TestGameApp : public CGameApp {
public:
    CMainGameBase* GetMainGame() override { return view; }
    CLmObject* GetSubSystem() override { return side; }
    CFrameSceneBase* GetFrameScene() override { return scene; }
    int IsMatch() override { return match; }

    RecordingTableView* view = nullptr;
    RecordingSideBar* side = nullptr;
    frametest::RecordingScene* scene = nullptr;
    int match = 0;
};

// The log lines written so far that hold the text.
inline int CountLogLines(const std::string& text)
{
    std::string log;
    host::ReadWholeFile(KvxLogFilePath(), &log);
    int n = 0;
    // Counts occurrences in the whole file, resuming one byte after each hit. Earlier entries
    // count too, so compare a number taken before with one taken after.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// Writing past the end lengthens the body with zeros: a word put at 8 turns 8 bytes into 12.
inline void PutWord(std::vector<uint8_t>& body, size_t at, int32_t value)
{
    if (body.size() < at + 4)
        body.resize(at + 4, 0);
    std::memcpy(body.data() + at, &value, 4);
}

// Does no range check: at + 4 must lie within the bytes.
inline int32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

}  // namespace gametest
