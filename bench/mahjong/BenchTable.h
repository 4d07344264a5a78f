// The mid-hand table of the mahjong benchmarks: the application of this game at chair 0 of
// table 0 with four players seated, its scene on a 32-bit memory DC of the table view a
// 1024 x 768 screen gives (788 x 762), the made art in its program folder.
#pragma once

#include <string>

#include "mahjong/MJGameApp.h"

namespace mj_bench {

constexpr int kWidth = 788, kHeight = 762;

// Seconds on the monotonic clock.
double Now();

class BenchApp : public CGameAppEx {
public:
    BenchApp();

private:
    std::string m_commandLine;
};

// A memory DC over a 32-bit bitmap standing in for the table view.
struct Window {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    CDC cdc;
    Window();
    ~Window();
};

// The scene started on the window with the mid-hand table laid and composed once.
struct Table {
    BenchApp app;
    Window window;
    CMJGameEx& scene = app.m_game;

    Table();
    ~Table();
    void Render();
};

}  // namespace mj_bench
