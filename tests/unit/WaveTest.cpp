/*
 * Builds small RIFF files in memory, byte by byte, and checks which ones parseWave accepts and how
 * many sample bytes it keeps. The helpers nest: putLe writes the numbers, chunk and fmtBody make
 * the parts, and riff wraps them. One table then runs both playable and refused files.
 */
#include "desktop/core/Wave.h"

#include <gtest/gtest.h>

using platform::parseWave;

namespace {

// Writes the lowest byte first, as RIFF requires: 22050 is 0x5622 and becomes 22 56. Bits above
// the given width are dropped.
void putLe(QByteArray &b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The declared size is passed apart from the body so that a case can make the two disagree. No pad
// byte is added; a caller with an odd size puts it in the body.
QByteArray chunk(const char *id, const QByteArray &body, std::uint32_t declaredSize)
{
    QByteArray c(id, 4);
    putLe(c, declaredSize, 4);
    c += body;
    return c;
}

// Yields 16 bytes. The byte rate and frame size are derived: 22050 Hz, mono, 16 bits gives 44100
// and 2.
QByteArray fmtBody(int tag, int channels, int rate, int bits)
{
    QByteArray b;
    putLe(b, std::uint32_t(tag), 2);
    putLe(b, std::uint32_t(channels), 2);
    putLe(b, std::uint32_t(rate), 4);
    putLe(b, std::uint32_t(rate * channels * bits / 8), 4);
    putLe(b, std::uint32_t(channels * bits / 8), 2);
    putLe(b, std::uint32_t(bits), 2);
    return b;
}

QByteArray riff(const QByteArray &chunks)
{
    QByteArray f("RIFF");
    // The size counts the four bytes of "WAVE" and the chunks, but not the eight bytes before
    // them.
    putLe(f, std::uint32_t(4 + chunks.size()), 4);
    return f + "WAVE" + chunks;
}

QByteArray samples(int n)
{
    QByteArray s;
    // Neighbouring bytes differ (3, 10, 17, ...), so samples read from a wrong offset do not
    // compare equal.
    for (int i = 0; i < n; ++i)
        s.append(char(i * 7 + 3));
    return s;
}

} // namespace

TEST(WaveFile, KeepsWholeFramesAndRefusesWhatItCannotPlay)
{
    const QByteArray data = samples(10);
    struct Case
    {
        const char *what;
        QByteArray file;
        int samplesBytes; // -1: refused
    };
    // Kept bytes are rounded down to whole frames. 16-bit stereo has 4-byte frames, so 10 bytes
    // present give 8, whatever the declared 4000; 16-bit mono has 2-byte frames, so 5 give 4.
    const Case cases[] = {
        { "16-bit mono", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16), 16) + chunk("data", data, 10)), 10 },
        { "8-bit stereo", riff(chunk("fmt ", fmtBody(1, 2, 8000, 8), 16) + chunk("data", data, 10)), 10 },
        { "odd chunk before the data, padded",
          riff(chunk("fmt ", fmtBody(1, 1, 22050, 8), 16) + chunk("LIST", QByteArray("abc\0", 4), 3)
               + chunk("data", data, 10)),
          10 },
        { "data longer than the file: what is there, in whole frames",
          riff(chunk("fmt ", fmtBody(1, 2, 22050, 16), 16) + chunk("data", data, 4000)), 8 },
        { "a sample cut in half is dropped",
          riff(chunk("fmt ", fmtBody(1, 1, 22050, 16), 16) + chunk("data", data.first(5), 5)), 4 },
        { "floating point", riff(chunk("fmt ", fmtBody(3, 1, 22050, 32), 16) + chunk("data", data, 10)), -1 },
        { "24-bit", riff(chunk("fmt ", fmtBody(1, 1, 22050, 24), 16) + chunk("data", data, 10)), -1 },
        { "no channels", riff(chunk("fmt ", fmtBody(1, 0, 22050, 16), 16) + chunk("data", data, 10)), -1 },
        { "data before its format",
          riff(chunk("data", data, 10) + chunk("fmt ", fmtBody(1, 1, 22050, 16), 16)), -1 },
        { "no data", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16), 16)), -1 },
        { "format cut short", riff(chunk("fmt ", fmtBody(1, 1, 22050, 16).first(10), 16)), -1 },
        { "not a wave", QByteArray("RIFF\x04\0\0\0AVI ", 12), -1 },
        { "empty", QByteArray(), -1 },
    };
    for (const Case &c : cases) {
        const auto w = parseWave(c.file);
        if (c.samplesBytes < 0) {
            EXPECT_FALSE(w) << c.what;
            continue;
        }
        // Asserts rather than expects, because the next line dereferences the result.
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->samples, data.first(c.samplesBytes)) << c.what;
    }
}
