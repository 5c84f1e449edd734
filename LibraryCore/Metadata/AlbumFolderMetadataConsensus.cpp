/*
 * Groups tracks by folder and album key, weighs the artist and album spellings inside each group,
 * and turns disagreements into patches and issues. folderGroups feeds detectIssue, which calls
 * suggestedPatches; that takes a winner from preferredMetadataValue and sends its proposals
 * through the gate. Three different keys are at work and are not interchangeable: normalizedKey
 * forms groups and counts artists, browseAlbumCompareKey pools votes and compares album spellings,
 * and foldedWords decides which artist spellings give way.
 */
#include "LibraryCore/Metadata/AlbumFolderMetadataConsensus.h"

#include <algorithm>
#include <QHash>
#include <QMap>
#include <QSet>

#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::AlbumFolderMetadataConsensus {

namespace {

enum class Field { artist, album };

// Accents and letter case are dropped along with outer blanks, so "Café " and "cafe" fall under
// one key.
QString normalizedKey(QStringView text)
{
    return Text::lowercased(Text::foldDiacritics(Text::trimmed(text)));
}

QString browseAlbumCompareKey(QStringView text)
{
    return MetadataUnicodeNormalization::browseAlbumCompareKey(text);
}

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    return Text::foldCase(a) == Text::foldCase(b);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. The root is handled
// first because it would otherwise come out empty.
QString lastComponent(QStringView path)
{
    if (path == u"/")
        return path.toString();
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.mid(slash + 1).toString();
}

// Everything before the last "/": "/" for a path directly under the root, "" without any "/".
QString parentFolder(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash).toString();
}

// A dot at position 0 begins a hidden name, not an extension: ".flac" gives an empty text,
// "a.b.FLAC" gives "flac".
QString lowercasedExtension(QStringView path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? Text::lowercased(QStringView(name).mid(dot + 1)) : QString();
}

