// The entity kinds made through the creation API and the factory: images, planes, mirrors,
// sequences, particles, point sets and records; a composed scene against its reference picture.
#include "engine/core/ApplyCallbacks.h"
#include "engine_scene.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using KindsTest = EngineTest;

// Makes entities of several kinds, sets them up and checks their fields, their canvas or the
// composed frame. The scene's create calls hand back prepared entities, which are drawn once
// ShowObject has run; entities straight from Core()->CreateEntity still need their Init, and those
// to be drawn need AttachToLayer too. Pixel is read after Frames, since a change appears in the
// picture when a frame runs. The last test holds a whole frame against a stored picture. Checker
// supplies squares of 4 by 4 pixels and ignores the frame number.
std::uint32_t Checker(int x, int y, int) {
    return ((x / 4 + y / 4) % 2) ? 0xFFE0C020u : 0xFF2040A0u;
}

TEST_F(KindsTest, ImagesFromTheCreationApi) {
    std::uint32_t image = AddTestImage("four", 40, 30, 4, Checker);
    ImageEntity* e = scene.CreateImage(2, 60, 60, image, 0, 0, 0, 0, "", 0xff00ff);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetWidth(), 40);
    EXPECT_EQ(e->GetHeight(), 30);
    EXPECT_FALSE(e->IsVisible());  // drawn once shown
    ImageFrame frame;
    EngineSystem::GetImageFrame(&frame, image, 6);
    // The picture has four frames stacked downwards, 30 pixels high. Index 6 wraps round to 6 % 4
    // = 2, which starts at y = 60.
    EXPECT_EQ(frame.y, 60);
    EXPECT_EQ(frame.height, 30);
    EngineSystem::GetImageFrame(&frame, 999, 0);
    // An unknown picture id leaves 0 in the frame instead of failing.
    EXPECT_EQ(frame.imageId, 0u);
    std::uint32_t ids[] = {image, image, image, image};
    EngineSystem::RemoveResources(ids, 3, 3);
    EXPECT_NE(EngineSystem::GetImage(image), nullptr);
}

TEST_F(KindsTest, ColourKeysMakeTheirPixelsTransparent) {
    // Pixel 0 is opaque black and pixel 1 has a colour but alpha 0. The key must turn both alphas
    // round.
    AddTestImage("keyed", 2, 1, 1, [](int x, int, int) { return x ? 0x00123456u : 0xFF000000u; });
    std::uint32_t id =
        EngineSystem::LoadImageFile(TestImageFile("keyed").c_str(), 1, "keyed2", 0x000000, 0);
    ImageRecord* image = EngineSystem::GetImage(id);
    ASSERT_NE(image, nullptr);
    // Four bytes a pixel with alpha last: byte 3 belongs to pixel 0, byte 7 to pixel 1.
    EXPECT_EQ(image->pixels[3], 0);    // black: transparent
    EXPECT_EQ(image->pixels[7], 255);  // alpha 0 elsewhere: opaque
}

TEST_F(KindsTest, PlaneCanvasColoursRectanglesAndBounds) {
    PlaneEntity* clear = scene.CreatePlane(2, 50, 50, 10, 10, 0xff00ff, "");
    // A plane filled with the key colour starts out fully transparent.
    EXPECT_EQ(clear->GetPixels()[0], 0u);
    PlaneEntity* plane = scene.CreatePlane(2, 50, 50, 100, 40, 0x0000FF, "");
    // Colours are passed as 0x00BBGGRR but stored as 0xAARRGGBB, so 0x0000FF turns into opaque
    // red.
    EXPECT_EQ(plane->GetPixels()[0], 0xFFFF0000u);
    plane->SetPixel(0, 0, 0xff00ff);
    // Setting one pixel to the key keeps its colour bits and clears its alpha.
    EXPECT_EQ(plane->GetPixels()[0], 0x00FF00FFu);
    plane->SetColor(RGB(0, 255, 0));
    plane->DrawRect(-5, -5, 500, 500, 0);  // clamped: the canvas edge
    // Index 99 is the top right corner and 39 * 100 + 50 lies in the bottom row: both are on the
    // outline. The middle (row 20) stays red, so the rectangle was not filled.
    EXPECT_EQ(plane->GetPixels()[99], 0xFF00FF00u);
    EXPECT_EQ(plane->GetPixels()[39 * 100 + 50], 0xFF00FF00u);
    EXPECT_EQ(plane->GetPixels()[20 * 100 + 50], 0xFFFF0000u);
    // Canvases beyond the bound are refused: the entity stays uninitialised and unattached.
    EXPECT_EQ(scene.CreatePlane(2, 0, 0, 100000, 100000, 0, ""), nullptr);
    // The factory makes the entity in any case; Init is what turns down the negative width.
    Entity* huge = Core()->CreateEntity(BIT_PLANE, "", 0, 0, 1, 1, 0, 1, 1, 1);
    static_cast<PlaneEntity*>(huge)->Init(-3, 10, 0);
    EXPECT_FALSE(huge->IsInitialised());
}

