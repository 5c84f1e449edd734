/*
 * Converts indexing phases to stored text and back, gives each a display title, and tells which
 * are counted in files. Parsing has no table of its own: it compares the input with the stored
 * text of each phase in the shared list, so writing and reading cannot drift apart. Titles are
 * separate wording and are not parsed back.
 */
#include "LibraryCore/Indexing/IndexingPhase.h"

namespace kavro {

QString toText(IndexingPhase phase)
{
    // Without a default case, a compiler that checks enum switches can warn when a new phase has
    // no text here.
    switch (phase) {
    case IndexingPhase::idle: return QStringLiteral("idle");
    case IndexingPhase::importingFiles: return QStringLiteral("importingFiles");
    case IndexingPhase::scanningFiles: return QStringLiteral("scanningFiles");
    case IndexingPhase::readingMetadata: return QStringLiteral("readingMetadata");
    case IndexingPhase::finalizingBrowseFacets: return QStringLiteral("finalizingBrowseFacets");
    case IndexingPhase::savingFailures: return QStringLiteral("savingFailures");
    case IndexingPhase::reloadingLibrary: return QStringLiteral("reloadingLibrary");
    case IndexingPhase::runningAutoFix: return QStringLiteral("runningAutoFix");
    case IndexingPhase::warmingArtwork: return QStringLiteral("warmingArtwork");
    case IndexingPhase::finished: return QStringLiteral("finished");
    }
    // Reached only by a value outside the enumerators, such as a bad cast; the result is a null
    // string.
    return {};
}

template <> std::optional<IndexingPhase> fromText(QStringView text)
{
    // Empty text matches nothing, because no phase has an empty name.
    for (const IndexingPhase phase : allIndexingPhases())
        if (text == toText(phase))
            return phase;
    return std::nullopt;
}

const QList<IndexingPhase>& allIndexingPhases()
{
    // Kept by hand beside the enumeration: a phase left out here would still convert to text, but
    // that text would no longer parse back.
    static const QList<IndexingPhase> phases{
        IndexingPhase::idle,           IndexingPhase::importingFiles,         IndexingPhase::scanningFiles,
        IndexingPhase::readingMetadata, IndexingPhase::finalizingBrowseFacets, IndexingPhase::savingFailures,
        IndexingPhase::reloadingLibrary, IndexingPhase::runningAutoFix,       IndexingPhase::warmingArtwork,
        IndexingPhase::finished,
    };
    return phases;
}

QString title(IndexingPhase phase)
{
    switch (phase) {
    case IndexingPhase::idle: return QStringLiteral("Idle");
    case IndexingPhase::importingFiles: return QStringLiteral("Importing to Kavro Library");
    case IndexingPhase::scanningFiles: return QStringLiteral("Scanning folder");
    case IndexingPhase::readingMetadata: return QStringLiteral("Reading metadata");
    case IndexingPhase::finalizingBrowseFacets: return QStringLiteral("Updating browse index");
    case IndexingPhase::savingFailures: return QStringLiteral("Saving read failures");
    case IndexingPhase::reloadingLibrary: return QStringLiteral("Refreshing library");
    case IndexingPhase::runningAutoFix: return QStringLiteral("Auto-fixing metadata");
    case IndexingPhase::warmingArtwork: return QStringLiteral("Caching artwork");
    case IndexingPhase::finished: return QStringLiteral("Finished");
    }
    return {};
}

bool usesFileProgress(IndexingPhase phase) noexcept
{
    // Progress fractions, time estimates and the timeline's count column depend on this choice, so
    // adding a phase here changes all three.
    return phase == IndexingPhase::importingFiles || phase == IndexingPhase::scanningFiles
        || phase == IndexingPhase::readingMetadata;
}

} // namespace kavro
