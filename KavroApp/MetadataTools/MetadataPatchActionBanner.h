// The outcome of the last metadata action, shown in the Fix metadata and Metadata Review windows:
// the failed apply's message in orange with "Dismiss", else the status line, with "View change…"
// opening the change history on the batch the last apply wrote. It only reads the model's three
// outcome properties and takes no room when there is nothing to say. Main thread.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kavro {

class LibraryModel;
class RoundedPanel;

class MetadataPatchActionBanner final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { none, error, status };

    explicit MetadataPatchActionBanner(LibraryModel& model, QWidget* parent = nullptr);

    Kind kind() const noexcept { return m_kind; }
    // The symbol drawn beside the message ("exclamationmark.triangle", "clock.arrow.circlepath" or
    // "checkmark.circle"); empty with no banner.
    const QString& symbolName() const noexcept { return m_symbolName; }
    QLabel* messageLabel() const noexcept { return m_message; }
    QPushButton* dismissButton() const noexcept { return m_dismiss; }
    QPushButton* viewChangeButton() const noexcept { return m_viewChange; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    LibraryModel& m_model;
    Kind m_kind = Kind::none;
    QString m_symbolName;
    RoundedPanel* m_panel;
    QLabel* m_symbol;
    QLabel* m_message;
    QPushButton* m_dismiss;
    QPushButton* m_viewChange;
};

} // namespace kavro
