#pragma once
// A WorkerThread's queue of one: a new item replaces the one waiting, and cuts the running one short.

#include <optional>
#include <utility>

template<typename T> class LatestWins
{
public:
    using Item = T;

    bool offer(T &&item)
    {
        m_waiting = std::move(item);
        return true;
    }
    bool empty() const { return !m_waiting; }
    T take()
    {
        T item = std::move(*m_waiting);
        m_waiting.reset();
        return item;
    }
    void done(const T &) { }
    void clear() { m_waiting.reset(); }
    bool replacesRunning() const { return m_waiting.has_value(); }

private:
    std::optional<T> m_waiting;
};
