// The fixture that drives a test scene on a memory screen with the platform's test clock.
#pragma once

#include "scene_support.h"

#include <gtest/gtest.h>

inline bool g_mainWindowVisible = true;

// Whether two colours 0x00RRGGBB differ by at most tolerance in each channel (the blitter
// divides by 256, so a full-strength colour may come out one step darker).
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

class EngineTest : public testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    void SetUp() override {
        // The tests drive the clock (Tick): a slow run adds no time of its own.
        FreezeTickCountForTesting(true);
        g_mainWindowVisible = true;
        SetEngineWindowCalls({nullptr, nullptr, [] { return g_mainWindowVisible; }});
        UpdateEngineTime();
        scene.InitSettings();
        scene.Init();
        scene.InitScreen(&m_window.DC(), kWidth, kHeight);
    }

    void TearDown() override {
        scene.Cleanup();
        SetEngineWindowCalls({});
        FreezeTickCountForTesting(false);
    }

    // Moves the clock by ms and runs one tick of the frame timer; true when a frame ran.
    bool Tick(DWORD ms = 30) {
        AdvanceTickCountForTesting(ms);
        return scene.RunTick();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    // The composed frame as 0x00RRGGBB at (x, y) of the logical buffer.
    std::uint32_t Pixel(int x, int y) {
        COLORREF c = GetPixel(scene.GetLogicalDC(), x, y);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    // What the window shows after a paint.
    std::uint32_t Shown(int x, int y) {
        scene.Present(&m_window.DC());
        COLORREF c = GetPixel(m_window.Handle(), x, y);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    MouseManager* Mouse() { return scene.GetMouseManager(); }
    CDC& DC() { return m_window.DC(); }
    EngineCore* Core() { return scene.GetEngineCore(); }

    TestScene scene;

private:
    MemoryWindow m_window{kWidth, kHeight};
};
