// The album rules that read an album title for trailing annotations: catalogue, edition, format,
// bit-depth and year notes ("Album (Deluxe Edition) [FLAC]" is "Album"), with a manual-review
// report for an unclosed bracket holding anything else, and disc, part or side notes ("Album
// (Disc 2)") with the disc number for every track. Pure; any thread (patterns compiled once).
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// The 31 edition and format words, some of them patterns ("\d+th Anniversary(?: Edition)?").
const QStringList& catalogueFormatKeywords();

// What the catalogue reading of a title found: a clean title, or a message for manual review.
struct CatalogueStripResult {
    enum class Case { stripped, needsManualReview };
    Case kind = Case::stripped;
    QString text; // the clean title, or the message

    static CatalogueStripResult stripped(QString title) { return {Case::stripped, std::move(title)}; }
    static CatalogueStripResult needsManualReview(QString message) { return {Case::needsManualReview, std::move(message)}; }
    friend bool operator==(const CatalogueStripResult&, const CatalogueStripResult&) = default;
};

std::optional<CatalogueStripResult> analyseCatalogueAnnotations(const QString& albumTitle);
// An unclosed last bracket: its text stripped when it is a catalogue note, else a manual-review message.
std::optional<CatalogueStripResult> detectUnclosedCatalogueAnnotation(const QString& text, const QString& original);

// At most one finding each; not gated (called only when catalogueAnnotatedAlbumTitle is allowed).
QList<MetadataFinding> catalogueAnnotatedAlbumTitleFindings(const QString& artist, const QString& album,
                                                            const TrackRefs& tracks, const QString& key);
QList<MetadataFinding> discAnnotatedAlbumTitleFindings(const QString& artist, const QString& album,
                                                       const TrackRefs& tracks, const QString& key);

} // namespace kavro::MetadataAnalysis
