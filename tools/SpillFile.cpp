/*
 * Keeps paged data in an unnamed temporary file behind a cache of page frames. Regions come from
 * allocate; read and write reach them page by page through load, which evicts a frame when the
 * cache is full and writes it back first if it is dirty. Because a dirty frame is newer than the
 * file, whatever goes straight to the file must first rule out a cached copy. The first failure
 * stays in m_error, and the later steps look at it before they touch the file.
 */
#include "tools/SpillFile.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// With no frames at all, load would index an empty m_frames, so the capacity has a floor.
SpillFile::SpillFile(const QString &folder, std::size_t cachePages)
    : m_folder(folder), m_capacity(std::max<std::size_t>(cachePages, 2))
{
    if (m_folder.isEmpty())
        m_folder = qEnvironmentVariable("TMPDIR");
    if (m_folder.isEmpty())
        m_folder = QStringLiteral("/tmp");
    const QByteArray dir = QFile::encodeName(m_folder);
    m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = dir + "/zord-oc-records-XXXXXX";
        // mkostemp writes the chosen name over the X's in place, so the unlink below removes the
        // file that was really made.
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    if (m_fd < 0)
        fail(QStringLiteral("cannot be made"));
}

// Dirty pages are not written back: the file has no name, so its contents end with the descriptor.
SpillFile::~SpillFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Takes the reason from errno, so it must be called before anything else can change it.
void SpillFile::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("the temporary file of the sessions' index in %1 %2: %3")
                      .arg(m_folder, what, QString::fromLocal8Bit(std::strerror(errno)));
}

std::uint64_t SpillFile::allocate(std::uint64_t bytes)
{
    const std::uint64_t at = m_end;
    // Rounded up to whole pages: 5000 bytes take (5000 + 4095) / 4096 = 2 pages, 8192 bytes. The
    // end only grows, so a released offset is never handed out again.
    m_end += (bytes + PageBytes - 1) / PageBytes * PageBytes;
    return at;
}

void SpillFile::release(std::uint64_t at, std::uint64_t bytes)
{
    const std::uint64_t pages = (bytes + PageBytes - 1) / PageBytes;
    for (std::uint64_t p = at / PageBytes; p < at / PageBytes + pages; ++p) {
        const auto found = m_cached.find(p);
        if (found == m_cached.end())
            continue;
        Frame &f = m_frames[found->second];
        f.dirty = false;
        f.recent = false;
        // A page number no region has: when this frame is evicted later, load erases old.page,
        // which must not drop the entry of a page since loaded into another frame.
        f.page = ~std::uint64_t(0);
        m_cached.erase(found);
    }
    // Where holes cannot be punched the blocks stay taken: the file is only larger.
    if (m_fd >= 0)
        (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(at),
                          off_t(pages * PageBytes));
}

bool SpillFile::readAt(std::uint64_t at, char *to, std::size_t bytes)
{
    std::size_t got = 0;
    while (got < bytes && !failed()) {
        const ssize_t n = ::pread(m_fd, to + got, bytes - got, off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(QStringLiteral("cannot be read"));
            break;
        }
        if (n == 0)
            break; // past what was written: zeros
        got += std::size_t(n);
    }
    // Whatever was not read, past the end or after a failure, is zeroed, so the caller never sees
    // the buffer's old bytes.
    std::memset(to + got, 0, bytes - got);
    return !failed();
}

bool SpillFile::writeAt(std::uint64_t at, const char *from, std::size_t bytes)
{
    std::size_t put = 0;
    while (put < bytes && !failed()) {
        const ssize_t n = ::pwrite(m_fd, from + put, bytes - put, off_t(at + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, and fail needs one for its message.
            if (n == 0)
                errno = ENOSPC;
            fail(QStringLiteral("cannot be written"));
            break;
        }
        put += std::size_t(n);
    }
    return !failed();
}

SpillFile::Frame *SpillFile::load(std::uint64_t page)
{
    if (const auto found = m_cached.find(page); found != m_cached.end()) {
        Frame &f = m_frames[found->second];
        f.recent = true;
        return &f;
    }
    std::size_t victim = m_frames.size();
    if (m_frames.size() < m_capacity) {
        m_frames.push_back({ 0, false, false, std::make_unique<char[]>(PageBytes) });
    } else {
        // The clock: a page used since the hand last passed is passed over once more.
        while (m_frames[m_hand].recent) {
            // With recent flags 1, 1, 0 and the hand at 0, the first two are cleared and frame 2
            // is taken. If all are set, one full round clears them and the loop ends where it
            // began.
            m_frames[m_hand].recent = false;
            m_hand = (m_hand + 1) % m_frames.size();
        }
        victim = m_hand;
        m_hand = (m_hand + 1) % m_frames.size();
        Frame &old = m_frames[victim];
        if (old.dirty)
            writeAt(old.page * PageBytes, old.bytes.get(), PageBytes);
        m_cached.erase(old.page);
    }
    Frame &f = m_frames[victim];
    f.page = page;
    f.dirty = false;
    f.recent = true;
    readAt(page * PageBytes, f.bytes.get(), PageBytes);
    m_cached.emplace(page, std::uint32_t(victim));
    return &f;
}

void SpillFile::read(std::uint64_t at, void *to, std::size_t bytes, bool cache)
{
    auto *out = static_cast<char *>(to);
    while (bytes > 0) {
        const std::size_t in = std::size_t(at % PageBytes);
        // Split at page ends: 200 bytes at offset 4000 are 96 from page 0 and 104 from page 1.
        // Each part looks for its own page, as one may be cached and the next not.
        const std::size_t n = std::min(bytes, PageBytes - in);
        if (failed()) {
            std::memset(out, 0, n);
        } else if (const auto found = m_cached.find(at / PageBytes); cache || found != m_cached.end()) {
            const Frame *f = found != m_cached.end() ? &m_frames[found->second] : load(at / PageBytes);
            std::memcpy(out, f->bytes.get() + in, n);
        } else {
            readAt(at, out, n);
        }
        out += n;
        at += n;
        bytes -= n;
    }
}

void SpillFile::write(std::uint64_t at, const void *from, std::size_t bytes)
{
    const auto *in = static_cast<const char *>(from);
    while (bytes > 0 && !failed()) {
        const std::size_t off = std::size_t(at % PageBytes);
        const std::size_t n = std::min(bytes, PageBytes - off);
        // load brings in the page's old bytes first, so a write of part of a page keeps the rest.
        // The frame pointer holds only until the next load, which may move or reuse the frame.
        Frame *f = load(at / PageBytes);
        std::memcpy(f->bytes.get() + off, in, n);
        f->dirty = true;
        in += n;
        at += n;
        bytes -= n;
    }
}

void SpillFile::writeFresh(std::uint64_t at, const void *from, std::size_t bytes)
{
    if (!failed())
        writeAt(at, static_cast<const char *>(from), bytes);
}
