#include "desktop/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using platform::parseWave;
using platform::SoundOutput;
using platform::SoundPlayer;
using platform::WaveSound;

// The sounds as embedded in the program; the parser's rules alone are in tests/unit/WaveTest.
TEST(WaveFile, ReadsTheProgramsOwnSounds)
{
    struct Case
    {
        const char *file;
        int bits;
        double seconds;
    };
    for (const Case c :
         { Case { ":/sounds/ID_START.wav", 16, 2.1 }, Case { ":/sounds/ID_FINISH.wav", 8, 1.9 } }) {
        QFile f(QString::fromLatin1(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const auto w = parseWave(f.readAll());
        ASSERT_TRUE(w) << c.file;
        EXPECT_EQ(w->bitsPerSample, c.bits) << c.file;
        EXPECT_EQ(w->channels, 1) << c.file;
        EXPECT_EQ(w->sampleRate, 22050) << c.file;
        EXPECT_NEAR(double(w->samples.size()) / w->frameBytes() / 22050.0, c.seconds, 0.05) << c.file;
    }
}

namespace {

// Stands for the sound server: records what each stream was given, and lets a test hold a write
// until it opens the gate, as a server taking data at its own pace does.
struct FakeServer
{
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    int writeDelayMs = 0;
    int writesStarted = 0;
    int flushes = 0;
    int drains = 0;
    int closes = 0;
    std::vector<std::string> streams;

    template<typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), pred);
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

FakeServer *g_server = nullptr;

class FakeOutput final : public SoundOutput
{
public:
    bool open(const WaveSound &) override
    {
        std::lock_guard lock(g_server->mutex);
        g_server->streams.emplace_back();
        g_server->changed.notify_all();
        return true;
    }
    bool write(const char *data, std::size_t bytes) override
    {
        std::unique_lock lock(g_server->mutex);
        ++g_server->writesStarted;
        g_server->changed.notify_all();
        g_server->changed.wait(lock, [] { return g_server->gateOpen; });
        if (g_server->writeDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_server->writeDelayMs));
        g_server->streams.back().append(data, bytes);
        return true;
    }
    void flush() override { count(g_server->flushes); }
    void drain() override { count(g_server->drains); }
    void close() override { count(g_server->closes); }

private:
    static void count(int &n)
    {
        std::lock_guard lock(g_server->mutex);
        ++n;
        g_server->changed.notify_all();
    }
};

std::unique_ptr<SoundOutput> fakeOutput()
{
    return std::make_unique<FakeOutput>();
}

WaveSound sound(int frames, char first)
{
    WaveSound w;
    w.bitsPerSample = 16;
    w.channels = 1;
    w.sampleRate = 22050;
    for (int i = 0; i < frames * 2; ++i)
        w.samples.append(char(first + i % 50));
    return w;
}

class SoundPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { g_server = &server; }
    void TearDown() override { g_server = nullptr; }
    FakeServer server;
};

} // namespace

TEST_F(SoundPlayerTest, PlaysASoundWholeAndLetsItFinish)
{
    const WaveSound a = sound(22050, 'a'); // one second: many pieces
    {
        SoundPlayer player(&fakeOutput);
        player.play(a);
        ASSERT_TRUE(server.waitFor([&] { return server.closes == 1; }));
    }
    ASSERT_EQ(server.streams.size(), 1u);
    EXPECT_EQ(server.streams[0], a.samples.toStdString());
    EXPECT_GT(server.writesStarted, 1);
    EXPECT_EQ(server.drains, 1);
    EXPECT_EQ(server.flushes, 0);
}

TEST_F(SoundPlayerTest, ANewSoundCutsThePlayingOneShort)
{
    const WaveSound a = sound(22050, 'a');
    const WaveSound b = sound(4410, 'b');
    SoundPlayer player(&fakeOutput);
    server.gateOpen = false;
    player.play(a);
    ASSERT_TRUE(server.waitFor([&] { return server.writesStarted == 1; }));
    player.play(b);
    server.openGate();
    ASSERT_TRUE(server.waitFor([&] { return server.closes == 2; }));

    ASSERT_EQ(server.streams.size(), 2u);
    const std::string whole = a.samples.toStdString();
    EXPECT_LT(server.streams[0].size(), whole.size());
    EXPECT_EQ(whole.compare(0, server.streams[0].size(), server.streams[0]), 0);
    EXPECT_EQ(server.streams[1], b.samples.toStdString());
    EXPECT_EQ(server.flushes, 1);
    EXPECT_EQ(server.drains, 1);
}

TEST_F(SoundPlayerTest, TheEndStopsASoundAndAHungServerDoesNotHoldIt)
{
    // A minute, taken by the server a piece every 2 ms (six seconds of writes, so that a loaded
    // machine that runs the test's thread late still ends it mid-sound): the end comes while it plays
    // and stops it where it is.
    const WaveSound a = sound(1323000, 'a');
    server.writeDelayMs = 2;
    {
        SoundPlayer player(&fakeOutput);
        player.play(a);
        ASSERT_TRUE(server.waitFor([&] { return server.writesStarted >= 1; }));
    }
    EXPECT_EQ(server.closes, 1);
    EXPECT_EQ(server.flushes, 1);
    EXPECT_LT(server.streams[0].size(), std::size_t(a.samples.size()));
    server.writeDelayMs = 0;

    // A server that takes nothing more: the end goes on without the sound thread. The new thread's
    // own first write is waited for (the first player wrote many), or the end could come before the
    // thread has opened its stream at all.
    server.gateOpen = false;
    const int written = server.writesStarted;
    auto player = std::make_unique<SoundPlayer>(&fakeOutput);
    player->play(a);
    ASSERT_TRUE(server.waitFor([&] { return server.writesStarted > written; }));
    auto ended = std::async(std::launch::async, [&] { player.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    server.openGate();
    ended.wait();
    // The detached thread sees the end once the server lets it go, and closes its stream.
    EXPECT_TRUE(server.waitFor([&] { return server.closes == 2; }));
}

TEST_F(SoundPlayerTest, WithoutASoundServerPlayingDoesNothing)
{
    SoundPlayer player([]() -> std::unique_ptr<SoundOutput> { return nullptr; });
    player.play(sound(100, 'a'));
    player.play(sound(100, 'b'));
    EXPECT_TRUE(server.streams.empty());
}
