// MCI command strings for background music, over SDL2_mixer's music player.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/media/audio_internal.h"
#include "platform/media/media.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"

using namespace tavo::audio;

namespace {

// Runs MCI text commands: mciSendStringA splits off the verb, finds the device by its path and
// drives the one music player of SDL2_mixer. At most one device is marked as playing, because play
// halts the others first. The end of a tune is not signalled here; Refresh notices it when a later
// command names the device or when ReleaseMusic runs. A device owns its music pointer, which may
// be null between plays and is then loaded again from the path.
struct Device {
    std::string path;            // as the program named it
    Mix_Music* music = nullptr;  // null while silent, and while the output is closed
    // Measured once at open and kept when the music is released; 0 when the length is unknown or
    // there is no audio device.
    long lengthMs = 0;
    // Without an audio device this stays set until a command halts it, since Refresh then has no
    // end to detect.
    bool playing = false;
    bool atEnd = false;  // played to its end: "play" does nothing until "seek ... to start"
};

std::map<std::string, Device>& Devices() {
    static auto* d = new std::map<std::string, Device>;
    return *d;
}

std::string Key(const std::string& name) {
    return GbkToLowerAscii(name);
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// For "My Song.ogg to start" and "to start", at is 12, the character before it is a blank, and
// rest becomes "My Song.ogg". The size check keeps s[at - 1] in range, and rest is untouched on
// failure.
bool EndsWithWord(const std::string& s, const std::string& word, std::string* rest) {
    if (s.size() <= word.size()) return false;
    std::size_t at = s.size() - word.size();
    if (GbkCompareNoCase(s.substr(at), word) != 0 || (s[at - 1] != ' ' && s[at - 1] != '\t')) {
        return false;
    }
    *rest = Trim(s.substr(0, at));
    return true;
}

MCIERROR Reply(const std::string& text, LPSTR reply, UINT length) {
    if (!reply || length == 0) return 0;
    // The terminator needs a place too: "12345" fits a length of 6, while a length of 4 gives
    // "123" and the overflow code.
    if (text.size() >= length) {
        std::memcpy(reply, text.data(), length - 1);
        reply[length - 1] = 0;
        return MCIERR_PARAM_OVERFLOW;
    }
    std::memcpy(reply, text.c_str(), text.size() + 1);
    return 0;
}

// Updates a device whose music has ended by itself (the output closes only after that).
void Refresh(Device& d) {
    // Mix_PlayingMusic speaks for the whole player, which is enough because only one device can be
    // marked as playing.
    if (d.playing && Ready() && (!d.music || !IsOpen() || !Mix_PlayingMusic())) {
        d.playing = false;
        d.atEnd = true;
    }
}

void Halt(Device& d) {
    // Mix_HaltMusic stops whatever music plays, so it is called only for the device that is
    // playing. The music stays loaded.
    if (d.playing && d.music && IsOpen()) Mix_HaltMusic();
    d.playing = false;
}

// Loads the device's music into the open output; false when it cannot be read.
bool Load(Device& d) {
    if (!d.music) d.music = Mix_LoadMUS(ToDiskPath(d.path.c_str()).c_str());
    return d.music != nullptr;
}

}  // namespace

void tavo::audio::ReleaseMusic() {
    for (auto& [key, d] : Devices()) {
        Refresh(d);
        if (d.music) Mix_FreeMusic(d.music);
        d.music = nullptr;
    }
}

MCIERROR mciSendStringA(LPCSTR command, LPSTR reply, UINT replyLength, HWND) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Emptied first, so a command that fails early leaves an empty reply.
    if (reply && replyLength) reply[0] = 0;
    if (!command) return MCIERR_UNRECOGNIZED_COMMAND;
    std::string cmd = Trim(command);
    std::size_t sp = cmd.find_first_of(" \t");
    std::string verb = GbkToLowerAscii(cmd.substr(0, sp));
    std::string rest = sp == std::string::npos ? std::string() : Trim(cmd.substr(sp));
    auto& devices = Devices();

    if (verb == "open") {
        if (rest.empty()) return MCIERR_MISSING_PARAMETER;
        if (devices.count(Key(rest))) return MCIERR_DEVICE_OPEN;
        if (GetFileAttributes(rest.c_str()) == INVALID_FILE_ATTRIBUTES)
            return MCIERR_FILE_NOT_FOUND;
        Device d;
        d.path = rest;
        if (Ready()) {
            // Loading at once shows whether the file can be decoded and gives the music needed for
            // its length.
            if (!Open() || !Load(d)) return MCIERR_FILE_NOT_FOUND;
            double seconds = Mix_MusicDuration(d.music);
            // Rounds to the nearest millisecond: 2.3456 s gives 2346. A negative duration means
            // unknown and becomes 0.
            d.lengthMs = seconds > 0 ? static_cast<long>(seconds * 1000 + 0.5) : 0;
        }
        devices[Key(rest)] = d;
        return 0;
    }
    // Handled before the device lookup, so it succeeds even with nothing open.
    if (verb == "close" && GbkCompareNoCase(rest, "all") == 0) {
        for (auto& [key, d] : devices) {
            Halt(d);
            if (d.music) Mix_FreeMusic(d.music);
        }
        devices.clear();
        return 0;
    }

    std::string name = rest, item;
    if (verb == "status") {
        // Paths may contain blanks, so only the last word is the item: "My Song.ogg length" splits
        // into "My Song.ogg" and "length".
        std::size_t last = rest.find_last_of(" \t");
        if (last == std::string::npos) return MCIERR_MISSING_PARAMETER;
        name = Trim(rest.substr(0, last));
        item = GbkToLowerAscii(Trim(rest.substr(last)));
    } else if (verb == "seek") {
        if (!EndsWithWord(rest, "to start", &name)) return MCIERR_UNRECOGNIZED_KEYWORD;
    } else if (verb != "play" && verb != "stop" && verb != "close") {
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    auto it = devices.find(Key(name));
    if (it == devices.end()) return MCIERR_INVALID_DEVICE_NAME;
    Device& d = it->second;
    // Brings the state up to date before any verb reads it, so "mode" and "play" see a tune that
    // has just ended.
    Refresh(d);

    if (verb == "status") {
        if (item == "length") return Reply(std::to_string(d.lengthMs), reply, replyLength);
        if (item == "mode") return Reply(d.playing ? "playing" : "stopped", reply, replyLength);
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    if (verb == "play") {
        if (d.playing || d.atEnd) return 0;
        // Only one music plays at a time: another device's music stops.
        for (auto& [key, other] : devices) {
            if (&other != &d) Halt(other);
        }
        // The order matters: the music is loaded into an open output, then played once. Without a
        // device the whole test is skipped and the device still reports "playing".
        if (Ready() && (!Open() || !Load(d) || Mix_PlayMusic(d.music, 0) != 0))
            return MCIERR_FILE_NOT_FOUND;
        d.playing = true;
        return 0;
    }
    if (verb == "stop") {
        Halt(d);
        return 0;
    }
    if (verb == "seek") {
        Halt(d);
        d.atEnd = false;
        return 0;
    }
    // close
    Halt(d);
    if (d.music) Mix_FreeMusic(d.music);
    // Ends the life of d, which refers into this map entry, so the music must be freed before.
    devices.erase(it);
    return 0;
}