// Follows the same dot rule as lowercasedExtension: "01.Intro.flac" becomes "01.Intro", and
// ".flac" stays whole.
QString fileStem(QStringView path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Judges by the extension alone, so an m4a file gets 1 whatever codec it holds, and an extension
// not listed gets 0.
int formatPoints(QStringView path)
{
    static const QSet<QString> lossless{QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("aif"),
                                        QStringLiteral("ape"),  QStringLiteral("wv"),  QStringLiteral("alac")};
    const QString extension = lowercasedExtension(path);
    if (lossless.contains(extension))
        return 4;
    if (extension == u"mp3")
        return 3;
    if (extension == u"m4a" || extension == u"mp4" || extension == u"aac")
        return 1;
    return 0;
}

// The value must be trimmed already. The placeholder is matched exactly, so the same words in
// another letter case count as a real name here.
bool isPlaceholderOrEmpty(const QString& trimmedValue, QStringView placeholder)
{
    return trimmedValue.isEmpty() || trimmedValue == placeholder;
}

// Expects the output of normalizedKey. The placeholder is folded the same way, so a differently
// cased one is kept out of the groups too, unlike in isPlaceholderOrEmpty.
bool joinsNoGroup(const QString& albumKey)
{
    static const QString placeholderKey = normalizedKey(unknownAlbumPlaceholder);
    return albumKey.isEmpty() || albumKey == placeholderKey;
}

// Names that differ only by case or accents count once, under the spelling met first. Placeholders
// and blanks do not count, so a folder with one artist and some untagged tracks yields a single
// entry.
QStringList distinctArtists(const QList<Track>& tracks)
{
    QStringList spellings;
    QSet<QString> seen;
    for (const Track& track : tracks) {
        const QString artist = Text::trimmed(track.artist);
        if (isPlaceholderOrEmpty(artist, unknownArtistPlaceholder))
            continue;
        const QString key = Text::lowercased(Text::foldDiacritics(artist));
        if (!seen.contains(key)) {
            seen.insert(key);
            spellings.append(artist);
        }
    }
    return spellings;
}

// Compares the trimmed text exactly, because here the spellings themselves are the question:
// "Blue" and "BLUE" are two entries, though their tracks share a group.
QStringList distinctRawAlbums(const QList<Track>& tracks)
{
    QStringList albums;
    for (const Track& track : tracks) {
        const QString album = Text::trimmed(track.album);
        if (!isPlaceholderOrEmpty(album, unknownAlbumPlaceholder) && !albums.contains(album))
            albums.append(album);
    }
    return albums;
}

// The weight of a track's vote. A FLAC file with a genre, an artist unlike its artist folder and a
// title unlike its file name scores 1 + 3 + 4 + 4 + 1 = 13; an MP3 file with none of these scores
// 1 + 3 = 4. An artist equal to the folder name earns nothing extra, as it tells no more than the
// path does. The starting 1 keeps every vote positive.
int metadataRichnessScore(const Track& track, const QString& parentArtistFolder)
{
    int score = 1;
    if (!Text::isBlank(track.genre))
        score += 3;
    const QString artist = Text::trimmed(track.artist);
    if (!artist.isEmpty() && !equalsIgnoringCase(artist, parentArtistFolder))
        score += 4;
    score += formatPoints(track.path);
    if (Text::trimmed(track.title) != fileStem(track.path))
        score += 1;
    return score;
}

// For the release folder "/m/Artist/Album" this gives "Artist".
QString artistFolderNameOf(const QString& releaseFolderPath)
{
    return Text::trimmed(lastComponent(parentFolder(releaseFolderPath)));
}

// Tracks vote with their weight for a name key, and the key with the highest total wins under its
// best supported spelling. Totals of 18 and 13 give the first name; 13 and 13 give no value, since
// a tie is no consensus. A list holding only blanks and placeholders gives none either.
std::optional<QString> preferredMetadataValue(const QList<Track>& tracks, Field field, QStringView placeholder)
{
    if (tracks.isEmpty())
        return std::nullopt;
    // Read from the first track only, which relies on all the tracks sharing one release folder,
    // as they do in a group from folderGroups.
    const QString artistFolder = artistFolderNameOf(parentFolder(tracks.first().path));

    // One candidate per name (its key); its spelling is the one its tracks carry with the most
    // weight, the later on a tie: a name's keys join spellings that differ only by case, accents or
    // blanks, and one track's stray spelling must not become the folder's.
    struct Spelling {
        int weight = 0;
        int last = 0;
    };
    struct Candidate {
        int total = 0;
        QHash<QString, Spelling> spellings;
        QString representative;
    };
    QHash<QString, Candidate> candidates;
    int order = 0;
    for (const Track& track : tracks) {
        const QString value = Text::trimmed(field == Field::artist ? track.artist : track.album);
        if (isPlaceholderOrEmpty(value, placeholder))
            continue;
        const int weight = metadataRichnessScore(track, artistFolder);
        // The reference into the hash holds for the rest of this pass because nothing more is
        // inserted into candidates until the next one.
        Candidate& candidate = candidates[browseAlbumCompareKey(value)];
        candidate.total += weight;
        Spelling& spelling = candidate.spellings[value];
        spelling.weight += weight;
        // Each vote gets its own rising number, so two spellings of equal weight never tie here as
        // well. Without it the chosen spelling would depend on the hash's iteration order.
        spelling.last = ++order;
    }
    for (Candidate& candidate : candidates) {
        const Spelling* chosen = nullptr;
        for (auto it = candidate.spellings.cbegin(); it != candidate.spellings.cend(); ++it) {
            if (!chosen || it->weight > chosen->weight || (it->weight == chosen->weight && it->last > chosen->last)) {
                chosen = &it.value();
                candidate.representative = it.key();
            }
        }
    }
    // reachingBest counts the candidates that share the highest total so far and restarts at 1
    // when a higher one appears. Totals of 9, 13 and 13 end with best 13 and a count of 2 in
    // whatever order they are visited, so no value is returned.
    int best = 0;
    int reachingBest = 0;
    QString winner;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        if (it->total > best) {
            best = it->total;
            reachingBest = 1;
            winner = it->representative;
        } else if (it->total == best) {
            ++reachingBest;
        }
    }
    if (candidates.isEmpty() || best < 1 || reachingBest != 1)
        return std::nullopt;
    return winner;
}

// One marked track is enough to hold back artist patches for the whole group. Tracks without
// canonicalTags are passed over, and an unset compilation flag counts as false, so a group with no
// tags loaded reads as unmarked.
bool carriesCompilationMarkers(const QList<Track>& tracks)
{
    for (const Track& track : tracks) {
        if (!track.canonicalTags)
            continue;
        if (track.canonicalTags->isCompilation.value_or(false))
            return true;
        if (track.canonicalTags->albumArtist
            && LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(*track.canonicalTags->albumArtist, false))
            return true;
    }
    return false;
}

