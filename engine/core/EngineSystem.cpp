// The engine system: start, screen buffers, the frame, input hooks, console and clean-up.
#include "engine/core/EngineSystem.h"

#include "engine/base/EngineUtil.h"
#include "engine/core/MouseManager.h"
#include "engine/core/Screen.h"
#include "engine/core/ZRGameTableView.h"
#include "engine/render/ResourceManager.h"
#include "engine/script/ScriptInterpreter.h"
#include "platform/ui/mfc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the engine from start to clean-up and carries each picture from the core to the window.
// Init sets up the core's helpers, and InitScreen or ResizeScreen build the logical and device
// buffers. RunTick then pumps events, updates the core and has ComposeFrame render into the
// logical buffer, scale it if the sizes differ and list the changed device rectangles in
// m_changed. Present copies whatever m_hPresentDC points to, so the code that frees or replaces a
// buffer must keep that handle right. Input goes to the MouseManager, and console text switches
// debug settings.
EngineSystem::EngineSystem() {
    m_core.SetSystem(this);
}

EngineSystem::~EngineSystem() {
    m_deferred.clear();
    ResourceManager* resources = ResourceManager::GetInstance();
    // The resource manager is shared, so its interpreter is cleared only while it is still this
    // system's own. After Cleanup m_pInterpreter is null and this is skipped.
    if (m_pInterpreter && resources->GetInterpreter() == m_pInterpreter)
        resources->SetInterpreter(nullptr);
    ReleaseLogicalBuffers();
    ReleaseDeviceBuffer();
    // GDI will not delete a pen that is still selected into a DC, so this has to come after
    // ReleaseLogicalBuffers has deleted the overlay DC.
    if (m_hOverlayPen) DeleteObject(m_hOverlayPen);
    m_hOverlayPen = nullptr;
}

// Wipes the sizes as well, so a least size or a fixed logical size must be set after this call. A
// least size of 0 makes LogicalSizeFor use the device size as it is.
std::uint32_t EngineSystem::InitSettings() {
    m_nMouseSpeed = 5;
    m_dwFixedLogicalSize = 0;
    m_nLogicalWidth = m_nLogicalHeight = 0;
    m_nDeviceWidth = m_nDeviceHeight = 0;
    m_nLeastWidth = m_nLeastHeight = 0;
    return 0;
}

void EngineSystem::Log(const char* text) {
    // The text is passed as an argument and not as the format, so a percent sign in it is
    // harmless.
    if (m_dwLogging && text) WriteGameLog("%s", text);
}

void EngineSystem::Init() {
    Log("Plinth系统初始化开始...");
    AttachCore(&m_core);
    MouseManager* mouse = MakeControlObject(new MouseManager);
    // Only the control id is kept; GetMouseManager looks the object up on each use, so no pointer
    // can go stale.
    m_dwMouseControl = mouse->GetControlId();
    m_core.SetMouseControlId(m_dwMouseControl);
    CreateScriptEngine();
    SetFrameInterval(30);
    GetScreen()->SetPixelMode(1);
    GetScreen()->SetBackMode(4);
    m_deferred.clear();
    InitDefaultFont();
    // Paired with the Release in Cleanup.
    ResourceManager::GetInstance()->AddRef();
    m_dwShowFps = 0;
}

void EngineSystem::CreateScriptEngine() {
    // The pointer is also given to the shared resource manager, so it has to be withdrawn there
    // before the interpreter goes. Nothing here deletes it; Cleanup just clears the pointer after
    // the core's shutdown.
    m_pInterpreter = MakeControlObject(new ScriptInterpreter);
    ResourceManager::GetInstance()->SetInterpreter(m_pInterpreter);
    ResourceManager::GetInstance()->SetScriptLoader(LoadScriptText);
    m_pInterpreter->EnableCreateFunctions();
    m_pInterpreter->EnableEntityFunctions();
    m_pInterpreter->EnableResourceFunctions();
}

void EngineSystem::InitDefaultFont() {
    TextRenderer* text = GetTextRenderer();
    text->SetFont(20, 400, "宋体", 0, 0);
    TextStyle style;
    // The style is read first and written back whole, so only the wrapping changes.
    text->GetStyle(style);
    style.wrap = 1;
    text->SetStyle(style);
}

