/*
 * Answers each analysis with an empty list of findings, whatever the tracks and options. The
 * parameters are unnamed because none is read, and the progress callback is not called.
 */
#include "LibraryCore/Metadata/LibraryMetadataAnalyzer.h"

namespace kavro {

QList<MetadataFinding> LibraryMetadataAnalyzer::analyze(const QList<Track>&, const std::optional<QSet<QString>>&,
                                                        const std::optional<QSet<MetadataFindingKind>>&,
                                                        const std::optional<QHash<qint64, EmbeddedTagPayload>>&,
                                                        const QSet<qint64>&, const std::optional<QHash<qint64, QString>>&,
                                                        const ProgressCallback&) const
{
    return {};
}

} // namespace kavro
