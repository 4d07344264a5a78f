// The engine system's creation API: images and resources, text, planes, entities of each kind
// and the view.
#include "engine/base/EngineUtil.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Screen.h"
#include "engine/render/Blitter.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"
#include "platform/win/gbk.h"

#include <cstring>

// Serves as a thin layer over the shared ResourceManager and the core: it loads and looks up
// images, writes and draws on plane canvases, creates entities and answers view queries. Creation
// follows one path: CreateEntity makes the entity by kind, Init fills in the data of that kind,
// and Attached puts it on a layer or removes it again, so a caller ends up with an attached entity
// or null. Images and planes are named by id and looked up again at each use. Font settings, plane
// writing and new planes share the resource manager's text renderer.
std::uint32_t EngineSystem::LoadImageFile(const char* path, std::uint32_t preload, const char* name,
                                          std::uint32_t colourKey, std::uint32_t relative) {
    ResourceManager* resources = ResourceManager::GetInstance();
    std::uint32_t id = resources->AddRes(path, name, ".imge", preload, relative);
    if (!id) return 0;
    // 0xff00ff is the key that needs no conversion, the same one DrawPlane passes to the blitter.
    // With another key the image is fetched at once and converted; if it cannot be fetched, the id
    // is still returned, without the conversion.
    if (colourKey != 0xff00ff) {
        if (ImageRecord* image = resources->GetImage(id)) KeyImageToColor(image, colourKey);
    }
    return id;
}

// Answers the id already registered under the name, and adds the resource only when there is none.
// Without a name the file stem is used for both the search and the registration, so two paths with
// the same stem share the image that was loaded first.
std::uint32_t EngineSystem::LoadImageFileOnce(const char* path, const char* name,
                                              std::uint32_t relative) {
    char stem[MAX_PATH];
    const char* resName = name ? name : GetFileStem(path ? path : "", stem);
    ResourceManager* resources = ResourceManager::GetInstance();
    if (std::uint32_t id = resources->FindImage(resName)) return id;
    return resources->AddRes(path, resName, ".imge", 1, relative);
}

ImageRecord* EngineSystem::GetImage(std::uint32_t id) {
    return ResourceManager::GetInstance()->GetImage(id);
}

// An unknown id yields a value-initialised record, so the caller need not clear out beforehand.
void EngineSystem::GetImageRecord(ImageRecord* out, std::uint32_t id) {
    ImageRecord* image = GetImage(id);
    *out = image ? *image : ImageRecord{};
}

// Describes one frame of an image whose frames are stacked vertically: the source x stays 0 and
// the source y is the frame index times frameHeight. Id 0, an unknown image or one without frames
// gives an empty ImageFrame; the frameCount test also keeps the modulo below from dividing by
// zero.
void EngineSystem::GetImageFrame(ImageFrame* out, std::uint32_t imageId, std::int32_t frame) {
    ImageRecord* image = imageId ? GetImage(imageId) : nullptr;
    if (!image || !image->frameCount) {
        *out = ImageFrame{};
        return;
    }
    // Frame numbers wrap in both directions. With 4 frames, 5 becomes 1; -1 % 4 stays -1 in C++,
    // so the added count makes it 3. The cast to signed is needed, since an unsigned modulo would
    // turn -1 into a huge number first.
    std::int32_t index = frame % static_cast<std::int32_t>(image->frameCount);
    if (index < 0) index += image->frameCount;
    *out = ImageFrame{imageId,      0, index * image->frameHeight, image->width, image->frameHeight,
                      image->pixels};
}

// A name for which FindImage answers 0 ends as an empty frame, through the id test in
// GetImageFrame.
void EngineSystem::GetImageFrameByName(ImageFrame* out, const char* name, std::int32_t frame) {
    GetImageFrame(out, ResourceManager::GetInstance()->FindImage(name), frame);
}