void EngineSystem::SetFrameInterval(std::uint32_t ms) {
    // The interval is held twice, here and in the core, and the start operations read the core's
    // copy; change it only through this method to keep the two equal.
    m_dwFrameInterval = ms;
    m_core.SetFrameInterval(ms);
}

MouseManager* EngineSystem::GetMouseManager() const {
    ControlRecord* record = const_cast<EngineCore&>(m_core).FindControl(m_dwMouseControl);
    // Null when the control is gone or is of another type, which is why the input handlers test
    // the result each time.
    return record ? dynamic_cast<MouseManager*>(record->owner) : nullptr;
}

void EngineSystem::InvalidateAll() {
    GetScreen()->InvalidateAll();
}

void EngineSystem::SetFullRedraw(bool on) {
    GetScreen()->SetFullRedraw(on ? 1 : 0);
}

void EngineSystem::RefreshBackground() {
    GetScreen()->RefreshBackground();
}

void EngineSystem::GetDeviceRect(RECT* out) const {
    *out = RECT{0, 0, m_nDeviceWidth, m_nDeviceHeight};
}

// ---------------------------------------------------------------------------------------------
// Screen buffers.

void EngineSystem::InitScreen(CDC* dc, std::int32_t deviceW, std::int32_t deviceH) {
    Log("Plinth初始化屏幕...");
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    m_nDeviceWidth = deviceW;
    m_nDeviceHeight = deviceH;
    // With a fixed logical size the width and height set beforehand are kept, and zeros are only
    // logged; otherwise they follow from the device size.
    if (m_dwFixedLogicalSize) {
        if (!m_nLogicalWidth || !m_nLogicalHeight) Log("警告，0值初始化逻辑屏幕!");
    } else {
        const SIZE logical = LogicalSizeFor(deviceW, deviceH);
        m_nLogicalWidth = logical.cx;
        m_nLogicalHeight = logical.cy;
    }
    // The screen needs its size before CreateLogicalBuffers, which already renders a whole
    // picture. The shrink comes last because it reads the logical buffer and writes the device
    // buffer.
    GetScreen()->Init(hdc, m_nLogicalWidth, m_nLogicalHeight);
    CreateLogicalBuffers(hdc, m_nLogicalWidth, m_nLogicalHeight);
    CreateDeviceBuffer(hdc, deviceW, deviceH);
    ShrinkWholePicture();
    m_dwScreenReady = 1;
    Log("Plinth图形引擎初始化完毕...!");
}

void EngineSystem::ReleaseLogicalBuffers() {
    if (m_hLogicalDC) {
        // Present would otherwise copy from a DC that no longer exists.
        if (m_hPresentDC == m_hLogicalDC) m_hPresentDC = nullptr;
        // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
        SelectObject(m_hLogicalDC, m_hLogicalOld);
        DeleteDC(m_hLogicalDC);
        m_hLogicalDC = nullptr;
    }
    if (m_hLogicalBitmap) DeleteObject(m_hLogicalBitmap);
    m_hLogicalBitmap = nullptr;
    m_pLogicalBits = nullptr;
    // An empty column table fails the size test in ShrinkIntoDevice, which then rebuilds both the
    // column and the row table.
    m_shrinkColumns.clear();
    if (m_hOverlayDC) {
        if (m_hPresentDC == m_hOverlayDC) m_hPresentDC = nullptr;
        SelectObject(m_hOverlayDC, m_hOverlayOld);
        DeleteDC(m_hOverlayDC);
        m_hOverlayDC = nullptr;
    }
    if (m_hOverlayBitmap) DeleteObject(m_hOverlayBitmap);
    m_hOverlayBitmap = nullptr;
}

void EngineSystem::ReleaseDeviceBuffer() {
    if (m_hDeviceDC) {
        if (m_hPresentDC == m_hDeviceDC) m_hPresentDC = nullptr;
        SelectObject(m_hDeviceDC, m_hDeviceOld);
        DeleteDC(m_hDeviceDC);
        m_hDeviceDC = nullptr;
    }
    if (m_hDeviceBitmap) DeleteObject(m_hDeviceBitmap);
    m_hDeviceBitmap = nullptr;
    m_pDeviceBits = nullptr;
    m_shrinkColumns.clear();
}

