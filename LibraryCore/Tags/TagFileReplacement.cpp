/*
 * Builds the new version of a file under a temporary name in the same folder, then swaps it in
 * with one rename. A writer claims a temporary path, fills it through writeDurably() or copy(),
 * calls sync() if something else rewrote it afterwards, and ends with replace(). The claim has to
 * outlive those steps, because the set of claimed names is what keeps removeLeftoversBeside() on
 * another thread from deleting a file still being written. Failed steps surface as TagFileError
 * carrying the system's error text, and the steps that create a file unlink their partial result
 * before throwing.
 */
#include "LibraryCore/Tags/TagFileReplacement.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace kavro::TagFileReplacement {

namespace {

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return m_fd; }
    // Gives up ownership by leaving -1 behind, so the destructor won't close the same number a
    // second time; by then another thread may have been handed it for a different file.
    int release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Keeps writing until the kernel has taken everything, since write() may accept only part: of 10
// bytes with 4 accepted, the next round sends the remaining 6. An interrupted call is simply
// repeated. On false, errno still holds the cause for the caller; empty data succeeds without a
// write.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

mode_t fileModeOf(const QString& path)
{
    struct stat info {};
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // 0100644 becomes 0644. stat() follows links, so the mode is that of the real file.
    if (::stat(encoded(path).constData(), &info) == 0)
        return info.st_mode & 07777;
    return 0644;
}

// Takes the error code as a value because the unlink in discard() can overwrite errno.
[[noreturn]] void failWriting(const QString& path, const QString& step, int code)
{
    const QString text = QStringLiteral("Could not %1 “%2”: %3").arg(step, QFileInfo(path).fileName(), systemErrorText(code));
    discard(path);
    throw TagFileError(TagFileError::Kind::CannotWrite, text);
}

// Opens a new file with the given mode; exclusive, so a name taken meanwhile is never reused.
int createExclusive(const QString& path, mode_t mode)
{
    return ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

void finish(Descriptor& fd, const QString& path, mode_t mode)
{
    // The umask may have narrowed the mode at creation.
    if (::fchmod(fd.get(), mode) != 0)
        failWriting(path, QStringLiteral("set the mode of"), errno);
    if (::fsync(fd.get()) != 0)
        failWriting(path, QStringLiteral("sync"), errno);
    // close() is checked because some file systems report a failed write only here. The descriptor
    // is released first, so it is closed once whatever the result.
    if (::close(fd.release()) != 0)
        failWriting(path, QStringLiteral("close"), errno);
}

// Names of the temporary files this process's writes are using right now. Names alone suffice:
// the UUID in each makes it unique whatever folder it is in.
struct NamesInUse {
    std::mutex mutex;
    QSet<QString> names;
};

NamesInUse& namesInUse()
{
    static NamesInUse instance;
    return instance;
}

bool isUpperHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

// 8-4-4-4-12 upper-case hexadecimal digits, as QUuid writes them once upper-cased.
bool isUpperCaseUuid(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Hyphens follow groups of 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, then 18 and 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isUpperHexDigit(text[i]))
            return false;
    }
    return true;
}

struct DirCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed opendir() never reaches
    // closedir().
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

} // namespace

bool isTemporaryFileName(QStringView name)
{
    for (const QStringView prefix : {kMetadataTemporaryPrefix, kMp3Id3TemporaryPrefix}) {
        if (!name.startsWith(prefix))
            continue;
        const QStringView rest = name.sliced(prefix.size());
        // 38 is the least that can follow the prefix: 36 for the UUID, one dot, one extension
        // character. Testing the size first keeps first(36) and rest[36] within the text.
        if (rest.size() < 38 || !isUpperCaseUuid(rest.first(36)) || rest[36] != u'.')
            return false;
        const QStringView extension = rest.sliced(37);
        // Lower-casing must change nothing, so "m4a" passes and "M4A" does not.
        return !extension.contains(u'.') && !extension.contains(u'/') && extension.toString().toLower() == extension;
    }
    return false;
}

QString resolvedTarget(const QString& path)
{
    const QByteArray name = encoded(path);
    // With a null buffer realpath() allocates the result with malloc, hence std::free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.constData(), nullptr), &std::free);
    if (!real)
        return QFileInfo(path).absoluteFilePath();
    return QFile::decodeName(real.get());
}

// m_name is computed from m_path, which relies on the header declaring m_path first.
TemporaryPathClaim::TemporaryPathClaim(const QString& targetPath, QStringView prefix, QStringView extension)
    : m_path(temporaryPathBeside(targetPath, prefix, extension)), m_name(QFileInfo(m_path).fileName())
{
    NamesInUse& inUse = namesInUse();
    const std::lock_guard lock(inUse.mutex);
    inUse.names.insert(m_name);
}

TemporaryPathClaim::~TemporaryPathClaim()
{
    NamesInUse& inUse = namesInUse();
    const std::lock_guard lock(inUse.mutex);
    inUse.names.remove(m_name);
}