// True when the preferred artist is also, by plain count, the artist of more than half of the
// tracks that name a real artist. Weighting alone must not rewrite a folder's majority.
bool preferredArtistHoldsMajority(const QList<Track>& tracks, const QString& preferred)
{
    const QString preferredKey = browseAlbumCompareKey(preferred);
    int withArtist = 0;
    int forPreferred = 0;
    for (const Track& track : tracks) {
        const QString artist = Text::trimmed(track.artist);
        if (isPlaceholderOrEmpty(artist, unknownArtistPlaceholder))
            continue;
        ++withArtist;
        if (browseAlbumCompareKey(artist) == preferredKey)
            ++forPreferred;
    }
    // Doubling avoids the rounding of an integer division: 3 of 5 passes as 6 > 5, while exactly
    // half, 2 of 4, fails as 4 > 4. With no real artist at all, 0 > 0 is false.
    return forPreferred * 2 > withArtist;
}

// Needs at least two spellings, all under one compare key. A single title with another key makes
// the answer false, and the group then gets no album patches.
bool albumsAreSpellingVariants(const QStringList& albums)
{
    if (albums.size() < 2)
        return false;
    const QString first = browseAlbumCompareKey(albums.first());
    return std::all_of(albums.cbegin(), albums.cend(), [&](const QString& album) { return browseAlbumCompareKey(album) == first; });
}

// Works on its own copy of the list. The stable sort leaves names the collator finds equal in the
// order they were first met.
QStringList localizedCaseInsensitiveSorted(QStringList list)
{
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return list;
}

// An empty result means the track joins no group; a real key cannot be empty, as it holds at least
// the separator. "/m/A/B/1.flac" with the album "Blue" gives "/m/A/B", the separator, then "blue".
// albumKeyOut may be null and is left untouched when there is no group.
QString groupKeyOf(const Track& track, QString* albumKeyOut)
{
    const QString albumKey = normalizedKey(track.album);
    if (joinsNoGroup(albumKey))
        return QString();
    if (albumKeyOut)
        *albumKeyOut = albumKey;
    return parentFolder(track.path) + keySeparator + albumKey;
}

} // namespace

// The plain comparison comes first and spares normalising texts that are already identical.
// Otherwise an "é" stored as one code point equals an "e" followed by a combining accent.
bool operator==(const Issue& a, const Issue& b)
{
    const auto same = [](const QString& x, const QString& y) {
        return x == y || x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
    };
    const auto sameLists = [&](const QStringList& x, const QStringList& y) {
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i]))
                return false;
        }
        return true;
    };
    return same(a.id, b.id) && same(a.releaseFolderPath, b.releaseFolderPath) && same(a.albumTitle, b.albumTitle)
        && sameLists(a.distinctArtists, b.distinctArtists) && sameLists(a.distinctAlbums, b.distinctAlbums)
        && a.affectedTrackCount == b.affectedTrackCount && a.patchableTrackCount == b.patchableTrackCount
        && a.isResolvable == b.isResolvable;
}

// Keep this in step with operator==: hashing a field in a finer form than it is compared there
// would let equal issues land in different buckets.
size_t qHash(const Issue& issue, size_t seed) noexcept
{
    // Hashes the NFC forms, so canonically equal issues hash alike.
    const auto nfc = [](const QString& text) { return text.normalized(QString::NormalizationForm_C); };
    QtPrivate::QHashCombine combine;
    seed = combine(seed, nfc(issue.id));
    seed = combine(seed, nfc(issue.releaseFolderPath));
    seed = combine(seed, nfc(issue.albumTitle));
    for (const QString& artist : issue.distinctArtists)
        seed = combine(seed, nfc(artist));
    for (const QString& album : issue.distinctAlbums)
        seed = combine(seed, nfc(album));
    seed = combine(seed, issue.affectedTrackCount);
    seed = combine(seed, issue.patchableTrackCount);
    seed = combine(seed, issue.isResolvable);
    return seed;
}

