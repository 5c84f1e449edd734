#include "LibraryCore/Support/KavroAppStorage.h"

#include "LibraryCore/Support/StorageError.h"

#include <atomic>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace kavro::KavroAppStorage {

namespace {
QMutex& stateMutex()
{
    static QMutex mutex;
    return mutex;
}
QString& storedIdentifier()
{
    static QString identifier; // guarded by stateMutex()
    return identifier;
}
// The flavour test is on every diagnostic's path: it reads one flag, not the locked text.
std::atomic_bool& supportFlag()
{
    static std::atomic_bool flag{false};
    return flag;
}
QString& storedDataRoot()
{
    static QString root; // guarded by stateMutex()
    return root;
}
} // namespace

void setApplicationIdentifier(const QString& identifier)
{
    QMutexLocker lock(&stateMutex());
    storedIdentifier() = identifier;
    supportFlag().store(identifier == QStringView(supportBundleIdentifier), std::memory_order_relaxed);
}

QString applicationIdentifier()
{
    QMutexLocker lock(&stateMutex());
    return storedIdentifier();
}

bool isSupportApp()
{
    return supportFlag().load(std::memory_order_relaxed);
}

QString applicationSupportFolderName()
{
    return isSupportApp() ? QStringLiteral("Kavro-Support") : QStringLiteral("Kavro");
}

QString displayName()
{
    return isSupportApp() ? QStringLiteral("Kavro Support") : QStringLiteral("Kavro");
}

void setDataRootOverride(const QString& path)
{
    QMutexLocker lock(&stateMutex());
    storedDataRoot() = path;
}

QString applicationSupportDirectory(bool create)
{
    QString root;
    {
        QMutexLocker lock(&stateMutex());
        root = storedDataRoot();
    }
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty())
        throw StorageError(StorageError::Kind::NoDataFolder, QStringLiteral("No user data folder is available."));
    const QString folder = QDir(root).filePath(applicationSupportFolderName());
    if (create && !QDir().mkpath(folder))
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    return folder;
}

} // namespace kavro::KavroAppStorage
