/*
 * Groups tracks, folds and orders text and builds findings, so that the rules calling these steps
 * agree on what counts as the same album or name. Two levels of text equality run through it:
 * canonicalForm, which unites different encodings of the same characters, serves grouping and
 * sorting, while comparisonFold also drops case, accents and outer blanks and serves the artist
 * lookup. Track groups hold pointers into the caller's list, which must outlive them unchanged.
 * Between calls the free functions keep just their regexes and per-thread collators.
 */
#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

#include <algorithm>
#include <cmath>
#include <QDir>
#include <QHash>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

TrackRefs refsOf(const QList<Track>& tracks)
{
    TrackRefs refs;
    refs.reserve(tracks.size());
    for (const Track& track : tracks)
        refs.append(&track);
    return refs;
}

KindGate::KindGate()
{
    m_allowed.set();
}

// An absent set opens the gate for all kinds, an empty one for none. The enumerator's value is the
// bit index, so a kind numbered 64 or higher would make set throw std::out_of_range.
KindGate::KindGate(const std::optional<QSet<MetadataFindingKind>>& enabledKinds)
{
    if (!enabledKinds) {
        m_allowed.set();
        return;
    }
    for (const MetadataFindingKind kind : *enabledKinds)
        m_allowed.set(std::size_t(kind));
}

QList<AlbumGroup> albumGroups(const QList<Track>& tracks)
{
    QList<AlbumGroup> groups;
    QHash<std::pair<QString, QString>, qsizetype> indexByTexts;
    // A guess of eight tracks per album; a wrong guess costs rehashing or memory, not correctness.
    indexByTexts.reserve(tracks.size() / 8 + 1);
    for (const Track& track : tracks) {
        // A compilation is one album under its album artist, however many track artists it has.
        const QString artist = MetadataAuditAlbumGrouping::albumArtist(track);
        const std::pair<QString, QString> texts{Text::canonicalForm(artist), Text::canonicalForm(track.album)};
        auto found = indexByTexts.constFind(texts);
        if (found == indexByTexts.cend()) {
            // The map stores a position, not a pointer, because appending to groups may move its
            // elements. The size must be read before the append: it is then the index of the group
            // about to be added.
            found = indexByTexts.insert(texts, groups.size());
            groups.append(AlbumGroup{artist, track.album, MetadataAuditAlbumGrouping::albumKey(artist, track.album), {}});
        }
        groups[*found].tracks.append(&track);
    }
    return groups;
}

// The first call folds the artists of the whole library and later calls only look up. This writes
// to members without a lock, so one object must not be asked from two threads at once.
bool LibraryArtistNames::contains(QStringView name)
{
    if (!m_gathered) {
        for (const Track& track : m_tracks)
            m_folded.insert(comparisonFold(track.artist));
        m_gathered = true;
    }
    const QString folded = comparisonFold(name);
    // Tracks with a blank artist put an empty text into the set; without this check a blank name
    // would count as a known artist.
    return !folded.isEmpty() && m_folded.contains(folded);
}

bool LibraryArtistNames::containsAll(const QStringList& names)
{
    // std::all_of is true for an empty range, so an empty list has to be refused separately.
    return !names.isEmpty() && std::all_of(names.cbegin(), names.cend(), [this](const QString& name) { return contains(name); });
}

QString comparisonFold(QStringView text)
{
    return Text::lowercased(Text::foldDiacritics(Text::trimmed(text)));
}

int compareTextOrder(QStringView a, QStringView b)
{
    return compareScalarValues(Text::canonicalForm(a.toString()), Text::canonicalForm(b.toString()));
}

int compareScalarValues(QStringView left, QStringView right)
{
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        char16_t x = left[i].unicode();
        char16_t y = right[i].unicode();
        if (x == y)
            continue;
        // UTF-16 units order the scalar values except that surrogates (values above U+FFFF) must
        // come after U+E000 to U+FFFF: move them up, the others down.
        if (x >= 0xD800 && y >= 0xD800) {
            // The surrogates D800 to DFFF land on F800 to FFFF, and E000 to FFFF on D800 to F7FF.
            // U+1F600 starts with D83D and becomes F83D, U+FF21 becomes F721, so the emoji rightly
            // sorts last. If just one unit is D800 or higher, the plain comparison is already
            // right.
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

void sortByIdInTextOrder(QList<MetadataFinding>& findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const MetadataFinding& a, const MetadataFinding& b) { return textOrderLess(a.id, b.id); });
}