// The separator sorts below the space and the printable characters, so the groups of "/m/A" come
// before those of "/m/A B".
QList<FolderGroup> folderGroups(const QList<Track>& tracks)
{
    // Ordered by key, so the groups come out the same on every run.
    QMap<QString, QList<Track>> byKey;
    for (const Track& track : tracks) {
        const QString key = groupKeyOf(track, nullptr);
        if (!key.isEmpty())
            byKey[key].append(track);
    }
    QList<FolderGroup> groups;
    groups.reserve(byKey.size());
    // Splits each key back at its first separator. In the key for "/m/A/B" and "blue" the
    // separator is at index 6, so left(6) is the folder and mid(7) the album. The title is
    // therefore the folded key, not a spelling taken from a tag.
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const qsizetype separator = it.key().indexOf(keySeparator);
        QStringList pieces{it.key().left(separator), it.key().mid(separator + 1)};
        pieces.removeAll(QString());
        FolderGroup group;
        group.releaseFolderPath = pieces.value(0);
        group.albumTitle = pieces.size() == 2 ? pieces[1] : it.value().first().album;
        group.tracks = it.value();
        groups.append(std::move(group));
    }
    return groups;
}

// Runs an artist pass and then an album pass over the group, both writing to one map by track id,
// so a track with two deviations still gets one patch. The gate comes last and sees the combined
// proposal.
QList<SuggestedPatch> suggestedPatches(const FolderGroup& group)
{
    const QList<Track>& tracks = group.tracks;
    if (tracks.size() < 2)
        return {};
    QHash<qint64, SuggestedPatch> patches;

    // Placeholders do not count towards the two artists, so one named artist beside placeholder
    // tracks starts no artist pass.
    if (distinctArtists(tracks).size() >= 2 && !carriesCompilationMarkers(tracks)) {
        const std::optional<QString> preferred = preferredMetadataValue(tracks, Field::artist, unknownArtistPlaceholder);
        if (preferred && preferredArtistHoldsMajority(tracks, *preferred)) {
            // A different name is another credit (a guest, a singer, a remixer, a split's other
            // side): only a placeholder or a spelling of the majority's own name (its letters and
            // digits alike, its marks or spacing not) gives way to it. Case and accents alone
            // already group as one artist and are left as tagged.
            const QString preferredKey = normalizedKey(*preferred);
            const QString preferredLetters = MetadataPatchWitnessGate::foldedWords(*preferred).join(QString());
            for (const Track& track : tracks) {
                const QString artist = Text::trimmed(track.artist);
                // With "Foo-Bar" preferred, "Foo Bar" is patched because only its marks differ,
                // "foo-bar" is left because its normalised key is already equal, and "Foo-Bar &
                // Baz" is left because its letters differ.
                const bool patch = artist == unknownArtistPlaceholder
                    || (normalizedKey(artist) != preferredKey
                        && MetadataPatchWitnessGate::foldedWords(artist).join(QString()) == preferredLetters);
                if (patch)
                    patches.insert(track.id, SuggestedPatch{track.id, *preferred, std::nullopt, std::nullopt});
            }
        }
    }

    // Unlike the artist pass, this one needs no majority and ignores compilation markers: the
    // titles are already known to be spellings of one name, so only the choice among them is open.
    if (albumsAreSpellingVariants(distinctRawAlbums(tracks))) {
        if (const std::optional<QString> preferred = preferredMetadataValue(tracks, Field::album, unknownAlbumPlaceholder)) {
            const QString preferredKey = browseAlbumCompareKey(*preferred);
            for (const Track& track : tracks) {
                const QString album = Text::trimmed(track.album);
                // An exact comparison, so a title differing only by case or accents is still
                // brought to the preferred spelling, where an artist would be left alone.
                if (album == *preferred)
                    continue;
                // Groups from folderGroups hold no placeholder albums, but this function accepts a
                // group built in another way.
                if (album != unknownAlbumPlaceholder && browseAlbumCompareKey(album) != preferredKey)
                    continue;
                // A track that already has an artist patch gains the album in the same entry;
                // inserting a new one would replace the entry and lose the artist.
                auto it = patches.find(track.id);
                if (it == patches.end())
                    patches.insert(track.id, SuggestedPatch{track.id, std::nullopt, std::nullopt, *preferred});
                else
                    it->album = *preferred;
            }
        }
    }

    // In the order of the group's tracks, each track once, through the gate every fix passes.
    QList<SuggestedPatch> result;
    result.reserve(patches.size());
    const MetadataPatchWitnessGate gate(tracks);
    for (const Track& track : tracks) {
        const auto it = patches.find(track.id);
        if (it == patches.end())
            continue;
        // The evidence names both fields even when the patch changes just one; the absent optional
        // is what marks a field as unchanged.
        MetadataPatchItem item{.trackId = track.id,
                               .patch = TrackMetadataPatch{.artist = it->artist, .album = it->album},
                               .evidence = {MetadataPatchEvidence::of(MetadataPatchField::artist, MetadataPatchWitness::releasePeers),
                                            MetadataPatchEvidence::of(MetadataPatchField::album, MetadataPatchWitness::releasePeers)}};
        const MetadataPatchItem passed = gate.admit(track, item).item;
        // A proposal with neither field left after the gate is dropped, so the patch count in
        // detectIssue covers only changes that passed.
        if (passed.patch.artist || passed.patch.album)
            result.append(SuggestedPatch{track.id, passed.patch.artist, std::nullopt, passed.patch.album});
        // Once erased, the id is not found again, so a track listed twice yields one patch. This
        // must stay after the last use of the iterator.
        patches.erase(it);
    }
    return result;
}

