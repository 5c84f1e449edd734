#include "KavroApp/Settings/GeneralSettingsPane.h"

#include "KavroApp/Settings/LibraryHealthCheckSection.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavro {

GeneralSettingsPane::GeneralSettingsPane(LibraryModel& library, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("generalSettingsPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    if (!KavroAppStorage::isSupportApp()) {
        form->addSection(tr("General"))->addWidget(SettingsForm::caption(tr("Nothing to set here yet.")));
        return;
    }
    QVBoxLayout* section = form->addSection(
        tr("Library database check"),
        tr("Support-only. Confirms migrations v10, v11, and v14 ran and browse foreign keys cover visible tracks."));
    m_healthCheck = new LibraryHealthCheckSection(library);
    section->addWidget(m_healthCheck);
}

} // namespace kavro
