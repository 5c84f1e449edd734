#include "LibraryCore/AnalysisWorker/TrackAnalysisFileAccess.h"

#include "LibraryCore/Repository/LibraryRepository.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {

// Reading a library folder needs no grant on Linux: entering and leaving its scope does nothing,
// but the scope is still held for exactly the analysis, as a sandboxed build would need.
class FolderAccessScope {
public:
    explicit FolderAccessScope(const std::optional<QString>& folder) : m_started(folder.has_value()) {}
    ~FolderAccessScope() = default;
    FolderAccessScope(const FolderAccessScope&) = delete;
    FolderAccessScope& operator=(const FolderAccessScope&) = delete;

private:
    bool m_started;
};

} // namespace

QString TrackAnalysisFileAccess::standardizedPath(const QString& path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(expanded);
}

TrackAnalysisFeatures TrackAnalysisFileAccess::analyze(const LibraryRepository& repository, const QString& path,
                                                       const std::optional<QString>& genre, TrackAnalyzer& analyzer)
{
    const FolderAccessScope scope(repository.resolvedSecurityScopedRoot(standardizedPath(path)));
    const QFileInfo file(path);
    if (!file.exists() || file.isDir())
        throw TrackAnalysisError::unreadableFile(path);
    return analyzer.analyze(TrackAnalysisInput{path, genre});
}

} // namespace kavro
