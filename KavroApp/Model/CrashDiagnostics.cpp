/*
 * Keeps a session marker, a breadcrumb trail and a text log on disk so that a launch can tell how
 * the previous one ended. Construction loads what the last run left; startSession then replaces
 * the marker with an unclean one, and markCleanShutdown turns it clean. Breadcrumbs are appended
 * in memory under m_lock and passed to a writer thread under m_writeLock. The marker and the log
 * are written on the calling thread while m_lock is held.
 */
#include "KavroApp/Model/CrashDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/FileReplacement.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/KavroAppStorage.h"

namespace kavro {

namespace {

// The UTC conversion makes the text end in "Z", which parseDate requires. Milliseconds are lost:
// 12:00:05.900 is stored as 12:00:05, so a reloaded date can be slightly earlier than the one in
// memory.
QString dateText(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

// Only the whole-second "Z" form decodes, as the store writes it.
std::optional<QDateTime> parseDate(const QJsonValue& value)
{
    // Checked before Qt parses, because Qt::ISODate also accepts other forms, such as offsets and
    // fractions. The pattern checks shape alone, so month 13 passes it and is caught by isValid
    // below.
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QJsonObject markerObject(const CrashSessionMarker& marker)
{
    QJsonObject object{{QStringLiteral("sessionId"), marker.sessionId},
                       {QStringLiteral("appVersion"), marker.appVersion},
                       {QStringLiteral("launchedAt"), dateText(marker.launchedAt)},
                       {QStringLiteral("cleanShutdown"), marker.cleanShutdown}};
    // The key is left out while there is no date. Writing null instead would make markerFrom
    // reject the whole marker.
    if (marker.cleanShutdownAt)
        object.insert(QStringLiteral("cleanShutdownAt"), dateText(*marker.cleanShutdownAt));
    return object;
}

std::optional<CrashSessionMarker> markerFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("sessionId"));
    const QJsonValue version = object.value(QStringLiteral("appVersion"));
    const QJsonValue clean = object.value(QStringLiteral("cleanShutdown"));
    const std::optional<QDateTime> launched = parseDate(object.value(QStringLiteral("launchedAt")));
    // A missing key reads as an undefined value and fails these type tests, so a marker is decoded
    // completely or not at all.
    if (!id.isString() || !version.isString() || !clean.isBool() || !launched)
        return std::nullopt;
    CrashSessionMarker marker{id.toString(), version.toString(), *launched, clean.toBool(), std::nullopt};
    // Tests for presence, not for a value: an absent date is normal, but a present one that does
    // not parse rejects the marker.
    if (object.contains(QStringLiteral("cleanShutdownAt"))) {
        const std::optional<QDateTime> at = parseDate(object.value(QStringLiteral("cleanShutdownAt")));
        if (!at)
            return std::nullopt;
        marker.cleanShutdownAt = at;
    }
    return marker;
}

QByteArray writeJson(const QJsonValue& value)
{
    return JsonWriter::indented(JsonWriter::write(value, JsonWriter::Options{.escapeSlashes = true, .sortKeys = true}));
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString defaultDirectory()
{
    QString base;
    // Falls back in steps: the application's own folder, then the generic data folder if that
    // throws, then the temporary folder if the generic one is unnamed or cannot be made.
    try {
        base = KavroAppStorage::applicationSupportDirectory(true);
    } catch (...) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty() || !QDir().mkpath(base))
            base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("Diagnostics"));
}

} // namespace

QByteArray CrashDiagnostics::encode(const CrashSessionMarker& marker) { return writeJson(markerObject(marker)); }

// One trail entry as it stands inside the file's array (one level deep); kept per entry so a new
// breadcrumb rewrites the file without encoding the other 199 again.
QByteArray CrashDiagnostics::encodeEntry(const CrashBreadcrumb& crumb)
{
    QJsonObject details;
    for (auto it = crumb.details.cbegin(); it != crumb.details.cend(); ++it)
        details.insert(it.key(), it.value());
    QByteArray entry = writeJson(QJsonObject{{QStringLiteral("timestamp"), dateText(crumb.timestamp)},
                                             {QStringLiteral("name"), crumb.name},
                                             {QStringLiteral("details"), details}});
    // JSON strings hold no raw line feed, so every one is layout.
    return "  " + entry.replace('\n', "\n  ");
}

