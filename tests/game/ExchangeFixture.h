#pragma once
// What the exchange tests share: the real table view (TableViewFixture) with the recording web
// view, the platform's allowed-domain file listing "good.test", the skin's four loose ExchAct
// bitmaps in the test's data folder, the [EXCHANGE] Host of the game ini, and a pump for what is
// posted to the panel's window.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/core/FixHtmlView.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameUtil.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "host/Window.h"
#include "tests/game/TableViewFixture.h"
#include "tests/support/AllowedDomainFile.h"
#include "tests/support/HallSignDialog.h"
#include "tests/support/HallSim.h"
#include "tests/support/RecordingWebView.h"

namespace exchangetest {

constexpr int kActivity = 13;
constexpr const char* kAllowedHost = "http://exchange.good.test:8080";

// Handles what is queued for the calling thread (the panel's window lives on it).
inline void PumpPosted()
{
    host::MSG msg;
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
        host::DispatchMessage(&msg);
}

inline std::vector<uint8_t> Record(std::initializer_list<std::pair<size_t, int32_t>> words)
{
    std::vector<uint8_t> body(20, 0);
    for (const auto& w : words)
        frametest::PutWord(body, w.first, w.second);
    return body;
}

class ExchangeFixture : public tabletest::TableViewFixture {
public:
    ExchangeFixture()
    {
        // The platform's root (beside its launcher) holds the allowed-domain file.
        const std::string root = lmtest::TestDataFolder() + "platform/";
        EXPECT_TRUE(host::CreateFolders(root + "Share/advert"));
        EXPECT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
        EXPECT_TRUE(host::WritePrivateProfileString("SYSTEM", "ExePath", (root + "Launcher.exe").c_str(),
                                                    GetLauncherIniPath().c_str()));
        domains = lmtest::WriteAllowedDomainFile(GetAdvertDomainFile(), GetAllowedDomainKey(), {"good.test"});
        EXPECT_TRUE(domains) << "python3 with cryptography writes the allowed-domain file";

        namespace fs = std::filesystem;
        const fs::path skin1 = fs::path(lmtest::TestDataFolder()) / "skins" / "skin1";
        fs::create_directories(skin1);
        for (const char* side : {"Top", "Bottom", "Left", "Right"}) {
            const std::string name = std::string("ExchAct_") + side + ".bmp";
            std::error_code ec;
            fs::copy_file(fs::path(LM_SKIN_DATA_DIR) / "skins" / "skin1" / name, skin1 / name,
                          fs::copy_options::overwrite_existing, ec);
            EXPECT_FALSE(ec) << name << ": " << ec.message();
        }
        SetExchangeHost(kAllowedHost);
    }

    void SetExchangeHost(const std::string& address)
    {
        EXPECT_TRUE(host::WritePrivateProfileString("EXCHANGE", "Host", address.c_str(),
                                                    app.GetGameIniPath().c_str()));
    }
    void Deliver(int32_t id, const std::vector<uint8_t>& body)
    {
        app.Handler().Deliver(id, body.data(), static_cast<int>(body.size()));
    }
    void StartActivity(int32_t id = kActivity) { Deliver(400001, Record({{16, id}})); }
    // The exchange button's press, then what it posted.
    void PressExchange()
    {
        Send(80000179);
        PumpPosted();
        Tick();
    }

    lmtest::RecordingWebViews views;
    bool domains = false;
};

// The table with the real hallsim as its hall, which signs the page's address.
class ExchangeSignFixture : public ExchangeFixture {
public:
    void SetUp() override
    {
        ASSERT_TRUE(domains);
        ASSERT_TRUE(sim.Start("game-id 20\nroom 61\nuid 1001\ntable 7\nchair 0\n"));
        ASSERT_TRUE(dialog.Start());
        app.StartFields().hallWindow = sim.hall;
        app.SetWaitDialogWindow(dialog.Window());
    }
    // The sign requests the client posted to the hall since the last call.
    int SignRequests()
    {
        int n = 0;
        for (const std::string& line : sim.SentUntilMarker())
            n += lmtest::JsonInt(line, "message") == kHallMsgSignRequest;
        return n;
    }

    lmtest::HallSim sim;
    lmtest::WaitDialogThread dialog;
};

}  // namespace exchangetest
