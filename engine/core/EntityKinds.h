// The entity kinds: image, mirror and sequence (pictures of image resources), plane (a 32-bit
// canvas), particle emitter, point set and record array. Each keeps its data in a block that its
// EntityKindData describes and that the screen reads when it draws the item.
#pragma once

#include "engine/core/Entity.h"
#include "engine/render/Blitter.h"
#include "engine/render/TextRenderer.h"

#include <cstdint>

class MemoryPool;
struct ImageRecord;

// One frame of an image resource (filled by EngineSystem::GetImageFrame).
struct ImageFrame {
    std::uint32_t imageId;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::uint8_t* pixels;  // the image record's pixels, not owned
};

// A growable list of frames in blocks of the resource manager (EngineSystem::NewImageFrameList).
struct ImageFrameList {
    ImageFrame* items;
    std::uint32_t count;
    std::uint32_t capacity;
    std::uint32_t flag;
};

// ---------------------------------------------------------------------------------------------
// Image entity (BIT_SINGLE): one region of one frame of an image.

struct ImageEntityData {
    std::uint32_t imageId;
    std::int32_t srcX;
    std::int32_t srcY;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t backColor;  // the blitter's colour key
    std::uint16_t frame;
    ImageRecord* image;  // as found at Init; drawing and hit tests look the id up again
};

class ImageEntity : public Entity {
public:
    ImageEntity();
    virtual std::uint32_t Load(const ImageFrame& frame, std::uint32_t backColor);
    virtual std::uint32_t Init(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                               std::int32_t width, std::int32_t height, std::uint32_t backColor);
    virtual void SetBackColor(std::uint32_t color);
    virtual std::uint32_t GetBackColor() const;

    ImageEntityData* Data() const;
    std::uint32_t GetFrame() const;
    std::uint32_t GetFrameCount() const;
    std::uint32_t SetFrame(std::uint32_t n);
    std::uint32_t NextFrame();
    std::uint32_t GetFrameDuration(std::uint32_t frame) const;
    std::uint32_t GetTotalDuration() const;
    std::uint32_t GetDurationBetween(std::uint32_t from, std::uint32_t to) const;
    std::uint32_t PickFrameByTime(std::uint32_t elapsed);

private:
    // The image of the data's id (loaded on demand), or null.
    ImageRecord* CurrentImage() const;
};

// ---------------------------------------------------------------------------------------------
// Mirror entity (BIT_MIRROR): another item's picture with its own placement.

struct MirrorData {
    std::uint32_t itemId;
    std::int32_t layer;
};

class MirrorEntity : public Entity {
public:
    MirrorEntity();
    virtual void Init(Entity* source, std::uint32_t copyGeometry);
};

// ---------------------------------------------------------------------------------------------
// Frame strips and the sequence entity (BIT_SEQUENCE).

struct StripFrame {
    std::uint32_t imageId;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t duration;
};

// A list of frames that a sequence plays; strips chain through next. Strips and their frame
// arrays are blocks of the resource manager (NewMemRes).
struct FrameStrip {
    std::int32_t frameWidth;
    std::int32_t frameHeight;
    StripFrame* frames;
    std::uint32_t frameCount;
    std::uint32_t totalDuration;
    std::uint32_t repeatCount;
    FrameStrip* next;
};

// Play flags of a sequence.
constexpr std::uint32_t SEQ_PLAYING = 1;
constexpr std::uint32_t SEQ_ADVANCE_ON_DRAW = 2;
constexpr std::uint32_t SEQ_LOOP_LAST = 8;
constexpr std::uint32_t SEQ_FREE_STRIPS = 16;
constexpr std::uint32_t SEQ_HIDE_AT_END = 32;
constexpr std::uint32_t SEQ_REWIND_AT_END = 64;

struct SequenceState {
    std::uint32_t active;
    FrameStrip* strip;
    std::uint32_t startTime;
    std::uint32_t frameIndex;
    std::uint32_t frameStart;
    std::uint32_t repeats;
    std::uint32_t imageId;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    double speed;
    std::uint32_t flags;
};

class SequenceEntity : public Entity {
public:
    SequenceEntity();
    std::uint32_t Init(FrameStrip* strip, double speed, std::uint32_t flags);
    std::uint32_t SetStrip(FrameStrip* strip, double speed, std::uint32_t flags);
    std::uint32_t Update(std::uint32_t now);
    void Play();
    bool IsPlaying() const;
    SequenceState* State() const;
};

// ---------------------------------------------------------------------------------------------
// Plane entity (BIT_PLANE): a 32-bit canvas with text, images, rectangles and pixels.

