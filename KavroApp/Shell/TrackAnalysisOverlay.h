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

class TrackAnalysisOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 420;
    static constexpr int horizontalInset = 28;
    static constexpr int topInset = 16;

    TrackAnalysisOverlay(LibraryModel& model, ThemeController& theme, QWidget* host);

    bool showsPanel() const;
    bool showsCancelButton() const;
    QToolButton* minimizeButton() const { return m_minimize; }
    QPushButton* cancelButton() const { return m_cancel; }
    TrackAnalysisProgressPanel* progressPanel() const { return m_progress; }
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
    QToolButton* m_minimize = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_cancelRow = nullptr;
    QShortcut* m_escape = nullptr; // enabled only while Cancel shows, so Escape reaches others otherwise
    TrackAnalysisProgressPanel* m_progress = nullptr;
};

} // namespace kavro
