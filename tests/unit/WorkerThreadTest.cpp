#include "threads/WorkerThread.h"
#include "threads/BoundedFifo.h"
#include "threads/LatestWins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough that only a fault, never a loaded machine, runs into it.
constexpr auto Patience = 30s;

using Fifo = WorkerThread<BoundedFifo<std::string>>;
using Latest = WorkerThread<LatestWins<std::string>>;

// What the jobs saw, and a gate that holds each job until the test opens it. Shared with the worker's
// thread, which may outlive the test's worker object.
struct Probe
{
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    int started = 0;
    std::vector<std::string> handled;
    std::vector<bool> cutAtStart, cutAtEnd;

    template<typename Pred> bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, Patience, pred);
    }
    void setGate(bool open)
    {
        const std::lock_guard lock(mutex);
        gateOpen = open;
        changed.notify_all();
    }
    std::vector<std::string> seen()
    {
        const std::lock_guard lock(mutex);
        return handled;
    }

    // A job that waits at the gate; `untilCut` also leaves it as soon as its worker cuts it.
    template<typename Job> bool handle(const std::string &item, const Job &job, bool untilCut = false)
    {
        std::unique_lock lock(mutex);
        cutAtStart.push_back(job.cut());
        ++started;
        changed.notify_all();
        // Polls cut(): the worker has no way to wake a job that waits on something else.
        while (!gateOpen && !(untilCut && job.cut()))
            changed.wait_for(lock, 1ms);
        cutAtEnd.push_back(job.cut());
        handled.push_back(item);
        changed.notify_all();
        return item != "fail";
    }
};

template<typename Worker>
typename Worker::Handler handlerFor(const std::shared_ptr<Probe> &probe, bool untilCut = false)
{
    return [probe, untilCut](std::string &item, const typename Worker::Job &job) {
        return probe->handle(item, job, untilCut);
    };
}

// Posts a fresh worker's first item with the probe's gate shut, and waits until its job has begun.
template<typename Worker> bool holdFirstJob(Worker &worker, Probe &probe, const std::string &item)
{
    probe.setGate(false);
    return worker.post(item) == Worker::Posted::Queued && probe.waitFor([&] { return probe.started == 1; });
}

} // namespace

TEST(WorkerThread, HandlesEveryItemOnceInTheOrderEachPosterPostedIt)
{
    auto probe = std::make_shared<Probe>();
    Fifo worker(BoundedFifo<std::string>(1 << 20), handlerFor<Fifo>(probe));
    constexpr int Posters = 4, Each = 500;
    std::vector<std::thread> posters;
    for (int p = 0; p < Posters; ++p)
        posters.emplace_back([&worker, p] {
            for (int i = 0; i < Each; ++i)
                EXPECT_EQ(worker.post(std::to_string(p) + ":" + std::to_string(i)), Fifo::Posted::Queued);
        });
    for (std::thread &t : posters)
        t.join();
    ASSERT_TRUE(worker.waitIdle(Patience));

    const std::vector<std::string> seen = probe->seen();
    ASSERT_EQ(seen.size(), std::size_t(Posters * Each));
    std::vector<int> next(Posters, 0);
    for (const std::string &item : seen) {
        const int p = std::stoi(item.substr(0, item.find(':')));
        EXPECT_EQ(item.substr(item.find(':') + 1), std::to_string(next[p]++)) << item;
    }
    EXPECT_TRUE(worker.stop(Patience));
}

// Each item comes as the thread has just gone back to wait, or is about to: a lost wake-up leaves the
// item waiting, and waitIdle then reports the stall.
TEST(WorkerThread, NoWakeUpIsLost)
{
    auto probe = std::make_shared<Probe>();
    Latest worker(LatestWins<std::string>(), handlerFor<Latest>(probe));
    for (int round = 1; round <= 2000; ++round) {
        ASSERT_EQ(worker.post(std::to_string(round)), Latest::Posted::Queued);
        ASSERT_TRUE(worker.waitIdle(Patience)) << "round " << round;
        ASSERT_EQ(probe->seen().size(), std::size_t(round));
    }
    EXPECT_TRUE(worker.stop(Patience));
}

TEST(WorkerThread, ABoundedFifoRefusesWhatDoesNotFitCountingTheItemInHand)
{
    auto probe = std::make_shared<Probe>();
    Fifo worker(BoundedFifo<std::string>(10), handlerFor<Fifo>(probe));
    ASSERT_TRUE(holdFirstJob(worker, *probe, "aaaa"));
    // "aaaa" is being handled, the queue itself is empty: it still holds 4 of the 10.
    struct Case
    {
        std::size_t size;
        Fifo::Posted posted;
    };
    for (const Case c : { Case { 7, Fifo::Posted::Full }, Case { 6, Fifo::Posted::Queued },
                          Case { 1, Fifo::Posted::Full }, Case { 0, Fifo::Posted::Queued } })
        EXPECT_EQ(worker.post(std::string(c.size, 'b')), c.posted) << c.size;
    // A job that makes no progress: the wait for the queue gives up.
    EXPECT_FALSE(worker.waitIdle(20ms));
    probe->setGate(true);
    ASSERT_TRUE(worker.waitIdle(Patience));
    EXPECT_EQ(probe->seen(), (std::vector<std::string> { "aaaa", "bbbbbb", "" }));

    // Handled items free their room; one larger than the whole limit never fits.
    EXPECT_EQ(worker.post(std::string(10, 'c')), Fifo::Posted::Queued);
    ASSERT_TRUE(worker.waitIdle(Patience));
    EXPECT_EQ(worker.post(std::string(11, 'd')), Fifo::Posted::Full);
    EXPECT_EQ(probe->seen().size(), 4u);
    EXPECT_TRUE(worker.stop(Patience));
}

