// A memory DC over a top-down 32-bit DIB section, for tests that read what was drawn.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

// A memory DC drawing into a top-down 32-bit DIB section whose pixels the test reads.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
    int w, h;
    Canvas(int width, int height, std::uint32_t fill = 0) : w(width), h(height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        for (int i = 0; i < w * h; ++i)
            bits[i] = fill;
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    std::uint32_t At(int x, int y) const { return bits[y * w + x] & 0xFFFFFF; }
    int Count(std::uint32_t px) const {
        int n = 0;
        for (int i = 0; i < w * h; ++i)
            n += (bits[i] & 0xFFFFFF) == px;
        return n;
    }
};
