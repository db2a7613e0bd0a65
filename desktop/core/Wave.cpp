/*
 * Reads a wave file by walking its chunks: the format chunk is checked and remembered, the data
 * chunk completes the result, and others are skipped. The format must therefore come before the
 * data.
 */
#include "desktop/core/Wave.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Takes the highest byte first, so the bytes 44 AC (hex) give 0xAC44 = 44100. The caller must make
// sure that the bytes lie within the view.
std::uint32_t le(QByteArrayView b, qsizetype at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

} // namespace

std::optional<WaveSound> parseWave(QByteArrayView file)
{
    if (file.size() < 12 || file.first(4) != "RIFF" || file.sliced(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<WaveSound> format;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArrayView id = file.sliced(at, 4);
        const qsizetype size = le(file, at + 4, 4);
        const qsizetype body = at + 8;
        // The declared size may run past the end of the file, so reading is limited to the bytes
        // present.
        const qsizetype available = std::min(size, file.size() - body);
        if (id == "fmt ") {
            if (available < 16 || le(file, body, 2) != 1)
                return std::nullopt;
            WaveSound w;
            w.channels = int(le(file, body + 2, 2));
            w.sampleRate = int(le(file, body + 4, 4));
            w.bitsPerSample = int(le(file, body + 14, 2));
            if ((w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.channels < 1 || w.channels > 2
                || w.sampleRate < 1000 || w.sampleRate > 192000)
                return std::nullopt;
            format = w;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            // A file cut short keeps what it has, in whole frames.
            const qsizetype whole = available - available % format->frameBytes();
            // With 16-bit stereo a frame is 4 bytes, so 10 available bytes keep 8. The copy lets
            // the samples outlive the caller's view.
            format->samples = file.sliced(body, whole).toByteArray();
            return format;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace platform
