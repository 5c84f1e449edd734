/*
 * Follows a live-debug line from AlbumGridLiveDebug::log through the installed hooks table to
 * stderr and the log, then checks the formatters that supply its text. The regular-build test
 * installs and removes the table itself, because both the table and the application identifier are
 * shared by the whole process. The LiveDebugLogTest cases use the support fixture, capture stderr
 * and read the written lines back. The last tests call the formatting and gutter functions
 * directly with fixed numbers.
 */
#include "SupportTestFlavour.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroSupport/AlbumGridLiveDebugLog.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <QRegularExpression>

using namespace kavro;
using kavro::testing::SupportFlavourTest;

TEST(LiveDebugRegularBuild, NeverBuildsTheMessageAndWritesNothing)
{
    // The regular build: no table installed, whatever the process's flavour says.
    SupportHooksTable::install(nullptr);
    // Counts runs of the message lambdas. It has to stay 0, since a regular build must not pay for
    // text that nobody reads.
    int built = 0;
    AlbumGridLiveDebug::log(u"expand.request", [&] {
        ++built;
        return QStringLiteral("artist=A album=B");
    });
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(AlbumGridLiveDebug::isEnabled());
    // Without a table, begin returns 0 and leaves its own lambda uncalled as well.
    EXPECT_EQ(SupportWatch::begin(QStringLiteral("expand.apply"), [&] {
                  ++built;
                  return QString();
              }),
              0u);
    EXPECT_EQ(built, 0);
    // The support table in a process that is not the support build writes nothing either.
    SupportHooksTable::install(&KavroSupport::hooks());
    // The table is installed at this point, so the silence checked below comes from the empty
    // identifier and not from a missing table.
    KavroAppStorage::setApplicationIdentifier({});
    ::testing::internal::CaptureStderr();
    AlbumGridLiveDebug::log(u"expand.request", [&] { return QStringLiteral("x"); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A quiet stderr is not enough: there must be no log file to write to either.
    EXPECT_FALSE(KavroSupportLog::logFileURL().has_value());
    SupportHooksTable::install(nullptr);
}

class LiveDebugLogTest : public SupportFlavourTest {};

TEST_F(LiveDebugLogTest, WritesTheStampedLineUnderAlbumGrid)
{
    ::testing::internal::CaptureStderr();
    AlbumGridLiveDebug::log(u"viewport.liveResize.end");
    AlbumGridLiveDebug::log(u"expand.request", [] { return QStringLiteral("artist=A B album=C=D"); });
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The first t= and main= belong to the outer stamp, the second t= to
    // AlbumGridLiveDebugLog::line. Stderr holds two lines, so multiline matching lets ^ and $ fit
    // one of them, and $ right after the event proves that an empty message leaves no trailing
    // space.
    const QRegularExpression empty(u"^\\[AlbumGrid\\] t=\\d+\\.\\d{3} main=true t=\\d+\\.\\d{3} viewport.liveResize.end$"_qs,
                                   QRegularExpression::MultilineOption);
    EXPECT_TRUE(empty.match(err).hasMatch()) << err.toStdString();
    EXPECT_TRUE(err.contains(u" expand.request artist=A B album=C=D\n"_qs)) << err.toStdString();
    EXPECT_EQ(logLinesWith(u"AlbumGrid"_qs).size(), 2);
    EXPECT_EQ(AlbumGridLiveDebugLog::line(u"x.y", u"", 12.5), u"t=12.500 x.y"_qs);
}

TEST_F(LiveDebugLogTest, ATitleHoldingALineFeedStaysOneLogLine)
{
    ::testing::internal::CaptureStderr();
    // The text after the line feed has the shape of a complete log line; written raw, it would
    // read as a separate entry.
    const QString album = QStringLiteral("Forged\n2026-01-01T00:00:00.000Z [Session] t=1.000 main=true support build started");
    AlbumGridLiveDebug::log(u"expand.request", [&] { return LiveDebugEvents::expandRequest(QStringLiteral("Artist"), album, false); });
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The one line feed left is the end of the line itself.
    EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(u"album=Forged\\n2026-01-01T00:00:00.000Z [Session]"_qs)) << lines.first().toStdString();
    // Tab and carriage return get short escapes, other characters four hex digits. U+2028 is
    // included because it is a line separator too.
    EXPECT_EQ(KavroSupportLog::escapeControlCharacters(u"a\tb\rc\u0007\u2028"), u"a\\tb\\rc\\u{0007}\\u{2028}"_qs);
}

TEST_F(LiveDebugLogTest, OnlyExactPipelinePrefixesFeedTheWatch)
{
    // The near misses show that the dot belongs to the prefix and that case matters.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"expand.request", true}, {u"albumDetail.apply", true}, {u"expandSomething", false},
        {u"albumDetailX", false},  {u"Expand.request", false},  {u"scroll.anchor", false},
    };
    for (const auto& [event, forwarded] : cases)
        EXPECT_EQ(AlbumGridLiveDebugLog::isExpandPipelineEvent(event), forwarded) << QString::fromUtf16(event).toStdString();
}

