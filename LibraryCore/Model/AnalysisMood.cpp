#include "LibraryCore/Model/AnalysisMood.h"

namespace kavro {

QString toText(AnalysisMood mood)
{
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
    for (AnalysisMood mood : allAnalysisMoods())
        if (text == toText(mood))
            return mood;
    return std::nullopt;
}

QString displayName(AnalysisMood mood)
{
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
    static const QList<AnalysisMood> moods{AnalysisMood::party,  AnalysisMood::workout,    AnalysisMood::focus,
                                           AnalysisMood::chill,  AnalysisMood::meditation, AnalysisMood::melancholic};
    return moods;
}

} // namespace kavro
