/*
 * Plays sounds on a worker thread that hands them in small pieces to an output. play() posts a
 * sound; the worker makes the output when first needed, keeps it, opens it in the sound's format
 * and lets playOn() write until the data ends, a write fails or the job is cut. The output made
 * here calls PulseAudio's simple API through pointers looked up at run time, so it is handed out
 * only if all of them were found.
 */
#include "desktop/SoundPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <pulse/simple.h>

namespace platform {

SoundPlayer::SoundPlayer(OutputFactory factory)
    : m_worker(
        LatestWins<WaveSound>(),
        [factory, out = std::shared_ptr<SoundOutput>()](WaveSound &sound, const Worker::Job &job) mutable {
            // A factory that gave nothing is asked again at the next sound; an output that fails
            // to open is kept and this sound skipped.
            if (!out)
                out = factory();
            if (out && out->open(sound))
                playOn(*out, sound, job);
            return true;
        })
{
}

SoundPlayer::~SoundPlayer()
{
    // A sound server that hangs must not hold the program's end; the thread keeps its own state.
    m_worker.stop(std::chrono::seconds(1));
}

void SoundPlayer::play(WaveSound sound)
{
    m_worker.post(std::move(sound));
}

void SoundPlayer::playOn(SoundOutput &out, const WaveSound &sound, const Worker::Job &job)
{
    const std::size_t total = std::size_t(sound.samples.size());
    // At 22050 Hz with two-byte frames a piece is 22050 * 20 / 1000 = 441 frames, 882 bytes. Below
    // 50 Hz the division gives 0, and without the 1 the loop would never advance.
    const std::size_t chunk
        = std::size_t(std::max(1, sound.sampleRate * ChunkMs / 1000)) * std::size_t(sound.frameBytes());
    bool cut = false;
    for (std::size_t at = 0; at < total; at += chunk) {
        cut = job.cut();
        if (cut || !out.write(sound.samples.constData() + at, std::min(chunk, total - at)))
            break;
    }
    // Only a cut throws the buffer away; a failed write goes on to drain, as the last piece does.
    if (cut)
        out.flush();
    else
        out.drain();
    out.close();
}

namespace {

// libpulse-simple, opened at the first sound rather than linked, so that a start without sound pays
// nothing for it and a machine without the library still runs.
class ServerOutput final : public SoundOutput
{
public:
    ServerOutput()
    {
        m_library = dlopen("libpulse-simple.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!m_library)
            return;
        m_new = reinterpret_cast<decltype(m_new)>(dlsym(m_library, "pa_simple_new"));
        m_write = reinterpret_cast<decltype(m_write)>(dlsym(m_library, "pa_simple_write"));
        m_drain = reinterpret_cast<decltype(m_drain)>(dlsym(m_library, "pa_simple_drain"));
        m_flush = reinterpret_cast<decltype(m_flush)>(dlsym(m_library, "pa_simple_flush"));
        m_free = reinterpret_cast<decltype(m_free)>(dlsym(m_library, "pa_simple_free"));
    }
    ~ServerOutput() override
    {
        // The stream goes first: m_free points into the library that dlclose may unload.
        close();
        if (m_library)
            dlclose(m_library);
    }

    bool usable() const { return m_new && m_write && m_drain && m_flush && m_free; }

    bool open(const WaveSound &format) override
    {
        close();
        pa_sample_spec spec {};
        // Any width but 8 bits is taken as signed 16-bit little-endian.
        spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        spec.rate = std::uint32_t(format.sampleRate);
        spec.channels = std::uint8_t(format.channels);
        // A short buffer paces the writes in real time, so a cut or the end is heard within 100 ms.
        pa_buffer_attr attr {};
        // All ones leaves the value to the server.
        attr.maxlength = std::uint32_t(-1);
        // A tenth of a second in bytes: 44100 / 10 * 4 = 17640 for four-byte frames. Dividing
        // first keeps it a whole number of frames.
        attr.tlength = std::uint32_t(format.sampleRate / 10 * format.frameBytes());
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        m_stream
            = m_new(nullptr, "ZORD.OC", PA_STREAM_PLAYBACK, nullptr, "sound", &spec, nullptr, &attr, nullptr);
        return m_stream != nullptr;
    }
    bool write(const char *data, std::size_t bytes) override
    {
        return m_stream && m_write(m_stream, data, bytes, nullptr) == 0;
    }
    void flush() override
    {
        if (m_stream)
            m_flush(m_stream, nullptr);
    }
    void drain() override
    {
        if (m_stream)
            m_drain(m_stream, nullptr);
    }
    void close() override
    {
        if (m_stream)
            m_free(m_stream);
        m_stream = nullptr;
    }

private:
    void *m_library = nullptr;
    decltype(&pa_simple_new) m_new = nullptr;
    decltype(&pa_simple_write) m_write = nullptr;
    decltype(&pa_simple_drain) m_drain = nullptr;
    decltype(&pa_simple_flush) m_flush = nullptr;
    decltype(&pa_simple_free) m_free = nullptr;
    pa_simple *m_stream = nullptr;
};

} // namespace

std::unique_ptr<SoundOutput> makeServerOutput()
{
    auto out = std::make_unique<ServerOutput>();
    if (!out->usable())
        return nullptr;
    return out;
}

} // namespace platform
