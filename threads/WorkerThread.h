#pragma once
// A thread of its own that handles posted items one at a time, so that whoever posts never waits for
// the work. Which items wait, and which are refused, is the queue's policy (BoundedFifo, LatestWins).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Queue: Item; bool offer(Item &&) (false: refused); bool empty(); Item take(); void done(const Item &)
// once the taken item is handled; void clear(); bool replacesRunning(): whether what waits makes the
// running job moot.
template<typename Queue> class WorkerThread
{
    struct State;

public:
    using Item = typename Queue::Item;

    // What the running job may ask of its worker.
    class Job
    {
    public:
        // Whether to stop where it is: the worker is stopping, or a newer item replaces this one.
        bool cut() const
        {
            const std::lock_guard lock(m_state.mutex);
            return m_state.stopping || m_state.queue.replacesRunning();
        }
        // It moved on: a stall that waitIdle measures starts again from here.
        void progress() const
        {
            const std::lock_guard lock(m_state.mutex);
            m_state.lastProgress = std::chrono::steady_clock::now();
        }

    private:
        friend class WorkerThread;
        explicit Job(State &state) : m_state(state) { }
        State &m_state;
    };

    // Runs on the worker's thread. Returning false ends the worker: what waits is dropped, and every
    // later post is answered Ended.
    using Handler = std::function<bool(Item &item, const Job &job)>;

    enum class Posted { Queued, Full, Ended };

    WorkerThread(Queue queue, Handler handler)
        : m_state(std::make_shared<State>(std::move(queue))), m_handler(std::move(handler))
    {
    }
    // Leaves the thread to what it was given, so that a job blocked in a write never holds up the
    // owner; it keeps the state it needs. stop() is the end that waits.
    ~WorkerThread()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Never waits for the work. The thread starts with the first item queued.
    Posted post(Item item)
    {
        State &s = *m_state;
        const std::lock_guard lock(s.mutex);
        if (s.stopping || s.ended)
            return Posted::Ended;
        const bool idle = !s.busy && s.queue.empty();
        if (!s.queue.offer(std::move(item)))
            return Posted::Full;
        if (idle)
            s.lastProgress = std::chrono::steady_clock::now();
        if (!m_thread.joinable())
            m_thread = std::thread(
                [state = m_state, handler = std::move(m_handler)]() mutable { run(*state, handler); });
        s.wake.notify_one();
        return Posted::Queued;
    }

    // Waits until every item queued has been handled, or the worker ended; false as soon as the queue
    // has made no progress for `stall` (an item taken or finished, a job's progress()).
    bool waitIdle(std::chrono::milliseconds stall)
    {
        State &s = *m_state;
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (s.ended || (!s.busy && s.queue.empty()))
                return true;
            const auto deadline = s.lastProgress + stall;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            s.changed.wait_until(lock, deadline);
        }
    }

    // Ends the worker: the running job sees cut(), what waits is dropped. Waits up to `grace` for the
    // thread to end, else leaves it detached; true when it ended or never started.
    bool stop(std::chrono::milliseconds grace)
    {
        State &s = *m_state;
        std::unique_lock lock(s.mutex);
        s.stopping = true;
        s.queue.clear();
        s.wake.notify_all();
        if (!m_thread.joinable())
            return true;
        const bool ended = s.changed.wait_for(lock, grace, [&] { return s.ended; });
        lock.unlock();
        if (ended)
            m_thread.join();
        else
            m_thread.detach();
        return ended;
    }

private:
    struct State
    {
        explicit State(Queue q) : queue(std::move(q)) { }
        std::mutex mutex;
        std::condition_variable wake; // for the thread: an item, or the stop
        std::condition_variable changed; // for waitIdle and stop: a job done, the end
        Queue queue;
        bool busy = false;
        bool stopping = false;
        bool ended = false;
        std::chrono::steady_clock::time_point lastProgress;
    };

    static void run(State &s, Handler &handler)
    {
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
            if (s.stopping)
                break;
            Item item = s.queue.take();
            s.busy = true;
            s.lastProgress = std::chrono::steady_clock::now();
            lock.unlock();
            const bool goOn = handler(item, Job(s));
            lock.lock();
            s.busy = false;
            s.lastProgress = std::chrono::steady_clock::now();
            s.queue.done(item);
            if (!goOn) {
                s.queue.clear();
                break;
            }
            s.changed.notify_all();
        }
        s.ended = true;
        s.changed.notify_all();
    }

    std::shared_ptr<State> m_state;
    Handler m_handler; // moved to the thread as it starts
    std::thread m_thread; // guarded by the state's mutex
};
