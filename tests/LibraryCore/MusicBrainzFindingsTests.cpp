// What MusicBrainz proposes for a track (fills and corrections under the rules), the findings made of
// it, their reconciliation with the local findings, and the progress texts of the lookup step.
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"

#include <gtest/gtest.h>

using namespace kavro;
namespace E = MusicBrainzEnrichment;

namespace {

// Checks how a lookup answer turns into proposals for one track and how those are worded. The
// findings tests pair a local track that has gaps with a search hit, pass both to E::findings
// under a set of rules, and read back the patches, the summary and the before-and-after detail
// text. The reconciliation test then hands such findings on together with local ones to see which
// fields survive. The progress test needs no track: it builds progress values by hand and compares
// the texts made from them.
Track localTrack()
{
    Track t;
    t.id = 7;
    t.title = u"Morning"_qs;
    t.artist = u"Unknown Artist"_qs;
    t.album = u"Wake Up!"_qs;
    t.durationSeconds = 125;
    return t;
}

// Agrees with localTrack() on the album and, apart from the article and case, on the title. What
// is left to propose is the artist, the year with its release date, the track number and the two
// credits. Tests reset single fields of a copy to narrow that down.
MusicBrainzRecordingHit answeredHit()
{
    MusicBrainzReleaseHint release;
    release.title = u"Wake Up!"_qs;
    release.year = 1999;
    release.releaseDate = u"1999-03-01"_qs;
    release.trackNumber = 4;
    release.releaseMBID = u"rel"_qs;
    MusicBrainzRecordingHit hit;
    hit.recordingMBID = u"rec-1"_qs;
    hit.recordingTitle = u"the morning"_qs;
    hit.artistName = u"The Lanterns"_qs;
    hit.score = 100;
    hit.releases = {release};
    hit.composer = u"Mara"_qs;
    hit.remixer = u"DJ Kay"_qs;
    return hit;
}

TEST(MusicBrainzFindings, FillsCorrectionsDetailAndIds)
{
    MusicBrainzFixRules rules;
    Track t = localTrack();
    QList<MetadataFinding> findings = E::findings(t, {answeredHit()}, rules);
    // All filled fields of a track share one finding with one patch item; they are not split into
    // a finding per field.
    ASSERT_EQ(findings.size(), 1);
    const MetadataFinding& fill = findings[0];
    EXPECT_EQ(fill.kind, MetadataFindingKind::musicBrainzFill);
    // The id is the kind and the track id, here track 7, so it stays the same from one run to the
    // next.
    EXPECT_EQ(fill.id, u"musicBrainzFill-7"_qs);
    // The artist counts as empty although the track has the text "Unknown Artist": a placeholder
    // is filled like a missing value.
    EXPECT_EQ(fill.summary, u"MusicBrainz can fill artist, year / release date, track number, credits"_qs);
    EXPECT_EQ(fill.autoFixRisk, MetadataAutoFixRisk::medium);
    EXPECT_TRUE(fill.isAutoFixable);
    EXPECT_EQ(fill.albumArtist, u"The Lanterns"_qs);
    EXPECT_TRUE(fill.detail.startsWith(u"MusicBrainz recording rec-1 (score 100). Local tags stay"));
    // The composer line has no name of its own under "credits", while the remixer line is
    // labelled. Credits close the detail text, which is why endsWith can check them.
    EXPECT_TRUE(fill.detail.endsWith(u"credits: (empty) \u2192 Mara\ncredits: remixer (empty) \u2192 DJ Kay"_qs)) << fill.detail.toStdString();
    // The detail shows the full release date, while the patch below carries only the year 1999.
    EXPECT_TRUE(fill.detail.contains(u"year / release date: (empty) \u2192 1999-03-01\n"_qs));
    ASSERT_EQ(fill.suggestedPatches.size(), 1);
    const MetadataPatchItem& item = fill.suggestedPatches[0];
    EXPECT_EQ(item.patch.artist, u"The Lanterns"_qs);
    EXPECT_EQ(item.patch.year, 1999);
    EXPECT_EQ(item.patch.trackNumber, 4);
    EXPECT_FALSE(item.patch.title); // "the morning" agrees with "Morning"
    // The values travel in two patches. The canonical one names the track number "track" and also
    // holds the credits, so both have to stay in step.
    EXPECT_EQ(item.canonicalPatch->remixer, u"DJ Kay"_qs);
    EXPECT_EQ(item.canonicalPatch->track, 4);

    // A differing year with corrections on: fill first, then the correction.
    t.artist = u"The Lanterns"_qs;
    t.year = 2005;
    t.trackNumber = 4;
    rules.correctYear = true;
    findings = E::findings(t, {answeredHit()}, rules);
    // Artist, year and track number are now set, so the fill is left with the credits alone. The
    // year 2005 is not empty and can only change through a correction, which gets a finding of its
    // own.
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[1].kind, MetadataFindingKind::musicBrainzCorrection);
    EXPECT_EQ(findings[1].id, u"musicBrainzCorrection-7"_qs);
    EXPECT_EQ(findings[1].summary, u"MusicBrainz suggests correcting year / release date"_qs);
    // A correction replaces a value the user already has, so its detail adds an evidence paragraph
    // after a blank line; the fill above ends with its last field.
    EXPECT_TRUE(findings[1].detail.endsWith(u"year / release date: 2005 \u2192 1999-03-01\n\nEvidence: **year**: a MusicBrainz match."_qs))
        << findings[1].detail.toStdString();