QList<SuggestedPatch> suggestedPatches(const QList<FolderGroup>& groups)
{
    QList<SuggestedPatch> all;
    for (const FolderGroup& group : groups)
        all.append(suggestedPatches(group));
    return all;
}

// A disagreement is reported even when nothing can be patched. Two tracks by two unrelated artists
// give an issue with no patches and isResolvable false, while a group with one artist and one
// album spelling gives none.
std::optional<Issue> detectIssue(const FolderGroup& group)
{
    const QStringList artists = distinctArtists(group.tracks);
    const QStringList albums = distinctRawAlbums(group.tracks);
    const bool albumVariants = albumsAreSpellingVariants(albums);
    if (!albumVariants && artists.size() < 2)
        return std::nullopt;
    const QList<SuggestedPatch> patches = suggestedPatches(group);
    const std::optional<QString> preferredAlbum =
        group.tracks.isEmpty() ? std::nullopt : preferredMetadataValue(group.tracks, Field::album, unknownAlbumPlaceholder);

    Issue issue;
    // Built from the group's album key and not from the preferred spelling, so the id does not
    // shift when the vote picks another spelling.
    issue.id = issueKey(group.releaseFolderPath, group.albumTitle);
    issue.releaseFolderPath = group.releaseFolderPath;
    issue.albumTitle = preferredAlbum.value_or(group.albumTitle);
    issue.distinctArtists = localizedCaseInsensitiveSorted(artists);
    issue.distinctAlbums = localizedCaseInsensitiveSorted(albums);
    issue.affectedTrackCount = static_cast<int>(group.tracks.size());
    issue.patchableTrackCount = static_cast<int>(patches.size());
    issue.isResolvable = !patches.isEmpty();
    return issue;
}

QList<Issue> detectIssues(const QList<Track>& tracks)
{
    QList<Issue> issues;
    for (const FolderGroup& group : folderGroups(tracks)) {
        if (std::optional<Issue> issue = detectIssue(group))
            issues.append(std::move(*issue));
    }
    return issues;
}

// detectIssue passes in an album key that is already normalised, so matching ids rely on
// normalizedKey leaving its own output unchanged.
QString issueKey(const QString& releaseFolderPath, const QString& albumTitle)
{
    return releaseFolderPath + keySeparator + normalizedKey(albumTitle);
}

// Uses the same key builder as folderGroups, so a track is looked up under the key it was grouped
// by. A change to the key's form belongs in groupKeyOf and in the overload above together.
std::optional<QString> issueKey(const Track& track)
{
    const QString key = groupKeyOf(track, nullptr);
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QList<Issue> sortedByReleaseFolder(QList<Issue> issues)
{
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(issues.begin(), issues.end(), [&](const Issue& a, const Issue& b) {
        return collator.compare(a.releaseFolderPath, b.releaseFolderPath) < 0;
    });
    return issues;
}

// Tracks are keyed by the path and album they carry now, so an issue detected before a track was
// moved or given another title is no longer found through that track. The set folds the tracks of
// one group into one key, and each issue is tested once, so it is not repeated for several
// matching tracks.
QList<Issue> issuesAffectingAlbumTracks(const QList<Track>& tracks, const QList<Issue>& issues)
{
    if (tracks.isEmpty() || issues.isEmpty())
        return {};
    QSet<QString> keys;
    for (const Track& track : tracks) {
        if (const std::optional<QString> key = issueKey(track))
            keys.insert(*key);
    }
    QList<Issue> affected;
    for (const Issue& issue : issues) {
        if (keys.contains(issue.id))
            affected.append(issue);
    }
    return affected;
}

} // namespace kavro::AlbumFolderMetadataConsensus
