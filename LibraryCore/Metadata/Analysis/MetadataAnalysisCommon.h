// What every rule of the library analysis shares: the gate of enabled kinds, the album grouping
// and its key, text equality and order, the loose comparison fold, and the small text and path
// steps several rules take the same way. Pure functions and plain values; any thread (the
// collators are per thread).
#pragma once

#include <bitset>
#include <optional>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro::MetadataAnalysis {

// Tracks a rule looks at, in the caller's order; they point into the list given to the analysis.
using TrackRefs = QList<const Track*>;
// The embedded-tag snapshots of the run by track id, when the caller has them.
using EmbeddedSnapshots = std::optional<QHash<qint64, EmbeddedTagPayload>>;
TrackRefs refsOf(const QList<Track>& tracks);

// The gate `allows`: every kind when no set is given, otherwise exactly the kinds of the set.
class KindGate {
public:
    KindGate();
    explicit KindGate(const std::optional<QSet<MetadataFindingKind>>& enabledKinds);
    bool operator()(MetadataFindingKind kind) const { return m_allowed.test(std::size_t(kind)); }

private:
    std::bitset<64> m_allowed;
};

// Tracks whose artist and album texts are equal (canonical equivalence, nothing trimmed or folded),
// in the order of the tracks; the groups in the order their first tracks come.
struct AlbumGroup {
    QString artist; // those of the first track
    QString album;
    QString key; // MetadataAuditAlbumGrouping::albumKey of the two
    TrackRefs tracks;
};
QList<AlbumGroup> albumGroups(const QList<Track>& tracks);

// Tracks grouped by a key: each group in the order tracks are added, the groups in the order of
// their first tracks, so a run's findings come out the same whatever the hashing.
template <typename Key>
class OrderedTrackGroups {
public:
    void add(const Key& key, const Track* track)
    {
        TrackRefs& members = m_groups[key];
        if (members.isEmpty())
            m_order.append(key);
        members.append(track);
    }
    qsizetype size() const noexcept { return m_order.size(); }
    const QList<Key>& keys() const noexcept { return m_order; }
    TrackRefs tracks(const Key& key) const { return m_groups.value(key); }
    // visit(key, tracks) for each group of at least minimumSize tracks, in order.
    template <typename Visit>
    void forEach(qsizetype minimumSize, Visit&& visit) const
    {
        for (const Key& key : m_order) {
            const TrackRefs& members = *m_groups.constFind(key);
            if (members.size() >= minimumSize)
                visit(key, members);
        }
    }

private:
    QList<Key> m_order;
    QHash<Key, TrackRefs> m_groups;
};

// The album of files that name none: blank or the "Unknown Album" placeholder. Such files share no
// release, so the album rules (numbering, years, genres, compilations) pass them by.
bool isLooseAlbum(const QString& album);

// Trimmed, diacritics folded, lower-cased (locale-independent).
QString comparisonFold(QStringView text);

// The names the library credits as an artist: some track's artist is that name (comparisonFold).
// A bare name in a title's brackets, or half of an "A & B" credit, is taken for a performer only
// when it is one: "(Parts I-V)", "(If I Could)" and the halves of "Earth, Wind & Fire" name none.
// Gathered on the first question, since most runs ask none. One rule's call at a time.
class LibraryArtistNames {
public:
    explicit LibraryArtistNames(const QList<Track>& tracks) : m_tracks(tracks) {}
    bool contains(QStringView name);
    bool containsAll(const QStringList& names);

private:
    const QList<Track>& m_tracks;
    QSet<QString> m_folded;
    bool m_gathered = false;
};

// Text order: the canonically composed forms compared scalar value by scalar value.
int compareTextOrder(QStringView a, QStringView b);
// The same for texts already in their composed form.
int compareScalarValues(QStringView a, QStringView b);
inline bool textOrderLess(const QString& a, const QString& b) { return compareTextOrder(a, b) < 0; }
// Findings sorted stably by their id in text order.
void sortByIdInTextOrder(QList<MetadataFinding>& findings);

// A rule of at most one finding per track: nothing when the gate refuses its kind, otherwise the
// findings visit(track) makes, sorted by id in text order.
template <typename Visit>
QList<MetadataFinding> perTrackFindings(const QList<Track>& tracks, const KindGate& allows, MetadataFindingKind kind,
                                        Visit&& visit)
{
    QList<MetadataFinding> findings;
    if (!allows(kind))
        return findings;
    for (const Track& track : tracks) {
        if (std::optional<MetadataFinding> finding = visit(track))
            findings.append(std::move(*finding));
    }
    sortByIdInTextOrder(findings);
    return findings;
}

// Trimmed, every run of white space (the pattern "\s+") one space, lower-cased.
QString collapsedLowercased(QStringView text);
// Removes one leading match of "^the\s+".
QString withoutLeadingThe(const QString& folded);

// Half the duration truncated toward zero: a track's length bucket. None when that is not a number
// or does not fit a 64-bit integer (not a number, infinite, or above 2^64 seconds).
std::optional<qint64> halfDurationBucket(double seconds);

// Ascending ids in decimal joined by ",".
QString joinedAscendingIds(QList<qint64> ids);
QList<qint64> ascendingIds(const TrackRefs& tracks);

// The parent folder of a path with "." and ".." resolved and no trailing separator.
QString standardizedFolder(QStringView path);
// The last path component without its extension, trimmed.
QString trimmedStem(QStringView path);

// The user's locale's collators, one of each per thread: path order (case-insensitive, digits by
// value) and the case-insensitive order of titles and names.
QCollator& pathOrderCollator();
QCollator& caseInsensitiveCollator();

// The title between curly double quotes, as details quote album and track titles.
QString quotedTitle(const QString& title);

// The finding of a rule, with the fields every rule sets.
MetadataFinding makeFinding(QString id, MetadataFindingKind kind, QString summary, QString detail,
                            std::optional<QString> albumArtist, std::optional<QString> albumTitle,
                            QList<qint64> affectedTrackIds, QList<MetadataPatchItem> suggestedPatches, bool isAutoFixable,
                            MetadataAutoFixRisk risk);

} // namespace kavro::MetadataAnalysis
