// The engine's sound: one piece of background music through the MCI command strings, restarted
// whenever it has stopped, and short effects from files and from the program's SOUND resources,
// played by the wave functions or, when switched on and present, by the sample library.
#pragma once

#include <cstdint>

class SoundPlayer {
public:
    SoundPlayer() = default;

    void SetSoundPath(const char* directory);
    const char* GetSoundPath() const { return m_szSoundDir; }

    void OpenMusic(const char* fileName);
    void OpenMci();
    void PlayMusic();
    void CloseMusic();
    void RewindMusic();
    // Once per event-pump pass, with the milliseconds since the previous pass (a pass every
    // millisecond counts 1 each): while the music loops, asks its mode every poll period + 1
    // milliseconds and plays it again from the start when it has stopped.
    void Update(std::uint32_t elapsed = 1);
    // Milliseconds until Update next asks the music's mode; INFINITE while no music loops.
    std::uint32_t UntilNextPoll() const;

    void* EnableBass();
    void DisableBass() { m_dwUseBass = 0; }

    void PlayEffect(const char* fileName);
    void PlaySystemEffect(std::uint32_t resourceId, const char* resourceType);
    void PlayEffectInDir(const char* name);
    std::uint32_t GetSample(const char* name);
    std::uint32_t GetSystemSample(std::uint32_t resourceId, const char* resourceType);
    void PlaySample(std::uint32_t sample);

    bool IsOpen() const { return m_dwOpened != 0; }
    bool IsPlaying() const { return m_dwPlaying != 0; }
    bool UsesBass() const { return m_dwUseBass != 0; }
    const char* GetMusicPath() const { return m_szMusicPath; }
    const char* GetReply() const { return m_szReply; }
    std::uint32_t GetLastMciResult() const { return m_dwLastResult; }
    void SetMute(std::uint32_t on) { m_dwMute = on; }
    void SetEffectVolume(std::uint32_t volume) { m_dwVolume = volume; }

private:
    std::uint32_t Send(const char* verb, const char* tail, std::uint32_t replyLength = 260);

    char m_szReply[260] = {};
    std::uint32_t m_dwOpened = 0;
    std::uint32_t m_dwPlaying = 0;
    std::uint32_t m_dwLoop = 0;
    std::uint32_t m_dwVolume = 50;
    std::uint32_t m_dwPollPeriod = 100;
    std::uint32_t m_dwPollCountdown = 0;
    std::uint32_t m_dwLastResult = 0;
    std::uint32_t m_dwMute = 0;
    char m_szMusicPath[260] = {};
    char m_szSoundDir[260] = {};
    std::uint32_t m_dwUseBass = 0;
};
