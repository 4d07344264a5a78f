// The table scene of this game (the application's own CMJGameEx) on a screen in memory, with
// the made pictures, four players seated and game records stored as the server sends them; the
// engine's clock is driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/scene_support.h"
#include "tests/mahjong/MahjongTestSupport.h"
#include "tests/mahjong/MidHandTable.h"

namespace mj_test {

// PNG and JPEG pictures through the image codec library, as 0x00RRGGBB rows.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<std::uint32_t>* px);
bool ReadJpeg(const std::string& path, int* w, int* h, std::vector<std::uint32_t>* px);

// The application with the own chair settable (a table not entered yet has none).
class TableApp : public TestGameApp {
public:
    void SetChair(int chair) { m_nChair = chair; }
};

// Compares a picture (0x00RRGGBB rows) with a reference picture of tests/mahjong/data
// (rewritten when TAVO_UPDATE_REFERENCES is set); the picture is also written to
// TAVO_TABLE_PICTURES/<name> when that folder is given. The comparison is of the pictures at half
// size: pixels may differ by 24 per channel on 0.5 % of them.
void ExpectReferencePicture(const std::string& name, int w, int h,
                            const std::vector<std::uint32_t>& px);

class TableFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override;
    void TearDown() override;

    // Builds the table as the engine view does (pictures, objects), at the given size; with
    // `least`, the scene first gives the engine its least size (OnBeforeInit), as the view's
    // start does.
    void StartScene(int width = kWidth, int height = kHeight, bool least = false);
    // Empties the table model and its entities (what clearing the table does).
    void ClearTable();
    // Stores a game record as the enter-game reply does.
    bool Store(const rules::GameRecord& record);
    // Moves the engine's clock and runs the frame timer's ticks in between (1 ms apart when
    // ms is small, else steps of 10 ms).
    void Run(int ms);
    // The composed frame as 0x00RRGGBB, row by row.
    std::vector<std::uint32_t> Frame();
    // Compares the frame with its reference picture (ExpectReferencePicture).
    void ExpectPicture(const std::string& name);

    // The three moments of the reference pictures: the hands just dealt (after the dice), the
    // middle of a hand with melds and a claim offered to the own seat (MidHandTable.h), and the
    // hands laid open after the own seat's win (the engine's clock run on to quiet frames). The
    // banker (the own chair is 0) is chair 1, the left seat, unless another is given; the dealt
    // banker is on turn with fourteen tiles.
    static constexpr int kBankerChair = 1;
    void JustDealt(int banker = kBankerChair);
    void MidHand(int banker = kBankerChair);
    void LaidOpen(int banker = kBankerChair);
    // The view resized as the table view's window does it: new buffers, then the layout.
    void ResizeView(int width, int height);

    TableApp app;
    CMJGameEx& scene = app.m_game;
    std::unique_ptr<MemoryWindow> window;
};

}  // namespace mj_test