ImageFrameList* EngineSystem::NewImageFrameList(std::uint32_t flag) {
    auto* list = static_cast<ImageFrameList*>(
        ResourceManager::GetInstance()->NewMemRes(sizeof(ImageFrameList), nullptr, 0));
    // The block is raw memory from the resource manager, registered without a deleter, so each
    // field is set here before the list is handed out.
    if (list) *list = ImageFrameList{nullptr, 0, 0, flag};
    return list;
}

// The range is half open: from 2 and to 5 remove ids[2], ids[3] and ids[4], and from >= to removes
// nothing. Zero entries count as unused slots. The array is left as it was, so the caller must not
// go on using the ids in it.
void EngineSystem::RemoveResources(const std::uint32_t* ids, std::uint32_t from, std::uint32_t to) {
    if (!ids) return;
    for (std::uint32_t i = from; i < to; ++i) {
        if (ids[i]) ResourceManager::GetInstance()->RemoveRes(ids[i]);
    }
}

// The resource path is the program directory, the name and a closing backslash; a null name adds
// only the backslash.
void EngineSystem::SetResourceDir(const char* name) {
    char path[MAX_PATH];
    std::string full = std::string(GetProgramDir()) + (name ? name : "") + "\\";
    GbkCopy(path, sizeof(path), full.c_str());  // cut to the path text, never mid-character
    ResourceManager::GetInstance()->SetResPath(path);
}

void* EngineSystem::NewMemRes(std::uint32_t size, void (*deleter)(void*), std::uint32_t unused) {
    return ResourceManager::GetInstance()->NewMemRes(size, deleter, unused);
}

ResourceManager* EngineSystem::GetResourceManager() {
    return ResourceManager::GetInstance();
}

ScriptInterpreter* EngineSystem::GetInterpreter() {
    return ResourceManager::GetInstance()->GetInterpreter();
}

TextRenderer* EngineSystem::GetTextRenderer() {
    return ResourceManager::GetInstance()->GetTextRenderer();
}

// Changes the shared renderer, so it also affects later WritePlane calls that pass no renderer of
// their own, until the font is set again.
void EngineSystem::SetFont(std::int32_t size, std::int32_t weight, const char* face) {
    GetTextRenderer()->SetFont(size, weight, face, 0, 0);
}

void EngineSystem::SetTextColor(std::uint32_t color) {
    GetTextRenderer()->SetColor(color);
}

std::int32_t EngineSystem::GetFontSize() {
    TextStyle style;
    GetTextRenderer()->GetStyle(style);
    return style.size;
}

// Draws text straight into the canvas pixels of a plane. The dynamic_cast gives null both for an
// unknown id and for an entity of another kind, and both cases are logged and answered with 0. A
// null text on a valid plane draws nothing but still counts as success.
std::uint32_t EngineSystem::WritePlane(std::uint32_t planeId, std::int32_t x, std::int32_t y,
                                       const char* text, TextRenderer* renderer) {
    auto* plane = dynamic_cast<PlaneEntity*>(m_core.FindEntity(planeId));
    PlaneCanvas* canvas = plane ? plane->Canvas() : nullptr;
    if (!canvas || !canvas->pixels) {
        WriteGameLog("写平面错误,目标不存在!");
        return 0;
    }
    if (!renderer) renderer = GetTextRenderer();
    if (text)
        renderer->DrawText(canvas->pixels, canvas->width, canvas->height, x, y, text, planeId);
    return 999999;
}

