/*
 * Pins the exact text of the grid's live-debug lines, so a changed field name, order or number
 * format fails here. Each test builds a table of formatter results beside the expected strings and
 * hands it to expectAll, which compares them row by row. The inputs are literals and the
 * formatters are called directly, so a row needs no log, clock or view. Fields left out of a
 * designated initialiser keep their defaults, and the expected text shows how those defaults
 * print.
 */
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"

#include <gtest/gtest.h>

using namespace kavro;
namespace E = kavro::LiveDebugEvents;

namespace {
// One row of a table. The formatter has already run when the row is built, so expectAll only
// compares finished strings.
struct Case {
    QString actual;
    // Read up to the terminating null, so an expected text cannot contain a null character itself.
    const char16_t* expected;
};
// EXPECT_EQ does not stop the loop, so one run reports each differing row. The reported line is
// the one in this helper, so find the row by its text.
void expectAll(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf16(c.expected));
}
} // namespace

TEST(LiveDebugGridEvents, ScrollAnchorLines)
{
    // Coordinates lose their fraction towards zero: 812.9 prints as 812 and -12.7 as -12, where
    // rounding down would give -13. Positions keep one decimal, so 20.25 becomes 20.2, and the
    // freeze stride keeps two, so 231 becomes 231.00. The freeze row sets no row anchor or key,
    // which print as nil, and its abs repeats the 640 of y.
    expectAll({
        {E::anchorHeightLockOn(3, 812.9), u"heightLock.on session=3 abs=812"},
        {E::anchorHeightLockSkip(), u"heightLock.skip noScrollView"},
        {E::anchorFreeze({.rowOffset = -12.7, .y = 640.4, .position = 20.25, .docHeight = 9000, .estimatedDocHeight = 8800.6,
                          .albums = 120, .stride = 231, .columns = 4, .tile = 160, .session = 2}),
         u"freeze rowAnchor=nil rowOffset=-12 y=640 abs=640 pos=20.2 key=nil docH=9000 estDocH=8800 albums=120 stride=231.00 "
         u"cols=4 tile=160 year=false session=2"},
        {E::anchorRestore(u"abs.final"_qs, 400, 0, 400, 8, 2000), u"restore reason=abs.final y=400 was=0 abs=400 pos=8.0 maxY=2000"},
        {E::anchorRestoreIdentity(-3, 400, 8, u"key1"_qs), u"restore reason=identity y=-3 abs=400 pos=8.0 key=key1"},
        {E::anchorIdentityRequest(u"settle.catalog"_qs, u"k"_qs, 7, 120.5), u"identity.request reason=settle.catalog key=k token=7 targetY=120"},
        {E::anchorIdentitySkip(u"settle.catalog"_qs), u"identity.skip reason=settle.catalog noKey"},
        {E::anchorUnfreezeSkip(4, 5), u"unfreeze.skip staleSession=4 live=5"},
        {E::anchorUnfreeze({.y = 300, .liveRestores = 2, .cliff = true, .widthRemorph = true, .session = 5, .settleTarget = 310.8}),
         u"unfreeze y=300 liveRestores=2 geomChanged=false cliff=true widthRemorph=true session=5 settleTarget=310"},
    });
    // Hold and lock reasons are quiet up to 80 points; the other reasons write every move.
    EXPECT_FALSE(E::anchorRestoreIsWritten(u"catalog.tick"_qs, 80));
    // The size of the move counts, not its sign: -80.5 is half a point past the limit, while
    // exactly 80 stays quiet.
    EXPECT_TRUE(E::anchorRestoreIsWritten(u"catalog.tick"_qs, -80.5));
    EXPECT_TRUE(E::anchorRestoreIsWritten(u"abs.final"_qs, 3));
    // The reason has to match in full. This one only begins with the quiet catalog.tick, so a
    // prefix comparison would wrongly silence its 3-point move.
    EXPECT_TRUE(E::anchorRestoreIsWritten(u"catalog.ticks"_qs, 3));
}

