/*
 * Finds files compiled into the program under one fixed resource path. Both look-ups go through
 * bundlePath(), whose first call registers the resources, so a caller has nothing to set up
 * beforehand.
 */
#include "LibraryCore/Support/LibraryCoreResourceBundle.h"

#include <QDir>
#include <QFileInfo>

// Resources of a static library are registered only once someone asks; Q_INIT_RESOURCE
// must be called outside any namespace.
static int registerLibraryCoreBundleResources()
{
    Q_INIT_RESOURCE(LibraryCoreResources);
    return 0;
}

namespace kavro::LibraryCoreResourceBundle {

namespace {

const QString& bundlePath()
{
    // A function-local static is initialised once even when threads race here, so registration is
    // complete before the path is handed out.
    [[maybe_unused]] static const int registered = registerLibraryCoreBundleResources();
    static const QString path = QStringLiteral(":/kavro/LibraryCore");
    return path;
}

} // namespace

std::optional<QString> bundle()
{
    const QString& path = bundlePath();
    if (!QDir(path).exists())
        return std::nullopt;
    return path;
}

std::optional<QString> url(const QString& forResource, const QString& withExtension)
{
    const std::optional<QString> folder = bundle();
    if (!folder || forResource.isEmpty() || forResource.contains(QLatin1Char('/')) || withExtension.contains(QLatin1Char('/')))
        return std::nullopt;
    // The extension is optional: "a" with "json" looks for "a.json", and "a" with an empty
    // extension for "a" alone.
    const QString name = withExtension.isEmpty() ? forResource : forResource + QLatin1Char('.') + withExtension;
    const QString path = *folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return path;
}

} // namespace kavro::LibraryCoreResourceBundle