// Blits part of an image into a plane's canvas, with x and y as the centre of the drawn area.
// Answers 0 when the plane or image is not found or the area lies outside the canvas, and non-zero
// once the blit has been issued.
std::uint32_t EngineSystem::DrawPlane(std::uint32_t planeId, std::int32_t x, std::int32_t y,
                                      std::int32_t w, std::int32_t h, std::uint32_t imageId,
                                      std::int32_t srcX, std::int32_t srcY, std::int32_t srcW,
                                      std::int32_t srcH, std::uint32_t, double angle, double alpha,
                                      std::uint32_t drawFlags, std::uint32_t) {
    auto* plane = dynamic_cast<PlaneEntity*>(m_core.FindEntity(planeId));
    PlaneCanvas* canvas = plane ? plane->Canvas() : nullptr;
    if (!canvas || !canvas->pixels) {
        WriteGameLog("画平面错误,目标不存在!");
        return 0;
    }
    ImageRecord* image = GetImage(imageId);
    if (!image) return 0;
    // A destination size of 0 means the source size, so the image is drawn unscaled in that
    // direction. This must come before the radius and the bounds, which are computed from w and h.
    if (w == 0) w = srcW;
    if (h == 0) h = srcH;
    // No entity exists for this drawing, so a temporary geometry stands in for one. World and
    // screen position are the same here because the coordinates are already those of the canvas.
    EntityGeometry g{};
    g.angle = angle;
    g.x = g.screenX = x;
    g.y = g.screenY = y;
    g.width = w;
    g.height = h;
    g.radius = EntityRadius(w, h);
    g.drawFlags = drawFlags;
    std::int32_t left, top, right, bottom;
    // The bounds only decide whether to draw at all. A turned image may reach any point within its
    // radius, so a square of that radius is tested. An unturned one uses its exact box: x 100 and
    // w 51 give left 100 - 26 = 74 and right 125.
    if (angle != 0.0) {
        left = x - g.radius;
        right = x + g.radius;
        top = y - g.radius;
        bottom = y + g.radius;
    } else {
        left = x - (w + 1) / 2;
        top = y - (h + 1) / 2;
        right = left + w;
        bottom = top + h;
    }
    if (right < 0 || left >= canvas->width || top >= canvas->height || bottom < 0) return 0;
    // The target wraps the canvas memory without copying it, so the blit changes the plane
    // directly.
    PixelBuffer target{reinterpret_cast<std::uint8_t*>(canvas->pixels), canvas->width,
                       canvas->height, 4, 0xff00ff};
    BlitImage(&target, &g, *image, srcX, srcY, srcW, srcH, alpha, 0xff00ff);
    return 999999;
}

// Turns a top left corner into the centre DrawPlane expects: x 10 with w 50 becomes 35, from which
// DrawPlane gets left 35 - 25 = 10 again.
std::uint32_t EngineSystem::DrawPlaneTopLeft(std::uint32_t planeId, std::int32_t x, std::int32_t y,
                                             std::int32_t w, std::int32_t h, std::uint32_t imageId,
                                             std::int32_t srcX, std::int32_t srcY,
                                             std::int32_t srcW, std::int32_t srcH,
                                             std::uint32_t unused1, double angle, double alpha,
                                             std::uint32_t drawFlags, std::uint32_t unused2) {
    return DrawPlane(planeId, x + w / 2, y + h / 2, w, h, imageId, srcX, srcY, srcW, srcH, unused1,
                     angle, alpha, drawFlags, unused2);
}

namespace {
// Attaches a created entity, or removes it again when it cannot be attached.
template <typename T>
T* Attached(EngineCore& core, T* entity, std::int32_t layer) {
    if (!entity) return nullptr;
    // The core owns the entity, so RemoveEntity ends its life and the pointer passed in must not
    // be used afterwards. Callers therefore go on with the returned value only.
    if (!entity->AttachToLayer(core.GetScreen(), layer)) {
        core.RemoveEntity(entity->GetId());
        return nullptr;
    }
    return entity;
}
}  // namespace

ImageEntity* EngineSystem::CreateImage(std::int32_t layer, std::int32_t x, std::int32_t y,
                                       std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                                       std::int32_t w, std::int32_t h, const char* name,
                                       std::uint32_t backColor) {
    // A size below 1 is taken from the image, each direction on its own, and the height is that of
    // one frame, not of the whole strip. For an image 200 wide with frames 50 high, w 0 and h 30
    // give 200 by 30. If the image is not found, the sizes stay as passed.
    if (imageId && (w < 1 || h < 1)) {
        if (ImageRecord* image = GetImage(imageId)) {
            if (w < 1) w = image->width;
            if (h < 1) h = image->frameHeight;
        }
    }
    // The static_cast relies on BIT_SINGLE making an ImageEntity, so kind and cast must be changed
    // together. The fixed arguments mean angle 0, z 1, not visible and alpha 1.0: the caller has
    // to show the entity itself.
    auto* entity = static_cast<ImageEntity*>(
        m_core.CreateEntity(BIT_SINGLE, name, x, y, w, h, 0.0, 1, 0, 1.0));
    entity->Init(imageId, srcX, srcY, w, h, backColor);
    return Attached(m_core, entity, layer);
}