TEST(LiveDebugGridEvents, AlbumGridViewportLines)
{
    // Widths are cut, not rounded: 803.5 prints as 803. The flag of viewportFreeze changes the
    // last key as well as the value, giving liveGeom=true when armed and skippedGeom=true when
    // not, and the flag of liveResizeBegin picks the source name. The late flush passes 1, 2, 3
    // and 4 so that two swapped arguments would show. Flush fields that are not set print as 0 or
    // false instead of being dropped.
    expectAll({
        {E::viewportIgnoreBogus(1200, 980, 760), u"measured=1200 content=980 authoritative=760"},
        {E::viewportPreferAuthority(800, 900, 901.5, 902, 0), u"measured=800 authoritative=900 visible=901 pane=902 split=0"},
        {E::viewportLiveSkipTileMorph(840, 800, 5, 150.6), u"width=840 settled=800 cols=5 tile=150 freezeAll=true"},
        {E::layoutFreezeSettle(150, 5, 24.9), u"tile=150 cols=5 pad=24"},
        {E::viewportIgnoreSoftRound(803.5, 808, 800), u"measured=803 soft=808 settled=800"},
        {E::viewportPostLiveHold(816, 800), u"pending=816 live=800"},
        {E::viewportFreeze(816, 800, true), u"pending=816 settled=800 armed=true liveGeom=true"},
        {E::viewportFreeze(816, 800, false), u"pending=816 settled=800 armed=false skippedGeom=true"},
        {E::viewportWidthAndSettled(832, 800), u"width=832 settled=800"},
        {E::viewportFlushSkip(), u"liveGateActive"},
        {E::viewportFlush({.width = 800, .settled = 800, .keep = true, .pane = 810}),
         u"width=800 settled=800 keep=true adoptLiveOnly=false pane=810 visible=0 split=0 sidebar=0 window=0 content=0 detail=0 "
         u"pending=0 raw=0"},
        {E::viewportAdoptLive(800, 5, 150, 24, 160), u"width=800 cols=5 tile=150 pad=24 preferred=160"},
        {E::viewportLateFlush(840, 800, 1, 2, 3, 4), u"pending=840 settled=800 pane=1 visible=2 content=3 live=4"},
        {E::viewportGhostOverlayLeading(230.7), u"begin raw=230 (ignored — direct detail surface)"},
        {E::liveResizeBegin(false, 0), u"source=notification chrome=0"},
        {E::liveResizeBegin(true, 2.9), u"source=inLiveResize chrome=2"},
    });
}

TEST(LiveDebugGridEvents, TileAndPlayLines)
{
    // tileHoverLeaveSchedule takes seconds and prints milliseconds, so 0.012 becomes 12; the
    // waited, first-tap and total times are already milliseconds and keep one decimal. An exact
    // tie goes to the even digit, so 41.25 prints as 41.2. The first row passes the schedule text
    // into tileChrome, which appends it after the names. Names are written without quotes, so a
    // space or an equals sign in a title appears as it is.
    expectAll({
        {E::tileChrome(u"A B"_qs, u"C=D"_qs, E::tileHoverLeaveSchedule(0.012, true)), u"artist=A B album=C=D delayMs=12 nowPlaying=true"},
        {E::tileHoverLeaveSchedule(0.04, false), u"delayMs=40 nowPlaying=false"},
        {E::tileNowPlayingChanged(true, false, true, false), u"nowPlaying=true transport=false showWave=true showPlay=false"},
        {E::tileWaveVisibility(false, true, true, true), u"showWave=false nowPlaying=true showPlay=true artHover=true"},
        {E::tileHoverClear(u"liveResize.began"_qs, false), u"reason=liveResize.began showWave=false"},
        {E::tileHoverEnter(true, false), u"showPlay=true showWave=false"},
        {E::tileHoverLeaveSkipped(true, false), u"playCtrl=true favCtrl=false"},
        {E::tileHoverLeaveApplied(41.25, false, true), u"waitedMs=41.2 showPlay=false showWave=true"},
        {E::tileDoubleTapPlay(120.05, true), u"sinceFirstMs=120.0 undoExpand=true"},
        {E::tileSingleTapAfterWindow(u"A"_qs, u"B"_qs), u"artist=A album=B afterWindow"},
        {E::tilePlayButtonTap(u"A"_qs, u"B"_qs), u"buttonTap artist=A album=B"},
        {E::tilePlayBegin(u"A"_qs, u"B"_qs), u"begin artist=A album=B"},
        {E::tilePlayReady(8.26, 12, u"A"_qs, u"B"_qs), u"ready totalMs=8.3 tracks=12 artist=A album=B"},
        {E::toolbarPlayStart(u"A"_qs, u"B"_qs, 11), u"start artist=A album=B followingAlbums=11"},
    });
}