namespace {

// The logical buffer: a top-down 32-bit DIB section, which is what a compatible bitmap is on
// this platform, with pixels the screen can compose a whole changed view in (Screen::Render).
// Its pixels are kept in *bits (null for the fallback, a bitmap of the device's format).
HBITMAP NewLogicalBitmap(HDC dc, std::int32_t w, std::int32_t h, void** bits) {
    *bits = nullptr;
    // Direct pixels are used only on a 32-bit device. In all other cases *bits stays null,
    // ShrinkIntoDevice refuses, and ComposeFrame falls back on StretchBlt.
    HBITMAP bitmap = w > 0 && h > 0 && GetDeviceCaps(dc, BITSPIXEL) == 32
                         ? CreateFrameBitmap(dc, w, h, bits)
                         : nullptr;
    if (!bitmap) *bits = nullptr;
    return bitmap ? bitmap : CreateCompatibleBitmap(dc, w, h);
}

// The first source index under each of n destination pixels of a shrink from m, and m at the
// end; each span at least one source pixel wide (the halftone stretch's box, platform/ui).
std::vector<std::int32_t> ShrinkSpans(std::int32_t n, std::int32_t m) {
    std::vector<std::int32_t> starts(static_cast<std::size_t>(n) + 1);
    const double scale = static_cast<double>(m) / n;
    // Shrinking 8 pixels to 3 has a scale of 2.67 and gives the starts 0, 2, 5 and the end 8, that
    // is spans of 2, 3 and 3 pixels. n must be above zero, which ShrinkIntoDevice checks before
    // calling.
    for (std::int32_t i = 0; i <= n; ++i)
        starts[static_cast<std::size_t>(i)] =
            i == n ? m : std::min(m - 1, static_cast<std::int32_t>(i * scale));
    return starts;
}

}  // namespace

void EngineSystem::CreateLogicalBuffers(HDC dc, std::int32_t w, std::int32_t h) {
    ReleaseLogicalBuffers();
    // The old buffers are already gone here, so without a DC there is no logical picture and
    // ComposeFrame returns early.
    if (!dc) return;
    m_hLogicalDC = CreateCompatibleDC(dc);
    m_hLogicalBitmap = NewLogicalBitmap(dc, w, h, &m_pLogicalBits);
    m_hLogicalOld = SelectObject(m_hLogicalDC, m_hLogicalBitmap);
    m_hOverlayDC = CreateCompatibleDC(dc);
    m_hOverlayBitmap = CreateCompatibleBitmap(dc, w, h);
    m_hOverlayOld = SelectObject(m_hOverlayDC, m_hOverlayBitmap);
    // The pen does not depend on the size, so it is made once and kept over later resizes.
    if (!m_hOverlayPen) m_hOverlayPen = CreatePen(PS_SOLID, 1, RGB(39, 254, 45));
    SetBkMode(m_hOverlayDC, TRANSPARENT);
    ::SetTextColor(m_hOverlayDC, RGB(255, 0, 0));
    SelectObject(m_hOverlayDC, m_hOverlayPen);
    // The whole new picture is composed (it is the logical screen's size, which a shrunk
    // device is smaller than).
    GetScreen()->InvalidateRect(0, 0, w, h);
    // Only a successful render makes the new buffer the one to present.
    if (m_core.Render(m_hLogicalDC) >= 0) m_hPresentDC = m_hLogicalDC;
}

void EngineSystem::CreateDeviceBuffer(HDC dc, std::int32_t w, std::int32_t h) {
    // The size is recorded even without a DC, because the coordinate conversions and
    // LogicalSizeFor's callers work from it.
    m_nDeviceWidth = w;
    m_nDeviceHeight = h;
    if (!dc) return;
    ReleaseDeviceBuffer();
    m_hDeviceDC = CreateCompatibleDC(dc);
    SetStretchBltMode(m_hDeviceDC, HALFTONE);
    // Halftone stretching needs the brush origin set after the mode is chosen, or its pattern can
    // be misaligned.
    SetBrushOrgEx(m_hDeviceDC, 0, 0, nullptr);
    m_hDeviceBitmap = NewLogicalBitmap(dc, w, h, &m_pDeviceBits);
    m_hDeviceOld = SelectObject(m_hDeviceDC, m_hDeviceBitmap);
}