    // A placeholder artist with fills off gives nothing even with artist corrections on.
    MusicBrainzFixRules noFills;
    noFills.fillEmpty = false;
    noFills.correctArtist = true;
    EXPECT_TRUE(E::findings(localTrack(), {answeredHit()}, noFills).isEmpty());

    // An ISRC alone changes nothing: no finding.
    MusicBrainzRecordingHit isrcOnly = answeredHit();
    // Title and artist now match the track exactly, and without releases there is no album, year
    // or track number to offer. The ISRC is the only thing the hit still adds.
    isrcOnly.recordingTitle = u"Morning"_qs;
    isrcOnly.artistName = u"The Lanterns"_qs;
    isrcOnly.composer.reset();
    isrcOnly.remixer.reset();
    isrcOnly.releases.clear();
    isrcOnly.isrc = u"GB1"_qs;
    Track full = localTrack();
    full.artist = u"The Lanterns"_qs;
    EXPECT_TRUE(E::findings(full, {isrcOnly}, MusicBrainzFixRules{}).isEmpty());
}

TEST(MusicBrainzFindings, PerformersAndReleaseTitleYears)
{
    MusicBrainzFixRules rules;
    // With credit corrections on, performers that really differed would give a second finding, so
    // the count of one below shows that the two lists are taken as equal.
    rules.correctCredits = true;
    Track t = localTrack();
    t.artist = u"The Lanterns"_qs;
    CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(t);
    // Compared with the hit's "A", "b" these names differ in both order and case; neither counts
    // as a difference.
    tags.performers = {u"B"_qs, u"a"_qs};
    t.canonicalTags = tags;
    MusicBrainzRecordingHit hit = answeredHit();
    hit.composer.reset();
    hit.remixer.reset();
    hit.releases[0].trackNumber.reset();
    // Year and release date both have to go, otherwise the year would not need to come from the
    // release title.
    hit.releases[0].year.reset();
    hit.releases[0].releaseDate.reset();
    hit.releases[0].title = u"1997 - Wake Up!"_qs;
    hit.performers = {u"A"_qs, u"b"_qs};
    const QList<MetadataFinding> findings = E::findings(t, {hit}, rules);
    ASSERT_EQ(findings.size(), 1); // the performers agree; the year comes from the release title
    EXPECT_EQ(findings[0].suggestedPatches[0].patch.year, 1997);
    // With no release date to show, the detail falls back to the bare year.
    EXPECT_TRUE(findings[0].detail.endsWith(u"year / release date: (empty) \u2192 1997"_qs));
}

// A local finding that claims the artist of the given track. Its kind speaks of a track number,
// but reconciliation goes by the fields set in the patch, so the artist is what it claims.
MetadataFinding localArtistFinding(qint64 trackId)
{
    MetadataFinding local;
    local.kind = MetadataFindingKind::missingTrackNumberInAlbum;
    MetadataPatchItem item;
    item.trackId = trackId;
    item.patch.artist = u"Local"_qs;
    local.suggestedPatches = {item};
    return local;
}

