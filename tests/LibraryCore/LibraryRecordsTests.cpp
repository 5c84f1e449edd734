/*
 * Checks the library's plain record types on values built in memory, with no database: enum texts,
 * JSON in both directions, equality and hashing, encoder settings and the sort terms of the song
 * list. Two helpers carry the repeated checks, one for text tables and one that drops required
 * keys in turn, while two builders supply a filled track and playlist. Round trips compare a
 * decoded value with the very object it was written from. The sort terms also drive the last test,
 * which patches a row in an ordered list.
 */
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/PlayEventSource.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Model/PlaylistTrack.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Model/TrackImportEncodingProfile.h"
#include "LibraryCore/Support/JsonDecodingError.h"

#include <functional>
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QSet>

using namespace kavro;

namespace {

// Text that does not parse to a JSON object comes back as an empty object, without a failure. A
// literal meant to fail decoding must therefore be well-formed, or its case fails for missing keys
// and not for the value it spells out.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Every case writes its text and reads back; every text listed as unknown reads as no value.
template <typename E>
void expectTextTable(const QList<E>& all, const QStringList& texts, const QStringList& unknown)
{
    // Fatal, because the loop indexes both lists by the same position. It also catches a case
    // added to the enum's list without a text here; the texts have to follow the order of that
    // list.
    ASSERT_EQ(all.size(), texts.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(toText(all[i]), texts[i]);
        // The optional equals the plain value only when it holds one, so a text that is not
        // recognised fails here too.
        EXPECT_EQ(fromText<E>(texts[i]), all[i]) << texts[i].toStdString();
    }
    for (const QString& text : unknown)
        EXPECT_FALSE(fromText<E>(text).has_value()) << text.toStdString();
}

// Removing any one required key from a valid object makes decoding fail.
void expectEachKeyRequired(const QJsonObject& valid, const QStringList& requiredKeys,
                           const std::function<void(const QJsonObject&)>& decode)
{
    // Shows first that the whole object decodes, so that a throw in the loop can be put down to
    // the removed key.
    EXPECT_NO_THROW(decode(valid));
    for (const QString& key : requiredKeys) {
        // A new copy for each key, so that one key at a time is missing and the earlier ones are
        // back in place.
        QJsonObject broken = valid;
        broken.remove(key);
        EXPECT_THROW(decode(broken), JsonDecodingError) << "without " << key.toStdString();
    }
}

// Fills optional fields such as the genre, the origin and the encoding profile, so that a round
// trip has values to lose. The 589 milliseconds in lastPlayedAt bring sub-second precision into
// it.
Track sampleTrack()
{
    Track track;
    track.id = 42;
    track.path = "/music/a/b.flac";
    track.title = "Blue";
    track.artist = "Artist";
    track.album = "Album";
    track.durationSeconds = 201.5;
    track.trackNumber = 3;
    track.genre = "Jazz";
    track.playCount = 7;
    track.lastPlayedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    track.originTrackId = 9;
    track.importEncodingProfile = TrackImportEncodingProfile{true, LibraryImportEncoderSettings::defaults()};
    return track;
}

// The rule gets a random id on each call, so two calls do not give equal playlists. A test that
// compares must keep one result and decode from that, as the round trips below do.
Playlist samplePlaylist()
{
    SmartPlaylistRules rules;
    rules.rules = {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::genre,
                                     SmartPlaylistRuleOperator::contains, SmartPlaylistRuleValue::string("jazz")}};
    rules.sort = {SmartPlaylistRuleField::year, false};
    rules.limit = 100;
    return Playlist{5, "Jazz", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC), 2, PlaylistKind::smart, rules,
                    true};
}

} // namespace

// The rejected texts are near misses: other case, a leading space, another separator, the empty
// string. Reading must match exactly and must not trim or fold case.
TEST(LibraryRecords, EnumerationTextsRoundTripAndRejectVariants)
{
    expectTextTable(allPlaylistKinds(), {"manual", "smart"}, {"Manual", "SMART", "", " smart", "regular"});
    // Here the words are joined by underscores and camel case is rejected; the sort keys below do
    // the opposite. The text unknown is a value of its own in this table, whereas a text outside
    // the table reads as no value.
    expectTextTable(allPlayEventSources(),
                    {"playback", "album_play", "shuffle", "genre_shuffle", "playlist", "queue_jump", "unknown"},
                    {"albumPlay", "Album_Play", "QUEUE_JUMP", "genreShuffle", "genre-shuffle", "Playback", ""});
    expectTextTable(allSongsSortKeys(),
                    {"title", "artist", "album", "year", "rating", "plays", "recentlyPlayed", "duration",
                     "trackNumber", "discNumber"},
                    {"recently_played", "track_number", "disc_number", "recentlyplayed", "Title", "TRACKNUMBER",
                     "play_count", ""});
    expectTextTable(allOutputFormats(), {"aac", "alac", "mp3"}, {"AAC", "flac", "Mp3", ""});
    expectTextTable(allChannelModes(), {"source", "mono", "stereo"}, {"Source", "keep_source", "STEREO", ""});
}

