#pragma once
// A WorkerThread's queue: first in, first out, holding at most `limit` in the items' size(), the
// item being handled counted until it is done. An item that does not fit is refused, never waited for.

#include <cstddef>
#include <deque>
#include <utility>

template<typename T> class BoundedFifo
{
public:
    using Item = T;

    explicit BoundedFifo(std::size_t limit) : m_limit(limit) { }

    bool offer(T &&item)
    {
        const std::size_t size = sizeOf(item);
        if (m_held + size > m_limit)
            return false;
        m_held += size;
        m_items.push_back(std::move(item));
        return true;
    }
    bool empty() const { return m_items.empty(); }
    T take()
    {
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }
    void done(const T &item) { m_held -= sizeOf(item); }
    void clear()
    {
        for (const T &item : m_items)
            m_held -= sizeOf(item);
        m_items.clear();
    }
    bool replacesRunning() const { return false; }

private:
    static std::size_t sizeOf(const T &item) { return std::size_t(item.size()); }

    const std::size_t m_limit;
    std::size_t m_held = 0;
    std::deque<T> m_items;
};
