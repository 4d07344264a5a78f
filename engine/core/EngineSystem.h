// The engine's root object: one per table, derived by the game's scene, which overrides its
// hooks. It owns the core, the screen buffers (logical, overlay, device) and the mouse manager,
// runs the frame (events, animations, compose, present), the system commands, the console and
// the creation API of entities, images, text, controls and message boxes.
#pragma once

#include "engine/core/CoreObject.h"
#include "engine/core/EngineCore.h"
#include "engine/core/EntityKinds.h"
#include "engine/core/ScreenLayer.h"
#include "platform/ui/gdi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class AdvancedButton;
class CloseButton;
class BUTTONFRAME;
class MouseManager;
class ResourceManager;
class ScriptInterpreter;
class TextRenderer;
class CDC;
struct ImageRecord;
struct MouseState;

// What ShowMessageBox hands to BuildMessageBox.
struct MessageBoxDesc {
    std::uint32_t flags;  // 1 an OK button; 8 with 1 also a Cancel button
    char text[1024];
    std::uint32_t okCode;
    std::uint32_t cancelCode;
    std::uint32_t target;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t planeId;
    std::uint32_t duration;
};

class EngineSystem : public CoreObject {
public:
    EngineSystem();
    ~EngineSystem() override;

    // Hooks (the game's scene overrides them).
    virtual std::uint32_t CanStart() { return 1; }
    virtual std::uint32_t InitSettings();
    virtual void OnBeforeInit() {}
    virtual void OnScreenCreated() {}
    virtual void LoadResources() {}
    virtual void InitData() {}
    virtual void StartGame() {}
    virtual void OnTimer(std::uint32_t) {}
    virtual std::uint32_t OnGameEvent(EventRecord) { return 1; }
    virtual void OnExit() {}
    virtual void OnLayout() {}
    virtual void OnBeforeRender() {}
    virtual void ReservedHook(std::uint32_t, std::uint32_t) {}
    virtual void InitDefaultFont();
    virtual void BuildMessageBox(MessageBoxDesc* desc);
    virtual std::uint32_t OnConsoleCommand(const char* text);
    virtual void OnMouseLeaveWindow();
    virtual void OnMouseEnterWindow() {}
    virtual void ResizeScreen(CDC* dc, std::int32_t w, std::int32_t h);
    virtual void OnDrawOverlay() {}
    virtual void OnConsoleHook() {}
    virtual std::uint32_t OnSystemHook1(void*) { return 0; }
    virtual std::uint32_t OnSystemHook2() { return 0; }
    virtual void CreateScriptEngine();
    virtual std::uint32_t OnAfterRender();
    virtual void OnMouseMove(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnMouseWheel(std::uint32_t flags, std::int32_t delta, std::int32_t x,
                              std::int32_t y);
    virtual void OnMButtonUp(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnMButtonDown(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnLButtonUp(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnLButtonDown(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnRButtonUp(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnRButtonDown(std::uint32_t flags, std::int32_t x, std::int32_t y);
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnHoverTimer(std::uint32_t timerId);

    // Start, screen, frame and clean-up.
    void Init();
    void InitScreen(CDC* dc, std::int32_t deviceW, std::int32_t deviceH);
    void CreateLogicalBuffers(HDC dc, std::int32_t w, std::int32_t h);
    void CreateDeviceBuffer(HDC dc, std::int32_t w, std::int32_t h);
    void Cleanup();
    bool IsFrameDue() { return m_core.IsRenderDue(); }
    // Composes what changed (nothing when nothing is dirty); the changed rectangles of the
    // window are kept for ChangedRects.
    void ComposeFrame();
    // The window's rectangles (device coordinates) that the last composed frame changed: empty
    // when it composed nothing, the whole window when the debug overlay is shown. The host
    // invalidates only these.
    const std::vector<RECT>& ChangedRects() const { return m_changed; }
    // Milliseconds until the frame timer has something to do: 0 when an event waits, the time
    // to the next frame while something is dirty or animates, the music's next check while it
    // loops, else INFINITE (the timer may sleep until WakeEngineHost).
    std::uint32_t NextTickDelay();
    std::uint32_t Present(CDC* dc);
    bool DrawDebugOverlay();
    // One tick of the frame timer: the event pump, and when the frame interval has passed the
    // frame itself (before-render hook, animations when pending, compose, after-render hook).
    // True when a frame ran.
    bool RunTick();
    void GetDeviceRect(RECT* out) const;
    void SetFrameInterval(std::uint32_t ms);
    std::uint32_t GetFrameInterval() const { return m_dwFrameInterval; }
    void Log(const char* text);
    MouseManager* GetMouseManager() const;
    Screen* GetScreen() const { return m_core.GetScreen(); }
    EngineCore* GetEngineCore() { return &m_core; }
    void InvalidateAll();
    void SetFullRedraw(bool on);
    void RefreshBackground();
    void ShowFps(bool on) { m_dwShowFps = on; }
    void ShowInvalidAreas(bool on) { m_dwShowInvalid = on; }
    bool IsScreenReady() const { return m_dwScreenReady != 0; }
    bool IsLogging() const { return m_dwLogging != 0; }
    void SetAverageFrameTime(std::int32_t ms) { m_nAverageFrameTime = ms; }
    void SetWindowOrigin(std::int32_t x, std::int32_t y) {
        m_nOriginX = x;
        m_nOriginY = y;
    }
    // The least size the scene can be laid out in (0 x 0: any size; InitSettings clears it, so
    // a scene sets it afterwards, before its screen is made). A device smaller than it in either
    // direction gets a logical screen of the device's proportions, the smallest that holds the
    // least size: the scene is laid out there, each frame is shrunk into the device (the same
    // scale both ways) and the mouse's points are mapped back. The logical screen's long side
    // stops at kMaxLogicalStretch times the least size's (or the device's side, when longer):
    // beyond those proportions the picture is shrunk more one way than the other.
    static constexpr std::int32_t kMaxLogicalStretch = 4;
    void SetLeastLogicalSize(std::int32_t w, std::int32_t h) {
        m_nLeastWidth = std::max(w, 0);
        m_nLeastHeight = std::max(h, 0);
    }
    // The logical screen's size for a device of w x h: the device's own, or the one above.
    SIZE LogicalSizeFor(std::int32_t w, std::int32_t h) const;
    // A point of the device (the host window's client area) on the logical screen, and back.
    POINT DeviceToLogical(POINT p) const;
    POINT LogicalToDevice(POINT p) const;
    std::int32_t GetLogicalWidth() const { return m_nLogicalWidth; }
    std::int32_t GetLogicalHeight() const { return m_nLogicalHeight; }
    std::int32_t GetDeviceWidth() const { return m_nDeviceWidth; }
    std::int32_t GetDeviceHeight() const { return m_nDeviceHeight; }
    // The DC that holds the frame to show (null before the first frame).
    HDC GetPresentDC() const { return m_hPresentDC; }
    HDC GetLogicalDC() const { return m_hLogicalDC; }

    // Events and system commands.
    std::uint32_t SendEvent(EventRecord* event, std::uint32_t mode);
    std::uint32_t PostEventTo(std::uint32_t code, void* param, std::uint32_t target,
                              std::uint32_t mode);
    void PumpEvents();
    std::uint32_t DispatchSystemCommand(EventRecord event);
    std::uint32_t OnLookCommand(EventRecord event);
    std::uint32_t OnMouseCommand(EventRecord event);
    std::uint32_t OnButtonFrameCommand(EventRecord event);

    // Entities.
    Entity* GetEntity(std::uint32_t id) const { return m_core.FindEntity(id); }
    std::uint32_t AddChildEntity(std::uint32_t parentId, std::uint32_t childId,
                                 std::uint32_t flags) {
        return m_core.AddChildEntity(parentId, childId, flags);
    }
    std::uint32_t AddChildEntityPtr(Entity* parent, Entity* child, std::uint32_t flags) {
        return parent ? parent->AddChild(child, flags) : 0;
    }

    // Controls.
    ControlRecord* NewControl() { return m_core.NewControl(); }
    ControlRecord* CreateControl(std::uint32_t entityId, std::uint32_t flags) {
        return m_core.CreateControl(entityId, flags);
    }
    std::uint32_t BindControl(ControlRecord* control, Entity* entity, std::uint32_t flags) {
        return m_core.BindControl(control, entity, flags);
    }
    std::uint32_t UnbindControl(std::uint32_t controlId) {
        return m_core.UnbindControlById(controlId);
    }
    static std::uint32_t SetControlEvent(ControlRecord* control, std::uint32_t slot,
                                         std::uint32_t code);
    static std::uint32_t SetControlSystemEvent(ControlRecord* control, std::uint32_t slot,
                                               std::uint32_t base);
    std::uint32_t SetMouseEvent(std::uint32_t slot, std::uint32_t code, std::uint32_t target);
    void SetHoverTime(std::uint32_t ms);
    void GetMousePos(POINT* out) const;
    void BT_Show(ControlRecord* control, std::uint32_t show);
    void BT_Enable(ControlRecord* control, std::uint32_t enable);
    std::uint32_t BT_Move(ControlRecord* control, std::int32_t x, std::int32_t y);
    void BT_SetBackColor(ControlRecord* control, std::uint32_t color);
    void ShowObject(Entity* entity, std::uint32_t show);
    std::uint32_t MoveObject(Entity* entity, std::int32_t x, std::int32_t y);
    bool IsMouseOver(Entity* entity) const;
    std::uint32_t DeleteLater(std::uint32_t entityId);
    void FlushDeletes();
    std::size_t PendingDeletes() const { return m_deferred.size(); }
    AdvancedButton* CreateAdvancedButton(std::uint32_t clickCode, std::int32_t x, std::int32_t y,
                                         std::int32_t w, std::int32_t h, std::uint32_t visible);
    CloseButton* CreateCloseButton(std::uint32_t target, std::uint32_t code, void* param,
                                   std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                   std::uint32_t visible);
    BUTTONFRAME* CreateButtonFrame(std::int32_t count, ImageFrameList* frames);

    // Applies.
    std::uint32_t AddApply(std::uint32_t entityId, const ApplyParams& params,
                           ApplyCallback callback, std::uint32_t group, std::uint32_t flags,
                           std::uint32_t pauser, std::uint32_t level) {
        return m_core.AddApply(entityId, params, callback, group, flags, pauser, level);
    }
    std::uint32_t AddApplyBlock(std::uint32_t entityId, const ApplyParams& params,
                                ApplyCallback callback, std::uint32_t group, std::uint32_t flags,
                                std::uint32_t pauser, std::uint32_t level) {
        return m_core.AddApplyBlock(entityId, &params, callback, group, flags, pauser, level);
    }
    std::uint32_t StartMove(Entity* entity, std::uint32_t group, std::int32_t x, std::int32_t y,
                            std::int32_t speed, std::int32_t period, std::uint32_t code,
                            void* param, std::uint32_t target);
    std::uint32_t StartMoveEx(Entity* entity, std::uint32_t group, std::int32_t x, std::int32_t y,
                              std::int32_t speed, std::int32_t speedBound, std::int32_t speedStep,
                              double speedFactor, std::int32_t period, std::uint32_t code,
                              void* param, std::uint32_t target, std::uint32_t removeAtEnd);
    std::uint32_t StartDelay(std::uint32_t ms, std::uint32_t code, void* param,
                             std::uint32_t target, std::uint32_t group);
    std::uint32_t StartTimedEvent(std::uint32_t period, std::uint32_t code, void* param,
                                  std::uint32_t target, std::uint32_t group);
    std::uint32_t StartFrames(Entity* image, std::uint32_t mode, std::int32_t count,
                              std::uint32_t startFrame, std::uint32_t group, std::uint32_t code,
                              void* param, std::uint32_t target);
    std::uint32_t StartRemove(Entity* entity, std::uint32_t group, std::uint32_t target,
                              std::uint32_t code, void* param);
    std::uint32_t StartShowHide(Entity* entity, std::uint32_t show, std::uint32_t group,
                                std::uint32_t period, std::uint32_t code, void* param,
                                std::uint32_t removeAtEnd);
    std::uint32_t StartFade(Entity* entity, double step, double target, std::uint32_t group,
                            std::uint32_t period, std::uint32_t code, void* param,
                            std::uint32_t removeAtEnd, std::uint32_t eventTarget);
    std::uint32_t StartResize(Entity* entity, std::int32_t w, std::int32_t h, std::int32_t targetW,
                              std::int32_t targetH, std::int32_t stepW, std::int32_t stepH,
                              std::uint32_t group, std::uint32_t period, std::uint32_t code,
                              void* param, std::uint32_t target);
    std::uint32_t StartParticles(Entity* particles, std::uint32_t group, std::uint32_t code,
                                 void* param, std::uint32_t flags);
    void StopApplies(std::uint32_t entityId, std::uint32_t level, std::uint32_t mode);
    std::uint32_t PauseApply(std::uint32_t applyId, std::uint32_t pauser);
    std::uint32_t NewEventId() { return m_core.NewEventId(); }
    bool IsEventRunning(std::uint32_t group) const { return m_core.IsEventRunning(group); }

    // Message boxes.
    std::uint32_t ShowMessageBox(const char* text, std::uint32_t flags, std::uint32_t duration,
                                 std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                 std::uint32_t okCode, std::uint32_t cancelCode,
                                 std::uint32_t target);

    // Images, resources and text.
    static std::uint32_t LoadImageFile(const char* path, std::uint32_t preload, const char* name,
                                       std::uint32_t colourKey, std::uint32_t relative);
    static std::uint32_t LoadImageFileOnce(const char* path, const char* name,
                                           std::uint32_t relative);
    static ImageRecord* GetImage(std::uint32_t id);
    static void GetImageRecord(ImageRecord* out, std::uint32_t id);
    static void GetImageFrame(ImageFrame* out, std::uint32_t imageId, std::int32_t frame);
    static void GetImageFrameByName(ImageFrame* out, const char* name, std::int32_t frame);
    static ImageFrameList* NewImageFrameList(std::uint32_t flag);
    static void RemoveResources(const std::uint32_t* ids, std::uint32_t from, std::uint32_t to);
    static void SetResourceDir(const char* name);
    static void* NewMemRes(std::uint32_t size, void (*deleter)(void*), std::uint32_t unused);
    static ResourceManager* GetResourceManager();
    static ScriptInterpreter* GetInterpreter();
    static TextRenderer* GetTextRenderer();
    static void SetFont(std::int32_t size, std::int32_t weight, const char* face);
    static void SetTextColor(std::uint32_t color);
    static std::int32_t GetFontSize();
    std::uint32_t WritePlane(std::uint32_t planeId, std::int32_t x, std::int32_t y,
                             const char* text, TextRenderer* renderer);
    std::uint32_t DrawPlane(std::uint32_t planeId, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, std::uint32_t imageId, std::int32_t srcX,
                            std::int32_t srcY, std::int32_t srcW, std::int32_t srcH,
                            std::uint32_t unused1, double angle, double alpha,
                            std::uint32_t drawFlags, std::uint32_t unused2);
    std::uint32_t DrawPlaneTopLeft(std::uint32_t planeId, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h, std::uint32_t imageId,
                                   std::int32_t srcX, std::int32_t srcY, std::int32_t srcW,
                                   std::int32_t srcH, std::uint32_t unused1, double angle,
                                   double alpha, std::uint32_t drawFlags, std::uint32_t unused2);
    ImageEntity* CreateImage(std::int32_t layer, std::int32_t x, std::int32_t y,
                             std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                             std::int32_t w, std::int32_t h, const char* name,
                             std::uint32_t backColor);
    ImageEntity* CreateImageEx(std::int32_t layer, std::int32_t x, std::int32_t y,
                               std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                               std::int32_t w, std::int32_t h, std::uint32_t unused,
                               const char* name, std::uint32_t backColor);
    PlaneEntity* CreatePlane(std::int32_t layer, std::int32_t x, std::int32_t y, std::int32_t w,
                             std::int32_t h, std::uint32_t background, const char* name);
    PlaneEntity* CreatePlaneNoName(std::int32_t layer, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h, std::uint32_t background);
    SequenceEntity* CreateSequence(std::int32_t layer, std::int32_t x, std::int32_t y,
                                   FrameStrip* strip, const char* name);
    ParticleEntity* CreateParticles(std::int32_t layer, std::int32_t x, std::int32_t y,
                                    std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                                    std::int32_t w, std::int32_t h, std::uint32_t unused,
                                    ParticleMaker maker, ParticleStepper step, const char* name);

    // View.
    void SetViewCenter(std::int32_t x, std::int32_t y);
    void GetView(ScreenView* out) const;
    std::int32_t GetViewWidth() const;
    std::int32_t GetViewHeight() const;
    std::int32_t GetWorldWidth() const;
    std::int32_t GetWorldHeight() const;

    // Settings (InitSettings zeroes them; a scene may change them before the screen exists).
    std::int32_t m_nMouseSpeed = 0;
    std::uint32_t m_dwFixedLogicalSize = 0;
    std::int32_t m_nLogicalWidth = 0;
    std::int32_t m_nLogicalHeight = 0;
    std::int32_t m_nDeviceWidth = 0;
    std::int32_t m_nDeviceHeight = 0;

protected:
    std::int32_t m_nOriginX = 0;
    std::int32_t m_nOriginY = 0;
    std::int32_t m_nLeastWidth = 0;
    std::int32_t m_nLeastHeight = 0;
    std::int32_t m_nAverageFrameTime = 0;
    EngineCore m_core;
    HDC m_hLogicalDC = nullptr;
    HBITMAP m_hLogicalBitmap = nullptr;
    HGDIOBJ m_hLogicalOld = nullptr;
    HDC m_hOverlayDC = nullptr;
    HBITMAP m_hOverlayBitmap = nullptr;
    HGDIOBJ m_hOverlayOld = nullptr;
    HPEN m_hOverlayPen = nullptr;
    HDC m_hDeviceDC = nullptr;
    HBITMAP m_hDeviceBitmap = nullptr;
    HGDIOBJ m_hDeviceOld = nullptr;
    HDC m_hPresentDC = nullptr;
    std::uint32_t m_dwFrameInterval = 0;
    std::uint32_t m_dwShowFps = 0;
    std::uint32_t m_dwScreenReady = 0;
    std::uint32_t m_dwLogging = 0;
    std::uint32_t m_dwShowInvalid = 0;
    std::vector<std::uint32_t> m_deferred;
    std::vector<RECT> m_changed;
    std::uint32_t m_dwLastPump = 0;
    std::uint32_t m_dwMouseControl = 0;  // the mouse manager, by its control id
    ScriptInterpreter* m_pInterpreter = nullptr;

private:
    void ReleaseLogicalBuffers();
    void ReleaseDeviceBuffer();
    // Shrinks the part of the logical picture under a device rectangle into the device buffer:
    // each device pixel the mean of the logical pixels it covers (what a halftone stretch of the
    // whole picture gives there), so a frame stretches only what it changed. False when the
    // buffers have no pixels of their own to read (then the whole picture is stretched).
    bool ShrinkIntoDevice(const RECT& device);
    // After new buffers: the whole composed picture shrunk into the device, when it is shrunk.
    void ShrinkWholePicture();
    void* m_pLogicalBits = nullptr;
    void* m_pDeviceBits = nullptr;
    // The first logical column (row) under each device column (row), one past the last at the
    // end: the shrink's spans, made again when either size changes.
    std::vector<std::int32_t> m_shrinkColumns;
    std::vector<std::int32_t> m_shrinkRows;
    std::uint32_t EdgeScroll(const MouseState& state);
    std::uint32_t StartApply(Entity* entity, const ApplyParams& params, ApplyCallback callback,
                             std::uint32_t group, std::uint32_t flags);
    template <typename T>
    T* MakeControlObject(T* object);
};

// Registers an engine object, attaches it, gives it a control record that it owns and runs its
// OnInit: how the mouse manager, the interpreter, buttons and frames are made.
template <typename T>
T* EngineSystem::MakeControlObject(T* object) {
    m_core.RegisterObject(object);
    object->AttachCore(&m_core);
    object->SetControlRecord(m_core.NewControl());
    object->OnInit();
    return object;
}
