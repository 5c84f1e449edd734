#include "LibraryCore/Database/LibraryDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"

namespace kavro {

namespace {

constexpr int kBusyTimeoutMs = 30000;

// A library created before files were made owner-only is tightened too; only permission bits that
// reach beyond the owner are taken away.
void restrictToOwner(const QString& databasePath)
{
    for (const QString& path : {databasePath, databasePath + QLatin1String("-wal"), databasePath + QLatin1String("-shm")}) {
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info {};
        if (::stat(encoded.constData(), &info) != 0)
            continue;
        if ((info.st_mode & 077) != 0)
            ::chmod(encoded.constData(), static_cast<mode_t>(info.st_mode & LibraryDatabase::kDatabaseFileMode & 0777));
    }
}

void bringToCurrentSchema(DatabasePool& pool)
{
    Migrations::make().migrate(pool);
    LibrarySchemaRepair::repairIfNeeded(pool);
}

} // namespace

std::shared_ptr<LibraryDatabase> LibraryDatabase::open(const QString& databasePath)
{
    // A newer build's library is refused before anything writes to it: opening the pool alone
    // may switch its journal mode.
    if (QFileInfo::exists(databasePath)) {
        ConnectionOptions readOnly;
        readOnly.readOnly = true;
        readOnly.busyTimeoutMs = kBusyTimeoutMs;
        Connection probe(databasePath, readOnly);
        Migrations::make().refuseNewerDatabase(probe);
    }
    DatabasePoolOptions options;
    options.path = databasePath;
    options.foreignKeys = true;
    options.busyTimeoutMs = kBusyTimeoutMs;
    options.fileMode = kDatabaseFileMode;
    // On failure the pool is released here, closing every connection it opened.
    auto pool = std::make_shared<DatabasePool>(std::move(options));
    bringToCurrentSchema(*pool);
    restrictToOwner(pool->options().path);
    return std::make_shared<LibraryDatabase>(std::move(pool));
}

std::shared_ptr<LibraryDatabase> LibraryDatabase::openInMemoryForDiagnostics()
{
    auto pool = DatabasePool::openInMemory(true);
    bringToCurrentSchema(*pool);
    return std::make_shared<LibraryDatabase>(std::move(pool));
}

QString LibraryDatabase::databaseURLInApplicationSupport()
{
    return LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true).databaseURL;
}

bool LibraryDatabase::copyFileOwnerOnly(const QString& sourcePath, const QString& destinationPath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Created owner-only from the start, so the secrets inside are never readable by others.
    const int fd = ::open(QFile::encodeName(destinationPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(kDatabaseFileMode));
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(kDatabaseFileMode));
    QFile destination;
    bool copied = destination.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!copied)
        ::close(fd);
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        copied = !chunk.isEmpty() && destination.write(chunk) == chunk.size();
    }
    copied = copied && source.error() == QFileDevice::NoError && destination.flush();
    if (destination.isOpen())
        destination.close();
    if (!copied)
        QFile::remove(destinationPath);
    return copied;
}

} // namespace kavro
