/*
 * Checks how featured-artist, versus and remix credits in titles and remixer texts are brought to
 * one spelling. A table pairs each title with its rewritten form, or with none, and one loop puts
 * each row through both title functions, so their answers are held together. A second test calls
 * the remixer function and single steps directly, to show where a step behaves differently from
 * the whole.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QList>

#include "LibraryCore/Metadata/MetadataCreditPhraseNormalizer.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using namespace MetadataCreditPhraseNormalizer;

TEST(MetadataCreditPhraseNormalizer, Titles)
{
    struct Case {
        QString title;
        std::optional<QString> normalized; // none: left as it is
    };
    // An unbracketed credit needs a space after it: "Song ft.X" stays, while "[feat.Artist]"
    // inside a bracket is rewritten. A title that already holds a bracket, such as "Song (Live)
    // ft. X", gets no second one.
    const QList<Case> cases{
        {"Song ft. Artist", "Song (Feat. Artist)"},
        {"  Song ft. Artist \n", "Song (Feat. Artist)"},
        {"Left ft Right", "Left (Feat. Right)"},
        {"LEFT FT. RIGHT", "LEFT (Feat. RIGHT)"},
        {"Song featuring A feat. B", "Song (Feat. A feat. B)"},
        {"Song (Live) ft. X", std::nullopt},
        {"Song ft.X", std::nullopt},
        {"Song Feat Artist", std::nullopt},
        {"Song (ft. Artist)", "Song (Feat. Artist)"},
        {"Song (feat. Artist)", std::nullopt}, // the credit's own spelling, lower-cased: correct as it stands
        {"Song (FEAT. Artist)", "Song (Feat. Artist)"},
        {"Song (Featuring Artist)", "Song (Feat. Artist)"},
        {"Song [feat.Artist]", "Song [Feat. Artist]"},
        {"Song {featuringArtist}", "Song {Feat. Artist}"},
        {"Song\u3010ft. X\u3011", "Song\u3010Feat. X\u3011"},
        {"Song\uFF08ft X\uFF09", "Song\uFF08Feat. X\uFF09"},
        {"Song (Feat. X)", std::nullopt},
        {"Song (vs. X)", std::nullopt},
        {"Track (Versus Mix)", "Track (vs. Mix)"},
        {"Song ( vs X)", "Song (vs. X)"},
        {"Track (RMX)", "Track (Remix)"},
        {"Track (Re-Mix)", "Track (Remix)"},
        {"Track (rmx)", "Track (Remix)"},
        {"Track (Club Rmix)", "Track (Club Remix)"},
        {"Tom Rmxs", std::nullopt},
        {"Track (Remix)", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(normalizedTitleIfChanged(c.title), c.normalized);
        const QString trimmed = c.title.trimmed();
        // This function always returns a title: "Song (Live) ft. X" comes back trimmed, while
        // three spaces come back as three spaces, not as an empty text.
        EXPECT_EQ(canonicalTitleCandidateForStemSplit(c.title), trimmed.isEmpty() ? c.title : c.normalized.value_or(trimmed));
    }
}

TEST(MetadataCreditPhraseNormalizer, RemixerCreditsAndSteps)
{
    EXPECT_EQ(normalizedRemixerIfChanged(u"DJ X Rmx"), QStringLiteral("DJ X Remix"));
    // Outer spaces alone are no reason to report a change.
    EXPECT_EQ(normalizedRemixerIfChanged(u"  DJ X  "), std::nullopt);
    EXPECT_EQ(normalizedRemixerIfChanged(u" "), std::nullopt);
    // Only the remix step applies to a remixer credit.
    EXPECT_EQ(normalizedRemixerIfChanged(u"A ft. B"), std::nullopt);
    // The tail step returns what it was given, untrimmed, when it does not split.
    EXPECT_EQ(normalizeUnparenthesizedFeatTail(u" Song [x] ft. Y "), QStringLiteral(" Song [x] ft. Y "));
    EXPECT_EQ(normalizeFeatLeadIns(u"A (ft. B) [feat. C]"), QStringLiteral("A (Feat. B) [feat. C]"));
    // One call rewrites both credits and keeps each bracket's own shape.
    EXPECT_EQ(normalizeVsLeadIns(u"A [Vs C] {versus D}"), QStringLiteral("A [vs. C] {vs. D}"));
}

} // namespace
} // namespace kavro
