// What the engine's tests and benchmarks share: a small scene derived from the engine system,
// a screen of memory device contexts, and images registered from generated PNG files.
#pragma once

#include "engine/base/EngineUtil.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"
#include "platform/ui/mfc.h"
#include "platform/win/win.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TestScene : public EngineSystem {
public:
    std::vector<std::string> hooks;
    std::vector<EventRecord> events;  // game events, in order
    std::uint32_t gameEventResult = 1;
    void (*onGameEvent)(TestScene& scene, const EventRecord& event) = nullptr;

    std::uint32_t OnGameEvent(EventRecord event) override {
        events.push_back(event);
        if (onGameEvent) onGameEvent(*this, event);
        return gameEventResult;
    }
    void InitData() override { hooks.push_back("InitData"); }
    void StartGame() override { hooks.push_back("StartGame"); }
    void OnBeforeRender() override { hooks.push_back("BeforeRender"); }
    std::uint32_t OnAfterRender() override {
        hooks.push_back("AfterRender");
        return EngineSystem::OnAfterRender();
    }
    void OnExit() override { hooks.push_back("Exit"); }
    std::vector<std::uint32_t> Codes() const {
        std::vector<std::uint32_t> codes;
        for (const EventRecord& e : events)
            codes.push_back(e.code);
        return codes;
    }
};

// A window stand-in: a memory DC over a 32-bit bitmap, wrapped in a CDC.
class MemoryWindow {
public:
    MemoryWindow(int width, int height) {
        m_hdc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
        m_old = SelectObject(m_hdc, m_bitmap);
        m_dc.Attach(m_hdc);
    }
    ~MemoryWindow() {
        m_dc.Detach();
        SelectObject(m_hdc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_hdc);
    }
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;
    CDC& DC() { return m_dc; }
    HDC Handle() const { return m_hdc; }

private:
    HDC m_hdc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    CDC m_dc;
};

// PNG bytes (RGBA) of w x h pixels 0xAARRGGBB, top row first.
inline std::string PngBytes(int w, int h, const std::vector<std::uint32_t>& px) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(v >> shift));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = px[static_cast<std::size_t>(y * w + x)];
            raw += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c),
                    static_cast<char>(c >> 24)};
        }
    }
    uLongf size = compressBound(raw.size());
    std::string packed(size, 0);
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    std::string header;
    be32(header, static_cast<std::uint32_t>(w));
    be32(header, static_cast<std::uint32_t>(h));
    header += {8, 6, 0, 0, 0};
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// The file AddTestImage writes for name: the process's id in it, as the test programs run in
// parallel in one folder and another test's image of the same name would be read half written.
inline std::string TestImageFile(const char* name) {
    return std::string(name) + "." + std::to_string(GetCurrentProcessId()) + ".png";
}

// An image registered with the engine under name (a PNG written to the program folder): w x h
// pixels per frame, frames stacked, each pixel colour(x, y, frame) as 0xAARRGGBB; with durations,
// a frame table.
template <typename F>
std::uint32_t AddTestImage(const char* name, int w, int h, int frames, F colour,
                           const std::vector<std::uint32_t>& durations = {}) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h * frames));
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[static_cast<std::size_t>((f * h + y) * w + x)] = colour(x, y, f);
    std::string file = TestImageFile(name);
    FILE* out = FOpen(file.c_str(), "wb");
    if (!out) return 0;
    std::string png = PngBytes(w, h * frames, px);
    std::fwrite(png.data(), 1, png.size(), out);
    std::fclose(out);
    std::uint32_t id = EngineSystem::LoadImageFile(file.c_str(), 1, name, 0xff00ff, 0);
    ImageRecord* image = id ? EngineSystem::GetImage(id) : nullptr;
    if (!image) return 0;
    image->frameHeight = static_cast<std::uint16_t>(h);
    image->frameCount = static_cast<std::uint16_t>(frames);
    delete[] image->frameTable;
    image->frameTable = nullptr;
    image->flags &= ~IMG_FRAMETABLE;
    if (!durations.empty()) {
        image->frameTable = new std::uint32_t[static_cast<std::size_t>(frames)];
        for (int f = 0; f < frames; ++f)
            image->frameTable[f] = durations[static_cast<std::size_t>(f) % durations.size()];
        image->flags |= IMG_FRAMETABLE;
    }
    return id;
}