TEST_F(KindsTest, PlaneDrawingOutsideOrEmptyDoesNotRefresh) {
    Frames(1);
    std::uint32_t image = AddTestImage("tile", 20, 20, 1, Checker);
    PlaneEntity* plane = scene.CreatePlane(2, 100, 100, 100, 100, 0, "");
    scene.ShowObject(plane, 1);
    Frames(1);
    // The frame just run has used up the refresh from showing the plane, so a dirty screen further
    // down could come from the drawing calls alone.
    ASSERT_FALSE(Core()->GetScreen()->IsDirty());
    // Left and right are both 10, so the rectangle is empty.
    plane->DrawRect(10, 10, 10, 50, 1);
    ImageFrame frame;
    EngineSystem::GetImageFrame(&frame, image, 0);
    plane->DrawImage(-40, 0, frame, 20, 20, 0, 1, 0xff00ff);
    EXPECT_FALSE(Core()->GetScreen()->IsDirty());
    // The position is the centre: 20 wide at -15 covers -25 to -5, wholly outside, and answers 0.
    // At -5 it covers -15 to 5, so a strip is visible and the answer is not 0.
    EXPECT_EQ(scene.DrawPlane(plane->GetId(), -15, 10, 20, 20, image, 0, 0, 20, 20, 0, 0, 1, 0, 0),
              0u);
    EXPECT_EQ(scene.DrawPlane(plane->GetId(), -5, 10, 20, 20, image, 0, 0, 20, 20, 0, 0, 1, 0, 0),
              999999u);
    // An unknown plane id answers 0, for pictures and for text alike.
    EXPECT_EQ(scene.DrawPlane(9999, 0, 0, 1, 1, image, 0, 0, 1, 1, 0, 0, 1, 0, 0), 0u);
    EXPECT_EQ(scene.WritePlane(9999, 0, 0, "x", nullptr), 0u);
    // Text fits the canvas to itself and keeps the old pixels, rescaled.
    plane->SetFont(16, 400, "宋体");
    plane->FitToText("麻将");
    // Two full-width characters at size 16 make 32 pixels.
    EXPECT_EQ(plane->Canvas()->width, 32);
}

TEST_F(KindsTest, MirrorsAndSequencesDrawWhatTheirSourcesShow) {
    Frames(1);
    std::uint32_t image = AddTestImage("red", 8, 8, 1, [](int, int, int) { return 0xFFFF0000u; });
    ImageEntity* source = scene.CreateImage(2, 20, 20, image, 0, 0, 0, 0, "", 0xff00ff);
    scene.ShowObject(source, 1);
    auto* mirror =
        static_cast<MirrorEntity*>(Core()->CreateEntity(BIT_MIRROR, "", 100, 20, 8, 8, 0, 1, 1, 1));
    mirror->Init(source, 1);
    mirror->AttachToLayer(scene.GetScreen(), 2);
    auto* chained =
        static_cast<MirrorEntity*>(Core()->CreateEntity(BIT_MIRROR, "", 0, 0, 1, 1, 0, 1, 1, 1));
    chained->Init(mirror, 1);  // no mirrors of mirrors
    EXPECT_FALSE(chained->IsInitialised());
    Frames(1);
    EXPECT_TRUE(Near(Pixel(100, 20), 0xFF0000));
    Core()->RemoveEntity(source->GetId());
    // The mirror has to be refreshed so that its area is composed again without the source.
    mirror->Refresh();
    Frames(1);  // the mirrored item is gone: nothing drawn, nothing fails
    EXPECT_EQ(Pixel(100, 20), 0u);

    // The strip is given default values before BuildFrameStrip adds to it, as the block comes from
    // the scene's raw memory. The sequence takes it over, so the test does not free it.
    auto* strip = static_cast<FrameStrip*>(scene.NewMemRes(sizeof(FrameStrip), nullptr, 0));
    *strip = FrameStrip{};
    BuildFrameStrip(strip, 1,
                    AddTestImage("blue", 8, 8, 1, [](int, int, int) { return 0xFF0000FFu; }), 8, 8,
                    100);
    SequenceEntity* sequence = scene.CreateSequence(2, 200, 20, strip, "");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->State()->imageId, 0u);        // nothing until the first advance
    sequence->State()->flags |= SEQ_ADVANCE_ON_DRAW;  // advanced by the screen as it draws
    sequence->Play();
    scene.ShowObject(sequence, 1);
    Frames(1);
    EXPECT_TRUE(Near(Pixel(200, 20), 0x0000FF));
    Core()->RemoveEntity(sequence->GetId());  // flag 16 frees the strip with the entity
}

