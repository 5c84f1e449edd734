#include "LibraryCore/Import/LibraryImporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QUuid>

#include "LibraryCore/Import/AudioReencodePolicy.h"
#include "LibraryCore/Import/LibraryAudioExporter.h"
#include "LibraryCore/Import/LibraryImportArtwork.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/StorageError.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/TagFileReplacement.h"

namespace kavro {

namespace {

// A file that could not be imported, with the system's error number where one said why.
class ImportFileError : public Error {
public:
    explicit ImportFileError(QString description, int systemError = errno)
        : Error(std::move(description)), m_systemError(systemError) {}
    int systemError() const noexcept { return m_systemError; }

private:
    int m_systemError = 0;
};

// Why files could not be imported, as one sentence the user reads after the counts.
QString failureReason(int systemError, const QString& description, const QString& destinationRoot)
{
    if (systemError == ENOSPC || systemError == EDQUOT || description.contains(u"No space left on device"))
        return QStringLiteral("The disk holding \u201C%1\u201D is full.").arg(destinationRoot);
    if (systemError == EROFS || systemError == EACCES || systemError == EPERM || description.contains(u"Read-only file system")
        || description.contains(u"Permission denied"))
        return QStringLiteral("Kavro can\u2019t write into \u201C%1\u201D: it is read-only.").arg(destinationRoot);
    return description.endsWith(u'.') ? description : description + u'.';
}

// A descriptor closed on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The bytes of source into a new file at target (which must not exist), with the source's permission
// bits. In the kernel where it can (copy_file_range), else through a buffer.
void copyFileBytes(const QString& source, const QString& target)
{
    Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw ImportFileError(systemError(QStringLiteral("Couldn’t read"), source));
    struct stat status {};
    if (::fstat(in.fd, &status) != 0)
        throw ImportFileError(systemError(QStringLiteral("Couldn’t read"), source));
    Descriptor out{::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          status.st_mode & 0777)};
    if (out.fd < 0)
        throw ImportFileError(systemError(QStringLiteral("Couldn’t create"), target));
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, std::size_t(1) << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                throw ImportFileError(systemError(QStringLiteral("Couldn’t copy"), source));
            kernelCopy = false; // nothing was copied yet by a call that failed this way
        }
        static thread_local std::vector<char> buffer(std::size_t(1) << 20);
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ImportFileError(systemError(QStringLiteral("Couldn’t read"), source));
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out.fd, buffer.data() + written, std::size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw ImportFileError(systemError(QStringLiteral("Couldn’t write"), target));
            }
            written += n;
        }
    }
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        throw ImportFileError(systemError(QStringLiteral("Couldn’t write"), target));
}

// A hidden name in the destination's folder, keeping the extension (the tag writer goes by it).
QString partFilePath(const QString& destination)
{
    const QFileInfo info(destination);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return info.absolutePath() + u'/' + LibraryImporter::kPartFilePrefix.toString()
           + QUuid::createUuid().toString(QUuid::Id128) + suffix;
}

QString fileExtension(const QString& sourceFile, const std::optional<LibraryImportEncoderSettings>& encoder)
{
    if (encoder)
        return kavro::fileExtension(encoder->format);
    const QString suffix = QFileInfo(sourceFile).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("m4a") : suffix;
}

QString withoutLastExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash + 1 ? path.left(dot) : path;
}

QString numberPrefix(std::optional<int> disc, std::optional<int> track)
{
    if (!track)
        return {};
    if (!disc || *disc < 2)
        return QStringLiteral("%1").arg(*track, 2, 10, QChar(u'0'));
    return QStringLiteral("%1-%2").arg(*disc).arg(*track, 2, 10, QChar(u'0'));
}

// Renames the finished part file to its name, never over a file that appeared there meanwhile.
void placeWithoutReplacing(const QString& part, const QString& destination)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    // File systems without the flag: the name is checked, then taken.
    if ((errno == EINVAL || errno == ENOSYS) && !QFileInfo::exists(destination)
        && ::rename(from.constData(), to.constData()) == 0)
        return;
    throw ImportFileError(systemError(QStringLiteral("Couldn’t place"), destination));
}