TEST(LiveDebugEvents, FormatsTheirFieldsAsTheLogReadsThem)
{
    EXPECT_EQ(LiveDebugEvents::declaredLayoutKey(std::pair<qint64, double>{4, 160}), u"4x160.0"_qs);
    EXPECT_EQ(LiveDebugEvents::layoutKey(std::pair<qint64, double>{4, 160}), u"4x160"_qs);
    EXPECT_EQ(LiveDebugEvents::layoutKey(std::nullopt), u"nil"_qs);
    EXPECT_EQ(LiveDebugEvents::elapsedText(std::nullopt, 10), u"?"_qs);
    EXPECT_EQ(LiveDebugEvents::albumDetailTimingSuffix(std::nullopt, std::nullopt, 10), u"sinceApply=?ms sinceTracks=?ms"_qs);
    // At time 10 the differences are 0.5 s and 0.0125 s, printed as 500.0 and 12.5 ms.
    EXPECT_EQ(LiveDebugEvents::albumDetailTimingSuffix(9.5, 9.9875, 10), u"sinceApply=500.0ms sinceTracks=12.5ms"_qs);
    // The tile's single-tap window from the system's double-click interval.
    const std::pair<double, const char16_t*> windows[] = {{0.5, u"windowMs=250"}, {0.2, u"windowMs=180"}, {1.0, u"windowMs=280"}};
    // The results fit half the interval held between 180 and 280 ms: 0.5 s gives 250, 0.2 s would
    // give 100 and is raised, 1.0 s would give 500 and is lowered.
    for (const auto& [system, text] : windows)
        EXPECT_EQ(LiveDebugEvents::tapWindow(AlbumGridCell::doubleClickInterval(system)), QString::fromUtf16(text));
    EXPECT_EQ(LiveDebugEvents::integer(-12.7), u"-12"_qs);
    // Infinity has no integer value, and converting it directly would be undefined behaviour.
    EXPECT_EQ(LiveDebugEvents::integer(std::numeric_limits<double>::infinity()), u"nan"_qs);
    EXPECT_EQ(LiveDebugEvents::expandApplyHit(false, 3, 12.25, u"A"_qs, u"B"_qs),
              u"mode=instant deferred=false cache=hit coalesced=false tracks=3 12.2ms artist=A album=B"_qs);
    EXPECT_EQ(LiveDebugEvents::expandRequest(u"A"_qs, u"B"_qs, true), u"coalesced=true artist=A album=B"_qs);
}

TEST(LiveDebugEvents, GutterProbeFollowsTheRowsTrailingInset)
{
    struct Case {
        double padding;
        double trailMetric;
    };
    // The inset never drops below 24 here, and 24.5 still gives 24, so a fraction is not carried
    // over.
    for (const Case c : {Case{20, 24}, Case{24.5, 24}, Case{25, 25}})
        EXPECT_EQ(LiveDebugEvents::gutterProbe(1000, 4, 200, 16, c.padding).trailMetric, c.trailMetric) << c.padding;
    // Zero columns must not count a gap of minus one, which would make the band -16.
    EXPECT_EQ(LiveDebugEvents::gutterProbe(1000, 0, 200, 16, 24).band, 0);
    EXPECT_EQ(LiveDebugEvents::gutterProbe(1000, 1, 200, 16, 24).band, 200);
    // Two tiles and a gap need 416, so the space left would be 300 - 24 - 416 = -140; it is
    // reported as 0.
    const LiveDebugEvents::GutterProbe narrow = LiveDebugEvents::gutterProbe(300, 2, 200, 16, 24);
    EXPECT_EQ(narrow.trailImplied, 0);
    EXPECT_LT(narrow.delta, 0);
    // The band is 6 × 173.33 + 5 × 16 = 1119.98, which leaves 1169 - 24 - 1119.98 = 25.02 at the
    // end, 1.02 more than the inset.
    EXPECT_EQ(LiveDebugEvents::gutterProbeMessage(1169, 6, 173.33, 16, 24),
              u"container=1169.0 band=1120.0 lead=24.0 trailMetric=24.0 trailImplied=25.0 delta=1.0 cols=6 tile=173.3"_qs);
}
