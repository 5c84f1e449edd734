// The floating progress panel over the main content while library work runs after start-up: the
// shared progress block and, while files are indexed or imported, Cancel (Escape). It takes clicks
// only while Cancel shows; during the artwork warm clicks reach the content. Main thread.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "KavroApp/Support/IndexingStatusViews.h"

class QPushButton;

namespace kavro {

class LibraryModel;

class IndexingOverlay final : public QWidget {
    Q_OBJECT
public:
    IndexingOverlay(LibraryModel& model, QWidget* parent = nullptr, const Clock& clock = Clock::system());

    bool showsPanel() const;
    bool showsCancelButton() const;
    IndexingProgressPanel* progressPanel() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* card() const { return m_card; }
    // Kavro Support's perf panel below the progress; null elsewhere and before the first run shows.
    QWidget* perfPanel() const { return m_perfPanel; }

    // Progress reports redraw the panel at most this often: each redraw repaints the content under
    // the translucent card, and reads report many times a frame's worth each second.
    static constexpr int kProgressRedrawIntervalMs = 200;

private:
    void refresh();
    void refreshProgress();

    LibraryModel& m_model;
    const Clock& m_clock;
    QWidget* m_card = nullptr;
    IndexingProgressPanel* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_perfPanel = nullptr;
    QElapsedTimer m_sinceRedraw;
    QTimer m_pendingRedraw;
    IndexingPhase m_drawnPhase = IndexingPhase::idle;
};

} // namespace kavro