SIZE EngineSystem::LogicalSizeFor(std::int32_t w, std::int32_t h) const {
    const std::int32_t lw = m_nLeastWidth, lh = m_nLeastHeight;
    // Without a least size, or when the window reaches it on both sides, logical and device size
    // are the same and nothing is scaled.
    if (lw <= 0 || lh <= 0 || w <= 0 || h <= 0 || (w >= lw && h >= lh)) return SIZE{w, h};
    // The larger of the two scales holds the least size; the other side follows the device's
    // proportions, rounded up, but stops at kMaxLogicalStretch times the least size there (or
    // the device's own side, when that is longer): a view of an odd shape (a narrow column, a
    // flat strip) then shows the picture shrunk more one way than the other instead of a
    // logical screen of hundreds of megabytes.
    const auto bounded = [](std::int64_t side, std::int32_t least, std::int32_t device) {
        return static_cast<LONG>(std::min<std::int64_t>(
            side, std::max<std::int64_t>(std::int64_t(least) * kMaxLogicalStretch, device)));
    };
    // Compares lw / w with lh / h by cross-multiplying, in 64 bits to avoid overflow. With a least
    // size of 800x600, a 400x400 device gives 320000 against 240000, so the width is held at 800
    // and the height becomes 800, if the bound allows it. A 400x200 device gives 160000 against
    // 240000, so the height is held at 600 and the width becomes 1200.
    if (std::int64_t(lw) * h >= std::int64_t(lh) * w)
        return SIZE{lw, bounded((std::int64_t(h) * lw + w - 1) / w, lh, h)};
    return SIZE{bounded((std::int64_t(w) * lh + h - 1) / h, lw, w), lh};
}

// Doubling both terms adds the half pixel without fractions: from a device 400 wide to a logical
// 800, x = 10 gives 21 * 800 / 800 = 21, where plain scaling would give 20. A side with equal
// sizes is left unchanged.
POINT EngineSystem::DeviceToLogical(POINT p) const {
    // The centre of the device pixel, on the logical screen.
    if (m_nLogicalWidth != m_nDeviceWidth && m_nDeviceWidth > 0)
        p.x = static_cast<LONG>((std::int64_t(2 * p.x + 1) * m_nLogicalWidth) /
                                (2 * std::int64_t(m_nDeviceWidth)));
    if (m_nLogicalHeight != m_nDeviceHeight && m_nDeviceHeight > 0)
        p.y = static_cast<LONG>((std::int64_t(2 * p.y + 1) * m_nLogicalHeight) /
                                (2 * std::int64_t(m_nDeviceHeight)));
    return p;
}

// Plain scaling, cut toward zero: with logical 800 and device 400, x = 21 gives 10, the device
// pixel that DeviceToLogical maps to 21.
POINT EngineSystem::LogicalToDevice(POINT p) const {
    if (m_nLogicalWidth != m_nDeviceWidth && m_nLogicalWidth > 0)
        p.x = static_cast<LONG>(std::int64_t(p.x) * m_nDeviceWidth / m_nLogicalWidth);
    if (m_nLogicalHeight != m_nDeviceHeight && m_nLogicalHeight > 0)
        p.y = static_cast<LONG>(std::int64_t(p.y) * m_nDeviceHeight / m_nLogicalHeight);
    return p;
}

void EngineSystem::ResizeScreen(CDC* dc, std::int32_t w, std::int32_t h) {
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    // The device buffer comes first, so that both buffers have their new sizes when
    // ShrinkWholePicture copies one into the other.
    CreateDeviceBuffer(hdc, w, h);
    if (!m_dwFixedLogicalSize) {
        const SIZE logical = LogicalSizeFor(w, h);
        m_nLogicalWidth = logical.cx;
        m_nLogicalHeight = logical.cy;
        CreateLogicalBuffers(hdc, logical.cx, logical.cy);
        ShrinkWholePicture();
    } else {
        // The logical picture stays, but the new device buffer holds nothing yet: the next
        // frame composes the whole view and stretches it into the window again.
        InvalidateAll();
    }
}

// ---------------------------------------------------------------------------------------------
// The frame.

bool EngineSystem::RunTick() {
    // Cleared here as well as in ComposeFrame, because a tick whose frame is not due returns
    // before composing and must not leave the last frame's rectangles behind.
    m_changed.clear();
    // Events are pumped on every call, also when no frame is due.
    PumpEvents();
    if (!IsFrameDue()) return false;
    OnBeforeRender();
    if (m_core.HasPendingWork()) m_core.Update();
    ComposeFrame();
    OnAfterRender();
    return true;
}