TEST(LibraryRecords, JsonRoundTrips)
{
    const LibraryFolderRoot folder{11, "/music/Jazz", "Jazz", false, 4};
    EXPECT_EQ(LibraryFolderRoot::fromJson(folder.toJson()), folder);

    const Playlist smart = samplePlaylist();
    EXPECT_EQ(Playlist::fromJson(smart.toJson()), smart);
    // Differs from smart in kind and rules only. Without rules the key is left out of the JSON,
    // not written as null.
    Playlist manual = smart;
    manual.kind = PlaylistKind::manual;
    manual.rules.reset();
    EXPECT_FALSE(manual.toJson().contains("rules"));
    EXPECT_EQ(Playlist::fromJson(manual.toJson()), manual);
    EXPECT_TRUE(smart.isSmart());
    EXPECT_FALSE(manual.isSmart());

    const PlaylistTrack row{1, 2, 3, 0};
    EXPECT_EQ(PlaylistTrack::fromJson(row.toJson()), row);

    const PlaylistEntry entry{8, 5, 1, sampleTrack()};
    const QJsonObject entryJson = entry.toJson();
    // Fatal, since toObject on anything but an object would give an empty one and the title check
    // would then fail with a less telling message.
    ASSERT_TRUE(entryJson.value("track").isObject());
    EXPECT_EQ(entryJson.value("track").toObject().value("title").toString(), "Blue");
    EXPECT_EQ(PlaylistEntry::fromJson(entryJson), entry);
}

// Covers the two ways decoding must refuse input, a missing key and a value of the wrong kind, and
// then what it must tolerate.
TEST(LibraryRecords, RequiredKeysAndWrongTypes)
{
    expectEachKeyRequired(LibraryFolderRoot{1, "/m", "M", true, 0}.toJson(),
                          {"id", "pathPrefix", "label", "isVisible", "sortOrder"},
                          [](const QJsonObject& o) { LibraryFolderRoot::fromJson(o); });
    // The key rules is not in this list because it may be absent, as it is for a manual playlist.
    expectEachKeyRequired(samplePlaylist().toJson(), {"id", "name", "createdAt", "sortOrder", "kind", "isLive"},
                          [](const QJsonObject& o) { Playlist::fromJson(o); });
    expectEachKeyRequired(PlaylistTrack{1, 2, 3, 4}.toJson(), {"id", "playlistId", "trackId", "position"},
                          [](const QJsonObject& o) { PlaylistTrack::fromJson(o); });
    expectEachKeyRequired(PlaylistEntry{1, 2, 3, sampleTrack()}.toJson(), {"id", "playlistId", "position", "track"},
                          [](const QJsonObject& o) { PlaylistEntry::fromJson(o); });

    struct Case {
        const char* name;
        QJsonObject json;
    };
    QJsonObject playlist = samplePlaylist().toJson();
    // Takes the object by value, so each case has one wrong field and playlist itself stays valid
    // for the next.
    const auto with = [](QJsonObject o, const char* key, const QJsonValue& v) {
        o.insert(key, v);
        return o;
    };
    // Values are not converted to fit: the text 5 is no id, 5.5 is not cut to 5, and 1 is not
    // true. 1e12 is a whole number but lies above 2147483647, the largest 32-bit int, and must
    // fail and not wrap.
    const Case cases[] = {
        {"kind in other case", with(playlist, "kind", "Smart")},
        {"kind unknown", with(playlist, "kind", "folder")},
        {"id as text", with(playlist, "id", "5")},
        {"id not whole", with(playlist, "id", 5.5)},
        {"isLive as number", with(playlist, "isLive", 1)},
        {"createdAt not a date", with(playlist, "createdAt", "yesterday")},
        {"rules not an object", with(playlist, "rules", "[]")},
        {"sortOrder beyond int", with(playlist, "sortOrder", 1e12)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Playlist::fromJson(c.json), JsonDecodingError) << c.name;

    // Null optionals read as absent; unknown keys are ignored.
    playlist.insert("rules", QJsonValue::Null);
    // Added to the same object whose rules were just overwritten with null, so one decode shows
    // both points.
    playlist.insert("somethingElse", 1);
    EXPECT_FALSE(Playlist::fromJson(playlist).rules.has_value());
}

TEST(LibraryRecords, ImportEncodingProfileJson)
{
    // Without encoder settings the JSON holds the flag alone, with no encoder key.
    const TrackImportEncodingProfile copied{false, std::nullopt};
    EXPECT_EQ(copied.toJson(), parse(R"({"reencoded":false})"));
    EXPECT_EQ(TrackImportEncodingProfile::fromJson(copied.toJson()), copied);

    const TrackImportEncodingProfile encoded{
        true, LibraryImportEncoderSettings{LibraryImportEncoderSettings::OutputFormat::alac,
                                           LibraryImportEncoderSettings::ChannelMode::stereo, 320, 48000}};
    EXPECT_EQ(encoded.toJson(),
              parse(R"({"reencoded":true,"encoder":{"format":"alac","channelMode":"stereo","bitrateKbps":320,"sampleRateHz":48000}})"));
    EXPECT_EQ(TrackImportEncodingProfile::fromJson(encoded.toJson()), encoded);

    // A null encoder reads as none even when reencoded is true, so decoding does not demand
    // settings for a re-encoded track.
    EXPECT_EQ(TrackImportEncodingProfile::fromJson(parse(R"({"encoder":null,"reencoded":true,"x":1})")),
              (TrackImportEncodingProfile{true, std::nullopt}));

    // An encoder that is present must be complete and valid: an unknown format, a missing sample
    // rate, a capitalised channel mode or a bitrate given as text fails the whole profile. It is
    // not dropped to none, as null is.
    const char* failing[] = {
        R"({})",
        R"({"reencoded":"yes"})",
        R"({"reencoded":true,"encoder":{"format":"flac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0}})",
        R"({"reencoded":true,"encoder":{"format":"aac","channelMode":"source","bitrateKbps":256}})",
        R"({"reencoded":true,"encoder":{"format":"aac","channelMode":"Mono","bitrateKbps":256,"sampleRateHz":0}})",
        R"({"reencoded":true,"encoder":{"format":"aac","channelMode":"mono","bitrateKbps":"256","sampleRateHz":0}})",
        R"({"reencoded":true,"encoder":"aac"})",
    };
    for (const char* json : failing)
        EXPECT_THROW(TrackImportEncodingProfile::fromJson(parse(json)), JsonDecodingError) << json;

    // Equal values must hash alike, or a decoded profile would not be found in a hashed container
    // holding the original.
    EXPECT_EQ(qHash(encoded), qHash(TrackImportEncodingProfile::fromJson(encoded.toJson())));
}

