#pragma once

// Asynchronous playing of the program's own wave sounds: PlaySoundA with SND_ASYNC. The sound is
// written to the sound server from a thread of its own, so the caller (a handler on the clock) never
// waits for the server; a new sound cuts the one still playing short, as SND_ASYNC does.

#include "desktop/core/Wave.h"
#include "threads/LatestWins.h"
#include "threads/WorkerThread.h"

#include <cstddef>
#include <memory>

namespace platform {

// Where the samples go. Each call blocks as the sound server takes the data at its own pace.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    virtual bool open(const WaveSound &format) = 0;
    virtual bool write(const char *data, std::size_t bytes) = 0;
    // Throws away what is buffered and not yet heard.
    virtual void flush() = 0;
    // Waits until what is buffered has been heard.
    virtual void drain() = 0;
    virtual void close() = 0;
};

// The desktop's sound server (PulseAudio's protocol, which PipeWire also speaks), loaded when the
// first sound plays; without a server the sounds are silently not heard.
std::unique_ptr<SoundOutput> makeServerOutput();

class SoundPlayer
{
public:
    using OutputFactory = std::unique_ptr<SoundOutput> (*)();
    explicit SoundPlayer(OutputFactory factory = &makeServerOutput);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Returns at once; the sound starts as soon as the server takes it.
    void play(WaveSound sound);

    // Written in pieces this long, so that a new sound or the end cuts in quickly.
    static constexpr int ChunkMs = 20;

private:
    using Worker = WorkerThread<LatestWins<WaveSound>>;
    static void playOn(SoundOutput &out, const WaveSound &sound, const Worker::Job &job);

    Worker m_worker;
};

} // namespace platform
