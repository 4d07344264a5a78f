// The engine's renderer: a 32-bit frame composed each frame from the background and the items of
// layers 1 to 4 that touch a changed area, written to a back buffer whose changed rectangles (or
// the whole frame) are copied to the target device context. Also answers which entity lies under
// a point and converts between screen and world coordinates.
#pragma once

#include "engine/base/PixelBuffer.h"
#include "engine/core/ScreenLayer.h"
#include "engine/render/ImageRecord.h"
#include "platform/ui/gdi.h"
#include "platform/win/zeroed.h"

#include <cstdint>
#include <vector>

class ResourceManager;

struct BackgroundTile {
    std::uint32_t imageId;
    std::int32_t srcX;
    std::int32_t srcY;
    std::int32_t width;  // also the row pitch of the pixels
    std::int32_t height;
    std::uint8_t* pixels;
};

// A pixel buffer that owns its bytes, or lies over 32-bit pixels of a bitmap (Attach).
struct OwnedPixels {
    tavo::ZeroedVector<std::uint8_t> bytes;  // zero pages until drawn into
    PixelBuffer buffer{nullptr, 0, 0, 4, 0xff00ff};
    void Resize(std::int32_t width, std::int32_t height, std::uint32_t bytesPerPixel);
    void Attach(std::uint8_t* pixels, std::int32_t width, std::int32_t height);
    bool Attached() const { return buffer.pixels && bytes.empty(); }
    std::size_t Size() const {
        return std::size_t(buffer.width) * buffer.height * buffer.bytesPerPixel;
    }
};

// A top-down 32-bit DIB section of width x height (its pixels in *bits): the layout the frame is
// composed in.
HBITMAP CreateFrameBitmap(HDC dc, std::int32_t width, std::int32_t height, void** bits);

class Screen {
public:
    static constexpr int kLayers = 5;

    Screen();
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void Init(HDC target, std::int32_t width, std::int32_t height);
    void CreateBackBuffer(HDC target, std::int32_t width, std::int32_t height);
    bool CheckBackBuffer(HDC target, std::int32_t width, std::int32_t height);
    void SetSize(std::int32_t width, std::int32_t height);
    void InitLayerView(int layer, std::int32_t width, std::int32_t height);
    void Destroy();
    std::uint32_t SetPixelMode(std::uint32_t mode);
    void SetFullRedraw(std::uint32_t on) { m_dwFullRedraw = on ? 1 : 0; }
    std::uint32_t GetFullRedraw() const { return m_dwFullRedraw; }

    std::uint32_t SetBackMode(std::uint32_t mode) {
        m_dwBackMode = mode;
        return 999999;
    }
    std::uint32_t SetBackImage(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                               std::int32_t width, std::int32_t height, std::uint32_t flags);
    void RefreshBackground();
    std::uint32_t DrawBackground();
    void ComposeBackground(PixelBuffer* target);
    // The background of the given rectangles only (a solid colour or the composed buffer).
    void DrawBackgroundIn(const std::vector<RECT>& rects);

    void SetWorldSize(std::int32_t width, std::int32_t height);
    void ClampView();
    void SetViewCenter(std::int32_t x, std::int32_t y, std::uint32_t recompose);
    void MoveView(std::int32_t dx, std::int32_t dy);
    void GetView(ScreenView* out) const { *out = m_view; }
    const ScreenView& View() const { return m_view; }
    POINT ScreenToWorld(int layer, std::int32_t x, std::int32_t y) const;
    POINT WorldToScreen(int layer, std::int32_t x, std::int32_t y) const;
    bool WorldRectToScreen(int layer, RECT* rect) const;

    std::uint32_t AddItem(int layer, const char* name, std::uint32_t entityId,
                          EntityGeometry* geometry, double alpha, std::uint32_t visible,
                          EntityKindData* kind);
    void UpdateItem(int layer, std::uint32_t itemId, std::uint32_t visibility,
                    std::int32_t frontBase, double alpha, EntityGeometry* geometry);
    void RefreshItem(int layer, std::uint32_t itemId, std::uint32_t visibility,
                     std::int32_t frontBase, double alpha);
    void RemoveItem(int layer, std::uint32_t itemId);
    void RedrawItem(int layer, std::uint32_t itemId);
    void SetItemKind(int layer, std::uint32_t itemId, EntityKindData* kind);
    bool SetItemHitTest(int layer, std::uint32_t itemId, std::uint32_t on);
    std::uint32_t GetItemEntityId(int layer, std::uint32_t itemId);
    void SetFrontItem(std::uint32_t itemId) { m_layers[4].SetFrontItem(itemId); }
    void RemoveFrontItem(std::uint32_t itemId) { m_layers[4].RemoveFrontItem(itemId); }
    std::uint32_t GetFrontEntity() { return m_layers[4].GetFrontEntity(); }

