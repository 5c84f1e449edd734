// Tracks for the analyzer tests, built field by field, and what a failure prints of a finding.
#pragma once

#include <ostream>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "Support/QtPrinting.h"

namespace kavro {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MetadataFinding and not move into analyzer_test. It prints just the kind and the id, so two
// findings that differ in their patches or detail look the same in a failure.
inline void PrintTo(const MetadataFinding& finding, std::ostream* os)
{
    *os << '{' << toText(finding.kind).toStdString() << ' ' << finding.id.toStdString() << '}';
}

namespace analyzer_test {

// A track with the usual fields; the others are set on the result.
inline Track track(qint64 id, const QString& path, const QString& title = QStringLiteral("Song"),
                   const QString& artist = QStringLiteral("Artist"), const QString& album = QStringLiteral("Album"))
{
    Track made;
    made.id = id;
    made.path = path;
    made.title = title;
    made.artist = artist;
    made.album = album;
    // Fixed values, so a year, genre or duration is present unless a test clears it on the result.
    made.durationSeconds = 200;
    made.year = 2000;
    made.genre = QStringLiteral("Rock");
    return made;
}

// The title comes from the id, so track 7 is "Song 7". A number or disc given as nullopt stays
// absent instead of becoming zero.
inline Track numbered(qint64 id, const QString& path, std::optional<int> number, std::optional<int> disc = std::nullopt)
{
    Track made = track(id, path, QStringLiteral("Song %1").arg(id));
    made.trackNumber = number;
    made.discNumber = disc;
    return made;
}

// A snapshot of items with these common keys and texts, in order.
inline EmbeddedTagPayload snapshotOf(const QList<std::pair<QString, QString>>& commonKeyTexts)
{
    EmbeddedTagPayload payload;
    for (const auto& [commonKey, text] : commonKeyTexts) {
        EmbeddedTagItem item;
        // Read before the append, so the index equals the item's position: 0, 1, 2.
        item.index = payload.items.size();
        item.commonKey = commonKey;
        item.stringValue = text;
        payload.items.append(item);
    }
    return payload;
}

inline EmbeddedTagPayload artistTitleSnapshot(const QString& artist, const QString& title)
{
    // An empty artist or title still becomes an item, with empty text.
    return snapshotOf({{QStringLiteral("artist"), artist}, {QStringLiteral("title"), title}});
}

inline QList<qint64> idsOf(const QList<MetadataFinding>& findings)
{
    // The id lists are joined in finding order, and a track named by two findings appears twice.
    QList<qint64> ids;
    for (const MetadataFinding& finding : findings)
        ids.append(finding.affectedTrackIds);
    return ids;
}

inline QStringList findingIds(const QList<MetadataFinding>& findings)
{
    QStringList ids;
    for (const MetadataFinding& finding : findings)
        ids.append(finding.id);
    return ids;
}

inline QList<MetadataFinding> ofKind(const QList<MetadataFinding>& findings, MetadataFindingKind kind)
{
    QList<MetadataFinding> kept;
    for (const MetadataFinding& finding : findings) {
        if (finding.kind == kind)
            kept.append(finding);
    }
    return kept;
}

// (track id, new number) of each numbering patch.
inline QList<std::pair<qint64, qint64>> numbersOf(const QList<MetadataPatchItem>& patches)
{
    QList<std::pair<qint64, qint64>> numbers;
    for (const MetadataPatchItem& item : patches)
        numbers.append({item.trackId, item.patch.trackNumber.value_or(-1)});
    return numbers;
}

} // namespace analyzer_test
} // namespace kavro