TEST(MusicBrainzFindings, ReconciliationLetsLocalFixesWin)
{
    MusicBrainzFixRules rules;
    MusicBrainzRecordingHit hit = answeredHit();
    hit.composer.reset();
    hit.remixer.reset();
    hit.releases[0].trackNumber.reset();
    // Without credits and track number the fill proposes exactly two fields, one that the local
    // finding claims and one that it does not.
    const QList<MetadataFinding> fill = E::findings(localTrack(), {hit}, rules); // artist and year
    ASSERT_EQ(fill.size(), 1);

    QList<MetadataFinding> kept = E::reconcilingWithLocalFindings(fill, {localArtistFinding(7)}, rules);
    ASSERT_EQ(kept.size(), 1);
    const MetadataPatchItem& item = kept[0].suggestedPatches[0];
    // The claimed field must leave both patches. If it stayed in the canonical one, applying the
    // finding could still overwrite the local fix.
    EXPECT_FALSE(item.patch.artist);
    EXPECT_FALSE(item.canonicalPatch->artist);
    EXPECT_EQ(item.patch.year, 1999);
    EXPECT_EQ(item.canonicalPatch->year, 1999);
    // The summary is rebuilt from the fields that remain, while the detail keeps the text of the
    // original fill, artist line included.
    EXPECT_EQ(kept[0].summary, u"MusicBrainz can fill year / release date"_qs);
    EXPECT_EQ(kept[0].detail, fill[0].detail);

    // Turning on artist corrections reverses the precedence for that field: the MusicBrainz artist
    // stays in the patch despite the local claim.
    rules.correctArtist = true;
    kept = E::reconcilingWithLocalFindings(fill, {localArtistFinding(7)}, rules);
    EXPECT_EQ(kept[0].suggestedPatches[0].patch.artist, u"The Lanterns"_qs);

    // Only canonical facets claim nothing; a MusicBrainz kind among the local ones claims nothing.
    MetadataFinding canonicalOnly = localArtistFinding(7);
    // An empty hot patch leaves the artist only in the canonical patch, which is not looked at for
    // claims.
    canonicalOnly.suggestedPatches[0].patch = {};
    canonicalOnly.suggestedPatches[0].canonicalPatch = TrackCanonicalTagPatch{};
    canonicalOnly.suggestedPatches[0].canonicalPatch->artist = u"x"_qs;
    MetadataFinding mbLocal = localArtistFinding(7);
    mbLocal.kind = MetadataFindingKind::musicBrainzFill;
    // The whole list is compared, so neither of the two local findings may change a single field
    // or text of the fill.
    EXPECT_EQ(E::reconcilingWithLocalFindings(fill, {canonicalOnly, mbLocal}, MusicBrainzFixRules{}), fill);
    // A non-MusicBrainz finding in the MusicBrainz list is dropped.
    EXPECT_TRUE(E::reconcilingWithLocalFindings({localArtistFinding(3)}, {}, MusicBrainzFixRules{}).isEmpty());

    // A fill whose only field is claimed disappears; corrections pass untouched.
    MetadataFinding onlyArtist = fill[0];
    // The year is set in both patches; clearing just one would leave the finding something to
    // propose.
    onlyArtist.suggestedPatches[0].patch.year.reset();
    onlyArtist.suggestedPatches[0].canonicalPatch->year.reset();
    EXPECT_TRUE(E::reconcilingWithLocalFindings({onlyArtist}, {localArtistFinding(7)}, MusicBrainzFixRules{}).isEmpty());
    MetadataFinding correction = onlyArtist;
    correction.kind = MetadataFindingKind::musicBrainzCorrection;
    // The patch is the same one that vanished as a fill, so it is the kind alone that lets it
    // through.
    EXPECT_EQ(E::reconcilingWithLocalFindings({correction}, {localArtistFinding(7)}, MusicBrainzFixRules{}).size(), 1);
}