TEST(LibraryRecords, EncoderSettingsNormalisationAndLabels)
{
    using S = LibraryImportEncoderSettings;
    struct Case { int bitrate, sampleRate, wantBitrate, wantSampleRate; };
    // Bitrates of 200 and 0 both become 256, which is also the default, while 320 and 96 stand. A
    // sample rate of 48000 stands, but 32000 and -1 become 0, the value labelled as keeping the
    // source.
    const Case cases[] = {{200, 48000, 256, 48000}, {320, 32000, 320, 0}, {96, 0, 96, 0}, {0, -1, 256, 0}};
    for (const Case& c : cases) {
        const S normalized = S{S::OutputFormat::mp3, S::ChannelMode::mono, c.bitrate, c.sampleRate}.normalized();
        // Format and channel mode must come through unchanged.
        EXPECT_EQ(normalized, (S{S::OutputFormat::mp3, S::ChannelMode::mono, c.wantBitrate, c.wantSampleRate}));
    }
    EXPECT_EQ(S::sampleRateLabel(0), "Keep source");
    EXPECT_EQ(S::sampleRateLabel(22050), "22.05 kHz");
    // A rate without a kHz label of its own falls back to the plain number in Hz.
    EXPECT_EQ(S::sampleRateLabel(88200), "88200 Hz");
    EXPECT_EQ(S::defaults().toJson(), parse(R"({"format":"aac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0})"));
    // Differs from the defaults in the sample rate alone, so equality has to take that field into
    // account.
    EXPECT_NE((S{S::OutputFormat::aac, S::ChannelMode::source, 256, 44100}), S::defaults());
}

TEST(LibraryRecords, EqualityAndHashingAreFieldByField)
{
    const Track track = sampleTrack();
    const PlaylistEntry first{1, 5, 0, track};
    // Same playlist and track as first, but another id and position, so the set below keeps two of
    // its three elements: the repeated first collapses.
    const PlaylistEntry again{2, 5, 1, track};
    EXPECT_NE(first, again);
    EXPECT_EQ(QSet<PlaylistEntry>({first, again, first}).size(), 2);

    // Changes a field inside the nested track, so comparing entries must go down into the track
    // and not stop at its id.
    PlaylistEntry retitled = first;
    retitled.track.title = "Other";
    EXPECT_NE(first, retitled);

    const Playlist playlist = samplePlaylist();
    // The decoded copy carries the same random rule id as playlist, so their hashes can agree.
    const Playlist decoded = Playlist::fromJson(playlist.toJson());
    EXPECT_EQ(qHash(playlist), qHash(decoded));
    EXPECT_EQ(qHash(LibraryFolderRoot{1, "/m", "M", true, 0}), qHash(LibraryFolderRoot{1, "/m", "M", true, 0}));
}

