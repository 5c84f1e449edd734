// The framed card around the response plot: "EQ curve" with the count of enabled bands above the
// plot, the plot built from the equaliser's state, and an optional overlay over the plot's bottom.
// The plot's edits go straight to the state. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <optional>

#include <QWidget>

class QLabel;

namespace kavro {

class ParametricEQGraphView;
class ParametricEQState;
class PlaybackEngine;
class ThemeController;

class ParametricEQCurveGraphSection final : public QWidget {
    Q_OBJECT
public:
    // The overlay (may be null) is laid over the bottom of the plot, centred.
    ParametricEQCurveGraphSection(ParametricEQState& state, PlaybackEngine& playback, ThemeController& theme,
                                  double plotBottomInset, QWidget* overlay = nullptr, QWidget* parent = nullptr);

    ParametricEQGraphView* graph() const { return m_graph; }
    QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOverlay();

    ParametricEQState& m_state;
    ThemeController& m_theme;
    double m_plotBottomInset;
    QWidget* m_plotArea = nullptr;
    ParametricEQGraphView* m_graph = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    // The card paints from the theme alone; a band edit must not repaint it and the plot inside.
    std::optional<ThemeTokens> m_paintedTheme;
};

} // namespace kavro
