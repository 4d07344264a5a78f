/*
 * Sets up a mahjong table without a hall, server or visible window. The application gets a program
 * folder, a command line and four seated players; the scene draws into a memory bitmap. Table
 * builds these in that order, starts the scene on the bitmap's DC and lays the hand, after which
 * Render composes the scene again on its own.
 */
#include "bench/mahjong/BenchTable.h"

#include <time.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/EngineUtil.h"
#include "engine/core/Screen.h"
#include "framework/wire/HallWire.h"
#include "platform/win/process.h"
#include "tests/mahjong/MidHandTable.h"

namespace mj_bench {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

BenchApp::BenchApp() {
    namespace fs = std::filesystem;
    const fs::path program = fs::temp_directory_path() / "tavo-mahjong-bench";
    fs::create_directories(program);
    std::error_code ignored;
    // The links are made anew: a folder left by another build's run points at that build's art.
    for (const char* folder : {"skins", "sound"}) {
        // Removes the link, not the art behind it; a link cannot be created over an existing name.
        fs::remove(program / folder, ignored);
        fs::create_directory_symlink(fs::path(TAVO_ART_DIR) / folder, program / folder, ignored);
    }
    fs::copy_file(fs::path(TAVO_ART_DIR) / "Tavo.ini", program / "Tavo.ini",
                  fs::copy_options::overwrite_existing, ignored);
    OverrideProgramDirectory((program.string() + "/").c_str());
    HallCommandLine c;
    c.gameId = 1;
    std::strcpy(c.serverHost, "127.0.0.1");
    c.roomId = 101;
    c.userId = 1001;
    c.chair = 0;
    std::strcpy(c.title, "Tavo");
    c.serverPort = 21299;
    m_commandLine = tavo::win::QuoteCommandLineArgument(FormatHallCommandLine(c));
    // Points into m_commandLine, which therefore has to stay alive and unchanged.
    m_lpCmdLine = m_commandLine.data();
    ParseHallCommandLine();
    const char* names[4] = {"东风客", "南山松", "西湖月", "北窗竹"};
    for (int chair = 0; chair < 4; ++chair) {
        PlayerRecord* seat = GetSeat(chair);
        // Chair 0 gets 1001, the user of the command line.
        seat->userId = 1001 + chair;
        std::strcpy(seat->name, names[chair]);
    }
}

Window::Window()
    : dc(CreateCompatibleDC(nullptr)),
      bitmap(CreateBitmap(kWidth, kHeight, 1, 32, nullptr)),
      old(SelectObject(dc, bitmap)) {
    cdc.Attach(dc);
}

Window::~Window() {
    cdc.Detach();
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

Table::Table() {
    SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
    UpdateEngineTime();
    scene.InitSettings();
    scene.Init();
    scene.InitScreen(&window.cdc, kWidth, kHeight);
    scene.LoadResources();
    scene.InitData();
    std::vector<std::uint8_t> record(rules::kGameRecordSize);
    rules::EncodeGameRecord(mj_test::MidHandRecord(), record.data());
    // Hands the encoded record to the connection as a stored reply.
    app.m_connection.StoreReply(record.data(), static_cast<int>(record.size()));
    app.GetSeatPanel()->RefreshSeats();
    scene.ClearTable();
    mj_test::LayMidHandTable(scene);
    Render();
}

Table::~Table() {
    // Runs before the members are destroyed, while the scene's DC still exists.
    scene.Cleanup();
    SetEngineWindowCalls({});
}

void Table::Render() {
    scene.GetEngineCore()->Render(scene.GetLogicalDC());
}

}  // namespace mj_bench