void logFailure(const QString& sourceFile, const QString& description)
{
    KavroPerf::info(QStringLiteral("LibraryImporter: failed %1 \u2014 %2").arg(QFileInfo(sourceFile).fileName(), description));
}

} // namespace

LibraryImporter::LibraryImporter()
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("LibraryImporter"));
}

LibraryImporter::~LibraryImporter() { m_pool.waitForDone(); }

QFuture<LibraryImportResult> LibraryImporter::importFolder(const QString& from, const QString& to,
                                                           const LibraryImportSettings& settings, ProgressHandler onProgress,
                                                           CancelCheck isCancelled,
                                                           std::optional<LibraryImportJournal::Opening> journalOpening)
{
    auto promise = std::make_shared<QPromise<LibraryImportResult>>();
    QFuture<LibraryImportResult> future = promise->future();
    promise->start();
    m_pool.start([promise, from, to, settings, onProgress = std::move(onProgress), isCancelled = std::move(isCancelled),
                  journalOpening = std::move(journalOpening)] {
        try {
            promise->addResult(runImport(from, to, settings, onProgress, isCancelled, journalOpening));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

std::optional<QString> LibraryImporter::sanitizePathComponent(const QString& text)
{
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[/:\\\\\\x{0}]"));
    cleaned.replace(separators, QStringLiteral(" "));
    static const QRegularExpression runs(QStringLiteral("[\\s]{2,}"));
    cleaned.replace(runs, QStringLiteral(" "));
    // A name beginning with "." is hidden, and the scan skips it: "...Baby One More Time" is kept
    // as "Baby One More Time", so each copy is listed.
    qsizetype dots = 0;
    while (dots < cleaned.size() && (cleaned.at(dots) == u'.' || cleaned.at(dots).isSpace()))
        ++dots;
    cleaned = fitToNameBytes(cleaned.mid(dots).trimmed(), kMaxNameBytes).trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

QString LibraryImporter::fitToNameBytes(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    // Whole code points only: a surrogate pair is never split.
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int size = int(text.mid(end, width).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += width;
    }
    return text.left(end);
}

QString LibraryImporter::relativeDestinationPath(const QString& sourceFile, const QString& sourceRoot, bool organizeFiles,
                                                 const std::optional<LibraryImportEncoderSettings>& encoder)
{
    const QString extension = fileExtension(sourceFile, encoder);
    if (!organizeFiles) {
        // Only a leading root prefix is taken away: "/A/B/A/x.flac" under "/A" keeps "B/A/x".
        const QString root = QDir::cleanPath(sourceRoot) + u'/';
        const QString relative = sourceFile.startsWith(root) ? sourceFile.mid(root.size()) : QString();
        const QString stem = withoutLastExtension(relative.isEmpty() ? QFileInfo(sourceFile).fileName() : relative);
        return stem + u'.' + extension;
    }
    const AudioMetadataReader::ReadBundle bundle = AudioMetadataReader::readMergedWithPathInference(sourceFile);
    const QString artistText = bundle.albumArtist && !bundle.albumArtist->trimmed().isEmpty() ? *bundle.albumArtist : bundle.artist;
    const QString artist = sanitizePathComponent(artistText).value_or(QStringLiteral("Unknown Artist"));
    const QString albumText = sanitizePathComponent(bundle.album).value_or(QStringLiteral("Unknown Album"));
    const QString album =
        fitToNameBytes(bundle.year ? QStringLiteral("%1 - %2").arg(*bundle.year).arg(albumText) : albumText, kMaxNameBytes).trimmed();
    const QString title = sanitizePathComponent(bundle.title).value_or(withoutLastExtension(QFileInfo(sourceFile).fileName()));
    const QString prefix = numberPrefix(bundle.discNumber, bundle.trackNumber);
    // The whole file name, number and extension included, within the file system's limit.
    const int room = kMaxNameBytes - int(QStringLiteral(".%1").arg(extension).toUtf8().size());
    const QString fileName = fitToNameBytes(prefix.isEmpty() ? title : prefix + QStringLiteral(" - ") + title, room).trimmed();
    return artist + u'/' + album + u'/' + fileName + u'.' + extension;
}

int LibraryImporter::takeBack(const LibraryImportResult& result)
{
    LibraryImportJournal::remove(result.journalPath);
    for (const QString& file : result.madeFiles)
        QFile::remove(file);
    // Deepest first; a folder that holds anything else stays (rmdir removes only empty ones).
    QStringList folders = result.madeFolders;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders))
        QDir().rmdir(folder);
    return result.importedCount;
}

QString LibraryImportCancelledError::userSentence() const
{
    if (m_removedCount == 0)
        return QStringLiteral("The import was cancelled; nothing was added to the Kavro Library.");
    return QStringLiteral("The import was cancelled; the %1 copied before you cancelled %2 removed, so nothing was added "
                          "to the Kavro Library.")
        .arg(m_removedCount == 1 ? QStringLiteral("song") : QStringLiteral("%1 songs").arg(m_removedCount),
             m_removedCount == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

void LibraryImporter::removeLeftoverFiles(const QString& folder)
{
    QDirIterator it(folder, {kPartFilePrefix.toString() + u'*'}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
    // A copy killed while its cover was embedded leaves the tag writer's temporary file, which is
    // not hidden: it would stay in the Kavro Library for good, beside the songs.
    // (It cleans the folder of the path it is given: any name in the folder does.)
    TagFileReplacement::removeLeftoversBeside(folder + QStringLiteral("/-"));
    QDirIterator folders(folder, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext())
        TagFileReplacement::removeLeftoversBeside(folders.next() + QStringLiteral("/-"));
}

LibraryImportResult LibraryImporter::runImport(const QString& from, const QString& to, const LibraryImportSettings& settings,
                                               const ProgressHandler& onProgress, const CancelCheck& isCancelled,
                                               const std::optional<LibraryImportJournal::Opening>& journalOpening)
{
    LibraryImportResult result;
    if (!settings.copyToKavroLibrary) {
        result.destinationRoot = from;
        return result;
    }
    if (!QFileInfo::exists(to) && !QDir().mkpath(to))
        throw StorageError(StorageError::Kind::CannotCreateFolder, QStringLiteral("The folder “%1” couldn’t be created.").arg(to));
    // Paths as the indexer stores them: symbolic links resolved.
    const QString sourceRoot = QFileInfo(from).canonicalFilePath().isEmpty() ? QDir::cleanPath(from) : QFileInfo(from).canonicalFilePath();
    const QString destinationRoot = QFileInfo(to).canonicalFilePath().isEmpty() ? QDir::cleanPath(to) : QFileInfo(to).canonicalFilePath();
    result.destinationRoot = destinationRoot;
    removeLeftoverFiles(destinationRoot);

    const QStringList files = LibraryScanner::collectAudioFileURLs(sourceRoot);
    const int total = int(files.size());
    result.lineageLinks.reserve(total);
    const auto report = [&](int completed, std::optional<QString> name) {
        if (onProgress)
            onProgress({completed, total, std::move(name)});
    };
    if (total == 0) {
        report(0, std::nullopt);
        return result;
    }
    // From here on the run is on disk: a kill leaves its journal for the next launch.
    LibraryImportJournal journal;
    if (journalOpening) {
        try {
            journal = LibraryImportJournal::begin(sourceRoot, destinationRoot, settings, total, *journalOpening);
            result.journalPath = journal.path();
        } catch (const StorageError& error) {
            // Where the journal cannot be written (a full disk, a read-only folder) no copy can be:
            // none is tried, and the counts say why.
            result.failedCount = total;
            result.failureReason = failureReason(0, error.description(), destinationRoot);
            logFailure(sourceRoot, error.description());
            report(total, std::nullopt);
            return result;
        }
    }
    const auto fail = [&](const QString& sourceFile, int systemError, const QString& description) {
        ++result.failedCount;
        if (!result.failureReason)
            result.failureReason = failureReason(systemError, description, destinationRoot);
        logFailure(sourceFile, description);
    };
    const LibraryImportEncoderSettings requested = settings.encoder.normalized();
    // A folder's cover is looked up once: listing the folder and its parent for every file costs
    // more than copying the file.
    QHash<QString, std::optional<QString>> coverBySourceFolder;
    const auto coverOf = [&](const QString& file) {
        const QString folder = QFileInfo(file).absolutePath();
        auto found = coverBySourceFolder.find(folder);
        if (found == coverBySourceFolder.end())
            found = coverBySourceFolder.insert(folder, ArtworkExtractor::siblingCoverURLIfPresent(folder));
        return *found;
    };
    // What this run makes (it never replaces a file) is taken back when it is cancelled: the
    // library lists none of it until the import completes.
    QStringList& madeFiles = result.madeFiles;
    QStringList& madeFolders = result.madeFolders;
    for (int i = 0; i < total; ++i) {
        if (isCancelled && isCancelled())
            throw LibraryImportCancelledError(takeBack(result));
        const QString& source = files.at(i);
        report(i, QFileInfo(source).fileName());

        std::optional<LibraryImportEncoderSettings> encoder;
        if (settings.reencode)
            encoder = AudioReencodePolicy::encoder(AudioReencodePolicy::decide(requested, SourceAudioProfile::read(source)));
        QString relative;
        try {
            relative = relativeDestinationPath(source, sourceRoot, settings.organizeFiles, encoder);
        } catch (const std::exception& error) {
            fail(source, 0, QString::fromUtf8(error.what()));
            continue;
        }
        const QString destination = destinationRoot + u'/' + relative;
        TrackImportLineageLink link{source, destination,
                                    TrackImportEncodingProfile{encoder.has_value(),
                                                               encoder ? std::optional(encoder->normalized()) : std::nullopt}};
        if (QFileInfo::exists(destination)) {
            ++result.skippedCount;
            try {
                journal.recordSkipped(link); // nothing to take back: only its tie is owed
            } catch (const StorageError&) {
            }
            result.lineageLinks.append(std::move(link));
            continue;
        }
        const QString parent = QFileInfo(destination).absolutePath();
        QStringList missingFolders;
        for (QString missing = parent; !QFileInfo::exists(missing) && missing.size() > destinationRoot.size();
             missing = QFileInfo(missing).path())
            missingFolders.append(missing);
        madeFolders += missingFolders;
        if (!QFileInfo::exists(parent) && !QDir().mkpath(parent)) {
            fail(source, errno, QStringLiteral("The folder “%1” couldn’t be created.").arg(parent));
            continue;
        }
        // Recorded before anything of the copy exists: a kill leaves no copy the journal misses.
        try {
            journal.recordCopy(link, missingFolders);
        } catch (const StorageError& error) {
            fail(source, 0, error.description());
            continue;
        }
        const QString part = partFilePath(destination);
        try {
            if (encoder)
                LibraryAudioExporter::exportAudio(source, part, *encoder);
            else
                copyFileBytes(source, part);
            if (const auto cover = LibraryImportArtwork::copyCoverBeside(coverOf(source), destination)) {
                madeFiles.append(*cover);
                journal.recordCover(*cover);
            }
            if (encoder)
                LibraryImportArtwork::embedFromSourceIfPresent(source, part);
            placeWithoutReplacing(part, destination);
            madeFiles.append(destination);
        } catch (const ImportFileError& error) {
            QFile::remove(part);
            fail(source, error.systemError(), error.description());
            continue;
        } catch (const std::exception& error) {
            QFile::remove(part);
            fail(source, 0, QString::fromUtf8(error.what()));
            continue;
        }
        ++result.importedCount;
        result.lineageLinks.append(std::move(link));
    }
    try {
        journal.recordFinished(result);
    } catch (const StorageError&) {
        // Unfinished on disk: a launch after a kill names it rather than tying what it lists.
    }
    report(total, std::nullopt);
    return result;
}

} // namespace kavro