TEST(MusicBrainzProgressCopy, CaptionsPaceAndDurations)
{
    // Three searches in 4.4 s: the first went at once, the two after it took 2.2 s each.
    MusicBrainzScanProgress p{3, 10, 50, 40, 2, 1, std::nullopt, false, 3, 4.4};
    // Pace is elapsed time over the gaps between requests: 4.4 s / (3 - 1) = 2.2 s. Seven of the
    // ten lookups remain, and 7 x 2.2 = 15.4 s is shown as ~15s.
    EXPECT_EQ(MusicBrainzScanProgressCopy::caption(p),
              u"Lookup 3 of 10. Pace \u00b7 ~2.2s each (floor \u22651.1s) \u00b7 ~15s left in this batch. Saved 2; 1 will "
              u"retry next Analyze. 40 more eligible after this batch \u2014 re-run Analyze to continue."_qs);
    // Never a pace or an estimate below the floor: waiting until a second search is timed.
    const struct {
        qint64 requests;
        double elapsed;
        const char16_t* pace;
    } paces[] = {
        {1, 0.02, u"Pace \u00b7 waiting (floor \u22651.1s)"},
        {2, 0.9, u"Pace \u00b7 ~1.1s each (floor \u22651.1s) \u00b7 ~42s left in this batch"},
        {2, 1.24, u"Pace \u00b7 ~1.2s each (floor \u22651.1s) \u00b7 ~47s left in this batch"},
    };
    // Two of 40 lookups are done, so 38 remain. A measured 0.9 s is raised to the floor, and 38 x
    // 1.1 = 41.8 gives ~42s. For 1.24 s the estimate uses the unrounded pace: 38 x 1.24 = 47.1
    // gives ~47s, where the displayed 1.2 would give ~46s.
    for (const auto& c : paces)
        EXPECT_EQ(MusicBrainzScanProgressCopy::paceLine({2, 40, 40, 0, 0, 2, std::nullopt, false, c.requests, c.elapsed}),
                  QString::fromUtf16(c.pace))
            << c.requests << " in " << c.elapsed;
    // One failed lookup is enough for the warning; p has no notice and is not paused.
    EXPECT_TRUE(p.showsConnectionWarning());
    EXPECT_EQ(MusicBrainzScanProgressCopy::stepLabel(p), u"MusicBrainz connection problem \u2014 progress is saved"_qs);

    const MusicBrainzScanProgress start{0, 25, 60, 35, 0, 0, std::nullopt, false, 0, 0};
    // With nothing saved and nothing failed, the sentence about saved lookups is left out.
    EXPECT_EQ(MusicBrainzScanProgressCopy::caption(start),
              u"Lookup 0 of 25. Pace \u00b7 waiting (floor \u22651.1s). 35 more eligible after this batch \u2014 re-run "
              u"Analyze to continue."_qs);
    EXPECT_EQ(MusicBrainzScanProgressCopy::stepLabel(start), u"Asking MusicBrainz to verify and fill tags"_qs);
    EXPECT_FALSE(start.averageSecondsPerNetworkRequest());

    MusicBrainzScanProgress blanks = start;
    blanks.connectionNotice = u" \n "_qs;
    // A notice made of whitespace still raises the warning, but it is trimmed before it reaches
    // the caption and so adds no text there.
    EXPECT_TRUE(blanks.showsConnectionWarning());
    EXPECT_EQ(MusicBrainzScanProgressCopy::caption(blanks), MusicBrainzScanProgressCopy::caption(start));
    blanks.connectionNotice = u"  Busy.  "_qs;
    // Nothing remains beyond the batch, so the hint to run Analyze again disappears and the
    // trimmed notice ends the caption.
    blanks.remainingAfterCap = 0;
    EXPECT_EQ(MusicBrainzScanProgressCopy::caption(blanks), u"Lookup 0 of 25. Pace \u00b7 waiting (floor \u22651.1s). Busy."_qs);

    const std::pair<double, const char*> durations[] = {{0.4, "0s"},  {0.5, "1s"},        {59.5, "1m"},      {61, "1m 1s"},
                                                        {3599.4, "59m 59s"}, {3600, "1h"}, {3661, "1h 1m"}, {7199, "1h 59m"},
                                                        {-3, "0s"}};
    // Seconds are rounded before they are split up: 59.5 becomes 60 and reads "1m", without a zero
    // part. From one hour on, seconds are cut off rather than rounded, so 7199 reads "1h 59m".
    // Negative input counts as zero.
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(MusicBrainzScanProgressCopy::formatDuration(seconds), QString::fromLatin1(text)) << seconds;
    EXPECT_EQ(MusicBrainzScanProgressCopy::rateLimitCardLine(), u"Policy floor \u00b7 \u22651.1s between requests"_qs);

    // The note after the batch: only tracks the cap kept out are "capped"; failed searches say so.
    const struct {
        qint64 remaining, failed;
        bool paused;
        const char16_t* note;
    } notes[] = {
        {0, 0, false, u""},
        {19, 0, false, u"MusicBrainz looked up a capped batch. 19 eligible track(s) remain \u2014 run Analyze again to continue."},
        {2, 2, false, u"MusicBrainz could not look up 2 track(s) (not known to it, or unreachable) \u2014 the next Analyze tries them again."},
        {7, 2, false, u"MusicBrainz looked up a capped batch. 5 eligible track(s) remain \u2014 run Analyze again to continue. MusicBrainz "
                      u"could not look up 2 track(s) (not known to it, or unreachable) \u2014 the next Analyze tries them again."},
        {3, 5, true, u"MusicBrainz is unreachable right now. Stopping this batch \u2014 re-run Analyze to continue from saved lookups."},
    };
    // Remaining includes the failed tracks, so the capped share is the difference: 7 - 2 = 5, and
    // 2 - 2 = 0 drops the first sentence. A paused batch shows just the pause text, whatever the
    // counts are.
    for (const auto& c : notes)
        EXPECT_EQ(MusicBrainzScanPhase::afterBatchNote(c.remaining, c.failed, c.paused), QString::fromUtf16(c.note)) << c.remaining;
    // Raw values are matched case-sensitively; the capitalised display name is not a phase.
    EXPECT_FALSE(MetadataAnalyzeScanPhases::fromRawValue(u"MusicBrainz"));
    EXPECT_EQ(MetadataAnalyzeScanPhases::fromRawValue(u"musicBrainz"), MetadataAnalyzeScanPhase::musicBrainz);
}

} // namespace