QByteArray CrashDiagnostics::encodeEntries(const QList<QByteArray>& entries)
{
    // Joining no entries would leave a blank line between the brackets, so the empty list has its
    // own form.
    if (entries.isEmpty())
        return "[]";
    return "[\n" + entries.join(",\n") + "\n]";
}

// Uses the same helpers as the writer thread, so equal breadcrumbs give the same bytes either way.
QByteArray CrashDiagnostics::encode(const QList<CrashBreadcrumb>& breadcrumbs)
{
    QList<QByteArray> entries;
    for (const CrashBreadcrumb& crumb : breadcrumbs)
        entries.append(encodeEntry(crumb));
    return encodeEntries(entries);
}

std::optional<CrashSessionMarker> CrashDiagnostics::decodeMarker(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return markerFrom(document.object());
}

// One malformed entry or a detail that is not a string rejects the whole trail, and the
// constructor then starts with an empty one.
std::optional<QList<CrashBreadcrumb>> CrashDiagnostics::decodeBreadcrumbs(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<CrashBreadcrumb> crumbs;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const std::optional<QDateTime> stamp = parseDate(object.value(QStringLiteral("timestamp")));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue details = object.value(QStringLiteral("details"));
        if (!entry.isObject() || !stamp || !name.isString() || !details.isObject())
            return std::nullopt;
        CrashBreadcrumb crumb{*stamp, name.toString(), {}};
        const QJsonObject detailObject = details.toObject();
        for (auto it = detailObject.begin(); it != detailObject.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            crumb.details.insert(it.key(), it.value().toString());
        }
        crumbs.append(std::move(crumb));
    }
    return crumbs;
}

CrashDiagnostics& CrashDiagnostics::shared()
{
    static CrashDiagnostics instance(defaultDirectory(), Clock::system());
    return instance;
}

// The clock is held by reference and must outlive the store. No lock is taken because no other
// thread can know the object yet.
CrashDiagnostics::CrashDiagnostics(const QString& diagnosticsDirectory, const Clock& clock)
    : m_clock(clock)
    , m_directory(diagnosticsDirectory)
{
    QDir().mkpath(m_directory);
    if (const auto bytes = readFile(breadcrumbsPath()))
        m_breadcrumbs = decodeBreadcrumbs(*bytes).value_or(QList<CrashBreadcrumb>{});
    // The two lists must match entry for entry, since appendBreadcrumbLocked trims both from the
    // front. A file with more than 200 entries is cut at the next append.
    for (const CrashBreadcrumb& crumb : std::as_const(m_breadcrumbs))
        m_encodedBreadcrumbs.append(encodeEntry(crumb));
    m_previousSession = readMarkerLocked();
}

