// The progress block of library work (indexing, importing, artwork warming), shared by the indexing
// overlay and the library folder settings: what it shows is worked out as a plain description first
// (testable without widgets), then drawn by IndexingProgressPanel. Main thread.
#pragma once

#include <optional>
#include <QString>
#include <QWidget>

#include "KavroApp/Model/IndexingCoordinator.h"
#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Support/Clock.h"

class QLabel;
class QProgressBar;

namespace kavro {

class ThemeController;

namespace IndexingStatusViews {

struct MainProgress {
    enum class Kind { determinate, indeterminate, fileRow };
    Kind kind = Kind::indeterminate;
    QString title;
    double fraction = 0;      // determinate and file rows
    QString remainingTime;    // file rows only
    friend bool operator==(const MainProgress&, const MainProgress&) = default;
};

struct Panel {
    MainProgress main;
    std::optional<QString> detailLine;
    std::optional<QString> rateLine;
    friend bool operator==(const Panel&, const Panel&) = default;
};

// The whole block for one state of the coordinator; the remaining time reads the clock.
Panel describe(const IndexingProgress& progress, bool isWarmingArtwork,
               const IndexingCoordinator::OptionalWarmProgress& artworkWarmProgress, const Clock& clock = Clock::system());
// "Scanning 3/10", "Importing 3/10" or "Indexing 3/10".
QString fileProgressTitle(const IndexingProgress& progress);

} // namespace IndexingStatusViews

// Draws one described block: the main bar with its title (and remaining time), the detail line and
// the rate line; a line that is not described takes no space.
class IndexingProgressPanel final : public QWidget {
    Q_OBJECT
public:
    explicit IndexingProgressPanel(QWidget* parent = nullptr);
    void setPanel(const IndexingStatusViews::Panel& panel);
    const IndexingStatusViews::Panel& panel() const noexcept { return m_panel; }

private:
    IndexingStatusViews::Panel m_panel;
    QLabel* m_title = nullptr;
    QLabel* m_remaining = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_rate = nullptr;
};

} // namespace kavro
