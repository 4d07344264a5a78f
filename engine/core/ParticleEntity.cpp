// Particle emitters, point sets and record arrays.
#include "engine/base/EngineUtil.h"
#include "engine/core/EntityKinds.h"
#include "engine/core/Screen.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/ResourceManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Implements three entity kinds that differ in the data block they carry: a particle emitter, a
// pooled point set and an array of records with release callbacks. Each constructor hands Entity a
// destroy function, and each Init builds the block and installs it through ReplaceKindData. For
// particles the order is Init, then optionally Start, then SetEmitter, because Start clears the
// number still to emit. Step then creates particles through the maker, advances them through the
// stepper, frees the dead ones and asks the screen to repaint.
void FreeParticles(ParticleEmitter* emitter) {
    for (Particle* p = emitter->first; p;) {
        Particle* next = p->next;
        delete p;
        p = next;
    }
    emitter->first = emitter->last = nullptr;
    emitter->liveCount = 0;
}

void DestroyEmitter(void* data, std::uint32_t) {
    auto* emitter = static_cast<ParticleEmitter*>(data);
    if (!emitter) return;
    delete[] emitter->pixels;
    // Released with free, so emitter data handed to SetEmitter must come from malloc and needs no
    // destructor.
    std::free(emitter->emitterData);
    FreeParticles(emitter);
    delete emitter;
}

// The source pixel (x, y) of an image as 32-bit blue, green, red, alpha.
std::uint32_t SourcePixel(const ImageRecord& image, std::size_t offset) {
    // The offset counts pixels, not bytes. Pixels without a palette take 4 bytes, and memcpy reads
    // them without requiring alignment.
    if (!IsPalettised(image)) {
        std::uint32_t px;
        std::memcpy(&px, image.pixels + offset * 4, 4);
        return px;
    }
    bool alpha = (image.flags & IMG_ALPHA) != 0;
    // With an alpha channel, index and alpha alternate: pixel 5 has its index at byte 10 and its
    // alpha at byte 11. Without one, pixel 5 is byte 5, and the colour key index becomes fully
    // transparent while the others are opaque.
    std::uint8_t index = image.pixels[offset * (alpha ? 2 : 1)];
    std::uint32_t a = alpha ? image.pixels[offset * 2 + 1] : (index == image.colorKey ? 0 : 255);
    // Palette entries are three bytes: red, green, blue. An index beyond the palette yields black
    // instead of reading past its end.
    const std::uint8_t* rgb =
        image.palette && index < image.paletteCount ? image.palette + index * 3 : nullptr;
    std::uint32_t r = rgb ? rgb[0] : 0, g = rgb ? rgb[1] : 0, b = rgb ? rgb[2] : 0;
    return a << 24 | r << 16 | g << 8 | b;
}
}  // namespace

ParticleEntity::ParticleEntity() : Entity(BIT_PARTICLE, DestroyEmitter) {}

ParticleEmitter* ParticleEntity::Emitter() const {
    return m_pKindData ? static_cast<ParticleEmitter*>(m_pKindData->data) : nullptr;
}

