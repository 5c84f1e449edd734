// The card that says a queue item could not be played: the track, the engine's reason, whether
// playback already moved on, and what helps (show the file in the file manager, remove the track,
// play the next entry, export a diagnostic report, OK). Shown by the root view while the model
// holds a failure; it never clears the failure itself: closing goes through onDismiss. Main thread.
#pragma once

#include "KavroApp/Model/PlaybackFailurePresentation.h"
#include "KavroApp/Theme/CardOverlay.h"

class QLabel;

namespace kavro {

class BarSymbolButton;
class BrowseEnvironment;

class PlaybackFailureOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr int cardWidth = 460;

    PlaybackFailureOverlay(BrowseEnvironment& environment, const PlaybackFailurePresentation& presentation, QWidget* parent);

    const PlaybackFailurePresentation& presentation() const noexcept { return m_presentation; }
    // A newer failure: the card's content changes in place.
    void setPresentation(const PlaybackFailurePresentation& presentation);

    // The trimmed artist and album joined by " · "; "Unknown artist" when both are blank.
    static QString trackMetadataLine(const Track& track);

    // The diagnostic report export (CrashReportExportFlow when it is available); while there is
    // none the button is disabled.
    std::function<void()> exportDiagnosticReport;
    void refreshExportAvailability();

    // The action buttons by title ("Show in File Manager", "Remove from Library…", "Play Next",
    // "Export Diagnostic Report…", "OK"); null when not shown.
    QAbstractButton* button(const QString& title) const;
    QLabel* messageLabel() const { return m_message; }
    QLabel* fileNameLabel() const { return m_fileName; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void refreshTheme();

    BrowseEnvironment& m_environment;
    PlaybackFailurePresentation m_presentation;
    QWidget* m_cardWidget = nullptr;
    QLabel* m_heading = nullptr;
    BarSymbolButton* m_close = nullptr;
    QWidget* m_trackBlock = nullptr;
    QLabel* m_trackTitle = nullptr;
    QLabel* m_trackLine = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_skipped = nullptr;
    QWidget* m_firstRow = nullptr;
    CardActionButton* m_reveal = nullptr;
    CardActionButton* m_remove = nullptr;
    CardActionButton* m_playNext = nullptr;
    CardActionButton* m_export = nullptr;
    CardActionButton* m_ok = nullptr;
};

} // namespace kavro
