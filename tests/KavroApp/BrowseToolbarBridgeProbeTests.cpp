// The toolbar bridge probe: which variables switch it on, and its owner and DUPLICATE lines.
#include <gtest/gtest.h>

#include "KavroApp/Support/BrowseToolbarBridgeProbe.h"

namespace kavro {
namespace {

namespace P = BrowseToolbarBridgeProbe;

// The loop clears all three variables first, so values from the calling shell can't decide the
// result. One variable at "1" is enough even while another reads "0"; " 1" and "true" both count
// as off, so nothing is trimmed or parsed.
TEST(BrowseToolbarBridgeProbe, OnlyAVariableOfExactlyOneSwitchesItOn)
{
    const char* names[] = {"KAVRO_SECTION_SWITCH_BENCH", "KAVRO_PERF_STDERR", "KAVRO_TOOLBAR_BRIDGE_DEBUG"};
    for (const char* name : names)
        qunsetenv(name);
    EXPECT_FALSE(P::isEnabled());
    qputenv("KAVRO_SECTION_SWITCH_BENCH", "0");
    qputenv("KAVRO_TOOLBAR_BRIDGE_DEBUG", "1");
    EXPECT_TRUE(P::isEnabled());
    qputenv("KAVRO_TOOLBAR_BRIDGE_DEBUG", " 1");
    qputenv("KAVRO_PERF_STDERR", "true");
    EXPECT_FALSE(P::isEnabled());
    // The environment belongs to the whole process, so it is cleared again for the tests that run
    // after this one.
    for (const char* name : names)
        qunsetenv(name);
}

TEST(BrowseToolbarBridgeProbe, LinesListTheOwnersSortedAndFlagTwo)
{
    EXPECT_EQ(P::lines(u"ephemeral"_qs, {}, {}), QStringList{u"toolbar.bridgeOwners kind=ephemeral set=[] all=[] count=0"_qs});
    // Two owners add a second line.
    EXPECT_EQ(P::lines(u"ephemeral"_qs, {u"Songs"_qs, u"Albums"_qs}, {u"Albums"_qs, u"Songs"_qs}),
              (QStringList{u"toolbar.bridgeOwners kind=ephemeral set=[Albums,Songs] all=[Albums,Songs] count=2"_qs,
                           u"toolbar.bridgeOwners DUPLICATE count=2 owners=[Albums,Songs]"_qs}));
}

} // namespace
} // namespace kavro
