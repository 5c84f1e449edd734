/*
 * Builds the item lists of the Library and Help menus on demand. Each menu object hands
 * CommandMenu a callback that makes its items afresh, so the setters only store their function and
 * call refresh() to have the enabled states worked out again. The actions themselves live
 * elsewhere: in the model's window actions, the updater and the export function.
 */
#include "KavroApp/Shell/LibraryCommandsMenu.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroSoftwareUpdater.h"

namespace kavro {

namespace {

CommandMenuItem item(const char16_t* title, bool enabled, std::function<void()> run)
{
    CommandMenuItem i;
    i.title = QString::fromUtf16(title);
    i.enabled = enabled;
    i.run = std::move(run);
    return i;
}

} // namespace

// The callback captures this, so the menu must not ask for items after this object is gone.
LibraryCommandsMenu::LibraryCommandsMenu(LibraryModel& library, QWidget* parent) : QObject(parent), m_library(library)
{
    m_menu = new CommandMenu(QStringLiteral("Library"), [this] { return items(); }, parent);
    m_menu->setObjectName(QStringLiteral("libraryMenu"));
}

void LibraryCommandsMenu::setWindowAvailable(std::function<bool(const QString&)> available)
{
    m_windowAvailable = std::move(available);
    m_menu->refresh();
}

QList<CommandMenuItem> LibraryCommandsMenu::items()
{
    LibraryModel* m = &m_library;
    // Until setWindowAvailable() has supplied a function, this answers false and all three items
    // are disabled.
    const auto available = [this](const char16_t* identifier) {
        return m_windowAvailable && m_windowAvailable(QString::fromUtf16(identifier));
    };
    // The model's action is read when the item is chosen, so one assigned after the menu was built
    // still works; an unset one does nothing.
    const auto run = [](const LibraryModel::Action& action) {
        if (action)
            action();
    };
    return {
        item(u"Review Metadata\u2026", available(u"metadataReview"), [m, run] { run(m->openMetadataReviewWindowAction); }),
        item(u"Fix metadata\u2026", available(u"fixMetadata"), [m, run] { run(m->openFixMetadataWindowAction); }),
        item(u"Recent metadata changes\u2026", available(u"metadataPatchHistory"),
             [m, run] { run(m->openMetadataPatchHistoryWindowAction); }),
    };
}

CrashReportCommandsMenu::CrashReportCommandsMenu(LibraryModel&, PlaybackEngine&, QWidget* parent) : QObject(parent)
{
    // Read once here and captured by value, while the export function is read from the member at
    // each rebuild and can therefore be set later.
    const bool updates = KavroSoftwareUpdater::isAvailable();
    m_menu = new CommandMenu(QStringLiteral("Help"), [this, updates] { return items(updates, m_exportCrashReport); }, parent);
    m_menu->setObjectName(QStringLiteral("helpMenu"));
}

void CrashReportCommandsMenu::setExportCrashReportAction(std::function<void()> action)
{
    m_exportCrashReport = std::move(action);
    m_menu->refresh();
}

QList<CommandMenuItem> CrashReportCommandsMenu::items(bool updatesAvailable, const std::function<void()>& exportCrashReport)
{
    QList<CommandMenuItem> list;
    // Decided once per build of the menu: without updates neither the item nor its divider exists.
    if (updatesAvailable) {
        list.append(item(u"Check for Updates\u2026", true, [] { KavroSoftwareUpdater::checkForUpdates(); }));
        list.append(CommandMenuItem::divider());
    }
    // An empty export function serves as the disabled state: bool(exportCrashReport) is then
    // false.
    CommandMenuItem crash = item(u"Export Crash Report\u2026", bool(exportCrashReport), exportCrashReport);
    crash.shortcut = KeyboardShortcuts::Command::exportCrashReport;
    list.append(crash);
    return list;
}

} // namespace kavro
