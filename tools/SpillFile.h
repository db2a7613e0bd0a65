#pragma once
// A temporary file of the records tool's index once it outgrows its memory: unlinked from the start
// (mode 0600, in TMPDIR or else /tmp), read and written in pages of 4 KiB through a cache of a fixed
// number of them, so that the tool's memory stays bounded however many sessions it holds. A failure
// (no such folder, the disk full) is kept: from then on reads give zeros and writes are dropped, and
// the caller, which asks failed() after each step, gives up instead of trusting what it read.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class SpillFile
{
public:
    static constexpr std::size_t PageBytes = 4096;
    // An empty `folder`: TMPDIR's, else /tmp.
    SpillFile(const QString &folder, std::size_t cachePages);
    ~SpillFile();
    SpillFile(const SpillFile &) = delete;
    SpillFile &operator=(const SpillFile &) = delete;

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // A new region of at least `bytes`, at a page's start; regions never overlap.
    std::uint64_t allocate(std::uint64_t bytes);
    // A region no longer needed: its cached pages dropped and its blocks given back to the disk.
    void release(std::uint64_t at, std::uint64_t bytes);
    // Through the cache; `cache` false reads what is not cached straight from the file, leaving the
    // cache as it was (a part read whole once).
    void read(std::uint64_t at, void *to, std::size_t bytes, bool cache = true);
    void write(std::uint64_t at, const void *from, std::size_t bytes);
    // Into a region just allocated, none of whose pages is cached yet: straight to the file.
    void writeFresh(std::uint64_t at, const void *from, std::size_t bytes);

private:
    struct Frame
    {
        std::uint64_t page = 0;
        bool dirty = false;
        bool recent = false;
        std::unique_ptr<char[]> bytes;
    };
    Frame *load(std::uint64_t page);
    bool readAt(std::uint64_t at, char *to, std::size_t bytes);
    bool writeAt(std::uint64_t at, const char *from, std::size_t bytes);
    void fail(const QString &what);

    int m_fd = -1;
    QString m_folder;
    QString m_error;
    std::uint64_t m_end = 0;
    std::size_t m_capacity;
    std::vector<Frame> m_frames;
    std::size_t m_hand = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> m_cached; // page -> frame
};
