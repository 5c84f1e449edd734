// The floating panel of a running analysis drain at the top centre of the window's content: the
// title with a minimise button, the progress block and Cancel (also Escape). Shows only once
// start-up is ready, while a drain runs and the user has not minimised it to the sidebar's capsule.
// The panel is the whole widget, so clicks beside it reach the content. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class QShortcut;
class QToolButton;

namespace kavro {

class LibraryModel;
class ThemeController;
class TrackAnalysisProgressPanel;

// The panel inside its rounded corners, opaque: the content beneath is not repainted for it, nor it
// for the content. A child that changes while the panel shows (a progress text) is grounded: drawn
// opaque over the same material, so its repaint starts at it and not at the window.
class TrackAnalysisOverlayBody final : public QWidget {
    Q_OBJECT
public:
    TrackAnalysisOverlayBody(ThemeController& theme, QWidget* parent);

    void ground(QWidget* child);
    // After a theme change: opaque children are not repainted with their parent.
    void repaintMaterial();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    QList<QPointer<QWidget>> m_grounded;
};

class TrackAnalysisOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 420;
    static constexpr int horizontalInset = 28;
    static constexpr int topInset = 16;
    static constexpr int cornerRadius = 12;
    // The body starts past the corners' arcs (the shape is inset half a pixel) and the 1-px edge.
    static constexpr int bodyInset = cornerRadius + 1;

    TrackAnalysisOverlay(LibraryModel& model, ThemeController& theme, QWidget* host);

    bool showsPanel() const;
    bool showsCancelButton() const;
    QToolButton* minimizeButton() const { return m_minimize; }
    QPushButton* cancelButton() const { return m_cancel; }
    TrackAnalysisProgressPanel* progressPanel() const { return m_progress; }
    TrackAnalysisOverlayBody* body() const { return m_body; }
    // Follows the model and the coordinator; placed in the host's top centre.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void applyTheme();

    LibraryModel& m_model;
    ThemeController& m_theme;
    QPointer<QWidget> m_host;
    TrackAnalysisOverlayBody* m_body = nullptr;
    QToolButton* m_minimize = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_cancelRow = nullptr;
    QShortcut* m_escape = nullptr; // enabled only while Cancel shows, so Escape reaches others otherwise
    TrackAnalysisProgressPanel* m_progress = nullptr;
};

} // namespace kavro