void EngineSystem::ComposeFrame() {
    m_changed.clear();
    // With a hidden window nothing is rendered, so the screen stays dirty until a later frame can
    // show it.
    if (!IsMainWindowVisible() || !m_hLogicalDC) return;
    // On failure m_changed stays empty and m_hPresentDC still names the last picture.
    if (m_core.Render(m_hLogicalDC) < 0) return;
    m_hPresentDC = m_hLogicalDC;
    bool whole = false;
    if (DrawDebugOverlay()) {
        m_hPresentDC = m_hOverlayDC;
        whole = true;
    }
    bool scaled = m_nLogicalWidth != m_nDeviceWidth || m_nLogicalHeight != m_nDeviceHeight;
    // A shrunk picture is shrunk where it changed (below); a stretched one, and the debug
    // overlay, are stretched whole: the halftone stretch blends neighbours.
    const bool shrunk = scaled && !whole && m_pLogicalBits && m_pDeviceBits &&
                        m_nLogicalWidth >= m_nDeviceWidth && m_nLogicalHeight >= m_nDeviceHeight;
    if (scaled && m_hDeviceDC) {
        // In the shrunk case the device buffer is filled only at the end, once the changed
        // rectangles are known in device pixels.
        if (!shrunk)
            StretchBlt(m_hDeviceDC, 0, 0, m_nDeviceWidth, m_nDeviceHeight, m_hPresentDC, 0, 0,
                       m_nLogicalWidth, m_nLogicalHeight, SRCCOPY);
        m_hPresentDC = m_hDeviceDC;
    }
    if (whole) {
        m_changed.push_back(RECT{0, 0, m_nDeviceWidth, m_nDeviceHeight});
        return;
    }
    // The dirty rectangles are the logical view's; on a stretched window each grows by a pixel
    // on every side, for the stretch's rounding and blending.
    const bool scale = scaled && m_nLogicalWidth > 0 && m_nLogicalHeight > 0;
    for (RECT r : GetScreen()->DirtyList()) {
        if (scale) {
            // Left and top round down and right and bottom round up, before the extra pixel. From
            // logical 800 to device 400, a span from 101 to 103 becomes 50 - 1 = 49 to 52 + 1 =
            // 53.
            r.left = static_cast<LONG>(std::int64_t(r.left) * m_nDeviceWidth / m_nLogicalWidth - 1);
            r.top = static_cast<LONG>(std::int64_t(r.top) * m_nDeviceHeight / m_nLogicalHeight - 1);
            r.right = static_cast<LONG>(
                (std::int64_t(r.right) * m_nDeviceWidth + m_nLogicalWidth - 1) / m_nLogicalWidth +
                1);
            r.bottom = static_cast<LONG>(
                (std::int64_t(r.bottom) * m_nDeviceHeight + m_nLogicalHeight - 1) /
                    m_nLogicalHeight +
                1);
        }
        // The extra pixel can reach past the window, and ShrinkIntoDevice and the host should get
        // only device pixels; a rectangle left empty is dropped.
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, m_nDeviceWidth);
        r.bottom = std::min<LONG>(r.bottom, m_nDeviceHeight);
        if (r.left < r.right && r.top < r.bottom) m_changed.push_back(r);
    }
    // Outside these rectangles the device buffer keeps the pixels of earlier frames. That holds
    // only if it was once filled whole, which ShrinkWholePicture does for new buffers.
    if (shrunk && m_hDeviceDC) {
        for (const RECT& r : m_changed)
            ShrinkIntoDevice(r);
    }
}

// Runs only if the render into the new logical buffer succeeded, which m_hPresentDC shows. If the
// shrink is refused, the logical DC stays the one to present.
void EngineSystem::ShrinkWholePicture() {
    // The new buffers' picture was composed whole at once: the device shows all of it.
    if ((m_nLogicalWidth != m_nDeviceWidth || m_nLogicalHeight != m_nDeviceHeight) &&
        m_hPresentDC == m_hLogicalDC && m_hDeviceDC &&
        ShrinkIntoDevice(RECT{0, 0, m_nDeviceWidth, m_nDeviceHeight}))
        m_hPresentDC = m_hDeviceDC;
}

