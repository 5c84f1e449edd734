// kavro-folder-audit [--patches] DIR: audits the tags of the audio files under DIR (read as a
// library folder) without the library and prints the tab-separated report on standard output;
// with --patches, a PATCH line per value the suggested fixes (and the album-folder consensus of an
// indexing with the low-risk auto-fix on) would change follows the report, then a FINDS line per
// track each finding affects.
// Exit status 1 when DIR cannot be listed.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdio>

#include "LibraryCore/Indexing/FolderMetadataAudit.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The report is the output; the analysis's own progress lines would only crowd standard error.
    QLoggingCategory::setFilterRules(QStringLiteral("kavro.*.debug=false\nkavro.*.info=false"));
    QStringList arguments = app.arguments();
    const bool patches = arguments.size() == 3 && arguments[1] == QStringLiteral("--patches");
    if (patches)
        arguments.removeAt(1);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: kavro-folder-audit [--patches] FOLDER\n");
        return 2;
    }
    const QString folder = arguments[1];
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable()) {
        std::fprintf(stderr, "kavro-folder-audit: the folder “%s” cannot be listed.\n", qUtf8Printable(folder));
        return 1;
    }
    const QString root = info.absoluteFilePath();
    using namespace kavro;
    const FolderMetadataAudit::Result result = FolderMetadataAudit::analyzeOnDiskFolder(root);
    const QByteArray report = FolderMetadataAudit::makeTextAuditLog(root, result.audioFileCount, result.tracks, result.failures,
                                                                    result.findings, result.embeddedArtworkByTrackId,
                                                                    result.placeholderSummary)
                                  .toUtf8();
    std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
    std::fputc('\n', stdout);
    if (patches) {
        const QStringList lines = FolderMetadataAudit::patchLines(result.tracks, result.findings)
            + FolderMetadataAudit::consensusPatchLines(result.tracks)
            + FolderMetadataAudit::affectedTrackLines(result.tracks, result.findings);
        for (const QString& line : lines) {
            const QByteArray bytes = line.toUtf8();
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
            std::fputc('\n', stdout);
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