void ParticleEntity::Init(std::uint32_t imageId, std::int32_t srcX, std::int32_t srcY,
                          std::int32_t width, std::int32_t height) {
    auto* emitter = new ParticleEmitter{};
    ImageRecord* image = imageId ? ResourceManager::GetInstance()->GetImage(imageId) : nullptr;
    // The region is clipped to the image (any layout), and read only inside it.
    if (image && image->pixels && ImageSizeIsConsistent(*image) && srcX >= 0 && srcY >= 0) {
        // On an image 100 wide, a region of 20 starting at 90 shrinks to 10. A start beyond the
        // edge gives a negative size, which the max below turns into 0.
        width = std::min<std::int32_t>(width, image->width - srcX);
        height = std::min<std::int32_t>(height, image->frameHeight - srcY);
    } else {
        width = height = 0;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    if (width && height) {
        emitter->pixels = new std::uint32_t[std::size_t(width) * height];
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                emitter->pixels[std::size_t(y) * width + x] =
                    SourcePixel(*image, std::size_t(srcY + y) * image->width + srcX + x);
    }
    // Without a usable image the emitter is still created, with null pixels and size 0, so the
    // other methods find one to work on.
    emitter->width = width;
    emitter->height = height;
    emitter->maker = MakeSimpleParticle;
    emitter->step = StepSimpleParticle;
    // Only a default: toEmit is still 0, so nothing is emitted until SetEmitter gives a count.
    emitter->period = 10000;
    emitter->lastEmit = GetEngineTime();
    emitter->sourceFlags = image ? image->flags : 0;
    auto* kind = new EntityKindData{BIT_PARTICLE, imageId, sizeof(ParticleEmitter), width, height,
                                    emitter,      2};
    ReplaceKindData(kind);
    m_dwInitialised = 1;
}

// Sets how many particles are still to come and the interval between them; a period of 0 or less
// becomes 1000000. Live particles are dropped. Null emitterData keeps the current block, while a
// new one becomes the emitter's own and must not be the block already held, as that is freed
// first.
void ParticleEntity::SetEmitter(std::uint32_t count, std::int32_t period, void* emitterData) {
    ParticleEmitter* e = Emitter();
    if (!e) return;
    e->toEmit = count;
    e->period = period > 0 ? static_cast<std::uint32_t>(period) : 1000000;
    FreeParticles(e);
    if (emitterData) {
        std::free(e->emitterData);
        e->emitterData = emitterData;
    }
}

void ParticleEntity::Start(ParticleMaker maker, ParticleStepper step) {
    ParticleEmitter* e = Emitter();
    if (!e) return;
    e->maker = maker;
    e->step = step;
    FreeParticles(e);
    // Also cancels what SetEmitter asked for, so SetEmitter has to come after Start.
    e->running = e->finished = e->toEmit = 0;
    e->lastEmit = GetEngineTime();
}

void ParticleEntity::SetRunning(std::uint32_t on) {
    ParticleEmitter* e = Emitter();
    if (!e) return;
    e->running = on;
    // Restarting the clock keeps the time before this call from being paid out as a burst. It uses
    // the frame time when the entity is on a screen layer, since Step can measure against that
    // same clock.
    e->lastEmit = (m_pScreen && m_nLayer >= 0) ? m_pScreen->GetFrameTime() : GetEngineTime();
}

void ParticleEntity::Step(std::uint32_t now) {
    ParticleEmitter* e = Emitter();
    if (!e) return;
    e->layer = m_nLayer;
    if (!now && m_pScreen) now = m_pScreen->GetFrameTime();
    // Unsigned subtraction stays right when the clock wraps past its maximum.
    std::uint32_t elapsed = now - e->lastEmit;
    if (elapsed > e->period && e->period) {
        e->lastEmit = now;
        // One particle per full period: with a period of 100 and 350 elapsed, three are made if
        // toEmit allows, and the remaining 50 is dropped because lastEmit is already now. The test
        // for a nonzero period above protects this division.
        for (std::uint32_t n = elapsed / e->period; n && e->toEmit && e->maker; --n) {
            Particle* p = e->maker(e->emitterData);
            // A maker that returns null ends this batch; toEmit keeps its count, so later steps
            // try again.
            if (!p) break;
            ++e->liveCount;
            p->next = nullptr;
            // The maker's origin is relative to the emitter. It is fixed in world coordinates
            // here, so moving the entity later does not carry along particles already born.
            p->originX += m_geometry.x;
            p->originY += m_geometry.y;
            if (e->last) {
                e->last->next = p;
            } else {
                e->first = p;
            }
            e->last = p;
            --e->toEmit;
        }
    }
    if (!e->first) return;
    std::int32_t minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    Particle* previous = nullptr;
    for (Particle* p = e->first; p;) {
        std::int32_t px = p->originX + p->offsetX, py = p->originY + p->offsetY;
        minX = std::min(minX, px);
        minY = std::min(minY, py);
        maxX = std::max(maxX, px);
        maxY = std::max(maxY, py);
        // Read before the stepper runs, because the particle may be deleted below.
        Particle* next = p->next;
        if (e->step && !e->step(p, e->emitterData)) {
            // previous is the last survivor, so unlinking a dead particle joins its neighbours, or
            // moves the head when none has survived yet.
            if (previous) {
                previous->next = next;
            } else {
                e->first = next;
            }
            delete p;
            --e->liveCount;
        } else {
            previous = p;
        }
        p = next;
    }
    // The last survivor becomes the tail, or null when all died, which matches the empty head.
    e->last = previous;
    // The box of the positions before the step is repainted, also when the last particles died,
    // so that they are erased.
    if (!m_pScreen || m_nLayer < 0) return;
    // Half the image size is added on each side, plus 1 because right and bottom are exclusive:
    // width 16 at x 50 gives 42 to 59.
    RECT box{minX - e->width / 2, minY - e->height / 2, maxX + e->width / 2 + 1,
             maxY + e->height / 2 + 1};
    if (m_pScreen->WorldRectToScreen(m_nLayer, &box)) {
        m_pScreen->InvalidateRect(box.left, box.top, box.right, box.bottom);
        m_pScreen->RedrawItem(m_nLayer, m_dwItemId);
    }
}

Particle* MakeSimpleParticle(void*) {
    auto* p = new Particle{};
    p->alpha = 1.0;
    p->life = 100;
    p->word1 = EngineRand() % 10 - 5;
    p->word2 = EngineRand() % 10 - 5;
    p->value = static_cast<std::uint32_t>(EngineRand() % 20);
    return p;
}

bool StepSimpleParticle(Particle* p, void*) {
    p->offsetX += p->word1;
    p->offsetY += p->word2;
    // Alpha is taken before life drops: from 100 it runs from 1.0 on the first step to 0.01 on the
    // hundredth, which then returns false so that Step deletes the particle.
    p->alpha = p->life / 100.0;
    if (p->life) --p->life;
    return p->life != 0;
}

// ---------------------------------------------------------------------------------------------

namespace {
void DestroyPointSet(void* data, std::uint32_t size) {
    // A size of 0 means that the block is not to be destroyed here.
    if (!size) return;
    auto* set = static_cast<PointSetData*>(data);
    if (set->pool) {
        set->pool->Release();
        delete set->pool;
    }
    delete set;
}

struct RecordArray {
    ReleaseRecord* records;
    std::uint32_t count;
};

// Runs each record's release callback on its value before the array goes. A size of 0 still
// releases the records but leaves the RecordArray block itself.
void DestroyRecords(void* data, std::uint32_t size) {
    auto* array = static_cast<RecordArray*>(data);
    if (!array) return;
    for (std::uint32_t i = 0; i < array->count; ++i) {
        if (array->records[i].release) array->records[i].release(array->records[i].value);
    }
    delete[] array->records;
    if (size) delete array;
}
}  // namespace

PointSetEntity::PointSetEntity() : Entity(BIT_POINTS, DestroyPointSet) {}

PointSetData* PointSetEntity::Data() const {
    return m_pKindData ? static_cast<PointSetData*>(m_pKindData->data) : nullptr;
}

void PointSetEntity::Init() {
    auto* set = new PointSetData{new MemoryPool(sizeof(PointRecord), 32), nullptr};
    ReplaceKindData(new EntityKindData{BIT_POINTS, 0, sizeof(PointSetData), 0, 0, set, 2});
    m_dwInitialised = 1;
}

RecordArrayEntity::RecordArrayEntity() : Entity(BIT_RECORDS, DestroyRecords) {}

// Copies the records, so the entity's copies later trigger the release callbacks and the caller
// must not release the values as well. Null or zero input gives an empty array. With freeSource
// equal to 1 the source is deleted after the copy and must come from new[].
void RecordArrayEntity::Init(ReleaseRecord* records, std::uint32_t count,
                             std::uint32_t freeSource) {
    auto* array = new RecordArray{nullptr, 0};
    if (records && count) {
        array->records = new ReleaseRecord[count];
        std::copy(records, records + count, array->records);
        array->count = count;
    }
    ReplaceKindData(new EntityKindData{BIT_RECORDS, 0, sizeof(RecordArray), 0, 0, array, 2});
    m_dwInitialised = 1;
    if (freeSource == 1) delete[] records;
}
