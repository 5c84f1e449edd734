// The "Library database check" of the support build's General pane: checks the library database,
// repairs it keeping every row, or replaces a damaged file, all through the model (which releases
// the library, works on a worker and reopens it), and explains the outcome with result cards and
// what to try next. Keeps the last report and result for as long as it lives. Main thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "LibraryCore/Session/LibraryDatabaseRecovery.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class ElidedLine;

class LibraryModel;

class LibraryHealthCheckSection final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryHealthCheckSection(LibraryModel& library, QWidget* parent = nullptr);

    void runCheck();
    void runRecovery();
    void runReset();

    // The library.sqlite path of the running flavour; absent when it cannot be resolved.
    static std::optional<QString> libraryDatabasePath();
    QString technicalDetailsForCopy() const;
    bool suggestsDatabaseFileReset() const;
    // The "What to try" lines of a report, heading first.
    QStringList recommendations(const LibraryHealthReport& report) const;
    // Title and colour of the check result card by status.
    static QString statusTitle(LibraryHealthReport::OverallStatus status);
    static QColor statusColor(LibraryHealthReport::OverallStatus status, const QColor& secondary);

    const std::optional<LibraryHealthReport>& report() const noexcept { return m_report; }
    const std::optional<LibraryDatabaseRecoveryResult>& recoveryResult() const noexcept { return m_recoveryResult; }
    bool isRunning() const noexcept { return m_isRunning; }
    bool isRecovering() const noexcept { return m_isRecovering; }
    bool isResetting() const noexcept { return m_isResetting; }
    QPushButton* checkButton() const { return m_check; }
    QPushButton* repairButton() const { return m_repair; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* resetButton() const { return m_reset; }
    QMessageBox* confirmation() const { return m_confirmation; }

    // Lays the section out for the current state (also on every observed change of the model).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm(bool reset);
    QWidget* card(const QColor& background, int spacing);
    QWidget* reportCard(const LibraryHealthReport& report);
    QWidget* recoveryResultCard(const LibraryDatabaseRecoveryResult& result);
    QWidget* progressCard(const LibraryDatabaseRecoveryProgress& progress);
    QWidget* launchFailureBanner(const QString& message);
    QWidget* busyRow(const QString& text);
    QLabel* text(const QString& content, QWidget* parent, int pointSize, bool secondary = true, QFont::Weight weight = QFont::Normal);
    QColor secondaryColor() const;

    LibraryModel& m_library;
    std::optional<LibraryHealthReport> m_report;
    std::optional<LibraryDatabaseRecoveryResult> m_recoveryResult;
    bool m_isRunning = false;
    bool m_isRecovering = false;
    bool m_isResetting = false;
    std::optional<QDateTime> m_lastCheckedAt;

    QVBoxLayout* m_dynamic = nullptr; // everything below the buttons, rebuilt by refresh()
    QWidget* m_dynamicHost = nullptr;
    ElidedLine* m_path = nullptr; // the database path, cut in its middle to the pane's width
    QWidget* m_bannerHost = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_repair = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_reset = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace kavro
