#include "LibraryCore/Support/KavroSupportLog.h"

#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::KavroSupportLog {

namespace {

// The file's lines as the process last wrote them, read once per path: each new line is appended
// with one write, and the file is rewritten whole only when it has grown a tenth past its cap.
struct LogFileState {
    QString path;
    QStringList pieces;       // the file split at line feeds; a missing file is one empty piece
    bool rewriteNext = false; // the file held no valid text: the next append replaces it
    int descriptor = -1;
};

// Guards every read and write of the log file and of its state.
QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
}

LogFileState& fileState()
{
    static LogFileState state;
    return state;
}

// The file's text, or nothing when it is missing or not valid UTF-8. Caller holds fileMutex().
std::optional<QString> readLogText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void closeDescriptor(LogFileState& state)
{
    if (state.descriptor >= 0)
        ::close(state.descriptor);
    state.descriptor = -1;
}

// The state of the file at path, read on first use. Caller holds fileMutex().
LogFileState& stateFor(const QString& path)
{
    LogFileState& state = fileState();
    if (state.path == path)
        return state;
    closeDescriptor(state);
    state.path = path;
    const std::optional<QString> text = readLogText(path);
    state.rewriteNext = !text && QFileInfo::exists(path);
    state.pieces = text.value_or(QString()).split(u'\n', Qt::KeepEmptyParts);
    return state;
}

// The cut-back file replaces the old one whole (a reader sees one or the other), without the disk
// flush a settings file would want: it runs on the caller's thread, often the main one.
bool rewriteWhole(LogFileState& state)
{
    closeDescriptor(state);
    const QByteArray target = QFile::encodeName(state.path);
    const QByteArray temporary = target + ".cut";
    const int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const QByteArray bytes = state.pieces.join(u'\n').toUtf8();
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(descriptor);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void appendToFile(const QString& line)
{
    const std::optional<QString> path = logFileURL();
    if (!path)
        return;
    QMutexLocker lock(&fileMutex());
    LogFileState& state = stateFor(*path);
    const QString stamped = DateText::iso8601(QDateTime::currentDateTimeUtc()) + u' ' + line;
    state.pieces.append(stamped);
    // A failed write loses the line from the file only; standard error has it.
    if (state.rewriteNext || state.pieces.size() > maximumLineCount + maximumLineCount / 10) {
        if (state.pieces.size() > maximumLineCount)
            state.pieces.remove(0, state.pieces.size() - maximumLineCount);
        state.rewriteNext = !rewriteWhole(state);
        return;
    }
    if (state.descriptor < 0)
        state.descriptor = ::open(QFile::encodeName(state.path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (state.descriptor < 0)
        return;
    const QByteArray bytes = (u'\n' + stamped).toUtf8();
    if (::write(state.descriptor, bytes.constData(), size_t(bytes.size())) != bytes.size())
        closeDescriptor(state); // reopened, and so re-created, at the next line
}

} // namespace

QString escapeControlCharacters(QStringView text)
{
    const auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029; };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text.toString();
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (isControl(c.unicode()))
                escaped += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

std::optional<QString> privateTemporaryFolder()
{
    // The shared temporary folder is writable by everyone: a fixed name there could be made or linked
    // by another user first. This folder is made owner-only by us, or not used at all.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("kavro-support-%1").arg(::getuid()));
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

bool isActive()
{
    return KavroAppStorage::isSupportApp();
}

double systemUptimeSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString formatLine(QStringView category, QStringView message, double uptimeSeconds, bool onMainThread)
{
    QString line;
    line.reserve(category.size() + message.size() + 32);
    line += u'[';
    line += category;
    line += QStringLiteral("] t=") + QString::asprintf("%.3f", uptimeSeconds);
    line += onMainThread ? QStringLiteral(" main=true ") : QStringLiteral(" main=false ");
    line += message;
    return line;
}

void log(QStringView category, QStringView message)
{
    if (!isActive())
        return;
    // A tag or title cannot forge a line of a report sent to support: control characters are escaped.
    const QString line = escapeControlCharacters(formatLine(category, message, systemUptimeSeconds(), isMainThread()));
    const QByteArray out = line.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
    appendToFile(line);
}

QString supportDirectory()
{
    const QString folder = QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(QStringLiteral("Support"));
    if (!QDir().mkpath(folder))
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    return folder;
}

std::optional<QString> logFileURL()
{
    if (!isActive())
        return std::nullopt;
    const QString name = QString::fromUtf16(logFileName);
    try {
        return QDir(supportDirectory()).filePath(name);
    } catch (const StorageError&) {
        if (const std::optional<QString> folder = privateTemporaryFolder())
            return QDir(*folder).filePath(name);
        return std::nullopt;
    }
}

QString exportContents()
{
    const std::optional<QString> path = logFileURL();
    if (!path)
        return {};
    QMutexLocker lock(&fileMutex());
    const LogFileState& state = stateFor(*path);
    if (state.pieces.size() <= maximumLineCount)
        return state.pieces.join(u'\n');
    return state.pieces.mid(state.pieces.size() - maximumLineCount).join(u'\n');
}

} // namespace kavro::KavroSupportLog
