// The strip at the top of the main content that names the tag writes an earlier run's fixes still
// owe their files, with Retry. Shown while the model holds such a notice; Retry is enabled only
// when it can write (writing into files allowed, no retry running). Main thread.
#pragma once

#include "KavroApp/Shell/NoticeStrip.h"

namespace kavro {

class PendingFileTagWritesNotice final : public NoticeStrip {
    Q_OBJECT
public:
    PendingFileTagWritesNotice(BrowseEnvironment& environment, QWidget* parent);

    QPushButton* retryButton() const { return m_retry; }

private:
    void refresh();

    QPushButton* m_retry = nullptr;
};

} // namespace kavro
