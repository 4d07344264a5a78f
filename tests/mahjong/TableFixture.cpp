/*
 * Runs the table scene on a window in memory and compares what it draws with stored pictures.
 * SetUp freezes the tick count, seats four players and fixes the random source; StartScene must
 * follow before a test draws, since it creates the window and loads the scene. JustDealt, MidHand
 * and LaidOpen store a record and bring the scene to a known moment, with Run as the means to move
 * time on. Frame then reads the pixels back, and ExpectPicture hands them to the comparison.
 * TearDown takes back the process-wide settings, which would otherwise reach the next test.
 */
#include "tests/mahjong/TableFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/framework/FrameworkTestSupport.h"

namespace mj_test {

void TableFixture::SetUp() {
    // The tests drive the clock (Run): a slow run adds no time of its own.
    FreezeTickCountForTesting(true);
    UseArt();
    ASSERT_TRUE(app.UseCommandLine(1001, 21299));
    const char* names[4] = {"东风客", "南山松", "西湖月", "北窗竹"};
    for (int chair = 0; chair < 4; ++chair) {
        PlayerRecord* seat = app.GetSeat(chair);
        std::memset(seat, 0, sizeof *seat);
        seat->userId = 1001 + chair;
        std::strcpy(seat->name, names[chair]);
        seat->chair = chair;
    }
    SetEngineWindowCalls({nullptr, nullptr, [] { return true; }});
    // Code that draws from the engine's random source gets the same number each time; otherwise
    // the pictures could change from run to run.
    SetEngineRandomSource([] { return 12345; });
}

void TableFixture::TearDown() {
    // The window exists only once StartScene has run, so a test that never started the scene skips
    // the cleanup. It can't wait for the destructor: window is declared after app and is destroyed
    // before it.
    if (window) scene.Cleanup();
    SetEngineWindowCalls({});
    SetEngineRandomSource(nullptr);
    FreezeTickCountForTesting(false);
}

void TableFixture::StartScene(int width, int height, bool least) {
    window = std::make_unique<MemoryWindow>(width, height);
    UpdateEngineTime();
    scene.InitSettings();
    if (least) scene.OnBeforeInit();
    scene.Init();
    scene.InitScreen(&window->DC(), width, height);
    scene.LoadResources();
    scene.InitData();
    app.GetSeatPanel()->RefreshSeats();
    ClearTable();
}

void TableFixture::ClearTable() {
    scene.ClearTable();
}

bool TableFixture::Store(const rules::GameRecord& record) {
    const Bytes bytes = Encode(record);
    return app.m_connection.StoreReply(bytes.data(), static_cast<int>(bytes.size()));
}

void TableFixture::Run(int ms) {
    // The last step may pass the goal: 29 runs 29 ticks of 1 ms, 30 runs three of 10 ms, and 35
    // runs four, moving the clock by 40 ms. Zero runs no tick.
    const int step = ms < 30 ? 1 : 10;
    for (int t = 0; t < ms; t += step) {
        AdvanceTickCountForTesting(static_cast<DWORD>(step));
        scene.RunTick();
    }
}

std::vector<std::uint32_t> TableFixture::Frame() {
    HDC dc = scene.GetLogicalDC();
    const int w = scene.GetLogicalWidth();
    const int h = scene.GetLogicalHeight();
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    // At 32 bits a row is w * 4 bytes without padding, so w * h words hold the picture exactly.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    GetDIBits(dc, static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), 0, static_cast<UINT>(h),
              px.data(), &bmi, DIB_RGB_COLORS);
    // The top byte of a BI_RGB pixel carries no colour; clearing it makes equal colours equal
    // words.
    for (std::uint32_t& p : px)
        p &= 0xFFFFFF;
    return px;
}

namespace {

void WritePng(const std::string& path, int w, int h, const std::vector<std::uint32_t>& px) {
    // Frames arrive with a zero top byte, which would mean fully transparent in the PNG, so each
    // pixel is made opaque.
    std::vector<std::uint32_t> argb(px.size());
    for (std::size_t i = 0; i < px.size(); ++i)
        argb[i] = 0xFF000000u | px[i];
    std::ofstream(path, std::ios::binary) << PngBytes(w, h, argb);
}

// Each colour channel is judged alone and the top byte is ignored. With a tolerance of 24, channel
// values 100 and 124 are near, while 100 and 125 are not.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The picture at half its size, each pixel the mean of four: the references stay small, and a
// tile out of place still changes many pixels.
std::vector<std::uint32_t> Half(const std::vector<std::uint32_t>& px, int w, int h) {
    // An odd last row or column is dropped: a width of 801 gives 400, and column 800 is never
    // read. Channels are summed apart so that none carries into its neighbour, and the mean rounds
    // down.
    std::vector<std::uint32_t> half(static_cast<std::size_t>(w / 2) * (h / 2));
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            std::uint32_t sum[3] = {};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint32_t c = px[static_cast<std::size_t>(2 * y + dy) * w +
                                               static_cast<std::size_t>(2 * x + dx)];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += (c >> (8 * k)) & 0xFF;
                }
            }
            half[static_cast<std::size_t>(y) * (w / 2) + x] =
                (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | (sum[0] / 4);
        }
    }
    return half;
}

}  // namespace