// Shrinks one device rectangle by averaging, for each device pixel, the box of logical pixels
// under it. It returns false and writes nothing when either buffer has no direct pixels or the
// logical picture is smaller than the device on some side.
bool EngineSystem::ShrinkIntoDevice(const RECT& device) {
    const std::int32_t dw = m_nDeviceWidth, dh = m_nDeviceHeight;
    const std::int32_t lw = m_nLogicalWidth, lh = m_nLogicalHeight;
    if (!m_pLogicalBits || !m_pDeviceBits || dw <= 0 || dh <= 0 || lw < dw || lh < dh) return false;
    // The span tables are reused between calls and rebuilt when their length or their end value no
    // longer matches the two sizes.
    if (m_shrinkColumns.size() != static_cast<std::size_t>(dw) + 1 ||
        m_shrinkRows.size() != static_cast<std::size_t>(dh) + 1 || m_shrinkColumns.back() != lw ||
        m_shrinkRows.back() != lh) {
        m_shrinkColumns = ShrinkSpans(dw, lw);
        m_shrinkRows = ShrinkSpans(dh, lh);
    }
    const auto* source = static_cast<const std::uint32_t*>(m_pLogicalBits);
    auto* target = static_cast<std::uint32_t*>(m_pDeviceBits);
    const std::int32_t left = std::max<std::int32_t>(device.left, 0);
    const std::int32_t right = std::min<std::int32_t>(device.right, dw);
    for (std::int32_t y = std::max<std::int32_t>(device.top, 0);
         y < std::min<std::int32_t>(device.bottom, dh); ++y) {
        const std::int32_t y0 = m_shrinkRows[static_cast<std::size_t>(y)];
        // Even if two starts coincide, the box keeps at least one row, so the division by n below
        // cannot be by zero. The columns are treated alike.
        const std::int32_t y1 = std::max(y0 + 1, m_shrinkRows[static_cast<std::size_t>(y) + 1]);
        // Rows are addressed as exactly dw 32-bit pixels with the top row first, as the buffers
        // are laid out.
        std::uint32_t* out = target + static_cast<std::size_t>(y) * dw;
        for (std::int32_t x = left; x < right; ++x) {
            const std::int32_t x0 = m_shrinkColumns[static_cast<std::size_t>(x)];
            const std::int32_t x1 =
                std::max(x0 + 1, m_shrinkColumns[static_cast<std::size_t>(x) + 1]);
            std::uint32_t r = 0, g = 0, b = 0;
            for (std::int32_t sy = y0; sy < y1; ++sy) {
                const std::uint32_t* row = source + static_cast<std::size_t>(sy) * lw;
                for (std::int32_t sx = x0; sx < x1; ++sx) {
                    const std::uint32_t c = row[sx];
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
            }
            const std::uint32_t n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            // Each channel is averaged on its own and cut down: four reds of 10, 20, 30 and 41 add
            // up to 101 and give 25. The top byte is left 0.
            out[x] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
        }
    }
    return true;
}

// Tells how long the next RunTick may wait: not at all with events queued, otherwise at most until
// the sound player's next poll.
std::uint32_t EngineSystem::NextTickDelay() {
    if (m_core.EventCount()) return 0;
    std::uint32_t delay = m_core.GetSoundPlayer()->UntilNextPoll();
    // A dirty screen waits for a visible window (the host asks again when it paints).
    bool dirty = GetScreen() && GetScreen()->IsDirty() && m_hLogicalDC && IsMainWindowVisible();
    std::uint32_t applies = m_core.UntilNextApply();
    // A dirty screen waits only for the next frame, while an apply waits for its own time or the
    // next frame, whichever is later. With sound 100, frame 12 and apply 40 the delay is 40, or 12
    // when dirty. INFINITE means no apply is waiting.
    if (dirty || applies != INFINITE)
        delay = std::min(delay, std::max(m_core.UntilNextFrame(), dirty ? 0 : applies));
    return delay;
}

std::uint32_t EngineSystem::Present(CDC* dc) {
    // Draws nothing before InitScreen has finished or after Cleanup, both through m_dwScreenReady.
    if (m_dwScreenReady && m_hPresentDC && dc && dc->GetSafeHdc())
        BitBlt(dc->GetSafeHdc(), 0, 0, m_nDeviceWidth, m_nDeviceHeight, m_hPresentDC, 0, 0,
               SRCCOPY);
    return 0;
}

bool EngineSystem::DrawDebugOverlay() {
    if (!m_dwShowFps && !m_dwShowInvalid) return false;
    if (!m_hOverlayDC) return false;
    // The marks are drawn on a copy, because the logical picture is carried over to the next frame
    // and is redrawn only where it is dirty.
    BitBlt(m_hOverlayDC, 0, 0, m_nLogicalWidth, m_nLogicalHeight, m_hLogicalDC, 0, 0, SRCCOPY);
    OnDrawOverlay();
    if (m_dwShowFps) {
        char text[32];
        int n = std::snprintf(text, sizeof(text), "FCT:%d", m_nAverageFrameTime);
        TextOut(m_hOverlayDC, 0, 0, text, n);
    }
    if (m_dwShowInvalid) {
        // Rectangle fills with the current brush; the null brush leaves just the outline in the
        // overlay pen, so the picture stays visible.
        HGDIOBJ oldBrush = SelectObject(m_hOverlayDC, GetStockObject(NULL_BRUSH));
        for (const RECT& r : GetScreen()->DirtyList())
            Rectangle(m_hOverlayDC, r.left, r.top, r.right, r.bottom);
        SelectObject(m_hOverlayDC, oldBrush);
    }
    return true;
}

std::uint32_t EngineSystem::OnAfterRender() {
    Screen* screen = GetScreen();
    std::uint32_t rendered = screen->GetRendered();
    // Reading also resets the value, so the next frame starts from 0; a second call in the same
    // frame would return 0.
    screen->SetRendered(0);
    return rendered;
}

// OnExit runs first, while everything still exists. The timers and the shared interpreter pointer
// are withdrawn before the core shuts down. The device buffer is left to the destructor.
void EngineSystem::Cleanup() {
    OnExit();
    if (CZRGameTableView* view = FindEngineTableView()) view->KillEngineTimers();
    ResourceManager* resources = ResourceManager::GetInstance();
    if (m_pInterpreter && resources->GetInterpreter() == m_pInterpreter)
        resources->SetInterpreter(nullptr);
    m_core.Shutdown();
    // Cleared so that neither the destructor nor a console command uses the interpreter after the
    // shutdown.
    m_pInterpreter = nullptr;
    resources->Release();
    ReleaseLogicalBuffers();
    m_dwScreenReady = 0;
    Log("Plinth系统清理完毕...!");
}

// ---------------------------------------------------------------------------------------------
// Input.

void EngineSystem::OnMouseLeaveWindow() {
    if (MouseManager* mouse = GetMouseManager()) mouse->Reset();
}

void EngineSystem::OnMouseMove(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    // The window reports device pixels, while the mouse manager works on the logical screen.
    const POINT p = DeviceToLogical(POINT{x, y});
    if (MouseManager* mouse = GetMouseManager()) mouse->OnMouseMove(p.x, p.y, flags);
}

void EngineSystem::OnMouseWheel(std::uint32_t flags, std::int32_t delta, std::int32_t x,
                                std::int32_t y) {
    const POINT p = DeviceToLogical(POINT{x, y});
    if (MouseManager* mouse = GetMouseManager()) mouse->OnMouseWheel(p.x, p.y, delta, flags);
}

// Defines the six button handlers with one body. The flags come first here but last in the
// manager's methods, and without a manager the event is dropped.
#define MOUSE_FORWARD(name)                                                        \
    void EngineSystem::name(std::uint32_t flags, std::int32_t x, std::int32_t y) { \
        if (MouseManager* mouse = GetMouseManager()) mouse->name(x, y, flags);     \
    }
MOUSE_FORWARD(OnMButtonUp)
MOUSE_FORWARD(OnMButtonDown)
MOUSE_FORWARD(OnLButtonUp)
MOUSE_FORWARD(OnLButtonDown)
MOUSE_FORWARD(OnRButtonUp)
MOUSE_FORWARD(OnRButtonDown)
#undef MOUSE_FORWARD

void EngineSystem::OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (MouseManager* mouse = GetMouseManager()) mouse->OnKeyDown(key, repeat, flags);
}

