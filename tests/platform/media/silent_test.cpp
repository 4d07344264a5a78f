// Without an audio device (this program names an audio driver that does not exist).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/media/bass.h"
#include "platform/media/media.h"
#include "tests/platform/temp_folder.h"

namespace {

// Without a device each interface keeps its own kind of answer: the wave player and MCI report
// success, BASS_Init fails, and the samples work as far as handles go.
TEST(Silent, CallsAnswerAsUsualAndTheLogSaysSoOnce) {
    TempFolder dir;
    dir.Write("a.wav", "RIFF\x04\0\0\0WAVE");
    std::string path = dir.path() + "/a.wav";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NOSTOP));
    EXPECT_TRUE(sndPlaySound(path.c_str(), SND_ASYNC | SND_NOSTOP));  // nothing is playing
    // A missing file is still refused, so the success above is not given to every path.
    EXPECT_FALSE(sndPlaySound((dir.path() + "/b.wav").c_str(), SND_ASYNC));
    char reply[64];
    EXPECT_EQ(mciSendString(("open " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_EQ(mciSendString(("play " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_EQ(mciSendString(("status " + path + " mode").c_str(), reply, sizeof reply, nullptr),
              0u);
    // MCI reports the state the commands put it in, although nothing can be heard.
    EXPECT_STREQ(reply, "playing");
    EXPECT_EQ(mciSendString(("close " + path).c_str(), reply, sizeof reply, nullptr), 0u);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    HSAMPLE s = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 3, BASS_SAMPLE_OVER_POS);
    EXPECT_NE(s, 0u);  // samples are still handed out, so callers keep them
    HCHANNEL ch = BASS_SampleGetChannel(s, FALSE);
    EXPECT_TRUE(BASS_ChannelPlay(ch, TRUE));
    // Unlike the music, a channel that was "played" says it is stopped, so a caller waiting for it
    // to end does not hang.
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    std::string log = testing::internal::GetCapturedStderr();
    // The second search starts one character after the first hit, so the message must appear
    // exactly once for all the calls above.
    std::size_t first = log.find("no audio");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no audio", first + 1), std::string::npos) << log;
}

}  // namespace
