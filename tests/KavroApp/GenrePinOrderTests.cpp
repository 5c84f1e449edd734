/*
 * Pins and unpins genres on a LibraryModel and checks, by name and order alone, the pinned
 * summaries, the list to browse and the pin names kept in settings.
 */
#include <gtest/gtest.h>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;

namespace {

BrowseTagSummary genre(const QString& name)
{
    // The two counts are filler, since the checks compare names only.
    return BrowseTagSummary{name, 1, 1};
}

QStringList names(const QList<BrowseTagSummary>& tags)
{
    QStringList out;
    for (const BrowseTagSummary& t : tags)
        out.append(t.name);
    return out;
}

} // namespace

class GenrePinOrderTest : public test::TemporaryLibraryTest {
protected:
    ManualScheduler scheduler;
};

TEST_F(GenrePinOrderTest, PinnedGenresLeadTheListInPinOrderAndUnknownPinsAreSkipped)
{
    // The scheduler is never advanced here, so each pin must show in the lists at once.
    LibraryModel model(scheduler);
    model.setGenres({genre(QStringLiteral("Blues")), genre(QStringLiteral("Jazz")), genre(QStringLiteral("Rock")),
                     genre(QStringLiteral("Soul"))});
    EXPECT_EQ(names(model.orderedGenresForListBrowse()), names(model.genres()));

    model.pinGenre(QStringLiteral("Soul"));
    model.pinGenre(QStringLiteral("Polka")); // pinned, but no such genre in the library now
    model.pinGenre(QStringLiteral("rock"));  // letter case counts: not "Rock"
    model.pinGenre(QStringLiteral("Blues"));
    // Four pins give two summaries, in the order pinned: Soul comes before Blues although the
    // library lists Blues first.
    EXPECT_EQ(names(model.pinnedGenreSummaries(model.genres())),
              (QStringList{QStringLiteral("Soul"), QStringLiteral("Blues")}));
    EXPECT_EQ(names(model.orderedGenresForListBrowse()),
              (QStringList{QStringLiteral("Soul"), QStringLiteral("Blues"), QStringLiteral("Jazz"), QStringLiteral("Rock")}));

    model.unpinGenre(QStringLiteral("Soul"));
    // With Soul unpinned only Blues leads, and Soul returns to its library place after Rock.
    EXPECT_EQ(names(model.orderedGenresForListBrowse()),
              (QStringList{QStringLiteral("Blues"), QStringLiteral("Jazz"), QStringLiteral("Rock"), QStringLiteral("Soul")}));
    // Pins that match no genre are skipped in the lists yet stay stored, in pin order.
    EXPECT_EQ(settings.stringListValue(QStringLiteral("pinnedGenreNames")),
              (QStringList{QStringLiteral("Polka"), QStringLiteral("rock"), QStringLiteral("Blues")}));
}
