#include "LibraryCore/Support/FolderAccessToken.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>

#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/KavroAppStorage.h"

namespace kavro {

namespace {

constexpr QStringView kKind = u"kavro.folderAccess";
constexpr int kUnsignedVersion = 1;
constexpr int kVersion = 2;
constexpr qsizetype kSecretSize = 32;

FolderAccessTokenError noSecret(const QString& path)
{
    return FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                  QStringLiteral("The item “%1” couldn’t be opened because Kavro’s folder access key can’t be read or made.")
                                      .arg(path));
}

// The owner-only secret, read once per data folder; made (exclusively, so two processes agree) when
// there is none. Empty when it cannot be had: nothing is then proven.
QByteArray secret()
{
    static QMutex mutex;
    static QString cachedFor;
    static QByteArray cached;
    const QString path = FolderAccessToken::secretPath();
    QMutexLocker lock(&mutex);
    if (path.isEmpty())
        return {};
    if (cachedFor == path && !cached.isEmpty())
        return cached;
    const QByteArray encoded = QFile::encodeName(path);
    int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        QByteArray bytes(kSecretSize, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(encoded.constData());
            return {};
        }
    }
    fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat info {};
    QByteArray bytes(kSecretSize, Qt::Uninitialized);
    // Only a file of ours that no one else can read holds the secret.
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0
        && info.st_size == kSecretSize && ::pread(fd, bytes.data(), size_t(kSecretSize), 0) == kSecretSize;
    ::close(fd);
    if (!read)
        return {};
    cachedFor = path;
    cached = bytes;
    return cached;
}

// What the mac covers: the token's members before it, in the byte form's order.
QByteArray signedPart(const FolderAccessToken& token)
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"kind").value(kKind)
        .key(u"version").value(kVersion)
        .key(u"path").value(token.path)
        .key(u"device").value(QString::number(token.device))
        .key(u"inode").value(QString::number(token.inode))
        .endObject();
    return writer.take();
}

QByteArray mac(const QByteArray& key, const FolderAccessToken& token)
{
    return QMessageAuthenticationCode::hash(signedPart(token), key, QCryptographicHash::Sha256).toHex();
}

// Compares in time that does not depend on where the bytes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

FolderAccessTokenError malformed()
{
    return FolderAccessTokenError(FolderAccessTokenError::Kind::malformed,
                                  QStringLiteral("The folder access data couldn’t be read because it isn’t in the correct format."));
}

// stat(2) of the path; the error says why the item cannot be reached.
struct stat statOrThrow(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return info;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("The item “%1” couldn’t be opened because it doesn’t exist.").arg(path));
    if (error == EACCES)
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("The item “%1” couldn’t be opened because you don’t have permission to view it.").arg(path));
    throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                 QStringLiteral("The item “%1” couldn’t be opened.").arg(path));
}

std::optional<quint64> decimal(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

} // namespace

FolderAccessToken FolderAccessToken::create(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("The item “%1” couldn’t be opened because it doesn’t exist.").arg(path));
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const struct stat info = statOrThrow(absolute);
    return FolderAccessToken{absolute, static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

QString FolderAccessToken::secretPath()
{
    try {
        return QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(QStringLiteral("folder-access.key"));
    } catch (const Error&) {
        return {};
    }
}

QByteArray FolderAccessToken::encoded() const
{
    const QByteArray key = secret();
    if (key.isEmpty())
        throw noSecret(path);
    JsonWriter writer;
    writer.beginObject()
        .key(u"kind").value(kKind)
        .key(u"version").value(kVersion)
        .key(u"path").value(path)
        .key(u"device").value(QString::number(device))
        .key(u"inode").value(QString::number(inode))
        .key(u"mac").value(QString::fromLatin1(mac(key, *this)))
        .endObject();
    return writer.take();
}

FolderAccessToken FolderAccessToken::decode(const QByteArray& bytes, bool* proven)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw malformed();
    const QJsonObject object = document.object();
    const double version = object.value(u"version").toDouble(-1);
    if (object.value(u"kind").toString() != kKind || !object.value(u"version").isDouble()
        || (version != kVersion && version != kUnsignedVersion))
        throw malformed();
    const QJsonValue pathValue = object.value(u"path");
    const std::optional<quint64> device = decimal(object.value(u"device"));
    const std::optional<quint64> inode = decimal(object.value(u"inode"));
    if (!pathValue.isString() || !device || !inode)
        throw malformed();
    const QString storedPath = pathValue.toString();
    if (!QDir::isAbsolutePath(storedPath) || storedPath.contains(QChar(0)))
        throw malformed();
    const FolderAccessToken token{QDir::cleanPath(storedPath), *device, *inode};
    if (version == kUnsignedVersion) {
        if (proven)
            *proven = false;
        return token;
    }
    // A signed token whose mac this computer did not make is no token of ours.
    const QJsonValue macValue = object.value(u"mac");
    const QByteArray key = secret();
    if (!macValue.isString() || key.isEmpty() || storedPath != token.path
        || !sameBytes(macValue.toString().toLatin1(), mac(key, token)))
        throw malformed();
    if (proven)
        *proven = true;
    return token;
}

FolderAccessToken::Resolved FolderAccessToken::resolve(const QByteArray& bytes)
{
    bool proven = false;
    const FolderAccessToken token = decode(bytes, &proven);
    const struct stat info = statOrThrow(token.path);
    const bool sameItem = static_cast<quint64>(info.st_dev) == token.device && static_cast<quint64>(info.st_ino) == token.inode;
    return Resolved{token.path, !sameItem, proven};
}

bool FolderAccessToken::isFreshFor(const QByteArray& bytes, const QString& folder)
{
    try {
        const Resolved resolved = resolve(bytes);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return resolved.isProven && !resolved.isStale && !canonical.isEmpty() && QFileInfo(resolved.path).canonicalFilePath() == canonical;
    } catch (const FolderAccessTokenError&) {
        return false;
    }
}

std::optional<QByteArray> FolderAccessToken::upgraded(const QByteArray& bytes, const QString& folder)
{
    try {
        const Resolved resolved = resolve(bytes);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (resolved.isProven || resolved.isStale || canonical.isEmpty() || QFileInfo(resolved.path).canonicalFilePath() != canonical)
            return std::nullopt;
        return decode(bytes).encoded();
    } catch (const FolderAccessTokenError&) {
        return std::nullopt;
    }
}

} // namespace kavro
