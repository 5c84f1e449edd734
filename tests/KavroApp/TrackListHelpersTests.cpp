/*
 * Turns lengths in seconds and counts into display text and compares the result with tables of
 * expected strings. Zero, negative and non-finite lengths must give each format's own fallback
 * text, and the values around half a second or half a minute fix where rounding happens. A failing
 * table row prints its seconds.
 */
#include "KavroApp/Model/TrackListHelpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace kavro;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

struct DurationCase {
    double seconds;
    const char* text;
};

TEST(TrackListHelpers, FormatsTrackLengths)
{
    // Rounding comes before the split into minutes, so 59.5 gives 1:00 and not 0:60. Minutes do
    // not carry into hours: 3725 is 62 * 60 + 5.
    const DurationCase cases[] = {
        {0, "--:--"}, {-3, "--:--"}, {inf, "--:--"}, {nan, "--:--"}, {1e300, "--:--"},
        {0.3, "0:00"}, {0.4, "0:00"}, {59.4, "0:59"}, {59.5, "1:00"}, {61, "1:01"}, {3725, "62:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackListHelpers::format(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrackListHelpers, FormatsTotalsInWords)
{
    // 3570 s is 59.5 min, which rounds to 60 and must then read as one hour, not "60 min".
    const DurationCase cases[] = {
        // To the nearest minute.
        {0, "0 min"}, {nan, "0 min"}, {-1, "0 min"}, {0.2, "< 1 min"}, {29.4, "< 1 min"}, {29.5, "1 min"},
        {59.4, "1 min"}, {88, "1 min"}, {285, "5 min"}, {3569, "59 min"}, {3570, "1 h"}, {3600, "1 h"},
        {3629, "1 h"}, {3630, "1 h 1 min"}, {3660, "1 h 1 min"}, {7325, "2 h 2 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackListHelpers::formatAlbumDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrackListHelpers, FormatsTotalsAsClock)
{
    const DurationCase cases[] = {
        {0, "0:00"}, {-5, "0:00"}, {inf, "0:00"}, {nan, "0:00"}, {59.6, "1:00"},
        {3599.5, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackListHelpers::formatClockTotalDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrackListHelpers, SummarisesTrackCountAndTotal)
{
    EXPECT_EQ(TrackListHelpers::albumTracksSummary(1, 185), "1 track - 3 min");
    EXPECT_EQ(TrackListHelpers::albumTracksSummary(0, 0), "0 tracks - 0 min");
    EXPECT_EQ(TrackListHelpers::albumTracksSummary(12, 3725), "12 tracks - 1 h 2 min");
    EXPECT_EQ(TrackListHelpers::playCountText(1), "1 play");
    EXPECT_EQ(TrackListHelpers::playCountText(0), "0 plays");
    EXPECT_EQ(TrackListHelpers::playCountText(12), "12 plays");
    // Only a count of exactly 1 takes the singular, and a negative count is printed as it is.
    EXPECT_EQ(TrackListHelpers::albumTracksSummary(-2, 60), "-2 tracks - 1 min");
}

} // namespace
