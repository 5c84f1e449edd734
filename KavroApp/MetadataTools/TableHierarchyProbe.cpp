/*
 * Logs what item views a window holds, by walking its widget tree each time the marked widget is
 * shown. Attaching or a Show event leads to scheduleScans, which posts delayed scans; each one
 * collects a line per view and writes it to the debug category. The probe is a child of the marked
 * widget and also its event filter, so both end together. The set of windows already seen decides
 * between three scans and one.
 */
#include "KavroApp/MetadataTools/TableHierarchyProbe.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QTreeView>
#include <QWidget>

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

Q_LOGGING_CATEGORY(lcDiagnostics, "kavro.diagnostics", QtWarningMsg)

TableHierarchyProbe::TableHierarchyProbe(QWidget* marked, QString label, Scheduler& scheduler)
    : QObject(marked), m_marked(marked), m_label(std::move(label)), m_scheduler(scheduler)
{
    marked->installEventFilter(this);
    // A widget already on screen sends no new Show event, so its first scans start here.
    if (marked->isVisible())
        scheduleScans(QStringLiteral("attached"));
}

bool TableHierarchyProbe::eventFilter(QObject* watched, QEvent* event)
{
    // A show, not a paint: the walk costs a pass over the whole window.
    if (watched == m_marked && event->type() == QEvent::Show)
        scheduleScans(QStringLiteral("shown"));
    // False lets the event go on to the widget; the probe just watches.
    return false;
}

void TableHierarchyProbe::scheduleScans(const QString& reason)
{
    if (!m_marked)
        return;
    QWidget* window = m_marked->window();
    if (!window || !window->isWindow() || !m_marked->isVisible())
        return;
    // The address serves as a set key and is never turned back into a pointer.
    const auto key = quintptr(window);
    const bool first = !m_scheduledWindows.contains(key);
    m_scheduledWindows.insert(key);
    const QList<double> delays = first ? QList<double>{0.0, 0.2, 1.0} : QList<double>{0.0};
    for (const double delay : delays) {
        // Dropped with the probe; a window that closed meanwhile leaves nothing to walk.
        m_scheduler.post([this, reason, delay, target = QPointer<QWidget>(window)] {
            // The widget may have moved to another window during the delay; the scan queued for
            // the old one is then dropped.
            if (!target || !m_marked || m_marked->window() != target)
                return;
            // Tested when the scan runs, so turning the category on takes effect for scans already
            // queued, and the walk is skipped while it is off.
            if (!lcDiagnostics().isDebugEnabled())
                return;
            const QString delayText = QString::asprintf("%.2f", delay);
            for (const QString& line : scan())
                qCDebug(lcDiagnostics).noquote() << "tableProbe label=" + m_label + " reason=" + reason + " delay=" + delayText
                                                        + " " + line;
        }, delay, this);
    }
}

QStringList TableHierarchyProbe::scan() const
{
    if (!m_marked)
        return {};
    return collectTables(m_marked->window(), QStringLiteral("contentView"));
}

QString TableHierarchyProbe::typeName(const QObject* object)
{
    if (!object)
        return QStringLiteral("nil");
    // For a class that lacks Q_OBJECT this is the name of its nearest base that has it.
    // "kavro::SongList" becomes "SongList".
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

QStringList TableHierarchyProbe::collectTables(QWidget* widget, const QString& path)
{
    QStringList lines;
    if (!widget)
        return lines;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        lines.append(tableDescription(view, path));
    int index = 0;
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        // Child windows such as dialogs are left out and take no index: the children layout,
        // QLabel, QDialog, QTableView give QLabel[0] and QTableView[1].
        if (!childWidget || childWidget->isWindow())
            continue;
        lines += collectTables(childWidget, path + QLatin1Char('>') + typeName(childWidget) + QLatin1Char('[')
                                                + QString::number(index) + QLatin1Char(']'));
        ++index;
    }
    return lines;
}

QString TableHierarchyProbe::tableDescription(QAbstractItemView* view, const QString& path)
{
    QAbstractItemModel* model = view->model();
    // Counted under the view's root index, so a tree reports its top-level rows and not the nested
    // ones.
    const int rows = model ? model->rowCount(view->rootIndex()) : 0;
    const int columns = model ? model->columnCount(view->rootIndex()) : 0;
    return QStringLiteral("class=") + typeName(view) + QStringLiteral(" outline=")
           + (qobject_cast<QTreeView*>(view) ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" rows=")
           + QString::number(rows) + QStringLiteral(" cols=") + QString::number(columns) + QStringLiteral(" delegate=")
           + typeName(view->itemDelegate()) + QStringLiteral(" model=") + typeName(model) + QStringLiteral(" superChain=")
           + enclosingChain(view).join(QLatin1Char('<')) + QStringLiteral(" path=") + path;
}

QStringList TableHierarchyProbe::enclosingChain(QWidget* widget)
{
    QStringList chain;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        chain.append(typeName(w));
        // The window ends the chain, so a dialog's own parent does not appear in it.
        if (w->isWindow())
            break;
    }
    return chain;
}

TableHierarchyProbe* debugNSTableProbe(QWidget* view, const QString& label, Scheduler& scheduler)
{
    // The constructor installs a filter on the view at once, so it must not be null.
    return new TableHierarchyProbe(view, label, scheduler);
}

TableHierarchyProbe* debugNSTableProbe(QWidget* view, const QString& label)
{
    return debugNSTableProbe(view, label, Scheduler::main());
}

} // namespace kavro
