// The strip at the top of the main content that names the tag writes an earlier run's fixes still
// owe their files, with Retry. Shown while the model holds such a notice; Retry is enabled only
// when it can write (writing into files allowed, no retry running). Main thread.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace kavro {

class BrowseEnvironment;

class PendingFileTagWritesNotice final : public QFrame {
    Q_OBJECT
public:
    PendingFileTagWritesNotice(BrowseEnvironment& environment, QWidget* parent);

    QLabel* sentence() const { return m_sentence; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();
    void applyTokens();

    BrowseEnvironment& m_environment;
    QLabel* m_sentence = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace kavro
