/*
 * Records an import as JSON lines in a file inside the destination folder, so that an interrupted
 * run can be found and then resumed, turned into a result or undone. begin reuses or starts a
 * journal, the record methods each add one line through append, and read replays the lines in
 * order into a State. pending collects the states under a root, and resultOf and removeCopies act
 * on one of them. The file is the only link between writing and reading, so the keys on both sides
 * must stay the same.
 */
#include "LibraryCore/Import/LibraryImportJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include "LibraryCore/Support/StorageError.h"

namespace kavro {

namespace {

// The key does two jobs: it names the kind of line and holds the destination path, as in "copy"
// with the destination, "from" with the source and "encoding" with the profile.
QJsonObject linkJson(const QString& key, const TrackImportLineageLink& link)
{
    return {{key, link.destinationPath}, {QStringLiteral("from"), link.sourcePath},
            {QStringLiteral("encoding"), link.encodingProfile.toJson()}};
}

// The inverse of linkJson. An encoding that can't be parsed leaves the default profile, so the
// link itself isn't lost.
TrackImportLineageLink linkOf(const QJsonObject& line, const QString& key)
{
    TrackImportLineageLink link{line.value(QStringLiteral("from")).toString(), line.value(key).toString(), {}};
    try {
        link.encodingProfile = TrackImportEncodingProfile::fromJson(line.value(QStringLiteral("encoding")).toObject());
    } catch (const std::exception&) {
    }
    return link;
}

QJsonObject settingsJson(const LibraryImportSettings& settings)
{
    return {{QStringLiteral("copyToKavroLibrary"), settings.copyToKavroLibrary},
            {QStringLiteral("organizeFiles"), settings.organizeFiles},
            {QStringLiteral("reencode"), settings.reencode},
            {QStringLiteral("encoder"), settings.encoder.toJson()}};
}

// A missing or mistyped value falls back to copying and organizing on and re-encoding off, and an
// unreadable encoder entry to the default encoder.
LibraryImportSettings settingsOf(const QJsonObject& object)
{
    LibraryImportSettings settings;
    settings.copyToKavroLibrary = object.value(QStringLiteral("copyToKavroLibrary")).toBool(true);
    settings.organizeFiles = object.value(QStringLiteral("organizeFiles")).toBool(true);
    settings.reencode = object.value(QStringLiteral("reencode")).toBool(false);
    try {
        settings.encoder = LibraryImportEncoderSettings::fromJson(object.value(QStringLiteral("encoder")).toObject());
    } catch (const std::exception&) {
    }
    return settings;
}

} // namespace

// Resumes the oldest journal with the same source and root, or starts a new one. On a resume
// opening is not used, because the label and folder id already stand in the journal's header.
LibraryImportJournal LibraryImportJournal::begin(const QString& source, const QString& destinationRoot,
                                                 const LibraryImportSettings& settings, int total, const Opening& opening)
{
    LibraryImportJournal journal;
    for (const State& state : pending(destinationRoot)) {
        // Paths are compared as exact text. A journal that lies in this folder but names another
        // root, say after the folder was renamed, is not resumed.
        if (state.source == source && state.destinationRoot == destinationRoot) {
            journal.m_path = state.path;
            // A resume adds a line instead of rewriting the header; read then takes the new total
            // and settings and keeps the copies recorded before.
            journal.append({{QStringLiteral("resumed"), true}, {QStringLiteral("total"), total},
                            {QStringLiteral("settings"), settingsJson(settings)}});
            return journal;
        }
    }
    // pending finds journals by this prefix, and the random id keeps two imports into one folder
    // apart.
    journal.m_path = destinationRoot + u'/' + kFilePrefix.toString() + QUuid::createUuid().toString(QUuid::Id128);
    QJsonObject header{{QStringLiteral("import"), 1},
                       {QStringLiteral("source"), source},
                       {QStringLiteral("label"), opening.label},
                       {QStringLiteral("destinationRoot"), destinationRoot},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("settings"), settingsJson(settings)},
                       {QStringLiteral("startedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    // Stored as text because JSON numbers are read as doubles, which lose digits above
    // 9007199254740992.
    if (opening.sourceFolderId)
        header.insert(QStringLiteral("sourceFolderId"), QString::number(*opening.sourceFolderId));
    journal.append(header);
    return journal;
}

// Does nothing for a journal without a path; otherwise it throws when the line could not be
// written in full.
void LibraryImportJournal::append(const QJsonObject& line)
{
    if (m_path.isEmpty())
        return;
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // One write of one line, appended: a kill leaves whole lines and at most a cut last one.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    // A write may take only part of the line: if 120 of 200 bytes go out, the next round sends the
    // other 80. An interrupted call is simply repeated.
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += std::max<ssize_t>(n, 0);
    }
    // Read before close, which could replace errno with its own value.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    // Some file systems report a failed write only on close, so that counts as a failure too.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written)
        throw StorageError(StorageError::Kind::CannotWriteFile,
                           QStringLiteral("Kavro couldn\u2019t record the import in \u201C%1\u201D: %2").arg(QFileInfo(m_path).path(), reason));
}

// Folders made for the copy go on the same line, so a cut line can't record one without the other.
void LibraryImportJournal::recordCopy(const TrackImportLineageLink& link, const QStringList& madeFolders)
{
    QJsonObject line = linkJson(QStringLiteral("copy"), link);
    if (!madeFolders.isEmpty())
        line.insert(QStringLiteral("folders"), QJsonArray::fromStringList(madeFolders));
    append(line);
}

void LibraryImportJournal::recordCover(const QString& cover)
{
    append({{QStringLiteral("cover"), cover}});
}

void LibraryImportJournal::recordSkipped(const TrackImportLineageLink& link)
{
    append(linkJson(QStringLiteral("skip"), link));
}

// Marks the copying as done. Of the counts, read takes back only the failures; resultOf works out
// the other two from the links.
void LibraryImportJournal::recordFinished(const LibraryImportResult& result)
{
    append({{QStringLiteral("copied"), true},
            {QStringLiteral("imported"), result.importedCount},
            {QStringLiteral("skippedCount"), result.skippedCount},
            {QStringLiteral("failed"), result.failedCount}});
}

// Gives nothing for a file that can't be opened, has no header line, or whose header lacks the
// source or the root.
std::optional<LibraryImportJournal::State> LibraryImportJournal::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<State> state;
    QSet<QString> copied, skipped;
    while (!file.atEnd()) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readLine());
        if (!document.isObject())
            continue; // the cut last line of a killed run
        const QJsonObject line = document.object();
        if (line.contains(QStringLiteral("import"))) {
            state = State{};
            state->path = path;
            state->source = line.value(QStringLiteral("source")).toString();
            state->label = line.value(QStringLiteral("label")).toString();
            state->destinationRoot = line.value(QStringLiteral("destinationRoot")).toString();
            state->total = line.value(QStringLiteral("total")).toInt();
            state->settings = settingsOf(line.value(QStringLiteral("settings")).toObject());
            bool ok = false;
            const qint64 id = line.value(QStringLiteral("sourceFolderId")).toString().toLongLong(&ok);
            // An absent id reads as empty text, which is no number, so the field stays unset.
            if (ok)
                state->sourceFolderId = id;
        } else if (!state) {
            // Without a header there is no state for the line to add to.
            continue;
        } else if (line.contains(QStringLiteral("resumed"))) {
            state->total = line.value(QStringLiteral("total")).toInt(state->total);
            state->settings = settingsOf(line.value(QStringLiteral("settings")).toObject());
            // The earlier run's finish mark no longer holds once copying has started again.
            state->copyingFinished = false;
        } else if (line.contains(QStringLiteral("copy"))) {
            const TrackImportLineageLink link = linkOf(line, QStringLiteral("copy"));
            // A destination recorded twice counts once, and its first link is kept.
            if (!copied.contains(link.destinationPath)) {
                copied.insert(link.destinationPath);
                state->copies.append(link);
            }
            for (const QJsonValue& folder : line.value(QStringLiteral("folders")).toArray())
                state->madeFolders.append(folder.toString());
        } else if (line.contains(QStringLiteral("cover"))) {
            state->covers.append(line.value(QStringLiteral("cover")).toString());
        } else if (line.contains(QStringLiteral("skip"))) {
            const TrackImportLineageLink link = linkOf(line, QStringLiteral("skip"));
            // A skip of a file this import had already copied is dropped: "copy A", then a resume
            // and "skip A", stays one import and no skip.
            if (!skipped.contains(link.destinationPath) && !copied.contains(link.destinationPath)) {
                skipped.insert(link.destinationPath);
                state->skipped.append(link);
            }
        } else if (line.contains(QStringLiteral("copied"))) {
            state->copyingFinished = true;
            state->failedCount = line.value(QStringLiteral("failed")).toInt();
        }
    }
    if (state && (state->source.isEmpty() || state->destinationRoot.isEmpty()))
        return std::nullopt;
    return state;
}

