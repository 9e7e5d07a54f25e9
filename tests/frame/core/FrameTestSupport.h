/*
 * Stands in for what surrounds the frame core, so a test can run the application and then check
 * what it asked for. A test points TestApp at a scene, data and connection of its own, and the
 * application reaches them through the overridden getters. Calls land in plain public containers
 * and counters. When several doubles are given the same shared vector, their entries interleave
 * there in call order, which lets a test check order across objects. The free functions at the end
 * build zero-filled records and raw message bytes as input.
 */
#pragma once
// Test doubles of the frame core's neighbours: a scene and side-bar objects that record what
// the application asks of them, and an application with a chosen chair count.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmObject.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/MainGameBase.h"

namespace frametest {

// Records the events it gets; with a shared log also "name:event:p1" there (p1 as a number
// for the value events, the text for chat lines and the room notice, "body" otherwise). Frees
// the room notice's block as the side bar does.
template <typename Base>
class Recording : public Base {
public:
    int OnEvent(LmEvent* event) override
    {
        // Copies the event itself, but p1 stays a bare address. For 80000060 that block is freed
        // below, so afterwards read the wording from texts, not through the stored p1.
        events.push_back(*event);
        std::string detail = event->p1 ? "body" : "0";
        // Both ids carry a C string in p1, which must not be null here because a std::string is
        // built from it.
        if (event->eventId == 80000057 || event->eventId == 80000060) {
            texts.emplace_back(reinterpret_cast<const char*>(event->p1));
            detail = texts.back();
        } else if (event->eventId == 80000028) {
            // With name "bar" and p1 equal to 5, the shared log receives "bar:80000028:5".
            detail = std::to_string(event->p1);
        }
        // Has to come after the text has been copied into texts and detail, since both are read
        // from this block.
        if (event->eventId == 80000060)
            LmFreeEventBlock(reinterpret_cast<void*>(event->p1));
        if (shared)
            shared->push_back(name + ":" + std::to_string(event->eventId) + ":" + detail);
        return 1;
    }
    std::vector<LmEvent> events;
    std::vector<std::string> texts;
    // Not owned; null turns the shared log off, while events and texts still fill.
    std::vector<std::string>* shared = nullptr;
    std::string name;
};
using RecordingObject = Recording<CLmEngineObject>;
using RecordingMainGame = Recording<CMainGameBase>;

// Counts its disconnects.
class RecordingConnection : public CGameConnection {
public:
    void Disconnect() override { ++disconnects; }
    int disconnects = 0;
};

struct ShownMessage {
    std::string text;
    bool hasOk = false;
    // Meaningful when hasOk is true; otherwise nothing was copied into it.
    LmEvent ok;
    int count = 0;
    int style = 0;
    std::string picture;
    // Tells the two sources apart: true from ShowTableNotice, false from ShowTableMessage.
    bool notice = false;
};

// Calls reach the logs by different routes. The simple overrides at the top write to calls alone,
// those using Note write to calls and the shared log, and the two message methods fill messages
// instead of calls. Counting "ShowTableNotice" therefore gives 0 even after a notice was shown.
class RecordingScene : public CFrameSceneBase {
public:
    CLmObject* FindObjectByName(const char* name) override
    {
        // Uses find rather than operator[], so asking for an unknown name returns null without
        // adding an entry to the map.
        auto it = named.find(name);
        return it == named.end() ? nullptr : it->second;
    }
    void OnEnteredTable(const void*, int) override { calls.push_back("OnEnteredTable"); }
    void OnEnteredDuringGame(const void*, int) override { calls.push_back("OnEnteredDuringGame"); }
    void OnMatchLoggedIn(const void*, int) override { calls.push_back("OnMatchLoggedIn"); }
    void RefreshPlayerDetails() override { calls.push_back("RefreshPlayerDetails"); }
    void NotifySeatSilver(const void*) override { calls.push_back("NotifySeatSilver"); }
    void NotifyWealthChange(const void*) override { calls.push_back("NotifyWealthChange"); }
    void NotifySeatNames(const void*) override { calls.push_back("NotifySeatNames"); }
    int GetDetailsUserId() override { return detailsUser; }
    void ShowTableMessage(const char* text, const LmEvent* ok, const LmEvent*, int count, int style,
                          const char* picture) override
    {
        ShownMessage m;
        m.text = text;
        m.hasOk = ok != nullptr;
        // Copies the event by value, so the record doesn't depend on the caller's event outliving
        // the call. The second event isn't recorded.
        if (ok)
            m.ok = *ok;
        m.count = count;
        m.style = style;
        m.picture = picture;
        messages.push_back(m);
    }
    void ShowTableNotice(const char* text, int count, int style, const char* picture) override
    {
        ShownMessage m;
        m.text = text;
        m.count = count;
        m.style = style;
        m.picture = picture;
        m.notice = true;
        messages.push_back(m);
        // Text "hi", count 5, style 1 and picture "a" give "notice:hi:5:1:a". Messages from
        // ShowTableMessage don't appear in the shared log.
        if (shared)
            shared->push_back("notice:" + m.text + ":" + std::to_string(count) + ":" + std::to_string(style) +
                              ":" + m.picture);
    }
    // The operations the notification handlers call, as "name" or "name:detail".
    void NotifyRandomTable() override { Note("NotifyRandomTable"); }
    void NotifyUserEntered(GamePlayerRecord* record) override
    {
        Note("NotifyUserEntered:" + std::to_string(record->userId));
    }
    void NotifyUserLeft(GamePlayerRecord* record) override
    {
        Note("NotifyUserLeft:" + std::to_string(record->userId));
    }
    void NotifyUserLeftLookOn(GamePlayerRecord* record) override
    {
        Note("NotifyUserLeftLookOn:" + std::to_string(record->userId));
    }
    void NotifyTableChanged() override { Note("NotifyTableChanged"); }
    void ShowQuitRequest(const void*) override { Note("ShowQuitRequest"); }
    void ShowWashoutRound() override { Note("ShowWashoutRound"); }
    void OnMatchBegin(const void*) override { Note("OnMatchBegin"); }
    void QueueMatchEnd(const void*) override { Note("QueueMatchEnd"); }
    void QueueMatchResult(const void*) override { Note("QueueMatchResult"); }
    void ShowTablesLeft(const void*) override { Note("ShowTablesLeft"); }
    void ShowMatchDetailsBesideList(const void*) override { Note("ShowMatchDetailsBesideList"); }
    void ShowSystemCancelled(const void*, int) override { Note("ShowSystemCancelled"); }
    void ShowSignUpSucceeded() override { Note("ShowSignUpSucceeded"); }
    void ShowWithdrawn() override { Note("ShowWithdrawn"); }
    void ShowSystemBoardText(const char* text, uint32_t colour, int size) override
    {
        Note("ShowSystemBoardText:" + std::string(text) + ":" + std::to_string(colour) + ":" +
             std::to_string(size));
    }
    void ShowTableNoticeEx(const char* text, const char* link, int sign, int count, int style,
                           const char* picture, const char* okPicture, const char* cancelPicture) override
    {
        // Fields are joined in parameter order, so an expected string must list all eight, with
        // empty ones leaving two colons side by side. The pointers must not be null.
        Note("ShowTableNoticeEx:" + std::string(text) + ":" + link + ":" + std::to_string(sign) + ":" +
             std::to_string(count) + ":" + std::to_string(style) + ":" + picture + ":" + okPicture + ":" +
             cancelPicture);
    }
    int PlaySound(const char* path, int32_t repeat, const LmEvent*) override
    {
        Note("PlaySound:" + std::string(path) + ":" + std::to_string(repeat));
        return 1;
    }
    // Adds the "scene:" prefix in the shared log only; calls keeps the bare text.
    void Note(const std::string& call)
    {
        calls.push_back(call);
        if (shared)
            shared->push_back("scene:" + call);
    }

