// The gate every suggested fix passes: a present tag gives way only to a second witness beside the
// text a rule reads. First every rule is walked through it on tracks whose protected fields are
// all present and nothing backs the rule's reading; then the witnesses one by one.
#include <gtest/gtest.h>

#include <functional>

#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Metadata/Analysis/AlbumTitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"
#include "LibraryCore/Metadata/Analysis/ArtistStemChecks.h"
#include "LibraryCore/Metadata/Analysis/CanonicalFacetChecks.h"
#include "LibraryCore/Metadata/Analysis/FolderAlbumSiblings.h"
#include "LibraryCore/Metadata/Analysis/GenreTagChecks.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/Analysis/PathAttributedChecks.h"
#include "LibraryCore/Metadata/Analysis/TagHygieneChecks.h"
#include "LibraryCore/Metadata/Analysis/TitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/TitlePerformerCreditChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"
#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using F = MetadataPatchField;
using W = MetadataPatchWitness;

// A track whose every protected field is present: title, artist and its list, album and album
// artist, numbers and totals, so a rule can only change what stands.
Track full(qint64 id, const QString& path, const QString& title, const QString& artist, const QString& album,
           const QStringList& artists = {}, int number = 1, int disc = 1)
{
    Track made = track(id, path, title, artist, album);
    // The numbers are set before the tags are projected from the track, so that columns and tags
    // agree on them.
    made.trackNumber = number;
    made.discNumber = disc;
    CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(made);
    // An empty argument means a list of just the artist. A case that passes its own list gets one
    // that can disagree with the shown artist.
    tags.artists = artists.isEmpty() ? QStringList{artist} : artists;
    // The album artist repeats the artist. Cases about compilations or a dissenting album artist
    // overwrite it afterwards.
    tags.albumArtist = artist;
    tags.trackTotal = 9;
    tags.discTotal = 1;
    made.canonicalTags = tags;
    return made;
}

// Blank text and the two placeholder names count as absent, so replacing them is no loss. The
// placeholders are matched exactly: another capitalization counts as a real value.
bool present(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() && *text != u"Unknown Artist" && *text != u"Unknown Album";
}

// The protected fields whose present value the item changes, read without the gate's code.
QStringList changedPresentFields(const Track& track, const MetadataPatchItem& item)
{
    // Applies the item to the tags as they resolve now and compares before with after, so it
    // measures what the patch really does and not which fields it mentions. A patch that sets a
    // field to the value it already has reports nothing.
    const CanonicalTrackTags before = track.resolvedCanonicalTags();
    const CanonicalTrackTags after = item.appliedTo(before);
    QStringList changed;
    // A pointer to member lets one lambda serve all the text fields. Clearing a present text
    // counts as a change, because a missing result is compared as empty; a difference in outer
    // spaces does not.
    const auto text = [&](const char* name, std::optional<QString> CanonicalTrackTags::*field) {
        if (present(before.*field) && (before.*field)->trimmed() != (after.*field).value_or(QString()).trimmed())
            changed.append(QString::fromLatin1(name));
    };
    // Zero and below count as absent, as a missing number does. Removing a positive number is a
    // change.
    const auto number = [&](const char* name, std::optional<qint64> CanonicalTrackTags::*field) {
        if ((before.*field).value_or(0) > 0 && before.*field != after.*field)
            changed.append(QString::fromLatin1(name));
    };
    text("title", &CanonicalTrackTags::title);
    text("artist", &CanonicalTrackTags::artist);
    text("album", &CanonicalTrackTags::album);
    text("albumArtist", &CanonicalTrackTags::albumArtist);
    text("titleSort", &CanonicalTrackTags::titleSort);
    text("artistSort", &CanonicalTrackTags::artistSort);
    text("genre", &CanonicalTrackTags::genre);
    number("year", &CanonicalTrackTags::year);
    number("track", &CanonicalTrackTags::track);
    number("trackTotal", &CanonicalTrackTags::trackTotal);
    number("disc", &CanonicalTrackTags::disc);
    number("discTotal", &CanonicalTrackTags::discTotal);
    // The names are compared trimmed and in order, so swapping two artists counts as a change.
    QStringList beforeNames;
    for (const QString& name : before.artists)
        beforeNames.append(name.trimmed());
    QStringList afterNames;
    for (const QString& name : after.artists)
        afterNames.append(name.trimmed());
    // The list follows the artist, so it is reported by itself only when the artist was not
    // already reported for this item.
    if (!beforeNames.isEmpty() && beforeNames != afterNames && !changed.contains(u"artist"_qs))
        changed.append(QStringLiteral("artists"));
    return changed;
}

