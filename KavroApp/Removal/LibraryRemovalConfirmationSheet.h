// The confirmation of a removal from the library, over the whole main window: a 0.24 black backdrop
// that blocks the window beneath and dismisses on a click or Escape (not while the removal runs), and
// the 400-wide panel that says what goes (one track, an album, albums, an artist's or a genre's
// tracks), where its files live (provenance marks, the managed-copy notice), offers to delete the
// linked-folder files too, shows the running removal's progress and a failure, and ends with Cancel
// and the confirm button. The host (the root view) shows it while the model's activeRemovalRequest
// is set. Main thread.
#pragma once

#include <optional>
#include <QPointer>

#include "KavroApp/Theme/CardOverlay.h"
#include "KavroApp/Model/LibraryRemovalCoordinator.h"
#include "KavroTheme/ThemeTokens.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace kavro {

class LibraryModel;
class LibraryProvenanceMark;

// The sheet's texts from the request, the plan's counts and the coordinator; pure.
namespace LibraryRemovalConfirmationTexts {
QString title(int kavroLibraryCount);
QString message(const LibraryRemovalRequest& request);
QString kavroLibraryNotice(int kavroLibraryCount);
QString deviceLocalToggleLabel(int deviceLocalCount);
// Why the linked files cannot be deleted, when some lie under no folder confirmed on this computer.
QString deviceLocalOutOfReachNote(int outOfReachCount, int deviceLocalCount);
QString confirmButtonTitle(bool isWorking, const std::optional<QString>& progressSummary, int kavroLibraryCount,
                           bool deleteDeviceLocalFiles);
} // namespace LibraryRemovalConfirmationTexts

class LibraryRemovalConfirmationSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    LibraryRemovalConfirmationSheet(LibraryModel& model, const LibraryRemovalRequest& request,
                                    LibraryRemovalCoordinator& coordinator, const ThemeTokens& tokens, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    // The confirm button's action: starts the removal unless one runs.
    void confirm();

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* noticeLabel() const { return m_notice; }
    QCheckBox* deviceLocalToggle() const { return m_toggle; }
    QLabel* deviceLocalNote() const { return m_toggleNote; }
    QLabel* errorLabel() const { return m_error; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressLabel; }
    CardActionButton* cancelButton() const { return m_cancel; }
    CardActionButton* confirmButton() const { return m_confirm; }
    QList<LibraryProvenanceMark*> marks() const { return m_marks; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    LibraryModel& m_model;
    LibraryRemovalRequest m_request;
    QPointer<LibraryRemovalCoordinator> m_coordinator;
    ThemeTokens m_tokens;
    std::optional<QString> m_actionError;
    QList<LibraryProvenanceMark*> m_marks;
    QLabel* m_trash = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_notice = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_toggleNote = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_progressBlock = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_progressSummary = nullptr;
    CardActionButton* m_cancel = nullptr;
    CardActionButton* m_confirm = nullptr;
};

class LibraryRemovalConfirmationOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr double backdropOpacity = 0.24;
    LibraryRemovalConfirmationOverlay(LibraryModel& model, const LibraryRemovalRequest& request,
                                      LibraryRemovalCoordinator& coordinator, const ThemeTokens& tokens, QWidget* parent);
    LibraryRemovalConfirmationSheet* sheet() const { return m_sheet; }
    const LibraryRemovalRequest& request() const noexcept { return m_request; }
    void setTokens(const ThemeTokens& tokens) { m_sheet->setTokens(tokens); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LibraryRemovalRequest m_request;
    LibraryRemovalConfirmationSheet* m_sheet;
};

} // namespace kavro
