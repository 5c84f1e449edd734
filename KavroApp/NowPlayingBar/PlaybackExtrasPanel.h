// The extras strip: one row of tiles above the playback bar, 63 high: Equalizer, Visualizer and
// Output. (Linux has no system route picker: network speakers already list under Output.) It tells
// its session when the pointer is over it, which holds off the strip's auto-collapse. Built the
// first time the strip opens and kept. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;
class PlaybackExtrasPanelSession;
class PlaybackOutputDevicePicker;
class SettingsStore;
class SimpleEQPopoverView;

// A tile: a 22-high icon over a one-line caption, 76 wide, with a rounded hover fill.
class PlaybackExtrasTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tileWidth = 76;

    PlaybackExtrasTile(BrowseEnvironment& environment, const QString& objectName, const QString& title, const QString& symbol,
                       QWidget* parent);
    bool isHovered() const noexcept { return m_hovered; }
    // A dimmed tile draws at 35 % and lets the pointer through.
    void setDimmed(bool dimmed);
    bool isDimmed() const noexcept { return m_dimmed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    QString m_symbol;
    bool m_hovered = false;
    bool m_dimmed = false;
};

class PlaybackExtrasPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 63;

    PlaybackExtrasPanel(BrowseEnvironment& environment, PlaybackExtrasPanelSession& session, SettingsStore& settings,
                        QWidget* parent = nullptr);

    PlaybackExtrasTile* equalizerTile() const { return m_equalizer; }
    PlaybackExtrasTile* visualizerTile() const { return m_visualizer; }
    PlaybackOutputDevicePicker* outputTile() const { return m_output; }
    QSize sizeHint() const override { return {600, stripHeight}; }
    // The Equalizer tile's popover is open; the tile toggles it while the equaliser feature is on.
    bool isEqualizerPopoverShown() const noexcept { return m_isEqualizerPopoverShown; }
    void setEqualizerPopoverShown(bool shown);
    SimpleEQPopoverView* equalizerPopover() const { return m_equalizerPopover; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEqualizer();

    BrowseEnvironment& m_environment;
    PlaybackExtrasPanelSession& m_session;
    SettingsStore& m_settings;
    PlaybackExtrasTile* m_equalizer = nullptr;
    PlaybackExtrasTile* m_visualizer = nullptr;
    PlaybackOutputDevicePicker* m_output = nullptr;
    SimpleEQPopoverView* m_equalizerPopover = nullptr;
    bool m_isEqualizerPopoverShown = false;
};

} // namespace kavro