TEST(WorkerThread, TheLatestItemReplacesTheWaitingOneAndCutsTheRunningOne)
{
    auto probe = std::make_shared<Probe>();
    Latest worker(LatestWins<std::string>(), handlerFor<Latest>(probe));
    ASSERT_TRUE(holdFirstJob(worker, *probe, "a"));
    for (const char *item : { "b", "c", "d" })
        EXPECT_EQ(worker.post(item), Latest::Posted::Queued);
    probe->setGate(true);
    ASSERT_TRUE(worker.waitIdle(Patience));

    EXPECT_EQ(probe->seen(), (std::vector<std::string> { "a", "d" }));
    EXPECT_EQ(probe->cutAtStart, (std::vector<bool> { false, false }));
    EXPECT_EQ(probe->cutAtEnd, (std::vector<bool> { true, false }));
    EXPECT_TRUE(worker.stop(Patience));
}

TEST(WorkerThread, StopCutsTheRunningJobDropsWhatWaitsAndRefusesMore)
{
    auto probe = std::make_shared<Probe>();
    Fifo worker(BoundedFifo<std::string>(100), handlerFor<Fifo>(probe, true));
    ASSERT_TRUE(holdFirstJob(worker, *probe, "1"));
    for (const char *item : { "2", "3" })
        ASSERT_EQ(worker.post(item), Fifo::Posted::Queued);

    EXPECT_TRUE(worker.stop(Patience));
    EXPECT_EQ(probe->seen(), (std::vector<std::string> { "1" }));
    EXPECT_EQ(probe->cutAtEnd, (std::vector<bool> { true }));
    EXPECT_EQ(worker.post("4"), Fifo::Posted::Ended);
    EXPECT_TRUE(worker.waitIdle(Patience));
    EXPECT_EQ(probe->seen().size(), 1u);
}

TEST(WorkerThread, AStopThatCannotWaitForAHungJobLeavesItsThreadDetached)
{
    auto probe = std::make_shared<Probe>();
    {
        Latest worker(LatestWins<std::string>(), handlerFor<Latest>(probe));
        ASSERT_TRUE(holdFirstJob(worker, *probe, "hung"));
        ASSERT_EQ(worker.post("waiting"), Latest::Posted::Queued);
        // The job ignores cut() and its gate stays shut until after the stop: it cannot end in time.
        EXPECT_FALSE(worker.stop(10ms));
    }
    // The worker is gone; its thread carries on with its own state, finishes the job and drops the rest.
    probe->setGate(true);
    EXPECT_TRUE(probe->waitFor([&] { return probe->handled.size() == 1; }));
    for (auto until = std::chrono::steady_clock::now() + Patience;
         probe.use_count() > 1 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(probe.use_count(), 1) << "the detached thread did not end";
    EXPECT_EQ(probe->seen(), (std::vector<std::string> { "hung" }));
}

// A stream that breaks: the handler's false ends the worker, as a closed standard output ends its writer.
TEST(WorkerThread, AJobThatFailsEndsTheWorker)
{
    auto probe = std::make_shared<Probe>();
    Fifo worker(BoundedFifo<std::string>(100), handlerFor<Fifo>(probe));
    ASSERT_TRUE(holdFirstJob(worker, *probe, "fail"));
    ASSERT_EQ(worker.post("after"), Fifo::Posted::Queued);
    probe->setGate(true);

    EXPECT_TRUE(worker.waitIdle(Patience));
    EXPECT_EQ(worker.post("later"), Fifo::Posted::Ended);
    EXPECT_TRUE(worker.stop(Patience));
    EXPECT_EQ(probe->seen(), (std::vector<std::string> { "fail" }));
}

TEST(WorkerThread, AWorkerGivenNothingStartsNoThreadAndStopsAtOnce)
{
    auto probe = std::make_shared<Probe>();
    Fifo worker(BoundedFifo<std::string>(100), handlerFor<Fifo>(probe));
    EXPECT_TRUE(worker.waitIdle(0ms));
    EXPECT_TRUE(worker.stop(0ms));
    EXPECT_EQ(worker.post("x"), Fifo::Posted::Ended);
    // The handler was never moved to a thread: only the worker holds the probe besides the test.
    EXPECT_EQ(probe.use_count(), 2);
}
