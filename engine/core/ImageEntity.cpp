// Image, mirror and sequence entities.
#include "engine/core/ApplyCallbacks.h"
#include "engine/core/EntityKinds.h"
#include "engine/core/Screen.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"

namespace {
// Supplies three entity kinds that differ in the data block behind the shared base: a region of an
// image, a reference to another entity's item, and the play state of a frame strip. Each
// constructor gives the base a destroy function that matches its block type, and Init creates the
// block and marks the entity initialised, which attaching to a layer requires. Image frames are
// stacked vertically, so changing frame means moving the source row and refreshing. Sequences keep
// their timing in the state block and leave the stepping to AdvanceSequence.
template <typename T>
void DestroyBlock(void* data, std::uint32_t size) {
    // The block arrives as void*, so it must be cast back to the type it was created with before
    // delete.
    if (size) delete static_cast<T*>(data);
}

// Runs when the entity is released and also when Init replaces the block. Strips are freed only if
// the state carries SEQ_FREE_STRIPS; otherwise they stay with whoever made them.
void DestroySequence(void* data, std::uint32_t size) {
    auto* state = static_cast<SequenceState*>(data);
    if (state && (state->flags & SEQ_FREE_STRIPS) && state->strip) {
        ResourceManager* manager = ResourceManager::GetInstance();
        // The first strip and its frames (the chain's other strips are the game's).
        FrameStrip* first = state->strip;
        // The frame array goes first, because its pointer is read from the strip block.
        if (first->frames) manager->FreeMemRes(first->frames);
        manager->FreeMemRes(first);
    }
    if (size) delete state;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Image entity.

ImageEntity::ImageEntity() : Entity(BIT_SINGLE, DestroyBlock<ImageEntityData>) {}

ImageEntityData* ImageEntity::Data() const {
    return m_pKindData ? static_cast<ImageEntityData*>(m_pKindData->data) : nullptr;
}

// A repeated Init reuses both blocks, so pointers to them stay valid, but it overwrites the
// contents and starts again at frame 0. The result is just the back colour, which may be 0, and
// does not report success.
std::uint32_t ImageEntity::Init(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                                std::int32_t width, std::int32_t height, std::uint32_t backColor) {
    if (!m_pKindData) {
        m_pKindData = new EntityKindData{};
        m_pKindData->data = new ImageEntityData{};
        m_pKindData->dataSize = sizeof(ImageEntityData);
    }
    auto* data = static_cast<ImageEntityData*>(m_pKindData->data);
    *data = ImageEntityData{imageId, srcX, srcY, width, height, backColor, 0, nullptr};
    if (imageId) data->image = ResourceManager::GetInstance()->GetImage(imageId);
    m_pKindData->kind = m_dwKind;
    m_pKindData->imageId = imageId;
    m_pKindData->width = width;
    m_pKindData->height = height;
    m_pKindData->extra = backColor;
    m_dwInitialised = 1;
    return backColor;
}

std::uint32_t ImageEntity::Load(const ImageFrame& frame, std::uint32_t backColor) {
    return Init(frame.imageId, frame.x, frame.y, frame.width, frame.height, backColor);
}

// Changes the data block only: the kind data's extra field keeps the colour from Init, and no
// refresh is made.
void ImageEntity::SetBackColor(std::uint32_t color) {
    if (ImageEntityData* data = Data()) data->backColor = color;
}

std::uint32_t ImageEntity::GetBackColor() const {
    ImageEntityData* data = Data();
    return data ? data->backColor : 0;
}

// Looks the image up by id on each call instead of using the pointer stored at Init. An image
// without frames counts as null, which lets callers divide by frameCount.
ImageRecord* ImageEntity::CurrentImage() const {
    ImageEntityData* data = Data();
    if (!data || !data->imageId) return nullptr;
    ImageRecord* image = ResourceManager::GetInstance()->GetImage(data->imageId);
    return image && image->frameCount ? image : nullptr;
}

std::uint32_t ImageEntity::GetFrame() const {
    ImageEntityData* data = Data();
    return data ? data->frame : 0;
}

std::uint32_t ImageEntity::GetFrameCount() const {
    ImageRecord* image = CurrentImage();
    return image ? image->frameCount : 0;
}

namespace {
std::uint32_t FrameDuration(const ImageRecord* image, std::uint32_t frame) {
    if (!(image->flags & IMG_FRAMETABLE) || !image->frameTable) return 0;
    return frame < image->frameCount ? image->frameTable[frame] : 0;
}
}  // namespace

// Takes the low 16 bits of n and wraps them: with 5 frames of height 32, n = 7 selects frame 2 at
// srcY 64. The source x returns to 0, whatever Init set. Returns the frame's table duration, or 0
// without a table.
std::uint32_t ImageEntity::SetFrame(std::uint32_t n) {
    ImageRecord* image = CurrentImage();
    ImageEntityData* data = Data();
    if (!image || !data) return 0;
    data->frame = static_cast<std::uint16_t>((n & 0xFFFF) % image->frameCount);
    data->srcX = 0;
    data->srcY = image->frameHeight * data->frame;
    Refresh();
    return FrameDuration(image, data->frame);
}

std::uint32_t ImageEntity::NextFrame() {
    ImageRecord* image = CurrentImage();
    ImageEntityData* data = Data();
    if (!image || !data) return 0;
    data->frame = static_cast<std::uint16_t>((data->frame + 1u) % image->frameCount);
    data->srcX = 0;
    data->srcY = image->frameHeight * data->frame;
    // A hidden or off-screen entity still advances its frame; only the redraw is saved.
    if (IsShownOnScreen() && IsVisible()) Refresh();
    return FrameDuration(image, data->frame);
}

std::uint32_t ImageEntity::GetFrameDuration(std::uint32_t frame) const {
    ImageRecord* image = CurrentImage();
    if (!image) return 0;
    // An image without a frame table gets 100 per frame here, while SetFrame and NextFrame return
    // 0 for it.
    if (!(image->flags & IMG_FRAMETABLE) || !image->frameTable) return 100;
    return FrameDuration(image, frame);
}

// A single frame has nothing to play, so its total is 0. Three frames without a table total 300.
std::uint32_t ImageEntity::GetTotalDuration() const {
    ImageRecord* image = CurrentImage();
    if (!image || image->frameCount < 2) return 0;
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < image->frameCount; ++i)
        total += GetFrameDuration(i);
    return total;
}

// Counts from the start of one frame to the start of the other: from 1 to 3 adds frames 1 and 2. A
// from beyond to gives 0, as there is no wrapping.
std::uint32_t ImageEntity::GetDurationBetween(std::uint32_t from, std::uint32_t to) const {
    ImageRecord* image = CurrentImage();
    if (!image || image->frameCount < 2 || to >= image->frameCount || from == to) return 0;
    std::uint32_t total = 0;
    for (std::uint32_t i = from; i < to; ++i)
        total += GetFrameDuration(i);
    return total;
}

// Maps elapsed time onto the looping animation. With durations 100, 50 and 200 the total is 350,
// so 470 becomes 120; the running sum passes that at 150, which picks frame 1. A time exactly on a
// boundary belongs to the later frame.
std::uint32_t ImageEntity::PickFrameByTime(std::uint32_t elapsed) {
    ImageRecord* image = CurrentImage();
    if (!elapsed || !image || image->frameCount < 2) return 0;
    std::uint32_t total = GetTotalDuration();
    // Table durations may all be 0, and the modulo below would then divide by zero.
    if (!total) return 0;
    std::uint32_t t = elapsed % total, sum = 0, frame = 0;
    for (; frame < image->frameCount; ++frame) {
        sum += GetFrameDuration(frame);
        if (sum > t) break;
    }
    // Staying on the same frame avoids a needless refresh and returns 0.
    if (frame == GetFrame()) return 0;
    return SetFrame(frame);
}

// ---------------------------------------------------------------------------------------------
// Mirror entity.

MirrorEntity::MirrorEntity() : Entity(BIT_MIRROR, DestroyBlock<MirrorData>) {}

// Records the source's item id and layer, not a pointer, so the source should be on its layer
// already. If it is attached again later, Init must be repeated to pick up the new item. A mirror
// of a mirror is refused and leaves this entity as it was.
void MirrorEntity::Init(Entity* source, std::uint32_t copyGeometry) {
    if (!source || source->GetKind() == BIT_MIRROR) return;
    if (!m_pKindData) {
        m_pKindData = new EntityKindData{};
        m_pKindData->data = new MirrorData{};
        m_pKindData->dataSize = sizeof(MirrorData);
    }
    *static_cast<MirrorData*>(m_pKindData->data) =
        MirrorData{source->GetItemId(), source->GetLayer()};
    m_pKindData->kind = BIT_MIRROR;
    // Size, angle and alpha are copied, but not the position, so the mirror keeps its own place.
    // These setters also reach the mirror's linked children.
    if (copyGeometry) {
        SetSize(source->GetWidth(), source->GetHeight());
        SetAngle(source->GetAngle());
        SetAlpha(source->GetAlpha());
        Refresh();
    }
    m_dwInitialised = 1;
}

// ---------------------------------------------------------------------------------------------
// Sequence entity.

SequenceEntity::SequenceEntity() : Entity(BIT_SEQUENCE, DestroySequence) {}

SequenceState* SequenceEntity::State() const {
    return m_pKindData ? static_cast<SequenceState*>(m_pKindData->data) : nullptr;
}

// Builds a fresh block each time and lets ReplaceKindData dispose of the old one. A null strip
// still leaves an initialised entity, with an inactive state that SetStrip can fill later. The
// return value is the same on every path.
std::uint32_t SequenceEntity::Init(FrameStrip* strip, double speed, std::uint32_t flags) {
    auto* fresh = new EntityKindData{};
    fresh->kind = BIT_SEQUENCE;
    // Set before ReplaceKindData, which passes the descriptor to the screen item at once.
    if (strip && strip->frameCount && strip->frames) fresh->imageId = strip->frames[0].imageId;
    fresh->dataSize = sizeof(SequenceState);
    fresh->data = new SequenceState{};
    ReplaceKindData(fresh);
    m_dwInitialised = 1;
    SetStrip(strip, speed, flags);
    return 999999;
}

// Starts the strip from its first frame with cleared times and a new repeat count. The flags
// replace the old ones, so playback continues only if they include SEQ_PLAYING. The kind data
// takes the strip's frame size; the entity's own geometry does not change.
std::uint32_t SequenceEntity::SetStrip(FrameStrip* strip, double speed, std::uint32_t flags) {
    SequenceState* state = State();
    if (!strip || !state) return 999999;
    SumStripDuration(strip);
    if (strip->frameCount && strip->frames) m_pKindData->imageId = strip->frames[0].imageId;
    m_pKindData->width = strip->frameWidth;
    m_pKindData->height = strip->frameHeight;
    state->strip = strip;
    state->speed = speed;
    state->startTime = 0;
    state->frameIndex = 0;
    state->frameStart = 0;
    state->repeats = strip->repeatCount;
    state->flags = flags;
    state->active = 1;
    state->imageId = 0;
    return 999999;
}

std::uint32_t SequenceEntity::Update(std::uint32_t now) {
    return AdvanceSequence(State(), now);
}

// Sets the flag alone, so the frame index and times stay where they were. Before Init it does
// nothing.
void SequenceEntity::Play() {
    if (SequenceState* state = State()) state->flags |= SEQ_PLAYING;
}

bool SequenceEntity::IsPlaying() const {
    SequenceState* state = State();
    return state && (state->flags & SEQ_PLAYING);
}