CrashDiagnostics::~CrashDiagnostics()
{
    {
        // The flag is set under the lock so the writer cannot miss it between testing its
        // condition and going to sleep. The join must come last, as the thread uses this object's
        // members; it is skipped if no trail was ever queued.
        std::lock_guard lock(m_writeLock);
        m_stopWriter = true;
    }
    m_writeChanged.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

QString CrashDiagnostics::breadcrumbsPath() const { return QDir(m_directory).filePath(QStringLiteral("breadcrumbs.json")); }
QString CrashDiagnostics::sessionPath() const { return QDir(m_directory).filePath(QStringLiteral("last_launch.json")); }
QString CrashDiagnostics::persistentLogPath() const { return QDir(m_directory).filePath(QStringLiteral("session-log.txt")); }

// Callers other than the constructor hold m_lock, which keeps the read apart from this store's
// marker writes. A missing, unreadable or malformed file gives no value.
std::optional<CrashSessionMarker> CrashDiagnostics::readMarkerLocked() const
{
    const auto bytes = readFile(sessionPath());
    return bytes ? decodeMarker(*bytes) : std::nullopt;
}

void CrashDiagnostics::startSession(const QString& appVersion)
{
    std::lock_guard lock(m_lock);
    const QDateTime now = m_clock.now().toUTC();
    // Must run before the new marker is written below, which replaces the same file. If nothing
    // can be read, the marker loaded by the constructor stays but the duration is cleared.
    if (const auto previous = readMarkerLocked()) {
        m_previousSession = previous;
        // A launch stored as 10:00:00 and a start at 10:01:30.500 give 90500 ms, so 90.5 seconds,
        // which the breadcrumb shows as "90.5". After a clean end its text is empty.
        if (previous->cleanShutdown)
            m_previousSessionUncleanDuration.reset();
        else
            m_previousSessionUncleanDuration = double(previous->launchedAt.msecsTo(now)) / 1000.0;
    } else {
        m_previousSessionUncleanDuration.reset();
    }
    // Written as unclean from the start: if the process dies at any later point, the file already
    // says so.
    m_currentSession = CrashSessionMarker{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), appVersion, now, false, std::nullopt};
    replaceFileContents(sessionPath(), encode(*m_currentSession));
    // Also true when no previous session is known, so a first launch is not recorded as following
    // a crash.
    const bool previousClean = !(m_previousSession && !m_previousSession->cleanShutdown);
    appendBreadcrumbLocked(QStringLiteral("app.sessionStarted"),
                           {{QStringLiteral("version"), appVersion},
                            {QStringLiteral("previousCleanShutdown"), previousClean ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("previousUncleanDurationSeconds"),
                             m_previousSessionUncleanDuration ? QString::asprintf("%.1f", *m_previousSessionUncleanDuration) : QString()}});
}

void CrashDiagnostics::recordBreadcrumb(const QString& name, const QMap<QString, QString>& details)
{
    std::lock_guard lock(m_lock);
    appendBreadcrumbLocked(name, details);
}

void CrashDiagnostics::appendBreadcrumbLocked(const QString& name, const QMap<QString, QString>& details)
{
    m_breadcrumbs.append(CrashBreadcrumb{m_clock.now().toUTC(), name, details});
    m_encodedBreadcrumbs.append(encodeEntry(m_breadcrumbs.last()));
    // The oldest entries go first: the 201st breadcrumb removes one from each list.
    if (m_breadcrumbs.size() > maxBreadcrumbs) {
        m_breadcrumbs.remove(0, m_breadcrumbs.size() - maxBreadcrumbs);
        m_encodedBreadcrumbs.remove(0, m_encodedBreadcrumbs.size() - maxBreadcrumbs);
    }
    queueTrailWriteLocked();
}

// Called with m_lock held, so trails queue in the order their breadcrumbs were appended.
void CrashDiagnostics::queueTrailWriteLocked()
{
    {
        std::lock_guard lock(m_writeLock);
        // Replaces a trail the writer has not yet taken. QList shares its data on copy, so little
        // work is done under the lock.
        m_pendingTrail = m_encodedBreadcrumbs;
        ++m_queuedTrails;
        // Testing and starting under m_writeLock means one writer at most. The new thread waits
        // for this lock before it looks at the pending trail.
        if (!m_writer.joinable())
            m_writer = std::thread([this] { runTrailWriter(); });
    }
    // Writer and flushing callers wait on the same condition variable, so waking just one could
    // wake the wrong one.
    m_writeChanged.notify_all();
}

void CrashDiagnostics::runTrailWriter()
{
    std::unique_lock lock(m_writeLock);
    for (;;) {
        m_writeChanged.wait(lock, [this] { return m_pendingTrail || m_stopWriter; });
        // The pending trail is tested before the stop flag matters, so a trail queued just before
        // destruction is still written.
        if (!m_pendingTrail)
            return;
        const QList<QByteArray> trail = std::move(*m_pendingTrail);
        m_pendingTrail.reset();
        // Noted before unlocking, so the write is not credited with later trails. If 5 is being
        // written while 6 and 7 arrive, m_writtenTrails becomes 5; the next round writes 7, which
        // contains 6, and sets 7.
        const std::uint64_t writing = m_queuedTrails;
        const std::function<void()> hook = m_beforeTrailWrite;
        // Released during the hook and the disk write so that recording threads can go on
        // queueing.
        lock.unlock();
        if (hook)
            hook();
        replaceFileContents(breadcrumbsPath(), encodeEntries(trail));
        lock.lock();
        // Moves on without looking at the result of the write, so a failed write does not leave
        // flushBreadcrumbs waiting.
        m_writtenTrails = writing;
        m_writeChanged.notify_all();
    }
}