void ExpectReferencePicture(const std::string& name, int fw, int fh,
                            const std::vector<std::uint32_t>& frame) {
    // The full-size picture is written before any check, so it is there to look at when the
    // comparison fails.
    if (const char* folder = std::getenv("TAVO_TABLE_PICTURES"))
        WritePng(std::string(folder) + "/" + name + ".png", fw, fh, frame);
    const std::vector<std::uint32_t> px = Half(frame, fw, fh);
    const int w = fw / 2;
    const int h = fh / 2;
    const std::string reference =
        std::string(TAVO_SOURCE_DIR) + "/tests/mahjong/data/" + name + ".png";
    // An updated reference is still read back and compared below, so a file that could not be
    // written or read fails the test.
    if (std::getenv("TAVO_UPDATE_REFERENCES")) WritePng(reference, w, h, px);
    int rw = 0, rh = 0;
    std::vector<std::uint32_t> expected;
    ASSERT_TRUE(ReadPng(reference, &rw, &rh, &expected)) << reference;
    // The sizes must agree before the loop, which uses one index for both pictures.
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
        differ += Near(px[i], expected[i], 24) ? 0 : 1;
    // A frame of 800 x 600 is compared as 400 x 300, which is 120000 pixels, so up to 600 may
    // differ.
    EXPECT_LE(differ, px.size() / 200) << "pixels differing from " << reference;
}

void TableFixture::ExpectPicture(const std::string& name) {
    ExpectReferencePicture(name, scene.GetLogicalWidth(), scene.GetLogicalHeight(), Frame());
}

void TableFixture::JustDealt(int banker) {
    rules::GameRecord record = mj_test::RunningRecord();
    rules::StartHeader& h = record.header;
    h.banker = h.currentChair = h.firstDealChair = banker;
    for (int chair = 0; chair < 4; ++chair)
        record.handCount[chair] = chair == banker ? 14 : 13;
    // RunningRecord lists only thirteen own tiles. When the own chair deals, its count of 14 needs
    // one more id, and 52 continues the steps of four. For the other chairs the count alone
    // changes.
    if (banker == 0) record.handIds[13] = 52;
    // The hands are loaded from the stored record, so storing comes first. A failed assertion
    // leaves only this function; the test that called it goes on.
    ASSERT_TRUE(Store(record));
    scene.LoadHandsFromGameData(1);
    scene.RollDice();
    Run(6000);
}

void TableFixture::MidHand(int banker) {
    rules::GameRecord record = MidHandRecord();
    record.header.banker = banker;
    ASSERT_TRUE(Store(record));
    // Laying the table adds discards and flowers to those present, so whatever an earlier moment
    // left has to go first.
    ClearTable();
    LayMidHandTable(scene);
}

void TableFixture::LaidOpen(int banker) {
    MidHand(banker);
    // One row for each position, ended by -1. The lengths fit the melds MidHand laid: position 3
    // has one meld and shows 13 - 3 = 10 tiles, the others have two and show 7.
    const int open[4][14] = {
        {10, 19, 28, 37, 46, 105, 106, -1},
        {14, 23, 32, 41, 50, 59, 68, -1},
        {16, 25, 34, 43, 52, 61, 70, -1},
        {0, 4, 9, 13, 22, 31, 44, 53, 62, 100, -1},
    };
    for (int p = 0; p < 4; ++p) {
        int ids[32];
        // The scene gets a list filled up with -1: for position 3, ten ids are copied and the
        // other 22 entries stay empty.
        std::fill(ids, ids + 32, -1);
        std::copy(open[p], std::find(open[p], open[p] + 14, -1), ids);
        scene.ShowHandOpen(p, ids);
    }
    // The own seat won with a tile of its own: the left seat's last throw lies with its
    // discards, the buttons are dimmed.
    scene.AddDiscard(0, scene.m_thrown[0].nTile);
    scene.m_thrown[0].bUsed = 0;
    scene.ShowOperationButtons(0);
    scene.SetCaughtTile(3, 120);
    scene.ShowHuEffect(3);
    scene.RebindTiles(TILE_KIND_ALL);
    Run(3000);
}

void TableFixture::ResizeView(int width, int height) {
    // The window's device context gives the buffers their format only.
    scene.ResizeScreen(&window->DC(), width, height);
    scene.OnLayout();
}

}  // namespace mj_test