TEST(LibraryRecords, SongsSortOrderings)
{
    using C = SongsSortTerm::Column;
    // The flags after the column are descending, ignoring case, and missing values last. The
    // orderings below are exact lists, so adding, dropping or reordering a term shows up. Each
    // ends in id, which settles ties between rows that agree on the other columns.
    const auto t = [](C c, bool desc, bool ci = false, bool last = false) { return SongsSortTerm{c, desc, ci, last}; };
    // Missing values stay last in both directions; title and id tie-breaks stay ascending after album.
    EXPECT_EQ(songsSortOrdering(SongsSortKey::year, false),
              (QList<SongsSortTerm>{t(C::year, true, false, true), t(C::title, false, true), t(C::id, false)}));
    // The disc number turns round together with the track number, while title and id stay
    // ascending.
    EXPECT_EQ(songsSortOrdering(SongsSortKey::trackNumber, false),
              (QList<SongsSortTerm>{t(C::trackNumber, true, false, true), t(C::discNumber, true), t(C::title, false, true),
                                    t(C::id, false)}));
    // For the artist the whole chain turns round, title and id included, unlike the year and track
    // number orders above.
    EXPECT_EQ(songsSortOrdering(SongsSortKey::artist, false),
              (QList<SongsSortTerm>{t(C::artist, true, true), t(C::title, true, true), t(C::id, true)}));
    EXPECT_EQ(songsSortOrdering(SongsSortKey::album, true),
              (QList<SongsSortTerm>{t(C::album, false, true), t(C::discNumber, false), t(C::trackNumber, false),
                                    t(C::title, false, true), t(C::id, false)}));
    EXPECT_EQ(songsSortOrdering(SongsSortKey::plays, true),
              (QList<SongsSortTerm>{t(C::playCount, false), t(C::title, false, true), t(C::id, false)}));
}

// A row changed in a list loaded page by page moves alone, to where a fresh read would put it; past
// the loaded end with more to come it leaves, so the next page brings it once.
TEST(LibraryRecords, PatchedRowMovesToItsPlaceInALoadedOrder)
{
    // Gives ids 1 to 4, titles a to d and plays 7, 5, 3 and 1. The gaps of two let a case place a
    // row between two others with an even number, or make a tie with an odd one.
    const auto rows = [] {
        QList<Track> list;
        int plays = 9;
        for (const QString& title : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}) {
            Track track;
            track.id = list.size() + 1;
            track.title = title;
            track.playCount = plays -= 2; // 7, 5, 3, 1
            list.append(track);
        }
        return list;
    };
    // Plays descending, then title, as the tie case shows: d raised to 5 plays lands after b,
    // which also has 5, and before c with 3.
    const QList<SongsSortTerm> mostPlayed = songsSortOrdering(SongsSortKey::plays, false);
    struct Case {
        const char* name;
        qint64 id;
        int plays;
        // Decides what happens at the end of the list. With 0 plays, row a sorts after d; if more
        // rows are to come, some of them may belong before it, so its place is not known yet. With
        // 4 plays it lands between b and c, inside the loaded rows, and stays.
        bool moreToLoad;
        QString order; // titles after the patch; empty: not found
    };
    const Case cases[] = {
        {"value changes, place holds", 2, 6, false, u"abcd"_qs},
        {"moves up past two", 4, 6, false, u"adbc"_qs},
        {"moves to the top", 3, 8, true, u"cabd"_qs},
        {"moves down inside the loaded rows", 1, 4, true, u"bacd"_qs},
        {"falls to the end, nothing more to load", 1, 0, false, u"bcda"_qs},
        {"falls past the loaded end: left for the next page", 1, 0, true, u"bcd"_qs},
        {"tie goes by title", 4, 5, false, u"abdc"_qs},
        {"not loaded", 9, 8, true, {}},
    };
    for (const Case& c : cases) {
        QList<Track> list = rows();
        const bool found = patchOrderedTrack(list, c.id, [&c](Track& t) { t.playCount = c.plays; }, mostPlayed, c.moreToLoad);
        // The result says whether the id was in the list, not whether the row is still there: the
        // case that leaves the row to the next page also expects true.
        EXPECT_EQ(found, !c.order.isEmpty()) << c.name;
        QString order;
        for (const Track& t : list)
            order += t.title;
        // An id that is not loaded must leave the list as it was.
        EXPECT_EQ(order, c.order.isEmpty() ? u"abcd"_qs : c.order) << c.name;
        // Checks the new count on the moved row itself; where the row has left the list, nothing
        // matches and the order above is the whole check.
        for (const Track& t : list)
            if (t.id == c.id)
                EXPECT_EQ(t.playCount, c.plays) << c.name;
    }
}