TEST(LiveDebugGridEvents, AlbumPageAndPanelLines)
{
    // With neither start time known, both parts read ?, whatever the current time of 1 is.
    const QString suffix = E::albumDetailTimingSuffix(std::nullopt, std::nullopt, 1);
    // The panel lines take their elapsed times as ready text and add ms to whatever they get,
    // hence ?ms and pendingms. The format line keeps two decimals, so 0.125 prints as 0.12, and
    // joins the formats in the order given: sorting would put FLAC before MP3. The cached accent
    // line takes no duration and still starts with 0.0ms, which keeps its shape equal to the
    // extracted one.
    expectAll({
        {E::albumDetailAccentSeedFromCache(0.04, u"A"_qs, u"B"_qs), u"0.0ms source=cache artist=A album=B"},
        {E::albumDetailAccentSeedComputed(1.5, false, false, u"A"_qs, u"B"_qs), u"1.5ms source=none accent=false artist=A album=B"},
        {E::albumDetailTracksFromCache(9, u"A"_qs, u"B"_qs), u"source=cache count=9 artist=A album=B"},
        {E::albumDetailTracksLoaded(u"db"_qs, 14.04, 9, u"A"_qs, u"B"_qs), u"source=db loadMs=14.0 count=9 artist=A album=B"},
        {E::albumDetailApply(2.25, 0, u"A"_qs, u"B"_qs), u"2.2ms sync tracks=0 artist=A album=B"},
        {E::albumDetailMoreByArtistLoaded(3, 12, u"A"_qs), u"3.0ms count=12 artist=A"},
        {E::panelRowChange(u"5.0"_qs, u"?"_qs, 2, 3, u"A"_qs, u"B"_qs), u"sinceApply=5.0ms sinceTracksReady=?ms row 2→3 artist=A album=B"},
        {E::panelContentSwap(u"5.0"_qs, u"pending"_qs, u"A"_qs, u"B"_qs, 0, true),
         u"sinceApply=5.0ms sinceTracksReady=pendingms artist=A album=B tracks=0 loading=true"},
        {E::albumDetailFormatPrepared(0.125, 6, 8, true, {u"MP3"_qs, u"FLAC"_qs}, suffix, u"A"_qs, u"B"_qs),
         u"0.12ms prepFormat slots=6 raw=8 merged=true formats=MP3,FLAC sinceApply=?ms sinceTracks=?ms artist=A album=B"},
        {E::albumDetailAccentReadyCached(u"seed"_qs, suffix, u"A"_qs, u"B"_qs), u"0.0ms accent=true source=seed sinceApply=?ms sinceTracks=?ms artist=A album=B"},
        {E::albumDetailArtworkCacheHit(suffix, u"A"_qs), u"sinceApply=?ms sinceTracks=?ms artist=A"},
        {E::albumDetailArtworkEnsured(4, suffix, u"A"_qs), u"4.0ms sinceApply=?ms sinceTracks=?ms artist=A"},
        {E::albumDetailAccentReadyExtracted(2, false, 0, suffix, u"A"_qs, u"B"_qs),
         u"2.0ms accent=false bytes=0 sinceApply=?ms sinceTracks=?ms artist=A album=B"},
        {E::albumDetailTrackListReady(6, 8, true, 2, true, suffix, u"A"_qs, u"B"_qs),
         u"slots=6 raw=8 merged=true variantRows=2 staggered=true sinceApply=?ms sinceTracks=?ms artist=A album=B"},
        {E::albumDetailHeroAppear(false, u"neutralStandIn"_qs, suffix, u"B C"_qs),
         u"hasThumbnail=false layer=neutralStandIn sinceApply=?ms sinceTracks=?ms album=B C"},
    });
}

