#include "LibraryCore/Support/KavroSupportLog.h"

#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::KavroSupportLog {

namespace {

// Guards every read and rewrite of the log file.
QMutex& fileMutex()
{
    static QMutex mutex;
    return mutex;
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

void appendToFile(const QString& line)
{
    const std::optional<QString> path = logFileURL();
    if (!path)
        return;
    QMutexLocker lock(&fileMutex());
    const QString stamped = DateText::iso8601(QDateTime::currentDateTimeUtc()) + u' ' + line;
    // A missing file is empty text, which splits into one empty piece: the file then starts with an empty line.
    QStringList pieces = readLogText(*path).value_or(QString()).split(u'\n', Qt::KeepEmptyParts);
    pieces.append(stamped);
    if (pieces.size() > maximumLineCount)
        pieces.remove(0, pieces.size() - maximumLineCount);
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(pieces.join(u'\n').toUtf8());
    file.commit(); // a failed write loses the line from the file only; standard error has it
}

} // namespace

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
    const QString line = formatLine(category, message, systemUptimeSeconds(), isMainThread());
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
    return readLogText(*path).value_or(QString());
}

} // namespace kavro::KavroSupportLog