    // Matches whole entries, detail included: after NotifyUserLeft for user 7, "NotifyUserLeft:7"
    // counts 1 and "NotifyUserLeft" counts 0.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }

    // The objects belong to the test and must outlive their use through the scene.
    std::map<std::string, CLmObject*> named;
    std::vector<std::string> calls;
    std::vector<ShownMessage> messages;
    int detailsUser = -1;
    std::vector<std::string>* shared = nullptr;
};

// Holds no state: setters discard their argument, so GetStateWord still returns 0 after
// SetStateWord(5).
class TestGameData : public CGameDataBase {
public:
    int IsGameInProgress() override { return 0; }
    int GetSnapshotValueA() override { return 0; }
    int IsChairReady(int) override { return 0; }
    int GetStateWord() override { return 0; }
    void SetStateWord(int) override {}
    int GetGameNumber() override { return 0; }
    int GetBaseSilver() override { return 0; }
    int GetBaseScore() override { return 0; }
    int GetCurrentSeat() override { return 0; }
    int GetFirstSeat() override { return 0; }
    void ResetSnapshot() override {}
    void SetCurrentSeat(int) override {}
    void SetChairReady(const void*) override {}
};

class TestApp : public CGameFrameApp {
public:
    TestApp() : CGameFrameApp("pxjt", 21561, 3, 2) {}
    int GetChairCount() override { return chairs; }
    CFrameSceneBase* GetFrameScene() override { return scene; }
    CGameDataBase* GetGameData() override { return data; }
    CGameConnection* GetConnection() override { return connection; }
    // A negative match defers to the real base logic; 0 or above is returned as is, forcing the
    // answer.
    int IsMatch() override { return match >= 0 ? match : CGameFrameApp::IsMatch(); }

    int chairs = 4;
    int match = -1;
    // These three are borrowed and stay null until the test sets them, so the getters return null
    // before that.
    RecordingScene* scene = nullptr;
    CGameDataBase* data = nullptr;
    CGameConnection* connection = nullptr;
};

inline GamePlayerRecord Player(int userId, int chair, const char* nick = "p", int lookOn = 0)
{
    GamePlayerRecord p;
    // Clears every field not set below and also supplies the terminator for nickname, because
    // strncpy stops one byte short of the array and adds none when it cuts a long name.
    std::memset(&p, 0, sizeof(p));
    p.userId = userId;
    p.chair = chair;
    p.lookOn = lookOn;
    std::strncpy(p.nickname, nick, sizeof(p.nickname) - 1);
    return p;
}

inline PlayerInfoRecord Info(int userId, int chair, const char* nick = "p")
{
    PlayerInfoRecord r;
    std::memset(&r, 0, sizeof(r));
    r.userId = userId;
    r.chair = chair;
    std::strncpy(r.nickname, nick, sizeof(r.nickname) - 1);
    return r;
}

template <typename T>
void Put(std::vector<uint8_t>& out, std::size_t at, const T& value)
{
    // Grows the buffer when needed but doesn't shrink it, so fields can be written in any order.
    // Putting a 4-byte value at offset 4 of an empty vector gives 8 bytes, the first four zero.
    if (out.size() < at + sizeof(T))
        out.resize(at + sizeof(T));
    // Copies the bytes in host order and works at unaligned offsets; T must be trivially copyable.
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Fixes the width at four bytes, whereas Put takes it from the argument's type and would write two
// for an int16_t.
inline void PutWord(std::vector<uint8_t>& out, std::size_t at, int32_t value)
{
    Put(out, at, value);
}

}  // namespace frametest