void CrashDiagnostics::flushBreadcrumbs()
{
    std::unique_lock lock(m_writeLock);
    // Fixed at entry, so breadcrumbs recorded during the wait do not prolong it. With nothing
    // queued, 0 >= 0 returns at once. The test hook must not call this, as the writer would wait
    // for itself.
    const std::uint64_t target = m_queuedTrails;
    m_writeChanged.wait(lock, [&] { return m_writtenTrails >= target; });
}

void CrashDiagnostics::setBeforeTrailWriteForTesting(std::function<void()> hook)
{
    // The writer copies the hook under this lock, so a change made during a write applies from the
    // next one.
    std::lock_guard lock(m_writeLock);
    m_beforeTrailWrite = std::move(hook);
}

void CrashDiagnostics::markCleanShutdown()
{
    {
        std::lock_guard lock(m_lock);
        // Without a started session there is no marker to close, and the call returns without
        // flushing.
        if (!m_currentSession)
            return;
        m_currentSession->cleanShutdown = true;
        m_currentSession->cleanShutdownAt = m_clock.now().toUTC();
        replaceFileContents(sessionPath(), encode(*m_currentSession));
        // The flush follows outside this block, so m_lock is free and other threads can still
        // record while the disk is busy.
        appendBreadcrumbLocked(QStringLiteral("app.cleanShutdown"), {});
    }
    // The process is about to end: the trail must be on disk for the next launch.
    flushBreadcrumbs();
}

void CrashDiagnostics::appendPersistentLog(const QString& line)
{
    std::lock_guard lock(m_lock);
    // The whole file is read and rewritten for each line, under m_lock, so the cost grows with the
    // log up to its limit. A missing file counts as empty.
    QByteArray text = readFile(persistentLogPath()).value_or(QByteArray());
    text += (dateText(m_clock.now()) + u' ' + line + u'\n').toUtf8();
    // Pieces between line feeds, the empty one after the last included: keep the newest 1000.
    const qsizetype pieces = text.count('\n') + 1;
    if (pieces > maxPersistentLogLines) {
        // Starting at -1 makes the first search begin at 0 and removes nothing if no feed is
        // passed. With 1000 complete lines there are 1001 pieces, so one is dropped: 999 lines and
        // the empty last piece remain.
        qsizetype cut = -1;
        for (qsizetype drop = pieces - maxPersistentLogLines; drop > 0; --drop)
            cut = text.indexOf('\n', cut + 1);
        text.remove(0, cut + 1);
        if (!text.endsWith('\n'))
            text += '\n';
    }
    replaceFileContents(persistentLogPath(), text);
}

CrashDiagnosticsSnapshot CrashDiagnostics::snapshot() const
{
    // One lock covers all three copies, so they describe the same moment.
    std::lock_guard lock(m_lock);
    return {m_currentSession, m_previousSession, m_breadcrumbs};
}

bool CrashDiagnostics::previousSessionEndedUnclean() const
{
    const auto previous = snapshot().previousSession;
    // With no known previous session the answer is false, as on a first launch.
    return previous && !previous->cleanShutdown;
}

std::optional<QString> CrashDiagnostics::previousSessionIdForRecovery() const
{
    const auto previous = snapshot().previousSession;
    // Given for a cleanly ended session too; callers that care must also ask
    // previousSessionEndedUnclean.
    return previous ? std::optional<QString>(previous->sessionId) : std::nullopt;
}

std::optional<double> CrashDiagnostics::previousSessionUncleanDuration() const
{
    std::lock_guard lock(m_lock);
    return m_previousSessionUncleanDuration;
}

} // namespace kavro
