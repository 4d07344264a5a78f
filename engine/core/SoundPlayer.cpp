// The sound player: background music through the MCI strings, effects through the wave
// functions or the sample library.
#include "engine/core/SoundPlayer.h"

#include "engine/base/EngineUtil.h"

#include "engine/render/ResourceManager.h"
#include "engine/render/SampleLibrary.h"
#include "platform/media/media.h"
#include "platform/win/gbk.h"
#include "platform/win/resource.h"

#include <cstdio>
#include <cstring>
#include <string>

// Keeps two independent sound paths. Music goes from OpenMusic, which builds the path and opens
// the device, to PlayMusic; Update then polls the device and restarts the piece until CloseMusic
// clears the flags. Effects are either handed straight to Windows or, in sample-library mode,
// looked up by name, loaded on a miss and passed to PlaySample. The sound directory is joined to
// names with no separator added, so it must end with its own.
void SoundPlayer::SetSoundPath(const char* directory) {
    GbkCopy(m_szSoundDir, sizeof(m_szSoundDir), directory ? directory : "");
}

// The path sits unquoted between verb and tail, so the verb must end with a space and the tail
// begin with one: "status " + path + " mode". Each call may overwrite m_szReply.
std::uint32_t SoundPlayer::Send(const char* verb, const char* tail, std::uint32_t replyLength) {
    std::string command = std::string(verb) + m_szMusicPath + (tail ? tail : "");
    return mciSendStringA(command.c_str(), m_szReply, replyLength, nullptr);
}

void SoundPlayer::OpenMusic(const char* fileName) {
    // Must come before the path changes: CloseMusic names the device by m_szMusicPath.
    if (m_dwOpened) CloseMusic();
    // The path is cut to its 260-byte field, never mid-character.
    std::string full = std::string(m_szSoundDir) + (fileName ? fileName : "");
    GbkCopy(m_szMusicPath, sizeof(m_szMusicPath), full.c_str());
    char shortPath[260];
    DWORD n = GetShortPathNameA(m_szMusicPath, shortPath, sizeof(shortPath));
    // On success n leaves out the terminator, hence n + 1. On 0 (failure) or a length that does
    // not fit, the long path stays.
    if (n && n < sizeof(shortPath)) std::memcpy(m_szMusicPath, shortPath, n + 1);
    OpenMci();
}

void SoundPlayer::OpenMci() {
    if (m_dwOpened) return;
    Send("open ", nullptr);
    Send("status ", " length", 255);
    std::strtoul(m_szReply, nullptr, 10);  // the length is read and not kept
    m_dwOpened = 1;
}

void SoundPlayer::PlayMusic() {
    if (!m_dwOpened) return;
    Send("play ", nullptr);
    m_dwPlaying = 1;
    m_dwLoop = 1;
    m_dwPollCountdown = m_dwPollPeriod;
    // Called last, so that UntilNextPoll already answers from the new countdown instead of
    // INFINITE.
    WakeEngineHost();  // the host's timer watches the music from now on
}

void SoundPlayer::CloseMusic() {
    if (!m_dwOpened) return;
    Send("close ", nullptr);
    m_dwPlaying = m_dwOpened = m_dwLoop = 0;
}

void SoundPlayer::RewindMusic() {
    Send("seek ", " to start");
}

void SoundPlayer::Update(std::uint32_t elapsed) {
    if (!m_dwPlaying || !m_dwLoop) return;
    // With period 100 and passes of 30 ms the countdown runs 100, 70, 40, 10 and the fourth pass
    // polls; the overshoot is dropped.
    if (m_dwPollCountdown >= elapsed) {
        m_dwPollCountdown -= elapsed;
        return;
    }
    m_dwPollCountdown = m_dwPollPeriod;
    m_dwLastResult = Send("status ", " mode");
    if (!std::strcmp(m_szReply, "stopped")) {
        // Playing resumes from the current position, which is the end by now, so the rewind has to
        // come first. PlayMusic sets the flag again.
        m_dwPlaying = 0;
        RewindMusic();
        PlayMusic();
    }
}

std::uint32_t SoundPlayer::UntilNextPoll() const {
    if (!m_dwPlaying || !m_dwLoop) return INFINITE;
    // A countdown equal to the elapsed time only reaches 0 without polling, so 100 left means 101
    // ms.
    return m_dwPollCountdown + 1;
}

void* SoundPlayer::EnableBass() {
    HMODULE module = ResourceManager::GetInstance()->LoadBass();
    // If the library does not load, the mode stays as it was and the caller gets null.
    if (module) m_dwUseBass = 1;
    return module;
}

void SoundPlayer::PlayEffect(const char* fileName) {
    if (m_dwMute || !fileName) return;
    if (m_dwUseBass) {
        if (std::uint32_t sample = GetSample(fileName)) PlaySample(sample);
    } else {
        // SND_NOSTOP drops this effect if another is still sounding; SND_ASYNC returns at once.
        sndPlaySoundA(fileName, SND_FILENAME | SND_NOSTOP | SND_ASYNC);
    }
}

void SoundPlayer::PlaySystemEffect(std::uint32_t resourceId, const char* resourceType) {
    if (m_dwMute) return;
    if (m_dwUseBass) {
        if (std::uint32_t sample = GetSystemSample(resourceId, resourceType)) PlaySample(sample);
    } else {
        PlaySoundA(MAKEINTRESOURCE(resourceId & 0xFFFF), AfxGetInstanceHandle(),
                   SND_RESOURCE | SND_NOSTOP | SND_ASYNC);
    }
}

void SoundPlayer::PlayEffectInDir(const char* name) {
    if (m_dwMute || !name) return;
    if (m_dwUseBass) {
        std::string full = std::string(m_szSoundDir) + name;
        if (std::uint32_t sample = GetSample(full.c_str())) PlaySample(sample);
    } else {
        sndPlaySoundA(name, SND_FILENAME | SND_NOSTOP | SND_ASYNC);
    }
}

std::uint32_t SoundPlayer::GetSample(const char* name) {
    if (!m_dwUseBass || !name) return 0;
    ResourceManager* resources = ResourceManager::GetInstance();
    std::uint32_t sample = resources->FindSample(name);
    return sample ? sample : resources->LoadSample(name);
}

std::uint32_t SoundPlayer::GetSystemSample(std::uint32_t resourceId, const char* resourceType) {
    if (!m_dwUseBass) return 0;
    char key[128];
    // The key holds number and type, so equal numbers of different types stay apart: 12 and "WAVE"
    // give "系统音效12WAVE.sound".
    std::snprintf(key, sizeof(key), "系统音效%u%s%s", resourceId, resourceType ? resourceType : "",
                  ".sound");
    ResourceManager* resources = ResourceManager::GetInstance();
    std::uint32_t sample = resources->FindSample(key);
    return sample ? sample : resources->LoadSystemSample(resourceId, key, resourceType);
}

void SoundPlayer::PlaySample(std::uint32_t sample) {
    const SampleLibraryFunctions& bass = GetSampleLibrary();
    if (!sample) return;
    // Only this branch applies m_dwVolume, and it never falls through to the channel calls, even
    // when samplePlayEx is null.
    if (ResourceManager::GetInstance()->GetBassFlags() & 2) {
        if (bass.samplePlayEx)
            bass.samplePlayEx(sample, 0, -1, static_cast<int>(m_dwVolume), -101, -1);
        return;
    }
    if (bass.sampleGetChannel && bass.channelPlay) {
        if (DWORD channel = bass.sampleGetChannel(sample, FALSE)) bass.channelPlay(channel, TRUE);
    }
}
