// TagLib stream over a file opened read-only, read with pread(2) through a few cached blocks.
// TagLib's own FileStream moves a FILE* for every seek, tell and length (a system call each) and
// opens the file for writing when it can; reading tags needs neither. Writes are refused: the
// stream never changes the file. The length is the file's size when it was opened; a file cut
// short since then reads short. Belongs to the thread that reads the file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <QByteArray>

#include <taglib/tiostream.h>

namespace kavro {

class ReadOnlyTagStream final : public TagLib::IOStream {
public:
    // Opens encodedPath (in the file system's encoding); isOpen() tells whether that worked.
    explicit ReadOnlyTagStream(QByteArray encodedPath);
    ~ReadOnlyTagStream() override;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_descriptor >= 0; }
    void seek(long offset, Position position = Beginning) override;
    long tell() const override { return m_position; }
    long length() override { return m_length; }
    void truncate(long) override {}

    static constexpr long kBlockSize = 64 * 1024;

private:
    struct Block {
        long start = -1; // -1: holds nothing
        long size = 0;   // short at the end of the file
        std::uint64_t lastUse = 0;
        std::unique_ptr<char[]> bytes;
    };

    const Block* blockAt(long start);
    long readAt(long offset, char* into, long count) const;

    QByteArray m_path;
    int m_descriptor = -1;
    long m_length = 0;
    long m_position = 0;
    std::uint64_t m_uses = 0;
    std::array<Block, 4> m_blocks;
};

} // namespace kavro
