/*
 * Checks the wave player, the MCI music commands and the BASS sample interface against real audio
 * output, with tones built in memory and written to a folder of each test's own. Most checks
 * depend on timing: sounds of seconds are still playing when the next call comes, sounds of
 * milliseconds end by themselves. The player, the opened music, the output's linger and the
 * environment belong to the whole process, so a test stops, closes or restores what it changed
 * before it ends. WaitForMode and the output waits poll for changes that come later, with a bound.
 */
#include "platform/media/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "platform/media/bass.h"
#include "platform/win/files.h"
#include "platform/win/module.h"
#include "platform/win/resource.h"
#include "tests/platform/temp_folder.h"

namespace {

// A mono 16-bit WAVE file of a tone of the given length.
std::string Wave(int milliseconds) {
    // The sample count is cut down to a whole number: 50 ms gives 1102 samples, 300 ms gives 6615.
    // The product is an int, so lengths above about 97000 ms would overflow it.
    const int rate = 22050;
    int samples = rate * milliseconds / 1000;
    std::string data;
    for (int i = 0; i < samples; ++i) {
        // A peak of 8000 stays well inside the 16-bit range. Each sample goes out low byte first,
        // as WAVE data requires, so 300 ms become 13230 bytes.
        auto v = static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159 * 440 / rate));
        data.push_back(static_cast<char>(v & 0xFF));
        data.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    // Built from single characters and not from a C string, so zero bytes survive: le32(16) is 10
    // 00 00 00.
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the length written before them in the
    // body. A field added here must change that number as well.
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" +
                       le32(static_cast<std::uint32_t>(data.size())) + data;
    // The RIFF size leaves out its own 8-byte header. For 300 ms the body is 36 bytes of headers
    // and 13230 of data, so 13266 is written.
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Asks an MCI status until it answers `want` (bounded).
bool WaitForMode(const std::string& path, const char* want) {
    // The steady clock keeps the bound right if the system time is changed meanwhile. The 60
    // seconds are reached only when the mode never comes.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char reply[64];
    while (std::chrono::steady_clock::now() < limit) {
        // The reply is compared only after the command succeeded. A command that fails counts as
        // "not yet" and is asked again until the limit.
        if (mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr) ==
                0 &&
            std::strcmp(reply, want) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// gtest builds a new fixture for every test, so files written by one test are not in the folder
// object of the next.
class Sound : public ::testing::Test {
protected:
    TempFolder dir_;
};

TEST_F(Sound, WavePlayerPlaysOneSoundAtATime) {
    // Three seconds outlast the calls that follow, so the refusal of the second sound does not
    // depend on how fast the machine is.
    dir_.Write("long.wav", Wave(3000));
    dir_.Write("short.wav", Wave(50));
    std::string longPath = dir_.path() + "\\LONG.wav";  // program paths: any case, backslashes
    std::string shortPath = dir_.path() + "/short.wav";
    EXPECT_TRUE(sndPlaySound(longPath.c_str(), SND_ASYNC | SND_NOSTOP));
    // While it plays, a sound with SND_NOSTOP is refused; without it, it replaces the first.
    EXPECT_FALSE(sndPlaySound(shortPath.c_str(), SND_ASYNC | SND_NOSTOP));
    // PlaySound and sndPlaySound drive the same player: this call replaces a sound the other one
    // started, and the null call after it stops this one.
    EXPECT_TRUE(PlaySound(shortPath.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_TRUE(sndPlaySound(nullptr, 0));  // stops
    EXPECT_TRUE(sndPlaySound(longPath.c_str(), SND_ASYNC | SND_NOSTOP));
    // Without SND_NOSTOP the sound now playing cannot be the reason for the refusal; the missing
    // file is. Whether the long sound survives the failed call is left open, and the stop after it
    // makes the next part start from silence.
    EXPECT_FALSE(sndPlaySound((dir_.path() + "/missing.wav").c_str(), SND_ASYNC));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));

    std::string image = Wave(20);
    // With SND_MEMORY the pointer is the sound itself and no length is passed, so the size fields
    // inside the image have to say where it ends. The image lives on in this function until the
    // stop below.
    EXPECT_TRUE(sndPlaySound(image.data(), SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP));
    EXPECT_FALSE(sndPlaySound("not a wave file", SND_ASYNC | SND_MEMORY));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
}

TEST_F(Sound, ResourcesPlayByIdAndSynchronousSoundsReturnWhenDone) {
    std::filesystem::create_directories(dir_ / "sound");
    // A resource is found as a file named by its id, in the "sound" folder below the directory
    // that TAVO_RES_DIR names.
    dir_.Write("sound/29010.wav", Wave(100));
    setenv("TAVO_RES_DIR", dir_.path().c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    // The id travels in the pointer argument itself, as MAKEINTRESOURCE does it; nothing may read
    // it as a string.
    EXPECT_TRUE(PlaySound(reinterpret_cast<LPCSTR>(29010), nullptr, SND_RESOURCE | SND_SYNC));
    // The sound lasts 100 ms; 80 leaves some room for the output ending a little early, while a
    // call that returned at once would still fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    EXPECT_TRUE(
        PlaySound(reinterpret_cast<LPCSTR>(29010), nullptr, SND_RESOURCE | SND_NOSTOP | SND_ASYNC));
    // No SND_NOSTOP here, so the answer can only come from the id that has no file, not from the
    // sound still playing.
    EXPECT_FALSE(PlaySound(reinterpret_cast<LPCSTR>(29011), nullptr, SND_RESOURCE | SND_ASYNC));
    // The next part plays with SND_NOSTOP, which a sound left over from here would make fail.
    PlaySound(nullptr, nullptr, 0);

    // As the buttons play their sounds: the program's module, SND_RESOURCE | SND_NOSTOP |
    // SND_ASYNC. A second sound while the first plays is not played.
    dir_.Write("sound/29012.wav", Wave(3000));
    // 0x40015 is 0x40004 (SND_RESOURCE) with 0x10 (SND_NOSTOP) and 0x1 (SND_ASYNC).
    EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(29012), AfxGetInstanceHandle(), 0x40015));
    // 29010 has its file and played above, so this refusal comes from the three-second sound that
    // is still playing.
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(29010), AfxGetInstanceHandle(), 0x40015));
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    // As the framework plays a SOUND resource: its locked bytes with SND_ASYNC | SND_NODEFAULT
    // | SND_MEMORY | SND_NOSTOP.
    HRSRC res = FindResource(AfxGetResourceHandle(), MAKEINTRESOURCE(29012), "SOUND");
    ASSERT_NE(res, nullptr);
    auto* image = static_cast<LPCSTR>(LockResource(LoadResource(AfxGetResourceHandle(), res)));
    // 0x17 is 0x1 (SND_ASYNC), 0x2 (SND_NODEFAULT), 0x4 (SND_MEMORY) and 0x10 (SND_NOSTOP). The
    // same flags are used four times: start, refusal, stop and start again.
    EXPECT_TRUE(sndPlaySound(image, 0x17));
    EXPECT_FALSE(sndPlaySound(image, 0x17));
    EXPECT_TRUE(sndPlaySound(nullptr, 0x17));  // no data: the sound playing stops
    EXPECT_TRUE(sndPlaySound(image, 0x17));
    // The environment is shared by all tests of the process, so the folder must not stay named
    // there.
    unsetenv("TAVO_RES_DIR");
    PlaySound(nullptr, nullptr, 0);
}

