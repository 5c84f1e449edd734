// The strip at the top of the main content that names an import into the Kavro Library a killed
// run cut short, with Resume (copy the rest, then list and tie everything) and Remove the copies
// (take back what it copied). Shown while the model holds such a notice. Main thread.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace kavro {

class BrowseEnvironment;

class InterruptedImportNotice final : public QFrame {
    Q_OBJECT
public:
    InterruptedImportNotice(BrowseEnvironment& environment, QWidget* parent);

    QLabel* sentence() const { return m_sentence; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* removeButton() const { return m_remove; }

private:
    void refresh();
    void applyTokens();

    BrowseEnvironment& m_environment;
    QLabel* m_sentence = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace kavro
