#pragma once
// The program's sounds as read from their wave files, before any sound server is asked.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace platform {

// The PCM data of a RIFF/WAVE file: 8-bit unsigned or 16-bit signed little-endian samples.
struct WaveSound
{
    int bitsPerSample = 0;
    int channels = 0;
    int sampleRate = 0;
    QByteArray samples; // whole frames only

    int frameBytes() const { return channels * bitsPerSample / 8; }
};

// Nothing when the file is not an uncompressed 8- or 16-bit PCM wave of one or two channels.
std::optional<WaveSound> parseWave(QByteArrayView file);

} // namespace platform
