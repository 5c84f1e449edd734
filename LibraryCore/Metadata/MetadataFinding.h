// One metadata problem found in the library with the fixes it suggests, and how safe those fixes
// are to apply without review. Made by the analysis, the MusicBrainz enrichment and the repair
// aggregation; its JSON is stored by the MusicBrainz finding cache. A plain value; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/MetadataFindingKind.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// Only low-risk auto-fixable findings are applied without the user's review.
enum class MetadataAutoFixRisk { low, medium, high };

QString toText(MetadataAutoFixRisk risk);
// Exactly "low", "medium" or "high".
template <> std::optional<MetadataAutoFixRisk> fromText(QStringView text);

inline size_t qHash(MetadataAutoFixRisk risk, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(risk), seed);
}

struct MetadataFinding {
    QString id; // the producer's identity; for the analysis a rule prefix, "|" and a key
    MetadataFindingKind kind = MetadataFindingKind::missingTrackNumberInAlbum;
    QString summary;
    QString detail; // Markdown emphasis and code spans
    std::optional<QString> albumArtist;
    std::optional<QString> albumTitle;
    QList<qint64> affectedTrackIds;            // may name tracks without a patch
    QList<MetadataPatchItem> suggestedPatches; // one track each; may be empty
    bool isAutoFixable = false;
    MetadataAutoFixRisk autoFixRisk = MetadataAutoFixRisk::medium;

    friend bool operator==(const MetadataFinding&, const MetadataFinding&) = default;

    // Suggested items that change something.
    qsizetype materiallyNonEmptyPatchCount() const;
    bool materiallyHasSuggestedPatches() const { return materiallyNonEmptyPatchCount() >= 1; }

    // Keys are the field names; albumArtist and albumTitle only when present (null reads as
    // absent), everything else always written and required. Unknown keys are ignored. Throws
    // JsonDecodingError (an unknown kind: "Unknown MetadataFindingKind " and the text).
    QJsonObject toJson() const;
    static MetadataFinding fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataFinding& finding, size_t seed = 0) noexcept;

} // namespace kavro