ImageEntity* EngineSystem::CreateImageEx(std::int32_t layer, std::int32_t x, std::int32_t y,
                                         std::uint32_t imageId, std::int32_t srcX,
                                         std::int32_t srcY, std::int32_t w, std::int32_t h,
                                         std::uint32_t, const char* name, std::uint32_t backColor) {
    return CreateImage(layer, x, y, imageId, srcX, srcY, w, h, name, backColor);
}

PlaneEntity* EngineSystem::CreatePlane(std::int32_t layer, std::int32_t x, std::int32_t y,
                                       std::int32_t w, std::int32_t h, std::uint32_t background,
                                       const char* name) {
    auto* plane =
        static_cast<PlaneEntity*>(m_core.CreateEntity(BIT_PLANE, name, x, y, w, h, 0.0, 1, 0, 1.0));
    plane->Init(w, h, background);
    // The plane gets the shared renderer, so later changes of font or colour there reach it too.
    plane->SetTextRenderer(GetTextRenderer(), 0);
    return Attached(m_core, plane, layer);
}

PlaneEntity* EngineSystem::CreatePlaneNoName(std::int32_t layer, std::int32_t x, std::int32_t y,
                                             std::int32_t w, std::int32_t h,
                                             std::uint32_t background) {
    return CreatePlane(layer, x, y, w, h, background, "");
}

SequenceEntity* EngineSystem::CreateSequence(std::int32_t layer, std::int32_t x, std::int32_t y,
                                             FrameStrip* strip, const char* name) {
    // A null strip is accepted and makes an entity of size 0 by 0.
    std::int32_t w = strip ? strip->frameWidth : 0, h = strip ? strip->frameHeight : 0;
    auto* sequence = static_cast<SequenceEntity*>(
        m_core.CreateEntity(BIT_SEQUENCE, name, x, y, w, h, 0.0, 1, 0, 1.0));
    sequence->Init(strip, 1.0, 20);
    return Attached(m_core, sequence, layer);
}

ParticleEntity* EngineSystem::CreateParticles(std::int32_t layer, std::int32_t x, std::int32_t y,
                                              std::uint32_t imageId, std::int32_t srcX,
                                              std::int32_t srcY, std::int32_t w, std::int32_t h,
                                              std::uint32_t, ParticleMaker maker,
                                              ParticleStepper step, const char* name) {
    auto* particles = static_cast<ParticleEntity*>(
        m_core.CreateEntity(BIT_PARTICLE, name, x, y, w, h, 0.0, 1, 0, 1.0));
    particles->Init(imageId, srcX, srcY, w, h);
    // The pointer is replaced by the result, since a failed attachment has already removed the
    // entity. Particles start only on an attached entity and only when both callbacks are given;
    // otherwise it is returned without being started.
    particles = Attached(m_core, particles, layer);
    if (particles && maker && step) particles->Start(maker, step);
    return particles;
}

void EngineSystem::SetViewCenter(std::int32_t x, std::int32_t y) {
    GetScreen()->SetViewCenter(x, y, 1);
}

void EngineSystem::GetView(ScreenView* out) const {
    GetScreen()->GetView(out);
}

// The size queries read the screen's view record at each call and keep no copy, so they follow any
// change to it.
std::int32_t EngineSystem::GetViewWidth() const {
    return GetScreen()->View().width;
}

std::int32_t EngineSystem::GetViewHeight() const {
    return GetScreen()->View().height;
}

std::int32_t EngineSystem::GetWorldWidth() const {
    return GetScreen()->View().worldWidth;
}

std::int32_t EngineSystem::GetWorldHeight() const {
    return GetScreen()->View().worldHeight;
}