TEST_F(Sound, MciPlaysMusicToItsEndAndAgainAfterASeek) {
    std::filesystem::create_directories(dir_ / "music dir");
    dir_.Write("music dir/tune.wav", Wave(300));
    // The engine shortens the path first; here it stays as it is (blanks are understood).
    std::string longPath = dir_.path() + "\\music dir\\tune.wav";  // a path with a blank
    char reply[260];
    // On success the returned length does not count the terminating null. Equal lengths already
    // show that nothing was shortened.
    ASSERT_EQ(GetShortPathName(longPath.c_str(), reply, sizeof reply), longPath.size());
    std::string path = reply;
    EXPECT_EQ(path, longPath);
    // A buffer that is too small gets the size it would need, this time with the null counted,
    // hence one more than above. A missing file gets 0.
    EXPECT_EQ(GetShortPathName(longPath.c_str(), reply, 4), longPath.size() + 1);  // too small
    EXPECT_EQ(GetShortPathName((dir_.path() + "/none.wav").c_str(), reply, sizeof reply), 0u);
    ASSERT_EQ(mciSendString(("open " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    // An open device is known by its path, so opening the same path again is an error and not a
    // second device.
    EXPECT_EQ(mciSendString(("open " + path).c_str(), reply, sizeof reply, nullptr),
              MCIERR_DEVICE_OPEN);
    ASSERT_EQ(mciSendString(("status " + path + " length").c_str(), reply, 255, nullptr), 0u);
    // The length is in milliseconds: 6615 samples at 22050 a second are exactly 300.
    EXPECT_EQ(std::string(reply), "300");
    ASSERT_EQ(mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr),
              0u);
    EXPECT_STREQ(reply, "stopped");
    ASSERT_EQ(mciSendString(("play " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    ASSERT_EQ(mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr),
              0u);
    EXPECT_STREQ(reply, "playing");
    // Nobody stops the tune; the mode has to turn to "stopped" by itself when the 300 ms are over.
    ASSERT_TRUE(WaitForMode(path, "stopped"));
    // At its end "play" does nothing until the music is sought to the start.
    EXPECT_EQ(mciSendString(("play " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    // The "play" before this answers 0 although nothing starts, so only the mode can tell the two
    // cases apart.
    ASSERT_EQ(mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr),
              0u);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(mciSendString(("seek " + path + " to start").c_str(), reply, sizeof reply, nullptr),
              0u);
    // The command word is in capitals on purpose: the words of a command are understood in any
    // case.
    EXPECT_EQ(mciSendString(("PLAY " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_TRUE(WaitForMode(path, "playing"));
    EXPECT_EQ(mciSendString(("close " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    // After the close the path no longer names a device, so even a question about it fails.
    EXPECT_EQ(mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr),
              MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Sound, MciRefusesWhatItCannotDo) {
    dir_.Write("a.wav", Wave(100));
    std::string path = dir_.path() + "/a.wav";
    // Three bytes hold two characters and the null, which makes the length "100" overflow.
    char small[3];
    struct Case {
        std::string command;
        MCIERROR expected;
    };
    // The cases are one sequence and their order matters. The second opens the device that the
    // status, seek and record lines use, "close all" closes it, and the last line then finds
    // nothing to close. The file b.wav is never opened, so "play" does not know it.
    const Case cases[] = {
        {"open " + dir_.path() + "/missing.mp3", MCIERR_FILE_NOT_FOUND},
        {"open " + path, 0},
        {"status " + path + " length", MCIERR_PARAM_OVERFLOW},  // "100" does not fit 3 bytes
        {"status " + path + " volume", MCIERR_UNRECOGNIZED_KEYWORD},
        {"seek " + path + " to end", MCIERR_UNRECOGNIZED_KEYWORD},
        {"record " + path, MCIERR_UNRECOGNIZED_COMMAND},
        {"play " + dir_.path() + "/b.wav", MCIERR_INVALID_DEVICE_NAME},
        {"close all", 0},
        {"close " + path, MCIERR_INVALID_DEVICE_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mciSendString(c.command.c_str(), small, sizeof small, nullptr), c.expected)
            << c.command;
    }
    // The last command failed, and a failed command leaves an empty reply rather than an old or
    // unset one.
    EXPECT_STREQ(small, "");
}

TEST_F(Sound, SampleLibraryLoadsOnlyWhenItsFileIsThere) {
    OverrideProgramDirectory(dir_.path().c_str());
    EXPECT_EQ(LoadLibrary("bass.dll"), nullptr);
    // The file is empty and spelt in another case: its presence is what counts, and the functions
    // found below cannot come from its contents.
    dir_.Write("Bass.DLL", "");
    HMODULE bass = LoadLibrary("bass.dll");
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(GetProcAddress(bass, "BASS_SamplePlayEx"), nullptr);  // the newer interface only
    // The types are taken from the declarations in bass.h, so a changed signature there changes
    // these pointers with it.
    auto init = reinterpret_cast<decltype(&BASS_Init)>(GetProcAddress(bass, "BASS_Init"));
    auto load =
        reinterpret_cast<decltype(&BASS_SampleLoad)>(GetProcAddress(bass, "BASS_SampleLoad"));
    auto channel = reinterpret_cast<decltype(&BASS_SampleGetChannel)>(
        GetProcAddress(bass, "BASS_SampleGetChannel"));
    auto play =
        reinterpret_cast<decltype(&BASS_ChannelPlay)>(GetProcAddress(bass, "BASS_ChannelPlay"));
    auto start = reinterpret_cast<decltype(&BASS_Start)>(GetProcAddress(bass, "BASS_Start"));
    auto stop = reinterpret_cast<decltype(&BASS_Stop)>(GetProcAddress(bass, "BASS_Stop"));
    auto free = reinterpret_cast<decltype(&BASS_Free)>(GetProcAddress(bass, "BASS_Free"));
    // Checked with ASSERT because the calls below go through these pointers, and a null one would
    // crash the whole program.
    ASSERT_TRUE(init && load && channel && play && start && stop && free);
    // The engine's sequence: initialise, start, load a sample, play it on a channel.
    EXPECT_TRUE(init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(start());
    std::string image = Wave(200);
    // With TRUE the second argument is the file's bytes and the length is needed. The 3 is the
    // most channels the sample may play on at once.
    HSAMPLE sample =
        load(TRUE, image.data(), 0, static_cast<DWORD>(image.size()), 3, BASS_SAMPLE_OVER_POS);
    ASSERT_NE(sample, 0u);
    HCHANNEL ch = channel(sample, FALSE);
    ASSERT_NE(ch, 0u);
    EXPECT_TRUE(play(ch, TRUE));
    EXPECT_TRUE(stop());
    EXPECT_TRUE(free());
    EXPECT_EQ(channel(sample, FALSE), 0u);            // freed with the library's samples
    EXPECT_EQ(LoadLibrary("riched20.dll"), nullptr);  // the window layer's, not linked here
    EXPECT_EQ(LoadLibrary("winhlp32.exe"), nullptr);
    EXPECT_TRUE(FreeLibrary(bass));
    // The override holds for the process, so it is taken back for the tests after this one.
    OverrideProgramDirectory(nullptr);
}

TEST_F(Sound, SamplesPlayOnAtMostMaxChannelsTakingOverTheLongestPlaying) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // Two seconds keep all three channels busy until the fourth request; a shorter click could end
    // and free one.
    dir_.Write("click.wav", Wave(2000));
    HSAMPLE fromFile = BASS_SampleLoad(FALSE, (dir_.path() + "\\click.wav").c_str(), 0, 0, 3,
                                       BASS_SAMPLE_OVER_POS);
    ASSERT_NE(fromFile, 0u);
    HCHANNEL played[3];
    for (HCHANNEL& ch : played) {
        // Each channel is played before the next is asked for, so that it counts as busy and the
        // next request has to give another one.
        ch = BASS_SampleGetChannel(fromFile, FALSE);
        ASSERT_NE(ch, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
        EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    }
    EXPECT_NE(played[0], played[1]);
    // The sample allows 3 channels and all are playing. BASS_SAMPLE_OVER_POS lets the fourth
    // request take one over, and the first started has played longest.
    EXPECT_EQ(BASS_SampleGetChannel(fromFile, FALSE), played[0]);  // the longest playing

    std::string image = Wave(2000);
    // One channel and no flags: the counterpart of the sample above, where a request on a busy
    // sample fails instead of taking over.
    HSAMPLE fromMemory =
        BASS_SampleLoad(TRUE, image.data(), 0, static_cast<DWORD>(image.size()), 1, 0);
    ASSERT_NE(fromMemory, 0u);
    HCHANNEL only = BASS_SampleGetChannel(fromMemory, FALSE);
    ASSERT_TRUE(BASS_ChannelPlay(only, TRUE));
    EXPECT_EQ(BASS_SampleGetChannel(fromMemory, FALSE), 0u);  // busy, and no take-over asked
    // Stopping the library stops its channels, but the samples stay until BASS_Free, after which
    // the old handle gives no channel.
    EXPECT_TRUE(BASS_Stop());
    EXPECT_EQ(BASS_ChannelIsActive(only), BASS_ACTIVE_STOPPED);

    EXPECT_EQ(BASS_SampleLoad(FALSE, (dir_.path() + "/none.wav").c_str(), 0, 0, 3, 0), 0u);
    EXPECT_EQ(BASS_SampleLoad(TRUE, "junk", 0, 4, 3, 0), 0u);
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(BASS_SampleGetChannel(fromFile, FALSE), 0u);
}

// The output is open only while something plays (and the linger after it, none here): every
// kind of sound opens it again when it comes, and plays.
TEST_F(Sound, OutputClosesWhenNothingPlaysAndOpensForTheNextSound) {
    // A bound in milliseconds, not a delay: the waits return as soon as the output is in the state
    // asked for.
    constexpr DWORD kGuard = 60000;
    tavo::audio::SetOutputLingerForTesting(0);
    dir_.Write("long.wav", Wave(10000));
    dir_.Write("short.wav", Wave(50));
    dir_.Write("tune.wav", Wave(300));
    const std::string longPath = dir_.path() + "/long.wav";
    const std::string shortPath = dir_.path() + "/short.wav";
    const std::string tune = dir_.path() + "/tune.wav";

    // The wave player: open while its sound plays, closed once it has been stopped.
    ASSERT_TRUE(sndPlaySound(longPath.c_str(), SND_ASYNC));
    // A wait of 0 only looks: the output must already be open when the call that started the sound
    // returns. Closing happens some time after the stop, so that is waited for.
    EXPECT_TRUE(tavo::audio::WaitForOutputForTesting(true, 0));
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    ASSERT_TRUE(sndPlaySound(longPath.c_str(), SND_ASYNC));
    EXPECT_TRUE(tavo::audio::WaitForOutputForTesting(true, 0));
    // The refusal must also hold on an output that has been closed and opened again.
    EXPECT_FALSE(sndPlaySound(shortPath.c_str(), SND_ASYNC | SND_NOSTOP));  // the first plays
    EXPECT_TRUE(sndPlaySound(nullptr, 0));
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    // A synchronous sound returns when it has played; the output closes after it.
    EXPECT_TRUE(sndPlaySound(shortPath.c_str(), SND_SYNC));
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));

    // A sample decoded before the output closed plays after it has opened again.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    HSAMPLE sample = BASS_SampleLoad(FALSE, longPath.c_str(), 0, 0, 1, 0);
    ASSERT_NE(sample, 0u);
    // Having the library initialised and a sample loaded does not keep the output open; only
    // playing does.
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_TRUE(BASS_ChannelPlay(ch, TRUE));
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(BASS_ChannelStop(ch));
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    // The channel outlives the output it played on and can still be asked.
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(BASS_Free());

    // Music: a tune that ended by itself says so once the output has closed; music stopped
    // while the output closed plays again.
    const std::string song = dir_.path() + "/long.wav";
    char reply[64];
    auto mode = [&](const std::string& path) {
        // The lambda overwrites the shared reply buffer and hands back a copy, so a later command
        // cannot change an earlier answer.
        mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr);
        return std::string(reply);
    };
    ASSERT_EQ(mciSendString(("open " + tune).c_str(), reply, sizeof reply, nullptr), 0u);
    ASSERT_EQ(mciSendString(("play " + tune).c_str(), reply, sizeof reply, nullptr), 0u);
    // The tune is not stopped by anyone, so the output can close only after its 300 ms have been
    // played.
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    EXPECT_EQ(mode(tune), "stopped");
    ASSERT_EQ(mciSendString(("open " + song).c_str(), reply, sizeof reply, nullptr), 0u);
    ASSERT_EQ(mciSendString(("play " + song).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_EQ(mode(song), "playing");
    EXPECT_EQ(mciSendString(("stop " + song).c_str(), reply, sizeof reply, nullptr), 0u);
    ASSERT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    // The song lasts ten seconds, so it cannot have ended by itself; a "play" that did nothing
    // would show up in both checks below.
    ASSERT_EQ(mciSendString(("play " + song).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_TRUE(tavo::audio::WaitForOutputForTesting(true, 0));
    EXPECT_EQ(mode(song), "playing");
    EXPECT_EQ(mciSendString("close all", reply, sizeof reply, nullptr), 0u);
    EXPECT_TRUE(tavo::audio::WaitForOutputForTesting(false, kGuard));
    // The linger is a setting of the process; left at 0 it would reach later tests.
    tavo::audio::SetOutputLingerForTesting(1000);
}

}  // namespace