void removeLeftoversBeside(const QString& targetPath) noexcept
{
    try {
        const QByteArray folder = encoded(QFileInfo(targetPath).absolutePath());
        std::unique_ptr<DIR, DirCloser> stream(::opendir(folder.constData()));
        if (!stream)
            return;
        // Names are gathered first and unlinked after the listing ends, so the folder isn't
        // changed while readdir() walks it. The raw bytes of each name are kept for the path,
        // avoiding a round trip through QString.
        QList<QByteArray> leftovers;
        {
            NamesInUse& inUse = namesInUse();
            while (const dirent* entry = ::readdir(stream.get())) {
                const QByteArray name(entry->d_name);
                const QString text = QFile::decodeName(name);
                if (!isTemporaryFileName(text))
                    continue;
                const std::lock_guard lock(inUse.mutex);
                if (!inUse.names.contains(text))
                    leftovers.append(folder + '/' + name);
            }
        }
        for (const QByteArray& path : leftovers) {
            // Only plain files: never a link or a folder that happens to carry such a name.
            struct stat info {};
            if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
                ::unlink(path.constData());
        }
    } catch (...) {
        // Clean-up is best effort; it must never fail the write that runs it.
    }
}

// Staying in the target's folder keeps both names on one file system, which rename() requires. The
// upper-casing matters too: isTemporaryFileName() rejects lower-case hex digits, so such a
// leftover would never be cleaned up.
QString temporaryPathBeside(const QString& targetPath, QStringView prefix, QStringView extension)
{
    const QString folder = QFileInfo(targetPath).absolutePath();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return folder + u'/' + prefix.toString() + uuid + u'.' + extension.toString();
}

void removeStale(const QString& path)
{
    const QByteArray name = encoded(path);
    struct stat info {};
    // lstat() looks at the link itself, so a dangling link still counts as something to remove.
    if (::lstat(name.constData(), &info) != 0)
        return;
    // ENOENT means the entry vanished after the lstat(), which is the wanted outcome.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        throw TagFileError(TagFileError::Kind::CannotRemoveStale,
                           QStringLiteral("Could not remove the old temporary file “%1”: %2")
                               .arg(QFileInfo(path).fileName(), systemErrorText(errno)));
}

void discard(const QString& path) noexcept
{
    ::unlink(encoded(path).constData());
}

void writeDurably(const QString& path, const QByteArray& bytes, const QString& modeFromPath)
{
    const mode_t mode = fileModeOf(modeFromPath);
    Descriptor fd(createExclusive(path, mode));
    // No discard() here: when the exclusive create fails, whatever sits at the path was not made
    // by this call.
    if (fd.get() < 0)
        throw TagFileError(TagFileError::Kind::CannotWrite,
                           QStringLiteral("Could not create “%1”: %2").arg(QFileInfo(path).fileName(), systemErrorText(errno)));
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        failWriting(path, QStringLiteral("write"), errno);
    finish(fd, path, mode);
}

void copy(const QString& sourcePath, const QString& path)
{
    Descriptor source(::open(encoded(sourcePath).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        throw TagFileError(TagFileError::Kind::CannotCopy,
                           QStringLiteral("Could not open “%1”: %2").arg(QFileInfo(sourcePath).fileName(), systemErrorText(errno)));
    const mode_t mode = fileModeOf(sourcePath);
    Descriptor target(createExclusive(path, mode));
    if (target.get() < 0)
        throw TagFileError(TagFileError::Kind::CannotCopy,
                           QStringLiteral("Could not create “%1”: %2").arg(QFileInfo(path).fileName(), systemErrorText(errno)));
    // Copies in blocks of 1 MiB, so memory use does not grow with the file.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved before discard(), whose unlink may replace errno.
            const int code = errno;
            discard(path);
            throw TagFileError(TagFileError::Kind::CannotCopy,
                               QStringLiteral("Could not read “%1”: %2").arg(QFileInfo(sourcePath).fileName(), systemErrorText(code)));
        }
        if (got == 0)
            break;
        if (!writeAll(target.get(), buffer.constData(), got)) {
            const int code = errno;
            discard(path);
            throw TagFileError(TagFileError::Kind::CannotCopy,
                               QStringLiteral("Could not write “%1”: %2").arg(QFileInfo(path).fileName(), systemErrorText(code)));
        }
    }
    // finish() has already removed the partial copy and throws CannotWrite; only the kind is
    // changed here, so callers of copy() see CannotCopy with the same description.
    try {
        finish(target, path, mode);
    } catch (const TagFileError& error) {
        throw TagFileError(TagFileError::Kind::CannotCopy, error.description());
    }
}

void sync(const QString& path)
{
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        throw TagFileError(TagFileError::Kind::CannotWrite,
                           QStringLiteral("Could not sync “%1”: %2").arg(QFileInfo(path).fileName(), systemErrorText(errno)));
}

// The rename is atomic: someone opening the target gets either the old file or the complete new
// one. The temporary file's bytes must already be synced, or a crash could leave the target's name
// on incomplete data.
void replace(const QString& temporaryPath, const QString& targetPath)
{
    if (::rename(encoded(temporaryPath).constData(), encoded(targetPath).constData()) != 0)
        throw TagFileError(TagFileError::Kind::CannotReplace, systemErrorText(errno));
    // Make the new directory entry durable too; a failure here changes nothing already done.
    Descriptor folder(::open(encoded(QFileInfo(targetPath).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace kavro::TagFileReplacement
