#include "LibraryCore/Tags/ReadOnlyTagStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavro {

namespace {

// Block buffers this thread's last stream gave back: a scan opens one stream per file, and the
// next one takes them instead of allocating and freeing its blocks again.
std::vector<std::unique_ptr<char[]>>& spareBlocks()
{
    thread_local std::vector<std::unique_ptr<char[]>> spare;
    return spare;
}

} // namespace

ReadOnlyTagStream::ReadOnlyTagStream(QByteArray encodedPath) : m_path(std::move(encodedPath))
{
    // A path may come from a row of the library file: a FIFO or a device there must not hold the
    // reading thread until some writer comes, so the open never waits and only a regular file stays open.
    m_descriptor = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_descriptor < 0)
        return;
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(m_descriptor);
        m_descriptor = -1;
        return;
    }
    m_length = long(status.st_size);
}

ReadOnlyTagStream::~ReadOnlyTagStream()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    std::vector<std::unique_ptr<char[]>>& spare = spareBlocks();
    for (Block& block : m_blocks) {
        if (block.bytes && spare.size() < m_blocks.size())
            spare.push_back(std::move(block.bytes));
    }
}

TagLib::FileName ReadOnlyTagStream::name() const
{
    // TagLib picks the file type by this name's extension before it looks at the content.
    return m_path.constData();
}

TagLib::ByteVector ReadOnlyTagStream::readBlock(unsigned long length)
{
    if (m_descriptor < 0 || length == 0 || m_position >= m_length)
        return {};
    const long count = long(std::min<unsigned long>(length, (unsigned long)(m_length - m_position)));
    if (count > kBlockSize) {
        // Pictures and whole tags: one read, past the cache.
        TagLib::ByteVector bytes(static_cast<unsigned int>(count), '\0');
        const long read = readAt(m_position, bytes.data(), count);
        if (read < count)
            bytes.resize(static_cast<unsigned int>(read));
        m_position += read;
        return bytes;
    }
    const long offset = m_position % kBlockSize;
    const Block* first = blockAt(m_position - offset);
    if (offset + count <= first->size) {
        m_position += count;
        return TagLib::ByteVector(first->bytes.get() + offset, static_cast<unsigned int>(count));
    }
    TagLib::ByteVector bytes(static_cast<unsigned int>(count), '\0');
    long done = 0;
    while (done < count) {
        const long at = m_position + done;
        const Block* block = blockAt(at - at % kBlockSize);
        const long within = at - block->start;
        if (within >= block->size)
            break; // the file is shorter than it was when opened
        const long part = std::min(count - done, block->size - within);
        std::memcpy(bytes.data() + done, block->bytes.get() + within, size_t(part));
        done += part;
    }
    if (done < count)
        bytes.resize(static_cast<unsigned int>(done));
    m_position += done;
    return bytes;
}

void ReadOnlyTagStream::seek(long offset, Position position)
{
    // As fseek: any place at or after the start, past the end too; a place before the start is refused.
    long base = 0;
    if (position == Current)
        base = m_position;
    else if (position == End)
        base = m_length;
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return;
    m_position = target;
}

const ReadOnlyTagStream::Block* ReadOnlyTagStream::blockAt(long start)
{
    Block* chosen = &m_blocks.front();
    for (Block& block : m_blocks) {
        if (block.start == start) {
            block.lastUse = ++m_uses;
            return &block;
        }
        if (block.lastUse < chosen->lastUse)
            chosen = &block;
    }
    if (!chosen->bytes) {
        std::vector<std::unique_ptr<char[]>>& spare = spareBlocks();
        if (!spare.empty()) {
            chosen->bytes = std::move(spare.back());
            spare.pop_back();
        } else {
            chosen->bytes.reset(new char[size_t(kBlockSize)]); // no need to clear: read before use
        }
    }
    chosen->start = start;
    chosen->size = readAt(start, chosen->bytes.get(), std::min(kBlockSize, m_length - start));
    chosen->lastUse = ++m_uses;
    return chosen;
}

// Reads until count bytes, the end of the file or an error; returns how many it read.
long ReadOnlyTagStream::readAt(long offset, char* into, long count) const
{
    long done = 0;
    while (done < count) {
        const ssize_t read = ::pread(m_descriptor, into + done, size_t(count - done), off_t(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        done += read;
    }
    return done;
}

} // namespace kavro