TEST_F(KindsTest, ParticlesEmitStepDieAndRepaint) {
    std::uint32_t image = AddTestImage("spark", 6, 6, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    ParticleEntity* p =
        scene.CreateParticles(2, 100, 100, image, 2, 2, 16, 16, 0, nullptr, nullptr, "");
    ASSERT_NE(p, nullptr);
    ParticleEmitter* e = p->Emitter();
    // The 6 by 6 picture is read from (2, 2), which leaves 4 columns of the 16 asked for.
    EXPECT_EQ(e->width, 4);  // clipped to the image
    p->SetEmitter(2, 0, nullptr);
    // An interval of 0 is replaced by a very long one.
    EXPECT_EQ(e->period, 1000000u);
    p->SetEmitter(5, 100, nullptr);
    p->SetRunning(1);
    // Sets a known starting time, so the steps below can be worked out by hand.
    e->lastEmit = 1000;
    p->Step(1350);
    // 350 ms at one particle per 100 ms gives three. The last emission becomes 1350 and the odd 50
    // ms are dropped: at 1500 just 150 ms have passed, which gives one more and not two.
    EXPECT_EQ(e->liveCount, 3u);
    EXPECT_EQ(e->lastEmit, 1350u);
    p->Step(1500);
    EXPECT_EQ(e->liveCount, 4u);
    // Five were ordered and four are out.
    EXPECT_EQ(e->toEmit, 1u);
    p->Start(MakeSimpleParticle, StepSimpleParticle);
    EXPECT_EQ(e->liveCount, 0u);
    EXPECT_EQ(e->toEmit, 0u);
    // A simple particle lives exactly 100 steps; its last alpha is 0.01.
    Particle* q = MakeSimpleParticle(nullptr);
    int steps = 0;
    double last = 0;
    // The step that ends the particle is counted, but the alpha it leaves is not taken, so last
    // holds the value after step 99.
    for (bool alive = true; alive; ++steps) {
        last = q->alpha;
        alive = StepSimpleParticle(q, nullptr);
        if (alive) last = q->alpha;
    }
    // A step that answers false does not free the particle; the test made it and deletes it.
    delete q;
    EXPECT_EQ(steps, 100);
    EXPECT_NEAR(last, 0.02, 1e-9);
    // A palettised source gives its colours, read one byte a pixel.
    std::uint32_t indexed = AddTestImage("indexed", 4, 4, 1, [](int, int, int) { return 0u; });
    ImageRecord* image8 = EngineSystem::GetImage(indexed);
    // Turns the 32-bit picture into an indexed one: 16 bytes for 4 by 4 pixels, with the data size
    // changed to match. All pixels have index 0 except number 5, which has index 1.
    delete[] image8->pixels;
    image8->pixels = new std::uint8_t[16]();
    image8->pixels[5] = 1;
    image8->dataSize = 16;
    image8->palette = new std::uint8_t[256 * 3]();
    // Three bytes an entry, so entry 1 begins at byte 3.
    image8->palette[3] = 0x11;  // entry 1: red 0x11, green 0x22, blue 0x33
    image8->palette[4] = 0x22;
    image8->palette[5] = 0x33;
    image8->paletteCount = 256;
    image8->colorKey = 0;
    image8->flags = IMG_LOCALPAL | IMG_COLORKEY;
    ParticleEntity* fromPalette =
        scene.CreateParticles(2, 0, 0, indexed, 0, 0, 4, 4, 0, nullptr, nullptr, "");
    EXPECT_EQ(fromPalette->Emitter()->pixels[5], 0xFF112233u);
    EXPECT_EQ(fromPalette->Emitter()->pixels[0], 0u);  // the key: transparent
    // A source region outside the image copies nothing.
    ParticleEntity* none =
        scene.CreateParticles(2, 0, 0, image, 10, -3, 8, 8, 0, nullptr, nullptr, "");
    // The region starts at column 10 of a picture 6 wide, so no column is left.
    EXPECT_EQ(none->Emitter()->width, 0);
}

TEST_F(KindsTest, PointSetsAndRecordsFromTheFactory) {
    auto* points =
        static_cast<PointSetEntity*>(Core()->CreateEntity(BIT_POINTS, "", 0, 0, 0, 0, 0, 1, 1, 1));
    points->Init();
    EXPECT_NE(points->AttachToLayer(scene.GetScreen(), 1), 0u);
    // Static because the callbacks are plain functions and cannot capture a local; cleared because
    // it would keep its values if the test ran again in the same process.
    static std::vector<std::uintptr_t> released;
    released.clear();
    ReleaseRecord records[2] = {{1, 11, 0, [](std::uintptr_t v) { released.push_back(v); }},
                                {2, 22, 0, [](std::uintptr_t v) { released.push_back(v); }}};
    auto* array = static_cast<RecordArrayEntity*>(
        Core()->CreateEntity(BIT_RECORDS, "", 0, 0, 0, 0, 0, 1, 1, 1));
    array->Init(records, 2, 0);
    Frames(1);
    Core()->RemoveEntity(array->GetId());
    // Removing the entity calls the callbacks in the order of the records, with the second field
    // as the argument.
    EXPECT_EQ(released, (std::vector<std::uintptr_t>{11, 22}));
    Core()->RemoveEntity(points->GetId());
}

// Reads and writes binary PPM pictures (0x00RRGGBB pixels).
bool ReadPpm(const std::string& path, int* w, int* h, std::vector<std::uint32_t>* px) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> *w >> *h >> max) || magic != "P6") return false;
    // Skips the one whitespace byte after the header; otherwise every colour byte would be shifted
    // by one.
    in.get();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Short or overlong data is refused, so the loop below stays inside the bytes.
    if (bytes.size() != std::size_t(*w * *h * 3)) return false;
    px->resize(std::size_t(*w * *h));
    // The bytes go through an unsigned type first, as a signed char of 0x80 or more would spread
    // its sign over the other channels.
    for (std::size_t i = 0; i < px->size(); ++i)
        (*px)[i] = std::uint32_t(std::uint8_t(bytes[i * 3])) << 16 |
                   std::uint32_t(std::uint8_t(bytes[i * 3 + 1])) << 8 |
                   std::uint8_t(bytes[i * 3 + 2]);
    return true;
}