namespace {

// A text in which "\s+" can match nothing but single spaces: printable ASCII without two spaces in
// a row. Anything else goes through the pattern.
bool hasOnlySingleSpaces(QStringView text)
{
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E || (u == u' ' && previous == u' '))
            return false;
        previous = u;
    }
    return true;
}

} // namespace

QString collapsedLowercased(QStringView text)
{
    static const Text::Regex whitespaceRun(u"\\s+");
    const QString trimmed = Text::trimmed(text);
    // A shortcut past the regex with the same result, as there is no run to collapse.
    if (hasOnlySingleSpaces(trimmed))
        return Text::lowercased(trimmed);
    return Text::lowercased(whitespaceRun.replaceAll(trimmed, u" "));
}

// Expects lower-cased text, since the prefix test is case-sensitive. That test merely spares most
// texts the regex; "theory" passes it but stays whole, because the pattern demands white space
// after "the".
QString withoutLeadingThe(const QString& folded)
{
    static const Text::Regex leadingThe(u"^the\\s+");
    if (!folded.startsWith(u"the"))
        return folded;
    return leadingThe.replaceFirst(folded, u"");
}

std::optional<qint64> halfDurationBucket(double seconds)
{
    const double half = seconds * 0.5;
    // 2^63 is exact as a double; a value must lie below it (and at or above its negative) to fit.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside the range of qint64 is undefined behaviour, so such values must
    // leave before the cast. For those that fit, 240.0 and 241.9 seconds both give 120 and 242.0
    // gives 121: close durations can still fall into neighbouring buckets.
    if (!std::isfinite(half) || half >= limit || half < -limit)
        return std::nullopt;
    return static_cast<qint64>(half);
}

// Sorts its own copy by number, so 12 and 3 give "3,12" whatever order they came in. Duplicates
// stay, and an empty list gives an empty text.
QString joinedAscendingIds(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    texts.reserve(ids.size());
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(u',');
}

QList<qint64> ascendingIds(const TrackRefs& tracks)
{
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track* track : tracks)
        ids.append(track->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString standardizedFolder(QStringView path)
{
    // cleanPath works on the text alone: it does not touch the disk or follow symbolic links.
    return QDir::cleanPath(PathMetadataInference::pathByDeletingLastComponent(path));
}

QString trimmedStem(QStringView path)
{
    return Text::trimmed(PathMetadataInference::fileStem(path));
}

QCollator& pathOrderCollator()
{
    // Built on a thread's first call and then shared by its later callers, so a setting changed
    // through the reference stays changed for them. The reference must not be handed to another
    // thread.
    thread_local QCollator collator = Collation::localizedCaseInsensitive(true);
    return collator;
}

QCollator& caseInsensitiveCollator()
{
    thread_local QCollator collator = Collation::localizedCaseInsensitive();
    return collator;
}

QString quotedTitle(const QString& title)
{
    return u'\u201C' + title + u'\u201D';
}

MetadataFinding makeFinding(QString id, MetadataFindingKind kind, QString summary, QString detail,
                            std::optional<QString> albumArtist, std::optional<QString> albumTitle,
                            QList<qint64> affectedTrackIds, QList<MetadataPatchItem> suggestedPatches, bool isAutoFixable,
                            MetadataAutoFixRisk risk)
{
    return MetadataFinding{.id = std::move(id),
                           .kind = kind,
                           .summary = std::move(summary),
                           .detail = std::move(detail),
                           .albumArtist = std::move(albumArtist),
                           .albumTitle = std::move(albumTitle),
                           .affectedTrackIds = std::move(affectedTrackIds),
                           .suggestedPatches = std::move(suggestedPatches),
                           .isAutoFixable = isAutoFixable,
                           .autoFixRisk = risk};
}

bool isLooseAlbum(const QString& album)
{
    const QString trimmed = Text::trimmed(album);
    // The placeholder is compared exactly after trimming, so another casing of it counts as a real
    // album.
    return trimmed.isEmpty() || trimmed == PlaceholderNames::unknownAlbum;
}

} // namespace kavro::MetadataAnalysis
