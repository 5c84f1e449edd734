/*
 * Connects the strip's two buttons to the library model's resume and remove calls, and shows
 * whatever notice the model holds, on each change signal and once during construction.
 */
#include "KavroApp/Shell/InterruptedImportNotice.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QPushButton>

namespace kavro {

InterruptedImportNotice::InterruptedImportNotice(BrowseEnvironment& environment, QWidget* parent)
    : NoticeStrip(environment, QStringLiteral("interruptedImportNotice"), parent)
{
    m_resume = addButton(tr("Resume"), QStringLiteral("interruptedImportResume"));
    m_remove = addButton(tr("Remove the copies"), QStringLiteral("interruptedImportRemove"));
    LibraryModel& model = environment.model();
    connect(m_resume, &QPushButton::clicked, this, [&model] { model.resumeInterruptedImport(); });
    connect(m_remove, &QPushButton::clicked, this, [&model] { model.removeInterruptedImportCopies(); });
    connect(&model, &LibraryModel::interruptedImportNoticeChanged, this,
            [this, &model] { present(model.interruptedImportNotice()); });
    // The signal reports later changes only, so a notice the model already holds when the strip is
    // built is presented here.
    present(model.interruptedImportNotice());
}

} // namespace kavro