void WritePpm(const std::string& path, int w, int h, const std::vector<std::uint32_t>& px) {
    // Binary mode keeps the stream from translating bytes that look like line ends.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (std::uint32_t c : px)
        out << char(c >> 16) << char(c >> 8) << char(c);
}

TEST_F(KindsTest, ComposedSceneMatchesItsReference) {
    std::uint32_t image = AddTestImage("checker", 40, 40, 1, Checker);
    // One picture turned, one stretched at half alpha and a label with text and border bring
    // rotation, scaling, blending and text into a single frame.
    ImageEntity* turned = scene.CreateImage(2, 80, 80, image, 0, 0, 0, 0, "", 0xff00ff);
    turned->SetAngle(30);
    scene.ShowObject(turned, 1);
    ImageEntity* scaled = scene.CreateImage(3, 220, 80, image, 0, 0, 0, 0, "", 0xff00ff);
    scaled->SetSize(60, 30);
    scaled->SetAlpha(0.5);
    scene.ShowObject(scaled, 1);
    PlaneEntity* label = scene.CreatePlane(4, 160, 180, 200, 40, RGB(30, 90, 30), "");
    label->SetColor(RGB(255, 255, 255));
    label->DrawText(4, 4, "<size=24>麻将 Tavo</size>");
    label->SetBorder(RGB(255, 200, 0));
    scene.ShowObject(label, 1);
    Frames(2);
    std::vector<std::uint32_t> px(std::size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            px[std::size_t(y * kWidth + x)] = Pixel(x, y);
    std::string reference = std::string(TAVO_SOURCE_DIR) + "/tests/engine/data/scene.ppm";
    // With the variable set, the picture is written first and then read back, so that run compares
    // the frame with itself.
    if (std::getenv("TAVO_UPDATE_REFERENCES")) WritePpm(reference, kWidth, kHeight, px);
    int w = 0, h = 0;
    std::vector<std::uint32_t> expected;
    ASSERT_TRUE(ReadPpm(reference, &w, &h, &expected));
    // The sizes must agree before the loop, which indexes both pictures with the same i.
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
        differ += Near(px[i], expected[i], 24) ? 0 : 1;
    // A pixel counts as different when a channel is off by more than 24. One in 200 may be: 320 *
    // 240 / 200 = 384 pixels.
    EXPECT_LE(differ, px.size() / 200) << "pixels differing from " << reference;
}

}  // namespace
