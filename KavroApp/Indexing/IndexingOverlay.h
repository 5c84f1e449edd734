// The floating progress panel over the main content while library work runs after start-up: the
// shared progress block and, while files are indexed or imported, Cancel (Escape). It takes clicks
// only while Cancel shows; during the artwork warm clicks reach the content. Main thread.
#pragma once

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

private:
    void refresh();

    LibraryModel& m_model;
    const Clock& m_clock;
    QWidget* m_card = nullptr;
    IndexingProgressPanel* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_perfPanel = nullptr;
};

} // namespace kavro