    // -1 when nothing is dirty (nothing drawn or presented), else 0.
    std::int32_t Render(std::uint32_t now, HDC target);
    bool IsDirty() const;
    void InvalidateRect(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom);
    void InvalidateAll();
    std::uint32_t HitTest(std::int32_t x, std::int32_t y);

    std::uint32_t GetRendered() const { return m_dwRendered; }
    void SetRendered(std::uint32_t on) { m_dwRendered = on; }
    std::uint32_t GetFrameTime() const { return m_dwFrameTime; }
    // How many frames were composed (a frame with nothing dirty composes nothing).
    std::uint64_t GetComposeCount() const { return m_composeCount; }
    const std::vector<RECT>& DirtyList() const { return m_dirtyList; }
    ScreenLayer& Layer(int index) { return m_layers[index]; }
    PixelBuffer* FrameBuffer() { return &m_frame.buffer; }
    std::uint32_t GetBackMode() const { return m_dwBackMode; }
    std::uint8_t GetBytesPerPixel() const { return m_bytesPerPixel; }

    // Depth conversions of the frame for 16- and 24-bit devices (and back from 16 bits).
    static std::uint16_t PixelTo16(std::uint32_t pixel) {
        return static_cast<std::uint16_t>(((pixel >> 19) & 0x1F) << 11 |
                                          ((pixel >> 10) & 0x3F) << 5 | ((pixel >> 3) & 0x1F));
    }
    static std::uint32_t PixelFrom16(std::uint16_t p) {
        return ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3);
    }

private:
    void ReleaseBackBuffer();
    void CollectDirtyRects();
    void DrawLayer(int layer);
    void DrawItem(const RenderItem& item, const EntityKindData* kind, EntityGeometry* geometry,
                  double alpha);
    void DrawPlane(const EntityKindData* kind, EntityGeometry* geometry, double alpha);
    void DrawSequence(const EntityKindData* kind, EntityGeometry* geometry, double alpha);
    void DrawPointSet(const EntityKindData* kind, EntityGeometry* geometry, double alpha);
    void DrawParticles(const EntityKindData* kind);
    void WriteBitmapBits(HBITMAP bitmap);
    // The target bitmap's pixels when this frame may be composed straight in them (the whole
    // view is dirty and they are top-down 32-bit pixels of the view's size), else null.
    std::uint8_t* DirectTarget(HBITMAP targetBitmap) const;
    void ReadBitmapBits(HBITMAP bitmap, std::int32_t width, std::int32_t height,
                        OwnedPixels* buffer);
    void CaptureBackground();
    // The frame is composed straight into the back buffer's pixels when their sizes agree.
    void AttachFrame(std::int32_t width, std::int32_t height);

    std::uint8_t m_bitsPerPixel = 32;
    std::uint8_t m_bytesPerPixel = 4;
    std::uint32_t m_dwRendered = 0;
    std::uint32_t m_dwFullRedraw = 0;
    std::uint32_t m_pixelMode[3] = {};
    ResourceManager* m_pResources = nullptr;
    HBITMAP m_hBackBitmap = nullptr;
    std::uint8_t* m_pBackBits = nullptr;  // the back buffer's pixels (a 32-bit DIB section)
    std::int32_t m_nBackWidth = 0;
    std::int32_t m_nBackHeight = 0;
    HDC m_hBackDC = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    OwnedPixels m_frame;
    std::uint32_t m_dwBackMode = 4;
    OwnedPixels m_background;
    OwnedPixels m_frame16;
    OwnedPixels m_frame24;
    BackgroundTile m_tiles[100] = {};
    std::uint32_t m_dwTileCount = 0;
    std::int32_t m_nTileWidth = 0;
    std::int32_t m_nTileHeight = 0;
    std::uint32_t m_dwTilesPerRow = 0;
    std::uint32_t m_dwBackFlags = 0;
    COLORREF m_backColor = 0;
    ScreenView m_view{};
    ScreenLayer m_layers[kLayers];
    std::vector<RECT> m_dirtyList;
    std::uint32_t m_dwFrameTime = 0;
    std::uint64_t m_composeCount = 0;
    ImageRecord m_planeImage{};
};

// Fills the geometry's rectangle (or, turned, its bounding square) of buffer with the COLORREF.
void FillRectColor(PixelBuffer* buffer, EntityGeometry* geometry, COLORREF color);
