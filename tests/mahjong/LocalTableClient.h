// The client in the test's process (an application of class App, a TestGameApp), started with
// the local hall's command line for user 1001 and entered at table 0 of the game server in the
// same process; ended with its frame when the test ends.
#pragma once

#include <memory>

#include "mahjong/MJGameFrameWnd.h"
#include "mahjong/MJGameTableView.h"
#include "platform/ui/uithread.h"
#include "tests/framework/ClientFixture.h"
#include "tests/mahjong/LocalServer.h"
#include "tests/mahjong/MahjongTestSupport.h"

namespace mj_test {

template <typename App>
class LocalTableClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        UseArt();
        ASSERT_TRUE(server.Start(DefaultTables()));
        ToolSetup setup;
        setup.serverPort = server.Port();
        ASSERT_TRUE(StartTools(setup));
        client = std::make_unique<App>();
        client->SetCommandLine(CommandLineOf(1001));
        ASSERT_TRUE(client->InitInstance());
        ASSERT_TRUE(Until([this] { return View() && View()->IsStarted(); }));
    }
    void TearDown() override {
        if (client) {
            auto* frame = client->m_pMainWnd;
            if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
            client->ExitInstance();
            client.reset();
            tavo::ui::PumpPending();
            tavo::ui::ClearQuitForTesting();
        }
        ClientTest::TearDown();
        server.Stop();
    }
    CGameFrameEx* MainFrame() const {
        return client ? dynamic_cast<CGameFrameEx*>(client->m_pMainWnd) : nullptr;
    }
    CMJGameTableView2* View() const {
        CGameFrameEx* frame = MainFrame();
        return frame ? dynamic_cast<CMJGameTableView2*>(frame->GetTableView()) : nullptr;
    }

    LocalServer server;
    std::unique_ptr<App> client;
};

}  // namespace mj_test
