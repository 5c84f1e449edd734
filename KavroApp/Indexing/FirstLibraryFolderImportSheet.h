// The question asked once before the first music folder is added: copy added music into the Kavro
// Library or index it where it lies. Shown window-modal over the main window while the model holds
// a first-folder prompt; OK records the import settings as they stand at the press, Cancel (also
// Escape or closing the sheet) stops the add and asks again next time. Main thread.
#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace kavro {

class LibraryModel;

class FirstLibraryFolderImportSheet final : public QDialog {
    Q_OBJECT
public:
    explicit FirstLibraryFolderImportSheet(LibraryModel& model, QWidget* parent = nullptr);

    // Where the import controls (the copy switch and its settings) go.
    QVBoxLayout* importControlsSlot() const { return m_controlsSlot; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Closes without answering: the model already cleared the question.
    void dismiss();

    void accept() override;
    void reject() override;

private:
    LibraryModel& m_model;
    QVBoxLayout* m_controlsSlot = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_answered = false;
};

} // namespace kavro
