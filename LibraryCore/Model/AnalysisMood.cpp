/*
 * Converts moods and vibes to their stored text and display names, and back from stored text.
 * Overloads on the enum type pick the right conversion, and fromText is chosen by its template
 * argument. Reading back scans the list of all values and compares each one's toText, so the
 * switch and the list must both know a value for it to survive a round trip.
 */
#include "LibraryCore/Model/AnalysisMood.h"

namespace kavro {

QString toText(AnalysisMood mood)
{
    // With no default case, compilers can warn when a new mood is not handled. A value outside the
    // enumeration falls through to the empty string.
    switch (mood) {
    case AnalysisMood::party: return QStringLiteral("party");
    case AnalysisMood::workout: return QStringLiteral("workout");
    case AnalysisMood::focus: return QStringLiteral("focus");
    case AnalysisMood::chill: return QStringLiteral("chill");
    case AnalysisMood::meditation: return QStringLiteral("meditation");
    case AnalysisMood::melancholic: return QStringLiteral("melancholic");
    }
    return {};
}

template <> std::optional<AnalysisMood> fromText(QStringView text)
{
    // The comparison is exact and case-sensitive: "party" is found, while "Party" and an empty
    // text give nothing.
    for (AnalysisMood mood : allAnalysisMoods())
        if (text == toText(mood))
            return mood;
    return std::nullopt;
}

QString displayName(AnalysisMood mood)
{
    // Spelled out separately from toText, so a label can change without touching stored data.
    switch (mood) {
    case AnalysisMood::party: return QStringLiteral("Party");
    case AnalysisMood::workout: return QStringLiteral("Workout");
    case AnalysisMood::focus: return QStringLiteral("Focus");
    case AnalysisMood::chill: return QStringLiteral("Chill");
    case AnalysisMood::meditation: return QStringLiteral("Meditation");
    case AnalysisMood::melancholic: return QStringLiteral("Melancholic");
    }
    return {};
}

const QList<AnalysisMood>& allAnalysisMoods()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid. A
    // mood left out here can still be written by toText but not read by fromText.
    static const QList<AnalysisMood> moods{AnalysisMood::party,  AnalysisMood::workout,    AnalysisMood::focus,
                                           AnalysisMood::chill,  AnalysisMood::meditation, AnalysisMood::melancholic};
    return moods;
}

QString toText(AnalysisVibe vibe)
{
    // These texts also supply the display names, so changing one alters both the stored form and
    // the label.
    switch (vibe) {
    case AnalysisVibe::chill: return QStringLiteral("chill");
    case AnalysisVibe::dark: return QStringLiteral("dark");
    case AnalysisVibe::dreamy: return QStringLiteral("dreamy");
    case AnalysisVibe::epic: return QStringLiteral("epic");
    case AnalysisVibe::cozy: return QStringLiteral("cozy");
    case AnalysisVibe::upbeat: return QStringLiteral("upbeat");
    case AnalysisVibe::meditative: return QStringLiteral("meditative");
    case AnalysisVibe::groovy: return QStringLiteral("groovy");
    case AnalysisVibe::romantic: return QStringLiteral("romantic");
    case AnalysisVibe::aggressive: return QStringLiteral("aggressive");
    }
    return {};
}

template <> std::optional<AnalysisVibe> fromText(QStringView text)
{
    // Reads only values listed in allAnalysisVibes, by the same exact match as for moods.
    for (AnalysisVibe vibe : allAnalysisVibes())
        if (text == toText(vibe))
            return vibe;
    return std::nullopt;
}

QString displayName(AnalysisVibe vibe)
{
    QString text = toText(vibe);
    // Guards the index below, since toText gives an empty string for an unknown value. Writing to
    // text[0] changes this copy only: "dreamy" becomes "Dreamy".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

const QList<AnalysisVibe>& allAnalysisVibes()
{
    // A new vibe has to be added here as well as to toText, or its stored text will not be
    // recognised.
    static const QList<AnalysisVibe> vibes{AnalysisVibe::chill,  AnalysisVibe::dark,       AnalysisVibe::dreamy,
                                           AnalysisVibe::epic,   AnalysisVibe::cozy,       AnalysisVibe::upbeat,
                                           AnalysisVibe::meditative, AnalysisVibe::groovy, AnalysisVibe::romantic,
                                           AnalysisVibe::aggressive};
    return vibes;
}

} // namespace kavro
