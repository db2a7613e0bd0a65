// The start sound reaches a real sound server: a private PulseAudio with a null sink, whose monitor is
// recorded while the program starts.

#include "E2eSupport.h"

#include <cmath>
#include <cstdint>

using namespace e2e;

namespace {

// A shell command as a child of the test.
Launch shell(const std::string &command)
{
    return { .binary = "/bin/sh", .args = { "-c", command } };
}

// A sound server of the test's own, on a socket in its folder.
class SoundServer
{
public:
    explicit SoundServer(const fs::path &dir)
        : m_address("unix:" + (dir / "pulse.sock").string()), m_server(shell(command(dir)))
    {
        waitUntil([&] { return ready(); }, 10000);
    }
    ~SoundServer()
    {
        m_server.signal(SIGTERM);
        m_server.waitExit();
    }

    const std::string &address() const { return m_address; }
    bool ready() const { return ::system(("pactl -s " + m_address + " info >/dev/null 2>&1").c_str()) == 0; }
    std::string pactl(const std::string &args) const { return run("pactl -s " + m_address + " " + args); }

private:
    static std::string command(const fs::path &dir)
    {
        fs::create_directories(dir / "pulse-runtime");
        fs::permissions(dir / "pulse-runtime", fs::perms::owner_all);
        // Without a display or session bus of its own, it does not go looking for them. Without shared
        // memory: its memfd blocks now and then trip an assertion that aborts it (PulseAudio 16).
        return "exec env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME='" + dir.string() + "' XDG_RUNTIME_DIR='"
            + (dir / "pulse-runtime").string()
            + "' pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes"
              " -L 'module-null-sink sink_name=out rate=22050 channels=1'"
              " -L 'module-native-protocol-unix auth-anonymous=1 socket="
            + (dir / "pulse.sock").string() + "' >'" + (dir / "pulse.log").string() + "' 2>&1";
    }

    std::string m_address;
    Program m_server;
};

// Records what the null sink plays, as 16-bit mono at 22,050 per second.
class Recording
{
public:
    Recording(const SoundServer &server, fs::path file)
        : m_file(std::move(file)),
          m_parec(shell("exec parec --latency-msec=20 -s " + server.address()
                        + " -d out.monitor --format=s16le --rate=22050 --channels=1 --raw >'"
                        + m_file.string() + "'"))
    {
        waitUntil([&] { return !server.pactl("list short source-outputs").empty(); }, 5000);
    }
    ~Recording() { finish(); }

    double secondsSoFar() const
    {
        std::error_code ec;
        return double(fs::file_size(m_file, ec)) / (2 * 22050);
    }

    // Seconds of sound recorded so far: the 10 ms pieces that are not silence.
    double heardSoFar() const
    {
        const std::string raw = readFile(m_file);
        const std::size_t piece = 2 * 220;
        int loud = 0;
        for (std::size_t at = 0; at + piece <= raw.size(); at += piece) {
            int peak = 0;
            for (std::size_t i = at; i < at + piece; i += 2)
                peak = std::max(peak, std::abs(int(int16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8)))));
            loud += peak > 300;
        }
        return loud / 100.0;
    }

    // Seconds of sound in the whole recording.
    double finish()
    {
        m_parec.signal(SIGINT);
        m_parec.waitExit();
        return heardSoFar();
    }

private:
    fs::path m_file;
    Program m_parec;
};

bool haveSoundTools()
{
    return ::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null && command -v parec "
                    ">/dev/null")
        == 0;
}

} // namespace

TEST(Sound, TheStartSoundIsHeardWholeAndEscCutsItShort)
{
    REQUIRE_DISPLAY();
    if (!haveSoundTools())
        GTEST_SKIP() << "pulseaudio, pactl and parec are installed by scripts/deps";
    const fs::path dir = makeTempDir();
    SoundServer server(dir);
    ASSERT_TRUE(server.ready()) << readFile(dir / "pulse.log");
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);

    const auto streams = [&] { return server.pactl("list sink-inputs"); };
    {
        Recording heard(server, dir / "start.raw");
        Program p;
        ASSERT_FALSE(p.waitForWindow().empty()) << p.err();
        ASSERT_TRUE(waitUntil(
            [&] { return streams().find("application.name = \"ZORD.OC\"") != std::string::npos; }, 5000));
        // The stream is closed once the sound has been written to its end and heard.
        ASSERT_TRUE(waitUntil([&] { return streams().empty(); }, 10000)) << "the stream was not closed";
        // What the sink played last has reached the recording.
        const double closedAt = heard.secondsSoFar();
        waitUntil([&] { return heard.secondsSoFar() > closedAt + 0.2; });
        // The start sound lasts 2.1 s and fades out at its end.
        const double seconds = heard.finish();
        EXPECT_GT(seconds, 1.8);
        EXPECT_LT(seconds, 2.4);
        EXPECT_FALSE(p.poll()) << "the program ended";
    }
    {
        Recording heard(server, dir / "esc.raw");
        Program p;
        ASSERT_TRUE(hasKeyboard(p.waitForWindow())) << p.err();
        // Esc once 0.4 s of the sound has been heard (the recording began before the sound did).
        ASSERT_TRUE(waitUntil([&] { return heard.heardSoFar() > 0.4; }, 5000));
        keys("Escape");
        const auto exit = p.waitExit();
        ASSERT_TRUE(exit) << "Esc during the start sound did not end the program";
        EXPECT_EQ(exit->status, 0);
        EXPECT_TRUE(waitUntil([&] { return streams().empty(); }, 3000));
        const double closedAt = heard.secondsSoFar();
        waitUntil([&] { return heard.secondsSoFar() > closedAt + 0.3; });
        const double seconds = heard.finish();
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 1.6);
    }
    ::unsetenv("PULSE_SERVER");
}
