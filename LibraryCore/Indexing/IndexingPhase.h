// The phase of an indexing session, as the indexer reports it and the indexing views title it.
// A plain enumeration with stored text equal to the case name; any thread.
#pragma once

#include <optional>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class IndexingPhase {
    idle,
    importingFiles,
    scanningFiles,
    readingMetadata,
    finalizingBrowseFacets,
    savingFailures,
    reloadingLibrary,
    runningAutoFix,
    warmingArtwork,
    finished,
};

QString toText(IndexingPhase phase);
// Exact, case-sensitive match of the case name; anything else gives no phase.
template <> std::optional<IndexingPhase> fromText(QStringView text);
// Every phase in declaration order.
const QList<IndexingPhase>& allIndexingPhases();

// The user-facing title ("Reading metadata", ...).
QString title(IndexingPhase phase);
// True for the phases counted in files: importingFiles, scanningFiles, readingMetadata.
bool usesFileProgress(IndexingPhase phase) noexcept;

inline size_t qHash(IndexingPhase phase, size_t seed = 0) noexcept
{
    return qHash(toText(phase), seed);
}

} // namespace kavro
