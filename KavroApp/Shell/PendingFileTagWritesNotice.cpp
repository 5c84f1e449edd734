/*
 * Mirrors the model's optional notice in the strip: both model signals lead to the same refresh,
 * and a click on Retry only asks the model to resume, leaving the strip as it is until the model
 * signals a change.
 */
#include "KavroApp/Shell/PendingFileTagWritesNotice.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QPushButton>

namespace kavro {

PendingFileTagWritesNotice::PendingFileTagWritesNotice(BrowseEnvironment& environment, QWidget* parent)
    : NoticeStrip(environment, QStringLiteral("pendingFileTagWritesNotice"), parent)
{
    m_retry = addButton(tr("Retry"), QStringLiteral("pendingFileTagWritesRetry"));
    LibraryModel& model = environment.model();
    connect(m_retry, &QPushButton::clicked, this, [&model] { (void)model.resumePendingFileTagWrites(); });
    connect(&model, &LibraryModel::pendingFileTagWritesNoticeChanged, this, &PendingFileTagWritesNotice::refresh);
    connect(&model, &LibraryModel::pendingFileTagWritesRetryableChanged, this, &PendingFileTagWritesNotice::refresh);
    // The signals report later changes only, so a notice the model already holds is picked up
    // here.
    refresh();
}

void PendingFileTagWritesNotice::refresh()
{
    const LibraryModel& model = environment().model();
    const std::optional<QString>& notice = model.pendingFileTagWritesNotice();
    // A notice without a possible retry still shows, with the button disabled.
    m_retry->setEnabled(notice && model.pendingFileTagWritesRetryable());
    present(notice);
}

} // namespace kavro
