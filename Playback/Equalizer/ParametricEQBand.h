// The value vocabulary of the eight-band equaliser: filter shapes, one band and its JSON record,
// and the equalizer window's layouts. Plain values; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro {

enum class ParametricEQFilterType { bell, lowCut, lowShelf, highCut, bandPass };

// Raw values "bell", "lowCut", "lowShelf", "highCut", "bandPass"; any other text gives no shape.
QString toText(ParametricEQFilterType type);
template <> std::optional<ParametricEQFilterType> fromText(QStringView text);
// bell, lowCut, lowShelf, highCut, bandPass.
const QList<ParametricEQFilterType>& allParametricEQFilterTypes();
// "Bell", "Low cut", "Low shelf", "High cut", "Band pass".
QString label(ParametricEQFilterType type);
// "Bell", "Low", "Shelf", "High", "Pass": the collapsed shape picker.
QString shortLabel(ParametricEQFilterType type);
// The gain control and the graph's vertical drag apply: bell, lowShelf and bandPass only.
bool gainKnobEnabled(ParametricEQFilterType type);
inline bool graphGainDragEnabled(ParametricEQFilterType type) { return gainKnobEnabled(type); }

namespace ParametricEQSlopes {
// The slopes a band may hold; anything else is stored as the default.
inline constexpr qint64 supported[] = {6, 12, 24, 48};
inline constexpr qint64 defaultSlope = 12;
constexpr bool isSupported(qint64 slope) { return slope == 6 || slope == 12 || slope == 24 || slope == 48; }
constexpr qint64 clamped(qint64 slope) { return isSupported(slope) ? slope : defaultSlope; }
} // namespace ParametricEQSlopes

struct ParametricEQBand {
    QUuid id;
    double frequencyHz = 1000.0;
    double gainDB = 0.0;
    double q = 1.0;
    ParametricEQFilterType filterType = ParametricEQFilterType::bell;
    qint64 slopeDBPerOctave = ParametricEQSlopes::defaultSlope;
    bool isEnabled = false;

    ParametricEQBand() = default;
    // An unsupported slope is stored as 12; nothing else is limited.
    ParametricEQBand(QUuid id, double frequencyHz, double gainDB, double q, ParametricEQFilterType filterType,
                     qint64 slopeDBPerOctave, bool isEnabled)
        : id(id), frequencyHz(frequencyHz), gainDB(gainDB), q(q), filterType(filterType),
          slopeDBPerOctave(ParametricEQSlopes::clamped(slopeDBPerOctave)), isEnabled(isEnabled)
    {
    }

    // Throws JsonDecodingError on a missing required key, a wrong JSON type, an id that is
    // not a UUID or an unknown shape. A missing or null shape is a bell, a missing slope 12.
    static ParametricEQBand fromJson(const QJsonObject& record);
    QJsonObject toJson() const;

    friend bool operator==(const ParametricEQBand&, const ParametricEQBand&) = default;
};

enum class ParametricEQDisplayMode { bandEQ, graphEQ };

// "bandEQ", "graphEQ"; construction from text accepts exactly these.
QString toText(ParametricEQDisplayMode mode);
template <> std::optional<ParametricEQDisplayMode> fromText(QStringView text);
const QList<ParametricEQDisplayMode>& allParametricEQDisplayModes();
// "Band EQ", "Graph EQ".
QString label(ParametricEQDisplayMode mode);
// Stored layouts: the raw values, plus the older "simple" for band mode.
std::optional<ParametricEQDisplayMode> parametricEQDisplayModeFromPersisted(QStringView text);

} // namespace kavro