TEST(LiveDebugGridEvents, ScrollPinAndRoundViewportLines)
{
    // Absent values print differently by field: a missing surface is ?, a missing anchor or key is
    // nil, a missing index range is -1…-1 and a missing holdPad is -1, while a missing round
    // viewport title drops the whole title field. The same pair of 4 and 160 reads 4x160.0 as the
    // declared layout in begin but 4x160 as the key in jump, so the two cannot share one
    // formatter. shortestTile keeps at least one decimal and no more than the value needs.
    expectAll({
        {E::shortestTile(160), u"160.0"},
        {E::shortestTile(173.33), u"173.33"},
        {E::gridPinBindReset(u"artists"_qs, 14), u"bind reset surface=artists items=14"},
        {E::gridPinBegin({.offset = -12.7}),
         u"begin surface=? y=0 anchor=nil offset=-12 stride=0 items=0 notes=0 forgets=0 purges=0 declared=nil itemsKey=nil"},
        {E::gridPinBegin({.surface = u"tags"_qs, .anchor = 8, .declared = std::pair<qint64, double>{4, 160}}),
         u"begin surface=tags y=0 anchor=8 offset=0 stride=0 items=0 notes=0 forgets=0 purges=0 declared=4x160.0 itemsKey=nil"},
        {E::gridPinEnd(std::nullopt, 0), u"end surface=? y=0"},
        {E::gridPinJump({.y = 900, .target = 120}), u"jump y=900→120 anchor=nil exact=nil items=0 idx=-1…-1 key=nil docH=0"},
        {E::gridPinJump({.y = 900, .target = 120, .anchor = 4, .exact = 118.5, .items = 8, .indexRange = std::pair<qint64, qint64>{4, 11},
                         .key = std::pair<qint64, double>{4, 160}, .documentHeight = 4000}),
         u"jump y=900→120 anchor=4 exact=118 items=8 idx=4…11 key=4x160 docH=4000"},
        {E::roundViewportLiveImmediate(std::nullopt, 900, 5, 170.5, std::nullopt), u"width=900 cols=5 tile=170 holdPad=-1"},
        {E::roundViewportLiveImmediate(u"Genres"_qs, 900, 5, 170.5, 24), u"title=Genres width=900 cols=5 tile=170 holdPad=24"},
        {E::roundViewportReject(u"Composers"_qs, 4000, 900), u"title=Composers measured=4000 detail=900"},
        {E::roundViewportIgnorePadOnly(std::nullopt, 910, 900, false), u"pending=910 settled=900 immediate=false"},
        {E::roundViewportIgnorePadOnlyActivation(std::nullopt, u"appear.late"_qs, 910, 900), u"reason=appear.late pending=910 settled=900"},
        {E::roundViewportPreferDetail(std::nullopt, 600, 900, 0, 0, 1130), u"authority=600 detail=900 live=0 visible=0 content=1130"},
        {E::roundViewportActivate(std::nullopt, u"section"_qs, 900, 5, 170, 900), u"reason=section width=900 cols=5 tile=170 detail=900"},
        {E::roundViewportFlush(u"Genres"_qs, {.width = 900, .settled = 900, .keep = true, .columns = 5, .tile = 170, .authoritative = true}),
         u"title=Genres width=900 settled=900 keep=true cols=5 tile=170 pending=0 resolved=0 sidebar=0 content=0 detail=0 auth=true"},
    });
}
