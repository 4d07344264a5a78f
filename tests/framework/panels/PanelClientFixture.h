// The panel test's client against the local tools: the test frame's client in the test's
// process (the fixture of the framework's integration tests, with the panel game layer), and
// a second client program when a test needs one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/framework/ClientFixture.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/framework/panels/PanelTestSupport.h"
#include "tests/platform/temp_folder.h"

namespace panels_test {

namespace fs = std::filesystem;

// The made skins for a program folder (the hall copies the made faces and portraits into
// its own folder).
inline void ProvideSkins(const std::string& programFolder) {
    std::error_code ec;
    const fs::path skins = fs::path(programFolder) / "skins";
    if (!fs::exists(skins))
        fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / "skins", skins, ec);
}

class PanelClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ProvideSkins(framework_test::ProgramFolder());
    }
    void TearDown() override {
        EndPanel();
        second.Stop();
        ClientTest::TearDown();
    }
    // The test frame's client for the user, started in this process; waits for the table.
    bool EnterPanel(int userId) {
        panel = std::make_unique<CPanelTestApp>();
        panel->SetCommandLine(CommandLineOf(userId));
        if (!panel->InitInstance()) return false;
        return Until([this] { return Frame() && Frame()->entered > 0; });
    }
    void EndPanel() {
        if (!panel) return;
        if (Frame() && Frame()->GetSafeHwnd()) Frame()->DestroyWindow();
        Settle();
        panel->ExitInstance();
        panel.reset();
        Settle();
    }
    CPanelFrame* Frame() const { return panel ? panel->Frame() : nullptr; }
    CPanelPlayerView* Players() {
        return dynamic_cast<CPanelPlayerView*>(Frame()->GetPlayerView());
    }
    CPanelChatView* Chat() { return dynamic_cast<CPanelChatView*>(Frame()->GetChatView()); }
    std::vector<int> Rows() { return RowUsers(Players()->GetList()); }
    CString Cell(int userId, const char* column) {
        return CellOf(Players()->GetList(), userId, column);
    }
    // A chat line of the second client's output that contains text ("" after the time-out).
    std::string SecondSays(const std::string& text, int timeoutMs = 20000) {
        const DWORD start = GetTickCount();
        for (;;) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= static_cast<DWORD>(timeoutMs)) return "";
            const std::string line = second.ReadLine(timeoutMs - static_cast<int>(elapsed));
            if (line.empty()) return "";
            if (line.rfind("chat ", 0) == 0 && line.find(text) != std::string::npos) return line;
        }
    }

    std::unique_ptr<CPanelTestApp> panel;
    ChildProcess second;
    TempFolder secondFolder;
};

}  // namespace panels_test
