// The Genres surface's trace: nothing outside the support build (the toggle time is still kept),
// the since-toggle suffix before and after a toggle, and the lines as the support log has them.
#include "SupportTestFlavour.h"

#include "KavroApp/Model/GenreBrowseLiveDebug.h"

namespace kavro {
namespace {

namespace G = GenreBrowseLiveDebug;

double clock = 0;
double fakeUptime() { return clock; }

class GenreBrowseLiveDebugTest : public testing::SupportFlavourTest {
protected:
    void SetUp() override
    {
        SupportFlavourTest::SetUp();
        G::resetForTesting();
        G::setUptimeForTesting(&fakeUptime);
        clock = 1234.567;
    }
    void TearDown() override
    {
        G::resetForTesting();
        SupportFlavourTest::TearDown();
    }
    QStringList genreLines() const
    {
        QStringList found;
        for (const QString& line : logLines())
            if (line.contains(u"[GenreBrowse] "))
                // After the log's own stamp and thread.
                found.append(line.section(u"[GenreBrowse] "_qs, 1).section(u' ', 2));
        return found;
    }
};

TEST_F(GenreBrowseLiveDebugTest, TheSuffixMeasuresFromTheLastToggle)
{
    EXPECT_EQ(G::sinceToggleSuffix(), u"sinceToggle=?ms");
    G::log(u"albumsLoad.queryDone", [] { return u"genre=Jazz queryMs=12.3 "_qs + G::sinceToggleSuffix(); });
    G::markToggle(u"grid"_qs, u"list"_qs);
    clock += 0.2504;
    G::log(u"listState.park", [] { return u"kept=nil albums=0 ms=0.1 "_qs + G::sinceToggleSuffix(); });
    EXPECT_EQ(genreLines(), (QStringList{u"t=1234.567 albumsLoad.queryDone genre=Jazz queryMs=12.3 sinceToggle=?ms"_qs,
                                         u"t=1234.567 viewMode.toggle from=grid to=list"_qs,
                                         u"t=1234.817 listState.park kept=nil albums=0 ms=0.1 sinceToggle=250.4ms"_qs}));
}

TEST_F(GenreBrowseLiveDebugTest, OutsideTheSupportBuildNothingIsBuiltButTheToggleIsKept)
{
    KavroAppStorage::setApplicationIdentifier({});
    bool built = false;
    G::log(u"grid.appear", [&] {
        built = true;
        return QString();
    });
    G::markToggle(u"list"_qs, u"grid"_qs);
    EXPECT_FALSE(built);
    clock += 1;
    EXPECT_EQ(G::sinceToggleSuffix(), u"sinceToggle=1000.0ms");
    EXPECT_TRUE(genreLines().isEmpty());
}

} // namespace
} // namespace kavro
