// The card that tells the user the library database is damaged, before anything touches it, and
// offers its recovery: the damaged file is kept as a backup beside the new one and every track that
// can still be read is carried over. Shows the recovery's progress and then its outcome. Mounted by
// the root view while the model reports the damage; it stays until the user has read the outcome
// (OK). A click beside the card does not close it. Main thread.
#pragma once

#include <optional>
#include <QPointer>

#include "KavroApp/Theme/CardOverlay.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"

class QLabel;
class QProgressBar;

namespace kavro {

class BrowseEnvironment;
class LibraryModel;

class LibraryDamagedOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr int cardWidth = 480;

    LibraryDamagedOverlay(BrowseEnvironment& environment, LibraryModel& model, QWidget* parent);

    // Whether the outcome of a finished recovery is on the card (the overlay then waits for OK).
    bool showsOutcome() const noexcept { return m_outcome.has_value(); }
    bool isRecovering() const noexcept { return m_running; }

    QAbstractButton* recoverButton() const { return m_recover; }
    QAbstractButton* okButton() const { return m_ok; }
    QLabel* messageLabel() const { return m_message; }
    // The outcome's "Locate Folder…" buttons, one per folder the recovery made again.
    QList<QAbstractButton*> locateButtons() const;
    QLabel* statusLabel() const { return m_status; }

    // The sentence for a damage reason SQLite gave.
    static QString damageMessage(const QString& reason);

private:
    void startRecovery();
    void refresh();
    void refreshTheme();

    BrowseEnvironment& m_environment;
    LibraryModel& m_model;
    bool m_running = false;
    std::optional<LibraryDatabaseRecoveryResult> m_outcome;
    std::optional<QString> m_failure; // why the last recovery did not end the damage
    QWidget* m_cardWidget = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    CardActionButton* m_recover = nullptr;
    CardActionButton* m_ok = nullptr;
    // The folders made again, each with its place and a Locate Folder… button.
    QWidget* m_folders = nullptr;
    void refreshFolders();
};

} // namespace kavro
