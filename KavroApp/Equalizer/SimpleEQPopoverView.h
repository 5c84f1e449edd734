// The compact equaliser that the extras strip's Equalizer tile opens: on/off, presets, one gain
// strip and on/off button per band, and a way to the full window. A popup: a click outside or
// Escape closes it. While shown it keeps the engine's audio path in step with the on/off switch.
// Main thread.
#pragma once

#include "KavroApp/Equalizer/ParametricEQRoutingFollower.h"

#include <functional>
#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kavro {

class LibraryModel;
class ParametricEQPresetSelector;
class ParametricEQState;
class PlaybackEngine;
class SettingsStore;
class ThemeController;

// One band's vertical gain strip: a track, a level from the middle to the thumb, and the thumb.
// A press or drag sets the gain at the pointer in half-decibel steps.
class SimpleEQGainStrip final : public QWidget {
    Q_OBJECT
public:
    explicit SimpleEQGainStrip(QWidget* parent = nullptr);
    double lower = -12, upper = 12;
    double gainDB = 0;
    QColor accent, track;
    bool allowsDrag = true;
    std::function<void(double)> onGainChanged;
    // The gain a pointer at this height sets, rounded to 0.5 dB.
    double gainAt(double y) const;
    // Sets the gain as a drag would (half-decibel steps, within the range); for assistive tools.
    void stepTo(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class SimpleEQPopoverView final : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QLabel* frequency = nullptr;
        SimpleEQGainStrip* strip = nullptr;
        QLabel* gain = nullptr;
        QToolButton* toggle = nullptr;
    };

    SimpleEQPopoverView(LibraryModel& model, PlaybackEngine& playback, ThemeController& theme, SettingsStore& settings,
                        std::function<void()> onOpenParametricEQ, double stripHeight = 110, double gainLower = -12,
                        double gainUpper = 12, QWidget* parent = nullptr);
    ~SimpleEQPopoverView() override;

    // "250", "2.4k", "16k".
    static QString frequencyLabel(double frequencyHz);
    // "0" below 0.05 dB, else "%+.0f".
    static QString gainLabel(double gainDB);

    // Shows it under (or above, when there is no room below) the anchor, centred on it.
    void popUp(QWidget* anchor);
    void applyPreset(const QString& presetID);

    QCheckBox* enabledSwitch() const { return m_enabled; }
    ParametricEQPresetSelector* presetSelector() const { return m_presets; }
    QPushButton* openWindowButton() const { return m_open; }
    const QList<Column>& columns() const { return m_columns; }
    // Closed by a click outside, Escape or the open-window button.
    std::function<void()> onClosed;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void writeGain(int index, double value);

    LibraryModel& m_model;
    PlaybackEngine& m_playback;
    ParametricEQState& m_state;
    ThemeController& m_theme;
    SettingsStore& m_settings;
    std::function<void()> m_onOpenParametricEQ;
    double m_lower, m_upper;
    QCheckBox* m_enabled = nullptr;
    ParametricEQPresetSelector* m_presets = nullptr;
    QWidget* m_bandsRow = nullptr;
    QList<Column> m_columns;
    QPushButton* m_open = nullptr;
    ParametricEQRoutingFollower::ViewFollow m_routingFollow{m_playback};
};

} // namespace kavro