QList<LibraryImportJournal::State> LibraryImportJournal::pending(const QString& destinationRoot)
{
    QList<std::pair<QDateTime, State>> found;
    const QFileInfoList files =
        QDir(destinationRoot).entryInfoList({kFilePrefix.toString() + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        // Files that read can't make a state of are left out. Where the file system keeps no
        // creation time, the last change stands in for it.
        if (std::optional<State> state = read(file.absoluteFilePath()))
            found.append({file.birthTime().isValid() ? file.birthTime() : file.lastModified(), std::move(*state)});
    }
    // Oldest first, which is what makes begin pick the oldest match. Only the times are compared,
    // and equal ones keep their listing order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<State> states;
    for (auto& [time, state] : found)
        states.append(std::move(state));
    return states;
}

QStringList LibraryImportJournal::presentCopies(const State& state)
{
    QStringList present;
    for (const TrackImportLineageLink& link : state.copies)
        if (QFileInfo(link.destinationPath).isFile())
            present.append(link.destinationPath);
    return present;
}

// Copies are counted by what is on disk now: with 3 recorded and 1 since deleted, importedCount is
// 2. Skipped links and covers are taken from the journal without a check.
LibraryImportResult LibraryImportJournal::resultOf(const State& state)
{
    LibraryImportResult result;
    result.destinationRoot = state.destinationRoot;
    result.failedCount = state.failedCount;
    result.journalPath = state.path;
    for (const TrackImportLineageLink& link : state.copies) {
        if (!QFileInfo(link.destinationPath).isFile())
            continue;
        ++result.importedCount;
        result.lineageLinks.append(link);
        result.madeFiles.append(link.destinationPath);
    }
    for (const TrackImportLineageLink& link : state.skipped) {
        ++result.skippedCount;
        result.lineageLinks.append(link);
    }
    result.madeFiles += state.covers;
    result.madeFolders = state.madeFolders;
    return result;
}

// Files go before folders, because rmdir removes only empty ones. The returned list holds just the
// audio copies really deleted, and the journal file stays until remove is called.
QStringList LibraryImportJournal::removeCopies(const State& state)
{
    QStringList removed;
    for (const QString& copy : presentCopies(state))
        if (QFile::remove(copy))
            removed.append(copy);
    for (const QString& cover : state.covers)
        QFile::remove(cover);
    // Deepest first; a folder holding anything else stays.
    QStringList folders = state.madeFolders;
    // A folder's path is longer than its parent's, so "/a/b" is tried before "/a".
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders))
        QDir().rmdir(folder);
    return removed;
}

void LibraryImportJournal::remove(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace kavro