// Gathers the changes of all patches of all findings as kind:track:field, so that a failed
// comparison names the rule and the track to look at. An item whose track is not in the list adds
// nothing.
QStringList changedPresentFields(const QList<Track>& tracks, const QList<MetadataFinding>& findings)
{
    QStringList changed;
    for (const MetadataFinding& finding : findings) {
        for (const MetadataPatchItem& item : finding.suggestedPatches) {
            for (const Track& each : tracks) {
                if (each.id == item.trackId) {
                    for (const QString& field : changedPresentFields(each, item))
                        changed.append(toText(finding.kind) + u':' + QString::number(item.trackId) + u':' + field);
                }
            }
        }
    }
    return changed;
}

// Each case goes through three stages: the rule alone must propose changing a present field, the
// gate must take that change away, and the complete analyzer must not bring it back by another
// road.
TEST(MetadataPatchWitnessGate, EveryRulesPatchOfAPresentFieldWithoutAWitnessIsRefused)
{
    // Adds a solo track under the given name, which makes that name an artist of the library. Its
    // id is 900 plus the size of the list, 901 after one track and 903 after three, clear of the
    // ids used in the cases. The list is taken by value, so the caller's tracks stay as they are.
    const auto withLibraryArtist = [](QList<Track> tracks, const QString& name) {
        tracks.append(full(900 + tracks.size(), u"/m/Solo/%1/1.mp3"_qs.arg(name), u"Alone"_qs, name, u"Solo"_qs));
        return tracks;
    };
    // The rules take different arguments, so each case wraps its own in a function from tracks to
    // findings, and the loop can treat them alike.
    struct Case {
        const char* rule;
        QList<Track> tracks;
        std::function<QList<MetadataFinding>(const QList<Track>&)> findings;
    };
    // Turns a rule that works on one album into one that takes a track list and runs over all its
    // album groups. The rule is captured by copy, because the returned function is kept in the
    // case list and called after this one has returned.
    const auto perAlbum = [](auto rule) {
        return [rule](const QList<Track>& tracks) {
            QList<MetadataFinding> all;
            for (const AlbumGroup& group : albumGroups(tracks))
                all.append(rule(group));
            return all;
        };
    };
    const QList<Case> cases{
        {"Artist - Album - N Title: a one-track single whose title is its album",
         {full(1, u"/m/Mira Sol/Blue - Hour - 3 Lamps/01 Blue - Hour - 3 Lamps.mp3"_qs, u"Blue - Hour - 3 Lamps"_qs, u"Mira Sol"_qs,
               u"Blue - Hour - 3 Lamps"_qs)},
         [](const QList<Track>& t) { return artistAlbumTrackTitleStemFindings(t, KindGate()); }},
        {"Artist - Album - N Title: the file name renders the tagged title",
         {full(2, u"/m/Mira Sol - Blue Hour - 01 - Night_ Day.mp3"_qs, u"Night: Day"_qs, u"Mira Sol"_qs, u"Blue Hour"_qs)},
         [](const QList<Track>& t) { return artistAlbumTrackTitleStemFindings(t, KindGate()); }},
        {"Artist - Album - N Title: an album named \"Saint - 627\"",
         {full(3, u"/m/Kai Lund/Saint - 627/Kai Lund - Saint - 627 - 01 - Lemon.mp3"_qs, u"Lemon"_qs, u"Kai Lund"_qs, u"Saint - 627"_qs)},
         [](const QList<Track>& t) { return artistAlbumTrackTitleStemFindings(t, KindGate()); }},
        {"Title (Name): the name of an act of the library, no dominant artist",
         withLibraryArtist({full(4, u"/m/Mixed/1.mp3"_qs, u"Harbour (Edda Voss)"_qs, u"Nils Berg"_qs, u"Mixed"_qs)}, u"Edda Voss"_qs),
         [](const QList<Track>& t) {
             // The appended solo track is what makes Edda Voss known to the library. Being known
             // is still not enough to change what the track's present tags say.
             return titleParentheticalPerformerFindings(t, std::nullopt, buildFolderAlbumSiblingIndex(t), KindGate());
         }},
        {"Title (Name): an act of the library on a band's album",
         withLibraryArtist({full(5, u"/m/Band/Rec/1.mp3"_qs, u"One"_qs, u"Band"_qs, u"Rec"_qs),
                            full(6, u"/m/Band/Rec/2.mp3"_qs, u"Two"_qs, u"Band"_qs, u"Rec"_qs),
                            full(7, u"/m/Band/Rec/3.mp3"_qs, u"Three (Edda Voss)"_qs, u"Band"_qs, u"Rec"_qs)},
                           u"Edda Voss"_qs),
         [](const QList<Track>& t) {
             // The two plain tracks show the album to be the band's, and the third alone carries a
             // name in brackets. Neither that nor the solo track elsewhere may move a present
             // field.
             return titleAlbumGuestPerformerFindings(t, std::nullopt, buildFolderAlbumSiblingIndex(t), KindGate());
         }},
        {"(& Name): a partner the library does not know",
         {full(8, u"/m/Band/Rec/4.mp3"_qs, u"Four (& Ann Voss)"_qs, u"Band"_qs, u"Rec"_qs)},
         [](const QList<Track>& t) { return titleCollaborationPartnerArtistsFindings(t, buildFolderAlbumSiblingIndex(t), KindGate()); }},
        {"a list whose head is not the shown artist",
         {full(10, u"/m/Band/Rec/6.mp3"_qs, u"Six"_qs, u"Band"_qs, u"Rec"_qs, {u"Other Act"_qs})},
         [](const QList<Track>& t) { return canonicalFacetConsistencyFindings(t, KindGate()); }},
        {"a bracket of any words at the end of an album",
         {full(11, u"/m/Band/Rec [Live Dust]/1.mp3"_qs, u"One"_qs, u"Band"_qs, u"Rec [Live Dust]"_qs)},
         perAlbum([](const AlbumGroup& g) { return catalogueAnnotatedAlbumTitleFindings(g.artist, g.album, g.tracks, g.key); })},
        {"\"(Part 2)\" on tracks tagged disc 1",
         {full(12, u"/m/Band/X/1.mp3"_qs, u"One"_qs, u"Band"_qs, u"X (Part 2)"_qs), full(13, u"/m/Band/X/2.mp3"_qs, u"Two"_qs, u"Band"_qs,
                                                                                          u"X (Part 2)"_qs, {}, 2)},
         perAlbum([](const AlbumGroup& g) { return discAnnotatedAlbumTitleFindings(g.artist, g.album, g.tracks, g.key); })},
        {"a remix file \"NN X - Y (Z Remix)\" in an \"Artist - Album\" folder",
         {full(14, u"/m/Band - Rec/03 Kai Lund - Dawn (Ann Voss Remix).mp3"_qs, u"Dawn (Ann Voss Remix)"_qs, u"Band"_qs, u"Rec"_qs)},
         [](const QList<Track>& t) { return pathAttributedCanonicalSuggestionFindings(t, KindGate()); }},
        {"duplicate numbers renumbered from file names",
         {full(15, u"/m/Band/Dup/01 One.mp3"_qs, u"One"_qs, u"Band"_qs, u"Dup"_qs, {}, 1),
          full(16, u"/m/Band/Dup/02 Two.mp3"_qs, u"Two"_qs, u"Band"_qs, u"Dup"_qs, {}, 1)},
         [](const QList<Track>& t) {
             // The album rules also look at the library as a whole; that view is built once here
             // and shared by all the groups.
             const LibraryTracks library(t);
             QList<MetadataFinding> all;
             for (const AlbumGroup& group : albumGroups(t))
                 all.append(albumLevelFindings(group.artist, group.album, group.tracks, group.key, library, KindGate()));
             return all;
         }},
        {"an album artist a few tracks of an album disagree on",
         [] {
             // Five tracks agree on everything but their titles until the last one is changed
             // below, so the album artist is the only thing the rule can take up.
             QList<Track> t;
             for (int i = 0; i < 5; ++i)
                 t.append(full(20 + i, u"/m/Cloud/Tiger/%1.mp3"_qs.arg(i), u"T%1"_qs.arg(i), u"Cloud"_qs, u"Tiger"_qs));
             // Four tracks say Cloud and one says Hidden Blue. The rule offers a change because of
             // the majority, and the gate refuses it: the numbers do not prove the fifth tag
             // wrong.
             t[4].canonicalTags->albumArtist = u"Hidden Blue"_qs;
             return t;
         }(),
         [](const QList<Track>& t) { return albumArtistAlbumConsensusFindings(t, {}, KindGate()); }},
        {"a genre the whole release spells as a vocabulary's alias",
         [] {
             // All three tracks hold the same spelling, so the release offers no other spelling
             // that could stand as a witness. The alias comes from the vocabulary alone.
             QList<Track> t;
             for (int i = 0; i < 3; ++i)
                 t.append(full(40 + i, u"/m/Kendrick/Damn/%1.mp3"_qs.arg(i), u"T%1"_qs.arg(i), u"Kendrick"_qs, u"Damn"_qs));
             for (Track& each : t) {
                 // The genre lives in three places, the column, the canonical genre and the genre
                 // list, and all three are set so that the track does not contradict itself.
                 each.genre = u"Hip-Hop"_qs;
                 each.canonicalTags->genre = each.genre;
                 each.canonicalTags->genres = {u"Hip-Hop"_qs};
             }
             return t;
         }(),
         [](const QList<Track>& t) { return genreVocabularyAliasFindings(t, KindGate()); }},
        {"a compilation's songs, each of its own year",
         [] {
             QList<Track> t;
             // 1987 appears three times out of five, so the rule finds a most common year to
             // offer. On a compilation each song may keep its own year, and the gate has to hold
             // on to 1977 and 1985.
             const QList<int> years{1977, 1987, 1985, 1987, 1987};
             for (int i = 0; i < years.size(); ++i) {
                 t.append(full(50 + i, u"/m/Compilations/Now/%1.mp3"_qs.arg(i), u"T%1"_qs.arg(i), u"Act %1"_qs.arg(i), u"Now"_qs));
                 // full() has already projected the tags by this point, so the year has to be
                 // written to the column and to the tags separately.
                 t.last().year = years[i];
                 t.last().canonicalTags->year = years[i];
                 // Marks the album as a compilation; full() had set each song's own act as its
                 // album artist.
                 t.last().canonicalTags->albumArtist = u"Various Artists"_qs;
             }
             return t;
         }(),
         perAlbum([](const AlbumGroup& g) { return inconsistentYearFindings(g.artist, g.album, g.tracks, g.key); })},
        {"a Various Artists file name read against the tags",
         {full(30, u"/m/Various Artists - Night/01 - Kai Lund - Blue.mp3"_qs, u"Green"_qs, u"Mira Sol"_qs, u"Night"_qs),
          full(31, u"/m/Various Artists - Night/02 - Ann Voss - Red.mp3"_qs, u"Red"_qs, u"Ann Voss"_qs, u"Night"_qs, {}, 2)},
         [](const QList<Track>& t) { return vaPathVersusIndexedHotFindings(t, KindGate(), {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QList<MetadataFinding> ungated = c.findings(c.tracks);
        // Guards against an empty success: if the rule stopped finding anything on these tracks,
        // the gate would have nothing to refuse and the checks below would pass without testing
        // it.
        ASSERT_FALSE(changedPresentFields(c.tracks, ungated).isEmpty()) << "the rule reads a change the case must offer the gate";
        // A copy, because admitFindings edits the list it is given.
        QList<MetadataFinding> gated = ungated;
        MetadataPatchWitnessGate(c.tracks).admitFindings(gated);
        // The findings themselves may survive the gate. What must be gone is any patch that
        // changes a present field.
        EXPECT_EQ(changedPresentFields(c.tracks, gated), QStringList());
        // The whole analysis passes the same gate.
        const QList<MetadataFinding> analysed =
            LibraryMetadataAnalyzer().analyze(c.tracks, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {});
        EXPECT_EQ(changedPresentFields(c.tracks, analysed), QStringList());
    }
}

// One patch against one track: what passes of it.
struct Judged {
    // The refused fields as text, so that a failed comparison prints names that can be read.
    QStringList refused;
    bool low = true;
};

// Builds a gate over the library for this one item. The default options bring neither embedded tag
// snapshots nor MusicBrainz matches, so a case that relies on such a witness has to pass options
// of its own.
Judged judge(const QList<Track>& library, qint64 id, const MetadataPatchItem& item,
             MetadataPatchWitnessGate::Options options = {})
{
    const MetadataPatchWitnessGate::Verdict verdict = MetadataPatchWitnessGate(library, options).admit(item);
    Judged judged{{}, verdict.allowsLowRisk};
    for (const F field : verdict.refused)
        judged.refused.append(toText(field));
    (void)id;
    return judged;
}

// The evidence is spelled out by the caller because it is part of what is tested: the same new
// title can pass or be refused depending on what the item names as its witness.
MetadataPatchItem titled(qint64 id, const QString& title, QList<MetadataPatchEvidence> evidence)
{
    return MetadataPatchItem{.trackId = id, .patch = TrackMetadataPatch{.title = title}, .evidence = std::move(evidence)};
}

TEST(MetadataPatchWitnessGate, TextFieldsGiveWayOnlyToTheirWitness)
{
    // Each track sets up one situation, and the cases refer to it by id. Track 1 has its artist in
    // front of the title, track 2 has a dash that belongs to the title, and track 8 starts with
    // its artist's name but has no separator after it.
    const QList<Track> library{
        full(1, u"/m/Band/Rec/1.mp3"_qs, u"Band - Song"_qs, u"Band"_qs, u"Rec"_qs),
        full(2, u"/m/Pale Cedar/Rose/1.mp3"_qs, u"Left - Right"_qs, u"Pale Cedar"_qs, u"Rose"_qs),
        full(3, u"/m/x/1.mp3"_qs, u"Night: Day"_qs, u"Mira Sol"_qs, u"Hour"_qs),
        full(4, u"/m/x/2.mp3"_qs, u"\"Desert\""_qs, u"Mira Sol"_qs, u"Hour"_qs),
        full(5, u"/m/x/3.mp3"_qs, u"Song (128 BPM)"_qs, u"Mira Sol"_qs, u"Hour"_qs),
        full(6, u"/m/x/4.mp3"_qs, u"Song ft. Kai Lund"_qs, u"Mira Sol"_qs, u"Hour"_qs),
        full(7, u"/m/y/1.mp3"_qs, u"Y"_qs, u"A & B"_qs, u"Rec"_qs),
        full(8, u"/m/z/1.mp3"_qs, u"Pale Cedar Blues"_qs, u"Pale Cedar"_qs, u"Rose"_qs),
    };
    // Claims that the words taken out of the title are the track's artist. The gate checks the
    // claim against the tags, so naming it is necessary but does not settle the matter.
    const auto byArtist = MetadataPatchEvidence::fromField(F::title, F::artist);
    // Says that the new title comes from the old title itself, with no other field behind it.
    const auto own = MetadataPatchEvidence::own(F::title);
    // Twenty-four times five characters make 120, or 119 once the last space is trimmed. The case
    // cuts that to 70 characters, the look of a file name with a length limit.
    const QString longTitle = QString(u"Long "_qs).repeated(24).trimmed();
    struct Case {
        const char* name;
        MetadataPatchItem item;
        QStringList refused;
        bool low;
    };
    // The first three cases show both halves of the rule. \"Band - Song\" may become \"Song\"
    // because the item names the artist and the artist is indeed Band; with the title as its only
    // evidence the same change is refused; and \"Left - Right\" stays although the artist is
    // named, since Left is not Pale Cedar. Changes that lose words without losing meaning, like
    // the tempo note, pass but are not low risk, while respelling a credit is.
    const QList<Case> cases{
        {"a title prefix that is the tagged artist", titled(1, u"Song"_qs, {byArtist}), {}, false},
        {"the same split without naming the witness", titled(1, u"Song"_qs, {own}), {u"title"_qs}, true},
        {"a title with a dash of its own", titled(2, u"Right"_qs, {byArtist, own}), {u"title"_qs}, true},
        {"the artist's words inside the title, with no mark between", titled(8, u"Blues"_qs, {byArtist}), {u"title"_qs}, true},
        {"a file name's \"_\" for \":\"", titled(3, u"Night_ Day"_qs, {byArtist, own}), {u"title"_qs}, true},
        {"a file name's quotes", titled(4, u"_Desert_"_qs, {own}), {u"title"_qs}, true},
        {"a file name cut short", titled(3, longTitle.left(70), {own, byArtist}), {u"title"_qs}, true},
        {"a tempo note taken out", titled(5, u"Song"_qs, {own}), {}, false},
        {"a credit word spelled as the house spells it", titled(6, u"Song (feat. Kai Lund)"_qs, {own}), {}, true},
        {"a title's words for the artist", MetadataPatchItem{.trackId = 7, .patch = {.title = u"Y"_qs, .artist = u"X"_qs},
                                                             .evidence = {MetadataPatchEvidence::fromField(F::artist, F::title)}},
         {u"artist"_qs}, true},
        {"a blank title filled from anything", titled(42, u"Song"_qs, {}), {}, true},
    };
    // Track 42 has a title of one space, which counts as absent: filling it needs no evidence and
    // stays low risk.
    QList<Track> withBlank = library;
    withBlank.append(full(42, u"/m/b/1.mp3"_qs, u" "_qs, u"Mira Sol"_qs, u"Hour"_qs));
    for (const Case& c : cases) {
        const Judged judged = judge(withBlank, c.item.trackId, c.item);
        EXPECT_EQ(judged.refused, c.refused) << c.name;
        // The risk matters only for an item that passes whole, so the value given in a refused
        // case is not checked.
        if (c.refused.isEmpty())
            EXPECT_EQ(judged.low, c.low) << c.name;
    }
}

TEST(MetadataPatchWitnessGate, ListsNumbersSortsAndReleaseSpellings)
{
    // Tracks 2 and 3 credit Mira Sol and Kai Lund separately, which is what later backs splitting
    // their duet on track 1. No track credits Iron or Wine alone, so track 4 has no such backing.
    QList<Track> library{
        full(1, u"/m/d/1.mp3"_qs, u"Song"_qs, u"Mira Sol & Kai Lund"_qs, u"Duets"_qs),
        full(2, u"/m/s/1.mp3"_qs, u"Alone"_qs, u"Mira Sol"_qs, u"Solo"_qs),
        full(3, u"/m/s/2.mp3"_qs, u"Alone"_qs, u"Kai Lund"_qs, u"Solo"_qs),
        full(4, u"/m/b/1.mp3"_qs, u"Song"_qs, u"Iron & Wine"_qs, u"Band"_qs),
        full(5, u"/m/f/1.mp3"_qs, u"Song (feat. Ann Voss)"_qs, u"Mira Sol"_qs, u"F"_qs),
        full(6, u"/m/f/2.mp3"_qs, u"Song (Ann Voss)"_qs, u"Mira Sol"_qs, u"F"_qs),
        full(7, u"/m/n/Saint - 627/1.mp3"_qs, u"Lemon"_qs, u"Kai Lund"_qs, u"Saint - 627"_qs, {}, 1, 1),
        full(8, u"/m/t/1.mp3"_qs, u"The End"_qs, u"Band"_qs, u"T"_qs),
        full(9, u"/m/t/2.mp3"_qs, u"Wie schön leuchtet"_qs, u"Band"_qs, u"T"_qs),
    };
    // Track 20 writes \"pale cedar\" and tracks 21 to 23 write \"Pale Cedar\", so the release has
    // a shared spelling that differs from track 20 in case alone.
    for (int i = 0; i < 4; ++i)
        library.append(full(20 + i, u"/m/p/%1.mp3"_qs.arg(i), u"P%1"_qs.arg(i), i == 0 ? u"pale cedar"_qs : u"Pale Cedar"_qs, u"Rose"_qs));
    // The same album again, but under an artist whose name is a different one and not another
    // spelling.
    library.append(full(30, u"/m/p/9.mp3"_qs, u"P9"_qs, u"Cloud"_qs, u"Rose"_qs));
    // The indices run one below the ids, so these are tracks 8 and 9. They start without a sort
    // title, which shows that even an empty sort key may be filled only with text that keeps the
    // letters of the title.
    library[7].canonicalTags->titleSort.reset();
    library[8].canonicalTags->titleSort.reset();
    // The list is set through the canonical patch alone, so the shown artist stays as it is and a
    // refusal can name only the list.
    const auto artists = [](qint64 id, QStringList names, QList<MetadataPatchEvidence> evidence) {
        return MetadataPatchItem{.trackId = id, .canonicalPatch = TrackCanonicalTagPatch{.artists = std::move(names)},
                                 .evidence = std::move(evidence)};
    };
    // Where the new names were read: in the artist text or in the title. By itself this does not
    // show that the text names two artists.
    const auto fromArtist = MetadataPatchEvidence::fromField(F::artists, F::artist);
    const auto fromTitle = MetadataPatchEvidence::fromField(F::artists, F::title);
    // Claims that the library credits the names elsewhere. Together with the source it can carry a
    // split; without it the duet case is refused.
    const auto credited = MetadataPatchEvidence::of(F::artists, W::libraryCredit);
    // Keyed by track id. The options in the cases hold a pointer to this hash, so it must outlive
    // the list of cases.
    QHash<qint64, EmbeddedTagPayload> snapshots;
    // The file's own tag says 4 while the library row of track 7 says 1, so the patch to 4 has a
    // real second source.
    snapshots.insert(7, snapshotOf({{u"trackNumber"_qs, u"4"_qs}}));
    struct Case {
        const char* name;
        MetadataPatchItem item;
        QStringList refused;
        bool low;
        // Empty unless a case needs more, so that most cases run with the witnesses a plain
        // analysis has.
        MetadataPatchWitnessGate::Options options = {};
    };
    // Several cases come in pairs that differ in one thing. \"(feat. Ann Voss)\" lets the guest
    // join the list and \"(Ann Voss)\" does not, as the credit word is the mark that counts. 627
    // read from the album \"Saint - 627\" is refused, while 4 from the embedded tag passes. Pale
    // Cedar may replace \"pale cedar\" but not Cloud, although the same peers stand behind both.
    // The one MusicBrainz patch passes only with the option set.
    const QList<Case> cases{
        {"a duet split where both are credited alone", artists(1, {u"Mira Sol"_qs, u"Kai Lund"_qs}, {fromArtist, credited}), {}, false},
        {"the same without the library's credits named", artists(1, {u"Mira Sol"_qs, u"Kai Lund"_qs}, {fromArtist}), {u"artists"_qs},
         true},
        {"a band's \"&\" that nobody credits apart", artists(4, {u"Iron"_qs, u"Wine"_qs}, {fromArtist, credited}), {u"artists"_qs}, true},
        {"a guest after \"feat.\" joins the list", artists(5, {u"Mira Sol"_qs, u"Ann Voss"_qs}, {fromTitle, credited}), {}, true},
        {"a bare parenthesis is no witness", artists(6, {u"Mira Sol"_qs, u"Ann Voss"_qs}, {fromTitle, credited}), {u"artists"_qs}, true},
        {"\"A feat. B\" is no name", artists(5, {u"Mira Sol feat. Ann Voss"_qs}, {fromTitle, fromArtist}), {u"artists"_qs}, true},
        {"a number from the file name over the tag",
         MetadataPatchItem{.trackId = 7, .patch = {.trackNumber = 627}, .evidence = {MetadataPatchEvidence::fromField(F::track, F::album)}},
         {u"track"_qs}, true},
        {"the number the file's own tag holds",
         MetadataPatchItem{.trackId = 7, .patch = {.trackNumber = 4}, .evidence = {MetadataPatchEvidence::of(F::track, W::embeddedTag)}},
         {}, false, MetadataPatchWitnessGate::Options{.embeddedSnapshots = &snapshots}},
        {"a disc number from a word of the album", MetadataPatchItem{.trackId = 7, .patch = {.discNumber = 2}}, {u"disc"_qs}, true},
        {"a sort key keeping the title's letters",
         MetadataPatchItem{.trackId = 8, .canonicalPatch = TrackCanonicalTagPatch{.titleSort = u"End, The"_qs}}, {}, true},
        {"a sort key that changes a letter",
         MetadataPatchItem{.trackId = 9, .canonicalPatch = TrackCanonicalTagPatch{.titleSort = u"wie schon leuchtet"_qs}},
         {u"titleSort"_qs}, true},
        {"a case variant of the spelling the release shares",
         MetadataPatchItem{.trackId = 20, .patch = {.artist = u"Pale Cedar"_qs},
                           .evidence = {MetadataPatchEvidence::of(F::artist, W::releasePeers)}},
         {}, true},
        {"another name is no variant however many share it",
         MetadataPatchItem{.trackId = 30, .patch = {.artist = u"Pale Cedar"_qs},
                           .evidence = {MetadataPatchEvidence::of(F::artist, W::releasePeers)}},
         {u"artist"_qs}, true},
        {"a MusicBrainz match outside the enrichment",
         MetadataPatchItem{.trackId = 30, .patch = {.album = u"Tiger"_qs}, .evidence = {MetadataPatchEvidence::of(F::album, W::musicBrainz)}},
         {u"album"_qs}, true},
        {"a MusicBrainz match from the enrichment",
         MetadataPatchItem{.trackId = 30, .patch = {.album = u"Tiger"_qs}, .evidence = {MetadataPatchEvidence::of(F::album, W::musicBrainz)}},
         {}, true, MetadataPatchWitnessGate::Options{.musicBrainzMatches = true}},
        {"a track the library lacks", MetadataPatchItem{.trackId = 999, .patch = {.title = u"X"_qs}}, {u"title"_qs}, true},
    };
    for (const Case& c : cases) {
        // A track id the library lacks goes the same way: the gate has no tags to compare it with
        // and refuses the field.
        const Judged judged = judge(library, c.item.trackId, c.item, c.options);
        EXPECT_EQ(judged.refused, c.refused) << c.name;
        if (c.refused.isEmpty())
            EXPECT_EQ(judged.low, c.low) << c.name;
    }
}

TEST(MetadataPatchWitnessGate, YearsAndGenresGiveWayToTheirReleaseOrTheirOwnTag)
{
    QList<Track> library;
    // A band's album: four tracks agree on year and genre, the fifth differs.
    for (int i = 0; i < 5; ++i) {
        library.append(full(1 + i, u"/m/Band/Rec/%1.mp3"_qs.arg(i), u"T%1"_qs.arg(i), u"Band"_qs, u"Rec"_qs));
        // Index 4 is track 5, the odd one in both fields: 2011 and \"Hip-Hop\" against 2019 and
        // \"Hip Hop\" on tracks 1 to 4.
        library.last().year = i == 4 ? 2011 : 2019;
        library.last().genre = i == 4 ? u"Hip-Hop"_qs : u"Hip Hop"_qs;
        *library.last().canonicalTags = CanonicalTrackTags::projectingHotTrack(library.last());
        // Projecting the tags afresh has replaced the ones full() built, so the album artist has
        // to be set again.
        library.last().canonicalTags->albumArtist = u"Band"_qs;
    }
    // A compilation whose songs mostly come from one year, and a track of two genres.
    for (int i = 0; i < 5; ++i) {
        library.append(full(10 + i, u"/m/Various/Hits/%1.mp3"_qs.arg(i), u"H%1"_qs.arg(i), u"Act %1"_qs.arg(i), u"Hits"_qs));
        // The same split as on the band's album, four against one, with track 14 as the odd one.
        // The differing artists are what turns the outcome around.
        library.last().year = i == 4 ? 1977 : 1987;
        library.last().canonicalTags->year = library.last().year;
        // No album artist declares the compilation here; the gate has to recognize it without one.
        library.last().canonicalTags->albumArtist.reset();
    }
    library.append(full(20, u"/m/Solo/Two/1.mp3"_qs, u"S"_qs, u"Solo"_qs, u"Two"_qs));
    // The text joins two genres and the list holds them apart, so cutting the text down to
    // \"Jazz\" picks a value the track already has.
    library.last().canonicalTags->genre = u"Jazz; Hard Bop"_qs;
    library.last().canonicalTags->genres = {u"Jazz"_qs, u"Hard Bop"_qs};
    library.append(full(21, u"/m/Solo/Two/2.mp3"_qs, u"S2"_qs, u"Solo"_qs, u"Two"_qs));
    // Digits alone name no genre, so clearing them loses nothing, and it needs no witness.
    library.last().canonicalTags->genre = u"17"_qs;
    // Neither helper names any evidence: for years and genres the gate looks for the witness
    // itself, in the other tracks of the release or in the track's own tag.
    const auto year = [](qint64 id, qint64 value) { return MetadataPatchItem{.trackId = id, .patch = {.year = value}}; };
    const auto genre = [](qint64 id, const QString& value) {
        // Sets the narrow genre, the canonical genre and the list to one value, so a refusal has
        // to cover all three at once.
        return MetadataPatchItem{.trackId = id, .patch = {.genre = value},
                                 .canonicalPatch = TrackCanonicalTagPatch{.genre = value, .genres = QStringList{value}}};
    };
    struct Case {
        const char* name;
        MetadataPatchItem item;
        QStringList refused;
    };
    // For track 5 the year 2019 is held by all four other tracks and passes. For track 1 the year
    // 2011 is held by one other track against three with 2019, and is refused: a single peer is
    // not enough. 2001 and \"Hip-Hop Music\" are held by no track of the release at all.
    const QList<Case> cases{
        {"the year the album's other tracks hold", year(5, 2019), {}},
        {"a year no other track holds", year(5, 2001), {u"year"_qs}},
        {"one track's year over the other four", year(1, 2011), {u"year"_qs}},
        {"a compilation's song moved to the year most songs hold", year(14, 1987), {u"year"_qs}},
        {"the spelling the release's other tracks hold", genre(5, u"Hip Hop"_qs), {}},
        {"a vocabulary's spelling the release does not hold", genre(1, u"Hip-Hop Music"_qs), {u"genre"_qs}},
        {"the first genre of the track's own list", genre(20, u"Jazz"_qs), {}},
        {"a genre of digits alone cleared", genre(21, QString()), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judge(library, c.item.trackId, c.item).refused, c.refused) << c.name;
}

TEST(MetadataPatchWitnessGate, FindingsKeepTheirEvidenceInTheDetailAndLoseWhatHasNone)
{
    // Tracks 2 and 3 share the number 2, while their file names begin with 01 and 02. Track 1 has
    // its artist in front of the title.
    const QList<Track> library{full(1, u"/m/Band/Rec/1.mp3"_qs, u"Band - Song"_qs, u"Band"_qs, u"Rec"_qs),
                               full(2, u"/m/Band/Rec/01 One.mp3"_qs, u"One"_qs, u"Band"_qs, u"Rec"_qs, {}, 2),
                               full(3, u"/m/Band/Rec/02 Two.mp3"_qs, u"Two"_qs, u"Band"_qs, u"Rec"_qs, {}, 2)};
    // Each finding takes a different way through the gate. The first names a witness that holds
    // and keeps its patch. The second changes number 2 to 1 without a witness and loses the patch
    // but not the finding. The third replaces the artist without a witness and has nothing left to
    // say once its patch is gone.
    QList<MetadataFinding> findings{
        makeFinding(u"stem"_qs, MetadataFindingKind::artistTitleStemSuggestion, u"s"_qs, u"Split."_qs, u"Band"_qs, u"Rec"_qs, {1},
                    {titled(1, u"Song"_qs, {MetadataPatchEvidence::fromField(F::title, F::artist)})}, true, MetadataAutoFixRisk::low),
        makeFinding(u"dup"_qs, MetadataFindingKind::duplicateTrackNumberInAlbum, u"d"_qs, u"Two at 2."_qs, u"Band"_qs, u"Rec"_qs, {2, 3},
                    {MetadataPatchItem{.trackId = 2, .patch = {.trackNumber = 1, .discNumber = 1}}}, true, MetadataAutoFixRisk::medium),
        makeFinding(u"paren"_qs, MetadataFindingKind::titleParentheticalPerformerSuggestion, u"p"_qs, u"P."_qs, u"Band"_qs, u"Rec"_qs,
                    {3}, {MetadataPatchItem{.trackId = 3, .patch = {.artist = u"Other"_qs}}}, false, MetadataAutoFixRisk::medium),
    };
    MetadataPatchWitnessGate(library).admitFindings(findings);
    // An ASSERT, because the lines below index the list. The order of the remaining findings is
    // kept.
    ASSERT_EQ(findingIds(findings), (QStringList{u"stem"_qs, u"dup"_qs}));
    // The finding came in as low risk. Dropping \"Band\" from \"Band - Song\" raises it, even
    // though the witness holds.
    EXPECT_EQ(findings[0].autoFixRisk, MetadataAutoFixRisk::medium) << "the title loses words";
    // The sentence is added after the rule's own \"Split.\", so whoever reads the finding sees why
    // the change was let through.
    EXPECT_TRUE(findings[0].detail.endsWith(u"Evidence: **title**: the words moved are the track's **artist**."_qs))
        << findings[0].detail.toStdString();
    // A duplicate number means something without a fix: shown, nothing to apply.
    EXPECT_TRUE(findings[1].suggestedPatches.isEmpty());
    // The flag came in as true and has to fall with the patches, or the finding would offer a fix
    // that does nothing.
    EXPECT_FALSE(findings[1].isAutoFixable);
    // The detail came in as \"Two at 2.\", so the name of the field can only have been added by
    // the gate.
    EXPECT_TRUE(findings[1].detail.contains(u"**track #**"_qs)) << findings[1].detail.toStdString();
}

} // namespace
} // namespace kavro
