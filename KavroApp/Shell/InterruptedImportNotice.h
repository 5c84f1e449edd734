// The strip that names an import into the Kavro Library a killed run cut short, with Resume (copy
// the rest, then list and tie everything) and Remove the copies (take back what it copied). Shown
// while the model holds such a notice. Main thread.
#pragma once

#include "KavroApp/Shell/NoticeStrip.h"

namespace kavro {

class InterruptedImportNotice final : public NoticeStrip {
    Q_OBJECT
public:
    InterruptedImportNotice(BrowseEnvironment& environment, QWidget* parent);

    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* removeButton() const { return m_remove; }

private:
    QPushButton* m_resume = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace kavro
