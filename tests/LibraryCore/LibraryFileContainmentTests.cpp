// What a stored path opens for a peer: the descriptor read is the file checked, whatever is
// swapped in its place between the check and the open.
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include "LibraryCore/Indexing/LibraryFileContainment.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a case can name a path in a folder that is not there yet. The
// bytes are on disk on return, because the QFile closes as it leaves scope.
void write(const fs::path& path, const char* bytes)
{
    fs::create_directories(path.parent_path());
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads through the descriptor and not the path, so the bytes are those of the file that was
// opened, whatever the path names by now. A read error ends the loop like the end of the file and
// shows up as too few bytes.
QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

TEST(LibraryFileContainment, TheOpenedFileIsTheCheckedOneWhateverIsSwappedBetween)
{
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path root = base / "music", outside = base / "private";
    const fs::path song = root / "album" / "song.mp3";
    struct Case {
        const char* name;
        std::function<void()> swap;
        bool opened;
    };
    const Case cases[] = {
        {"nothing swapped", [] {}, true},
        {"its folder swapped for a link out of the folders",
         [&] {
             fs::rename(root / "album", root / "album-was");
             fs::create_directory_symlink(outside / "album", root / "album");
         },
         false},
        {"the file swapped for a link out of the folders",
         [&] {
             fs::remove(song);
             fs::create_symlink(outside / "album" / "song.mp3", song);
         },
         false},
        {"the file replaced by another inside the folders",
         [&] {
             // The checked file lives on under another name, so the new file cannot be given its
             // inode number. The new one also lies inside the folders, so a containment check
             // alone would let it through.
             fs::rename(song, root / "album" / "was.mp3");
             write(song, "other");
         },
         false},
        {"the file replaced by a fifo",
         [&] {
             // Opening a fifo for reading blocks until a writer comes, unless it is opened
             // non-blocking; a plain open would hang here.
             fs::remove(song);
             ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree. remove_all deletes a link itself and does not follow
        // it, so links left by an earlier case are harmless.
        fs::remove_all(root);
        fs::remove_all(outside);
        write(song, "checked");
        write(outside / "album" / "song.mp3", "secret");
        const QStringList roots = LibraryFileContainment::resolvedRoots({QString::fromStdString(root.string())});
        const LibraryFileContainment::ServedFileOpen result
            = LibraryFileContainment::openServableFile(QString::fromStdString(song.string()), roots, c.swap);
        // A swapped file is refused with no value and an error of 0, which keeps a refusal apart
        // from an open that failed.
        EXPECT_EQ(result.openError, 0);
        ASSERT_EQ(result.file.has_value(), c.opened);
        if (!result.file)
            continue;
        EXPECT_EQ(readAll(result.file->descriptor), "checked");
        // "checked" is 7 bytes, while "secret" is 6 and "other" is 5, so the size in the returned
        // info also tells which file was measured.
        EXPECT_EQ(result.file->info.st_size, 7);
        ::close(result.file->descriptor);
    }
}

} // namespace
} // namespace kavro
