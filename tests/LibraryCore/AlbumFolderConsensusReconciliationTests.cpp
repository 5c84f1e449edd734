/*
 * Runs the repository's reconciliation of artist and album spellings within a folder against an
 * in-memory database. Tests insert track rows directly through the fixture, call the repository's
 * detect, reconcile or prefix-fetch methods, then read the track rows and audit records back. The
 * audit table matters as much as the tracks: a patched track must leave a record of its prior
 * values, and a call that changes nothing must leave none. Later assertions rely on insertion
 * order, since they pick tracks by their index in the list of returned ids.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Has no trailing slash, because the last test compares it directly with an issue's
// releaseFolderPath; the file names appended to it bring their own slash.
const QString kAbbeyRoad = QStringLiteral("/music/The Beatles/Abbey Road");

// GoogleTest builds a new fixture object for each test, so each starts with an empty in-memory
// database and audit counts don't carry over.
class AlbumFolderConsensusReconciliation : public ::testing::Test {
protected:
    // The library folder is inserted in the body because that needs the finished repository; its
    // id then becomes the default owner of the tracks added below.
    AlbumFolderConsensusReconciliation()
        : database(LibraryDatabase::openInMemoryForDiagnostics())
        , repository(database)
    {
        folderId = repository.insertLibraryFolder(QStringLiteral("/music"), QByteArray("t"), QStringLiteral("Music"));
    }

    // Writes a TrackRecord straight to the database instead of going through the repository, so a
    // test controls the exact stored spelling. Returns the new row's id.
    qint64 addTrack(const QString& path, const QString& artist, const QString& album,
                    const std::optional<CanonicalTrackTags>& tags = std::nullopt, std::optional<qint64> folder = {})
    {
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = path;
            // Takes the last path part up to its first dot: "/music/A/1.mp3" gives "1", and
            // "/music/A", which has no extension, gives "A".
            record.title = path.section(u'/', -1).section(u'.', 0, 0);
            record.artist = artist;
            record.album = album;
            record.genre = QStringLiteral("Rock");
            record.durationSeconds = 180;
            // Without an explicit folder the track belongs to the fixture's folder; only the
            // prefix test passes another one.
            record.libraryFolderId = folder ? folder : std::optional(folderId);
            if (tags)
                record.canonicalTags = QString::fromUtf8(tags->jsonString());
            // The insert must come first, since the id dereferenced on the next line is empty
            // until the row exists.
            record.insert(db);
            return *record.id;
        });
    }

    // The Abbey Road folder: one track spaces "The  Beatles" twice, one spells the album in lower case.
    QList<qint64> addAbbeyRoad()
    {
        // A braced list is evaluated left to right, so the ids follow the track numbers: ids[2] is
        // the double-spaced artist and ids[3] the lower-case album.
        return {
            addTrack(kAbbeyRoad + QStringLiteral("/01 Come Together.mp3"), QStringLiteral("The Beatles"), QStringLiteral("Abbey Road")),
            addTrack(kAbbeyRoad + QStringLiteral("/02 Something.mp3"), QStringLiteral("The Beatles"), QStringLiteral("Abbey Road")),
            addTrack(kAbbeyRoad + QStringLiteral("/03 Maxwell.mp3"), QStringLiteral("The  Beatles"), QStringLiteral("Abbey Road")),
            addTrack(kAbbeyRoad + QStringLiteral("/04 Oh! Darling.mp3"), QStringLiteral("The Beatles"), QStringLiteral("abbey road")),
            addTrack(kAbbeyRoad + QStringLiteral("/05 Octopus.mp3"), QStringLiteral("The Beatles"), QStringLiteral("Abbey Road")),
        };
    }

    // Dereferences the fetched row without a check, so the id must exist. Each call reads the
    // database again and so sees what a reconcile has just written.
    TrackRecord row(qint64 id)
    {
        return database->dbWriter->read([&](Connection& db) { return *TrackRecord::fetchOne(db, id); });
    }

    QList<MetadataPatchAuditRecord> auditRows()
    {
        return database->dbWriter->read([](Connection& db) { return MetadataPatchAuditRecord::fetchAll(db); });
    }

    // Must stay declared before repository: members are initialised in declaration order, and the
    // repository is constructed from this pointer.
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 folderId = 0;
};

TEST_F(AlbumFolderConsensusReconciliation, DeviatingSpellingsArePatchedAuditedAndRefaceted)
{
    const QList<qint64> ids = addAbbeyRoad();
    // Both album spellings are named because track 4 is still stored under the lower-case one at
    // this point. The facets exist before the reconcile, so the checks below show that it updates
    // them.
    repository.finalizeBrowseAlbumFacets({QStringLiteral("Abbey Road"), QStringLiteral("abbey road")});
    ASSERT_EQ(repository.detectAlbumFolderMetadataConsensusIssues(std::optional<qint64>(folderId)).size(), 1);

    // Two tracks change: the third gets a new artist, the fourth a new album. The other three
    // already match.
    EXPECT_EQ(repository.reconcileAlbumFolderMetadataConsensus(folderId), 2);

    for (const qint64 id : ids) {
        const TrackRecord r = row(id);
        EXPECT_EQ(r.artist, QStringLiteral("The Beatles")) << r.path.toStdString();
        EXPECT_EQ(r.album, QStringLiteral("Abbey Road")) << r.path.toStdString();
        // The resolved canonical tags have to move together with the plain columns, otherwise the
        // two would disagree about the same track.
        EXPECT_EQ(CanonicalTrackTags::resolving(r).artist, r.artist);
        EXPECT_EQ(CanonicalTrackTags::resolving(r).album, r.album);
        EXPECT_EQ(r.browseAlbumId, row(ids[0]).browseAlbumId);
        EXPECT_EQ(r.browseArtistId, row(ids[0]).browseArtistId);
    }
    EXPECT_EQ(repository.browseArtistDisplayName(*row(ids[0]).browseArtistId), QStringLiteral("The Beatles"));
    // The lower-case spelling must not survive as a second album: four tracks plus the patched one
    // make a single album of five.
    const QList<AlbumSummary> albums = repository.albums();
    ASSERT_EQ(albums.size(), 1);
    EXPECT_EQ(albums[0].trackCount, 5);

    // One audited batch, with the prior spellings, so the fix can be reverted.
    const QList<MetadataPatchAuditRecord> audit = auditRows();
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].source, QStringLiteral("album_folder_consensus"));
    EXPECT_EQ(audit[1].batchId, audit[0].batchId);
    EXPECT_EQ(audit[0].batchId.size(), 36);
    // The reconcile changes the library rows and does not request a write to the audio files' own
    // tags.
    EXPECT_FALSE(audit[0].requestedEmbeddedFileWrite);
    EXPECT_EQ(audit[0].trackId, ids[2]);
    // The prior value keeps its double space; if it were normalised when recorded, the old
    // spelling could not be restored.
    EXPECT_EQ(MetadataPatchAuditCoding::decodePriorTrack(audit[0].priorTrackJson).artist, QStringLiteral("The  Beatles"));
    EXPECT_EQ(audit[0].decodedAppliedPatch().patch.artist, QStringLiteral("The Beatles"));
    EXPECT_EQ(audit[1].trackId, ids[3]);
    EXPECT_EQ(MetadataPatchAuditCoding::decodePriorTrack(audit[1].priorTrackJson).album, QStringLiteral("abbey road"));

    // Nothing left to agree on: no write, no new batch.
    EXPECT_EQ(repository.reconcileAllAlbumFolderMetadataConsensus(), 0);
    EXPECT_EQ(auditRows().size(), 2);
    EXPECT_TRUE(repository.detectAlbumFolderMetadataConsensusIssues(std::nullopt).isEmpty());
}

TEST_F(AlbumFolderConsensusReconciliation, CompilationFoldersKeepEveryTracksArtist)
{
    CanonicalTrackTags variousArtists;
    variousArtists.albumArtist = QStringLiteral("Various Artists");
    CanonicalTrackTags compilation;
    compilation.isCompilation = true;
    // The first string also names the folder, which keeps the two cases' tracks apart in the
    // shared database.
    const QList<std::pair<const char*, CanonicalTrackTags>> cases{{"VA album artist", variousArtists}, {"compilation flag", compilation}};
    for (const auto& [name, tags] : cases) {
        SCOPED_TRACE(name);
        const QString folder = QStringLiteral("/music/Compilations/") + QLatin1String(name);
        // Artist Two leads three to one, yet the single Artist One track must keep its credit
        // under either marker.
        const QList<qint64> ids{
            addTrack(folder + QStringLiteral("/01.mp3"), QStringLiteral("Artist One"), QStringLiteral("Hits"), tags),
            addTrack(folder + QStringLiteral("/02.mp3"), QStringLiteral("Artist Two"), QStringLiteral("Hits"), tags),
            addTrack(folder + QStringLiteral("/03.mp3"), QStringLiteral("Artist Two"), QStringLiteral("Hits"), tags),
            addTrack(folder + QStringLiteral("/04.mp3"), QStringLiteral("Artist Two"), QStringLiteral("Hits"), tags),
        };
        EXPECT_EQ(repository.reconcileAlbumFolderMetadataConsensus(folder, std::nullopt), 0);
        EXPECT_EQ(row(ids[0]).artist, QStringLiteral("Artist One"));
    }
    EXPECT_TRUE(auditRows().isEmpty());
}

// Each path probes one boundary of the prefix match: the exact path, a child, a deeper child, a
// sibling sharing the first letters, a different case, and an underscore, which an SQL LIKE
// pattern would treat as a wildcard.
TEST_F(AlbumFolderConsensusReconciliation, PrefixGathersTheFolderItselfAndBelowLiterally)
{
    addTrack(QStringLiteral("/music/A"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/A/1.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/A/B/2.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/AB/3.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/a/4.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/a_b/5.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    addTrack(QStringLiteral("/music/axb/6.mp3"), QStringLiteral("x"), QStringLiteral("x"));
    const qint64 otherFolder = repository.insertLibraryFolder(QStringLiteral("/other"), QByteArray("t"), QStringLiteral("O"));
    // Lies below /music/A by path but belongs to the other library folder, so it shows up only
    // when no folder is given.
    addTrack(QStringLiteral("/music/A/7.mp3"), QStringLiteral("x"), QStringLiteral("x"), std::nullopt, otherFolder);

    auto paths = [&](const QString& prefix, std::optional<qint64> folder) {
        QStringList found;
        for (const Track& track : repository.fetchTracksUnderPathPrefix(prefix, folder))
            found.append(track.path);
        // Sorted so that the comparison does not depend on the order of the fetch; digits sort
        // before letters, which puts 7.mp3 ahead of B/2.mp3.
        found.sort();
        return found.join(u',');
    };
    EXPECT_EQ(paths(QStringLiteral("/music/A"), std::nullopt), QStringLiteral("/music/A,/music/A/1.mp3,/music/A/7.mp3,/music/A/B/2.mp3"));
    EXPECT_EQ(paths(QStringLiteral("/music/A"), folderId), QStringLiteral("/music/A,/music/A/1.mp3,/music/A/B/2.mp3"));
    // With the underscore as a wildcard, /music/axb/6.mp3 would match here too.
    EXPECT_EQ(paths(QStringLiteral("/music/a_b"), std::nullopt), QStringLiteral("/music/a_b/5.mp3"));
    EXPECT_EQ(paths(QString(), std::nullopt), QString());
    // The gathered tracks carry their resolved canonical tags (the engine reads them).
    EXPECT_TRUE(repository.fetchTracksUnderPathPrefix(QStringLiteral("/music/AB"), std::nullopt).at(0).canonicalTags.has_value());
}

TEST_F(AlbumFolderConsensusReconciliation, UnknownFoldersAndEmptyInputsDoNothing)
{
    addAbbeyRoad();
    // The Abbey Road rows do hold two deviating tracks, so a result of 0 shows that an unknown id
    // selects nothing instead of falling back to the whole library.
    EXPECT_EQ(repository.reconcileAlbumFolderMetadataConsensus(qint64(9999)), 0);
    EXPECT_TRUE(repository.detectAlbumFolderMetadataConsensusIssues(std::optional<qint64>(9999)).isEmpty());
    EXPECT_TRUE(repository.detectAlbumFolderMetadataConsensusIssues(QList<Track>{}).isEmpty());
    EXPECT_TRUE(auditRows().isEmpty());

    // The issues of one album come from the folders that hold its tracks.
    const QList<Track> album = repository.fetchTracksUnderPathPrefix(kAbbeyRoad, std::nullopt).mid(0, 1);
    const auto issues = repository.detectAlbumFolderMetadataConsensusIssues(album);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].releaseFolderPath, kAbbeyRoad);
    // Only one track was passed in, but both deviating tracks are counted, so the rest of the
    // folder must have been loaded for the decision.
    EXPECT_EQ(issues[0].patchableTrackCount, 2);
}

} // namespace
} // namespace kavro