struct PlaneCanvas {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t* pixels;
    std::uint32_t byteSize;  // 0: the pixels are not owned
    COLORREF background;
    COLORREF colorKey;  // 0xff00ff: the colour that becomes transparent in the canvas
    COLORREF drawKey;   // the key the screen hands the blitter
    TextRenderer* renderer;
    TextStyle style;
};

class PlaneEntity : public Entity {
public:
    // Canvases larger than this on either side are refused (nothing allocated).
    static constexpr std::int32_t kMaxSide = 8192;

    PlaneEntity();
    virtual void Init(std::int32_t width, std::int32_t height, COLORREF background);

    PlaneCanvas* Canvas() const;
    void Clear();
    void SetBackground(COLORREF color);
    void ReplaceColor(COLORREF from, COLORREF to);
    void SetKeyColor(COLORREF color);
    void SetBorder(COLORREF color);
    void SetPixel(std::int32_t x, std::int32_t y, COLORREF color);
    void ApplyColorKey();
    void SetSize(std::int32_t width, std::int32_t height) { Resize(width, height); }
    void Resize(std::int32_t width, std::int32_t height);
    std::uint32_t* GetPixels() const;
    void SetTextRenderer(TextRenderer* renderer, std::uint32_t copyStyle);
    void SetColor(COLORREF color);
    void SetFont(std::int32_t size, std::int32_t weight, const char* face);
    void DrawText(std::int32_t x, std::int32_t y, const char* text);
    void FitToText(const char* text);
    void DrawImage(std::int32_t x, std::int32_t y, const ImageFrame& frame, std::int32_t tw,
                   std::int32_t th, double angle, double alpha, COLORREF key);
    void DrawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  std::uint32_t filled);

    // The canvas pixel of a COLORREF: opaque, or with alpha 0 for the colour key.
    static std::uint32_t ConvertColor(COLORREF color, COLORREF key = 0xff00ff);
};

// ---------------------------------------------------------------------------------------------
// Particle entity (BIT_PARTICLE).

struct Particle {
    std::int32_t offsetX;
    std::int32_t offsetY;
    std::int32_t originX;
    std::int32_t originY;
    double angle;
    double alpha;
    std::uint32_t life;
    std::int32_t word1;  // maker-defined (the simple maker: velocity x; MakeParticle: rise)
    std::int32_t word2;  // (velocity y; rise growth)
    std::uint32_t value;
    Particle* next;
};

// Makers allocate particles with new (zeroed); the emitter deletes them. Emitter data is a block
// of std::malloc, owned by the emitter.
using ParticleMaker = Particle* (*)(void* emitterData);
using ParticleStepper = bool (*)(Particle* particle, void* emitterData);

struct ParticleEmitter {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t liveCount;
    std::uint32_t* pixels;  // width x height, owned
    Particle* first;
    Particle* last;
    void* emitterData;
    ParticleMaker maker;
    ParticleStepper step;
    std::uint32_t running;
    std::uint32_t finished;
    std::uint32_t toEmit;
    std::uint32_t period;
    std::uint32_t lastEmit;
    std::int32_t layer;
    std::uint32_t sourceFlags;
};

class ParticleEntity : public Entity {
public:
    ParticleEntity();
    virtual void Init(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                      std::int32_t width, std::int32_t height);
    ParticleEmitter* Emitter() const;
    void SetEmitter(std::uint32_t count, std::int32_t period, void* emitterData);
    void Start(ParticleMaker maker, ParticleStepper step);
    void SetRunning(std::uint32_t on);
    void Step(std::uint32_t now);
};

Particle* MakeSimpleParticle(void* emitterData);
bool StepSimpleParticle(Particle* particle, void* emitterData);

// ---------------------------------------------------------------------------------------------
// Point set (BIT_POINTS) and record array (BIT_RECORDS).

using PointRecord = BlitPoint;

struct PointSetData {
    MemoryPool* pool;
    PointRecord* first;
};

class PointSetEntity : public Entity {
public:
    PointSetEntity();
    virtual void Init();
    PointSetData* Data() const;
};

struct ReleaseRecord {
    std::uint32_t tag;
    std::uintptr_t value;
    std::uint32_t extra;
    void (*release)(std::uintptr_t value);
};

class RecordArrayEntity : public Entity {
public:
    RecordArrayEntity();
    // Keeps copies of the records; with freeSource 1 the caller's array (new[]) is deleted.
    virtual void Init(ReleaseRecord* records, std::uint32_t count, std::uint32_t freeSource);
};
