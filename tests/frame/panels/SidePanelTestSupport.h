#pragma once
// The side bar on the control fixture: an application whose scene is a plain area of the test
// holding the side bar, the side-bar metrics set as the frame scene sets them, the pictures the
// layout reads, and a connection of the test's choice.

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmRichText.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/SubSystem.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ControlTestSupport.h"

namespace sidetest {

constexpr int kOwnUser = 1001;
constexpr int kOtherUser = 2002;
constexpr int kInputHeight = 40;
constexpr int kUserListHeight = 30;
constexpr int kUserRowHeight = 20;

// Records the chat lines instead of sending them (the real server's flow has its own test).
class RecordingConnection : public CGameConnection {
public:
    bool SendChatText(const char* chat) override
    {
        sent.emplace_back(chat);
        return true;
    }
    bool RequestPlayerInfo(int userId) override
    {
        infoRequests.push_back(userId);
        return true;
    }
    std::vector<std::string> sent;
    std::vector<int> infoRequests;
};

class SideApp : public frametest::TestApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frameScene; }
    CGameConnection* GetConnection() override { return connection; }
    CFrameSceneBase* frameScene = nullptr;
    CGameConnection* connection = nullptr;
};

// The fixture over an application of type App (a frametest::TestApp with a frameScene).
template <class App>
class SideFixtureOf : public lmtest::ControlFixture {
public:
    SideFixtureOf()
    {
        root->SetIntProperty(50007, 28);
        root->SetIntProperty(50008, 22);
        root->SetIntProperty(50009, 26);
        root->SetIntProperty(50011, 10);
        root->SetIntProperty(50013, 1341440);
        root->SetIntProperty(50014, 15098910);
        AddSolidPicture("SystemInputBar.pps", 8, kInputHeight, {0xFF808080});
        AddSolidPicture("SystemUserListBar.pps", 8, kUserListHeight, {0xFF808080});
        AddSolidPicture("UserListBlock.pps", 8, kUserRowHeight, {0xFF808080});
        AddSolidPicture("SystemChatBox1.pps", 6, 20, {0xFFFFFFFF});
        AddSolidPicture("SystemChatBox2.pps", 6, 30, {0xFFEEEEEE});
        AddSolidPicture("zvf打牌.pps", 16, 16, {0xFFFF0000, 0xFF00FF00});
        AddSolidPicture("btnFace.pps", 16, 16, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
        app.StartFields().userId = kOwnUser;
        app.StartFields().gameId = 5;
        app.TableRecord().tableNo = 3;
        SetPlayer(0, kOwnUser, "阿明", 0);
        SetPlayer(1, kOtherUser, "小红", 0);
        scene = Add(new CFrameSceneBase);
        app.frameScene = scene;
    }

    void SetPlayer(int chair, int userId, const char* nick, uint32_t flags)
    {
        GamePlayerRecord* p = app.GetSeatRecord(chair);
        *p = frametest::Player(userId, chair, nick);
        p->flags = flags;
        p->tableNo = 3;
    }

    // The side bar named "SubSystem" in the scene, laid out over (left, top, right, bottom).
    template <class Bar = CSubSystem>
    Bar* MakeSideBar(int left = 500, int top = 0, int right = 800, int bottom = 600)
    {
        auto* bar = new Bar;
        bar->SetName("SubSystem");
        scene->AddObject(bar);
        host::RECT r{left, top, right, bottom};
        bar->SetRect(&r);
        side = bar;
        return bar;
    }

    CChatPanel* Panel() { return dynamic_cast<CChatPanel*>(root->FindObjectByName("ChatBox")); }
    CChatBox* Box() { return Panel() ? Panel()->GetChatBox() : nullptr; }
    std::string ChatText() { return Box() ? Box()->TextOf(Box()->GetHead(), nullptr) : std::string(); }

    int Send(int32_t eventId, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e;
        return side->OnEvent(&MakeEvent(e, side->GetId(), eventId, p1, p2));
    }

    App app;
    CFrameSceneBase* scene = nullptr;
    CSubSystem* side = nullptr;
};

class SideFixture : public SideFixtureOf<SideApp> {
public:
    SideFixture() { app.connection = &connection; }
    RecordingConnection connection;
};

// A record of size bytes with 32-bit words and texts put at offsets.
class Record {
public:
    explicit Record(std::size_t size) : bytes_(size, 0) {}
    Record& Word(std::size_t at, int32_t v)
    {
        std::memcpy(bytes_.data() + at, &v, sizeof v);
        return *this;
    }
    Record& Text(std::size_t at, const std::string& text)
    {
        std::memcpy(bytes_.data() + at, text.data(), std::min(text.size(), bytes_.size() - at));
        return *this;
    }
    intptr_t P1() { return reinterpret_cast<intptr_t>(bytes_.data()); }
    uint8_t* Data() { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace sidetest
