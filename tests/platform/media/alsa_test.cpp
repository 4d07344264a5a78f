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

// The calls of libasound's that the tests make themselves.
struct Libasound {
    void* library = nullptr;
    ErrorHandler* handler = nullptr;  // its global error handler
    int (*pcmOpen)(void** pcm, const char* name, int stream, int mode) = nullptr;
    int (*pcmClose)(void* pcm) = nullptr;
    int (*nameHint)(int card, const char* iface, void*** hints) = nullptr;
    int (*freeHint)(void** hints) = nullptr;

    Libasound() = default;
    Libasound(const Libasound&) = delete;
    Libasound& operator=(const Libasound&) = delete;
    ~Libasound() {
        if (library) dlclose(library);
    }
    // Empty when SDL can probe ALSA here; else why not.
    std::string Load() {
        if (!tavo::audio::SdlHasAlsa()) return "this SDL has no ALSA driver";
        library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!library) return std::string("libasound is missing: ") + dlerror();
        handler = static_cast<ErrorHandler*>(dlsym(library, "snd_lib_error"));
        Find(pcmOpen, "snd_pcm_open");
        Find(pcmClose, "snd_pcm_close");
        Find(nameHint, "snd_device_name_hint");
        Find(freeHint, "snd_device_name_free_hint");
        return "";
    }

private:
    template <typename F>
    void Find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(library, name));
    }
};

// What libasound's error handler of the moment prints for two made-up errors, one with an
// error number and one without.
std::string Printed(ErrorHandler handler) {
    testing::internal::CaptureStderr();
    handler("pcm_made_up.c", 42, "made_up_open", ENODEV, "no %s here", "device");
    handler("conf_made_up.c", 7, "made_up_parse", 0, "%d of %d", 1, 2);
    return testing::internal::GetCapturedStderr();
}

// The probe (once per process: later calls answer what it found), with what it printed.
std::string Probe() {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tavo::audio::Ready());
    return testing::internal::GetCapturedStderr();
}

TEST(AlsaErrors, QuietWhileSdlProbesAndPassedOnAsLibasoundPrintsThemAfterwards) {
    Libasound alsa;
    if (std::string why = alsa.Load(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(alsa.handler && *alsa.handler && alsa.pcmOpen);
    ErrorHandler before = *alsa.handler;

    std::string byDefault = Printed(before);
    EXPECT_EQ(byDefault,
              "ALSA lib pcm_made_up.c:42:(made_up_open) no device here: No such device\n"
              "ALSA lib conf_made_up.c:7:(made_up_parse) 1 of 2\n");

    std::string probe = Probe();
    EXPECT_EQ(probe.find("ALSA lib"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sounds stay silent"), std::string::npos) << probe;

    EXPECT_EQ(*alsa.handler, before) << "libasound's own handler was replaced";
    EXPECT_EQ(Printed(*alsa.handler), byDefault);
    // An error of libasound's own, from the open of a device that does not exist.
    testing::internal::CaptureStderr();
    void* pcm = nullptr;
    EXPECT_NE(alsa.pcmOpen(&pcm, "tavo_no_such_device", 0 /* playback */, 0), 0);
    std::string own = testing::internal::GetCapturedStderr();
    EXPECT_THAT(own, testing::MatchesRegex("ALSA lib [a-z_]+\\.c:[0-9]+:\\([a-z_]+\\) "
                                           "Unknown PCM tavo_no_such_device\n"));
}

// SDL's device-watching thread lists ALSA's devices every few seconds for as long as the audio
// subsystem runs; libasound keeps the listing's errors (a definition that does not evaluate)
// to itself, and after the probe they must stay unprinted.
TEST(AlsaErrors, LibasoundsQuietDeviceListingStaysQuietAfterTheProbe) {
    Libasound alsa;
    if (std::string why = alsa.Load(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(alsa.pcmOpen && alsa.pcmClose && alsa.nameHint && alsa.freeHint);
    Probe();

    // The broken definition is reported where it is read outside a listing...
    testing::internal::CaptureStderr();
    void* pcm = nullptr;
    if (alsa.pcmOpen(&pcm, "tavo_broken", 0 /* playback */, 0) == 0) alsa.pcmClose(pcm);
    std::string opened = testing::internal::GetCapturedStderr();
    EXPECT_NE(opened.find("tavo_no_such_card"), std::string::npos) << opened;

    // ...and not by the listing, which reads it too.
    testing::internal::CaptureStderr();
    void** hints = nullptr;
    ASSERT_EQ(alsa.nameHint(-1, "pcm", &hints), 0);
    alsa.freeHint(hints);
    std::string listed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed, "");
}

}  // namespace
