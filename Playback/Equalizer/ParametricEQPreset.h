// Presets of the equaliser: a slot is a band without an id; a preset names eight presetSlots. The ten
// factory presets are built in; the one custom preset wraps presetSlots the state saved. Any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

struct ParametricEQBandPreset {
    bool isEnabled = false;
    ParametricEQFilterType filterType = ParametricEQFilterType::bell;
    double frequencyHz = 1000.0;
    double gainDB = 0.0;
    double q = 1.0;
    qint64 slopeDBPerOctave = ParametricEQSlopes::defaultSlope;

    ParametricEQBandPreset() = default;
    // Stores all six values unchanged.
    ParametricEQBandPreset(bool isEnabled, ParametricEQFilterType filterType, double frequencyHz, double gainDB,
                           double q, qint64 slopeDBPerOctave)
        : isEnabled(isEnabled), filterType(filterType), frequencyHz(frequencyHz), gainDB(gainDB), q(q),
          slopeDBPerOctave(slopeDBPerOctave)
    {
    }
    explicit ParametricEQBandPreset(const ParametricEQBand& band)
        : ParametricEQBandPreset(band.isEnabled, band.filterType, band.frequencyHz, band.gainDB, band.q,
                                 band.slopeDBPerOctave)
    {
    }

    // Through the band's constructor: an unsupported slope becomes 12, nothing else is limited.
    ParametricEQBand makeBand(QUuid id) const
    {
        return ParametricEQBand(id, frequencyHz, gainDB, q, filterType, slopeDBPerOctave, isEnabled);
    }

    // All six keys are required; throws JsonDecodingError otherwise. No value is limited.
    static ParametricEQBandPreset fromJson(const QJsonObject& record);
    QJsonObject toJson() const;

    friend bool operator==(const ParametricEQBandPreset&, const ParametricEQBandPreset&) = default;
};

struct ParametricEQPreset {
    QString id;
    QString name;
    QList<ParametricEQBandPreset> presetSlots; // exactly eight, slot i for band i ("slots" is a Qt keyword)

    static inline const QString customID = QStringLiteral("custom");
    static inline const QString customDisplayName = QStringLiteral("Custom");

    static ParametricEQPreset custom(const QList<ParametricEQBandPreset>& presetSlots);

    static const ParametricEQPreset& factory();
    static const ParametricEQPreset& bassBoost();
    static const ParametricEQPreset& trebleBoost();
    static const ParametricEQPreset& kavroCurve();
    static const ParametricEQPreset& warmth();
    static const ParametricEQPreset& cutMud();
    static const ParametricEQPreset& presence();
    static const ParametricEQPreset& phone();
    static const ParametricEQPreset& subtleMaster();
    static const ParametricEQPreset& vocal();
    // The ten, in menu order; the custom preset is never among them.
    static const QList<ParametricEQPreset>& factoryPresets();
    static const QList<ParametricEQPreset>& all() { return factoryPresets(); }

    // The factory preset with this id; "custom" and unknown ids give none.
    static std::optional<ParametricEQPreset> withID(const QString& id);
    static bool isCustomID(const QString& id) { return id == customID; }

    friend bool operator==(const ParametricEQPreset&, const ParametricEQPreset&) = default;
};

} // namespace kavro
