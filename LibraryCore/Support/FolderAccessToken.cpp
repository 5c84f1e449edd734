#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/ConstantTimeEquals.h"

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

// What tells one state of the key file from another: a chmod, a cut or a rewrite changes the ctime.
struct SecretFile {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    static SecretFile of(const struct stat& info) { return {info.st_dev, info.st_ino, info.st_ctim}; }
    bool operator==(const SecretFile& other) const
    {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec
            && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The secret's bytes when the file under the name is a file of ours, owner-only, of the right size;
// *identity then (and when it is not) names what was read, so a bad one is replaced only if unchanged.
std::optional<QByteArray> readSecret(const QByteArray& path, std::optional<SecretFile>* identity)
{
    *identity = std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes(kSecretSize, Qt::Uninitialized);
    const bool stated = ::fstat(fd, &info) == 0;
    const bool read = stated && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0
        && info.st_size == kSecretSize && ::pread(fd, bytes.data(), size_t(kSecretSize), 0) == kSecretSize;
    ::close(fd);
    if (stated)
        *identity = SecretFile::of(info);
    return read ? std::optional(bytes) : std::nullopt;
}

// A new secret, written whole under a name of its own and then linked in, so no reader ever meets a
// part-written key; another process that linked first wins and both read its key.
void placeNewSecret(const QByteArray& path)
{
    const QByteArray temporary = path + ".new-" + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(QFile::decodeName(path)).path()))
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    QByteArray bytes(kSecretSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (written)
        (void)::link(temporary.constData(), path.constData());
    ::unlink(temporary.constData());
}

// The owner-only secret of this data folder, made when there is none. One that cannot be read as
// ours (cut, readable by others, not a file of ours) is replaced by a new one: the tokens it signed
// then prove nothing and their folders are asked for with Locate Folder…. Empty when no secret can
// be had at all: nothing is then proven. Kept in memory while the file is the same one.
QByteArray secret()
{
    static QMutex mutex;
    static QString cachedFor;
    static SecretFile cachedIdentity;
    static QByteArray cached;
    const QString path = FolderAccessToken::secretPath();
    QMutexLocker lock(&mutex);
    if (path.isEmpty())
        return {};
    const QByteArray encoded = QFile::encodeName(path);
    struct stat now {};
    if (cachedFor == path && !cached.isEmpty() && ::lstat(encoded.constData(), &now) == 0 && SecretFile::of(now) == cachedIdentity)
        return cached;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<SecretFile> identity;
        if (const std::optional<QByteArray> bytes = readSecret(encoded, &identity)) {
            cachedFor = path;
            cachedIdentity = *identity;
            cached = *bytes;
            return cached;
        }
        const int openError = errno;
        if (identity || openError != ENOENT) {
            // Only the bad entry seen a moment ago goes (a link itself, never a folder), not a key
            // another process has just made.
            struct stat current {};
            if (::lstat(encoded.constData(), &current) != 0 || S_ISDIR(current.st_mode)
                || (identity && !(SecretFile::of(current) == *identity)))
                continue;
            if (::unlink(encoded.constData()) != 0)
                return {};
        }
        placeNewSecret(encoded);
    }
    return {};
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
        // Not made here: reading the key writes nothing; only a new key makes its folder.
        return QDir(KavroAppStorage::applicationSupportDirectory(false)).filePath(QStringLiteral("folder-access.key"));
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
        || !constantTimeEquals(macValue.toString().toLatin1(), mac(key, token)))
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
