// libasound's error lines while SDL probes ALSA and afterwards. This program runs with
// SDL_AUDIODRIVER=alsa and ALSA's configuration replaced by no_device.conf (ALSA_CONFIG_PATH),
// which has no default device: the probe fails, and libasound reports why, on every machine.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/media/audio_internal.h"

namespace {

TEST(AlsaErrors, AlsaIsProbedWhenTheDriverHintMayReachIt) {
    struct Case {
        const char* drivers;
        bool alsa;
    };
    const Case cases[] = {
        {nullptr, true},  {"", true},           {"alsa", true},
        {"ALSA", true},   {"dummy,alsa", true}, {"pulseaudio,Alsa", true},
        {"dummy", false}, {"pipewire", false},  {"pulseaudio", false},
        {"alsax", false}, {"als,dsp", false},   {"nosuchdriver", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavo::audio::AlsaMayBeProbed(c.drivers), c.alsa)
            << (c.drivers ? c.drivers : "(unset)");
}

using ErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                              const char* format, ...);

// What libasound's error handler of the moment prints for two made-up errors, one with an
// error number and one without.
std::string Printed(ErrorHandler handler) {
    testing::internal::CaptureStderr();
    handler("pcm_made_up.c", 42, "made_up_open", ENODEV, "no %s here", "device");
    handler("conf_made_up.c", 7, "made_up_parse", 0, "%d of %d", 1, 2);
    return testing::internal::GetCapturedStderr();
}

TEST(AlsaErrors, QuietWhileSdlProbesAndPassedOnAsLibasoundPrintsThemAfterwards) {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(alsa, nullptr) << dlerror();
    auto* handler = static_cast<ErrorHandler*>(dlsym(alsa, "snd_lib_error"));
    auto pcmOpen =
        reinterpret_cast<int (*)(void**, const char*, int, int)>(dlsym(alsa, "snd_pcm_open"));
    ASSERT_TRUE(handler && *handler && pcmOpen);

    std::string byDefault = Printed(*handler);
    EXPECT_EQ(byDefault,
              "ALSA lib pcm_made_up.c:42:(made_up_open) no device here: No such device\n"
              "ALSA lib conf_made_up.c:7:(made_up_parse) 1 of 2\n");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(tavo::audio::Ready());
    std::string probe = testing::internal::GetCapturedStderr();
    EXPECT_EQ(probe.find("ALSA lib"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sounds stay silent"), std::string::npos) << probe;

    EXPECT_EQ(Printed(*handler), byDefault);
    // An error of libasound's own, from the open of a device that does not exist.
    testing::internal::CaptureStderr();
    void* pcm = nullptr;
    EXPECT_NE(pcmOpen(&pcm, "tavo_no_such_device", 0 /* playback */, 0), 0);
    std::string own = testing::internal::GetCapturedStderr();
    EXPECT_THAT(own, testing::MatchesRegex("ALSA lib [a-z_]+\\.c:[0-9]+:\\([a-z_]+\\) "
                                           "Unknown PCM tavo_no_such_device\n"));
    dlclose(alsa);
}

}  // namespace
