#pragma once
// Test doubles of the frame core's neighbours: a scene and side-bar objects that record what
// the application asks of them, and an application with a chosen chair count.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/LmEngineObject.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"

namespace frametest {

class RecordingObject : public CLmEngineObject {
public:
    int OnEvent(LmEvent* event) override
    {
        events.push_back(*event);
        if (event->eventId == 80000057)
            texts.emplace_back(reinterpret_cast<const char*>(event->p1));
        return 1;
    }
    std::vector<LmEvent> events;
    std::vector<std::string> texts;
};

struct ShownMessage {
    std::string text;
    bool hasOk = false;
    LmEvent ok;
    int count = 0;
    int style = 0;
    std::string picture;
    bool notice = false;
};

class RecordingScene : public CFrameSceneBase {
public:
    CLmObject* FindObjectByName(const char* name) override
    {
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
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }

    std::map<std::string, CLmObject*> named;
    std::vector<std::string> calls;
    std::vector<ShownMessage> messages;
    int detailsUser = -1;
};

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
    int IsMatch() override { return match >= 0 ? match : CGameFrameApp::IsMatch(); }

    int chairs = 4;
    int match = -1;
    RecordingScene* scene = nullptr;
    CGameDataBase* data = nullptr;
};

inline GamePlayerRecord Player(int userId, int chair, const char* nick = "p", int lookOn = 0)
{
    GamePlayerRecord p;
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
    if (out.size() < at + sizeof(T))
        out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

inline void PutWord(std::vector<uint8_t>& out, std::size_t at, int32_t value)
{
    Put(out, at, value);
}

}  // namespace frametest