void EngineSystem::OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) {
    if (MouseManager* mouse = GetMouseManager()) mouse->OnKeyUp(key, repeat, flags);
}

void EngineSystem::OnHoverTimer(std::uint32_t timerId) {
    if (MouseManager* mouse = GetMouseManager()) mouse->OnTimer(timerId);
}

// ---------------------------------------------------------------------------------------------
// Console.

std::uint32_t EngineSystem::OnConsoleCommand(const char* text) {
    if (!text) return 0;
    // The whole text must match, with the same case and no extra spaces. A known command returns
    // 1; null or other text returns 0.
    auto is = [&](const char* command) { return std::strcmp(text, command) == 0; };
    if (is("/showsystem")) {
        ResourceManager* resources = ResourceManager::GetInstance();
        // Counts and labels are paired by index, so an entry added to one needs its partner at the
        // same place in the other, and the 11 in both arrays and in the loop must change with
        // them.
        std::uint32_t counts[11] = {
            static_cast<std::uint32_t>(m_core.EntityCount()),
            static_cast<std::uint32_t>(m_core.ControlCount()),
            static_cast<std::uint32_t>(m_core.ApplyCount() + m_core.GroupCount()),
            resources->GetResCount(),
            resources->GetPaletteCount(),
            static_cast<std::uint32_t>(m_core.ObjectCount()),
            resources->GetMemResSize(),
            static_cast<std::uint32_t>(m_core.EventCount()),
            static_cast<std::uint32_t>(resources->m_samples.size()),
            m_pInterpreter ? m_pInterpreter->GetScriptCount() : 0,
            m_pInterpreter ? m_pInterpreter->GetRunningCount() : 0,
        };
        static const char* const labels[11] = {"实体",   "控件",     "动画申请", "资源",
                                               "调色板", "核心类",   "系统内存", "消息",
                                               "音效",   "加载脚本", "运行脚本"};
        std::string text = "<rightmargin=20;leftmargin=20>";
        for (int i = 0; i < 11; ++i) {
            char line[160];
            std::snprintf(line, sizeof(line), " %s：<color=%d>%u<color=%d;break>", labels[i], 255,
                          counts[i], 0xffffff);
            text += line;
        }
        // Flag 1 gives an OK button and leaves the fade-out paused, so the box does not fade by
        // itself. The 100x80 is only a start size, as BuildMessageBox fits the plane to the text.
        ShowMessageBox(text.c_str(), 1, 1000, -1000, -1000, 100, 80, 0, 0, 0);
    } else if (is("/logon")) {
        m_dwLogging = 1;
    } else if (is("/logoff")) {
        m_dwLogging = 0;
    } else if (is("/showfps")) {
        m_dwShowFps = 1;
    } else if (is("/hidefps")) {
        m_dwShowFps = 0;
    } else if (is("/invalidate need")) {
        SetFullRedraw(false);
    } else if (is("/invalidate fullscreen")) {
        SetFullRedraw(true);
    } else if (is("/show invalidatearea")) {
        m_dwShowInvalid = 1;
    } else if (is("/hide invalidatearea")) {
        m_dwShowInvalid = 0;
    } else if (is("/endgame")) {
        const EngineWindowCalls& window = GetEngineWindowCalls();
        // The window callback may be unset or return null; the command then does nothing but still
        // counts as known.
        if (HWND main = window.mainWindow ? window.mainWindow() : nullptr)
            PostMessage(main, WM_QUIT, 0, 0);
    } else if (is("/showgameset")) {
        char text[512];
        // Each value takes three arguments, the colour, the number and the colour to go back to,
        // so the list must keep to the order of the format text.
        std::snprintf(text, sizeof(text),
                      "屏幕逻辑宽度:/c(%d)%d/c(%d)/n 屏幕逻辑高度:/c(%d)%d/c(%d)/n\t"
                      "屏幕设备宽度:/c(%d)%d/c(%d)/n 屏幕设备高度:/c(%d)%d/c(%d)/n "
                      "鼠标移动速度:/c(%d)%d/c(%d)/n",
                      255, m_nLogicalWidth, 0xffffff, 255, m_nLogicalHeight, 0xffffff, 255,
                      m_nDeviceWidth, 0xffffff, 255, m_nDeviceHeight, 0xffffff, 255, m_nMouseSpeed,
                      0xffffff);
        ShowMessageBox(text, 1, 1000, -1000, -1000, 100, 80, 0, 0, 0);
    } else if (is("/florvane")) {
        OnConsoleHook();
    } else {
        return 0;
    }
    return 1;
}
