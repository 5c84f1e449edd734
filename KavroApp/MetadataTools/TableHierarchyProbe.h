// A diagnostic walk of a window's item views: when the marked widget's window is first shown it
// describes every QAbstractItemView in it (class, rows, columns, model and delegate types, the
// chain of parents, the path by child index) at 0, 0.2 and 1.0 s, and once more at each later
// showing, never on a repaint. The lines go to the "kavro.diagnostics" logging category, off by
// default (QT_LOGGING_RULES="kavro.diagnostics.debug=true" turns it on). Main thread.
#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace kavro {

class Scheduler;

Q_DECLARE_LOGGING_CATEGORY(lcDiagnostics)

class TableHierarchyProbe final : public QObject {
    Q_OBJECT

public:
    TableHierarchyProbe(QWidget* marked, QString label, Scheduler& scheduler);

    const QString& label() const noexcept { return m_label; }

    // Queues the scans for the marked widget's window: three the first time, one after that.
    void scheduleScans(const QString& reason);
    // The descriptions of the window's item views now (empty when the marked widget has no window).
    QStringList scan() const;

    // Depth first, parent before children; the path of a child is the parent's, ">", its
    // unqualified class name and "[index]" among the parent's child widgets.
    static QStringList collectTables(QWidget* widget, const QString& path);
    static QString tableDescription(QAbstractItemView* view, const QString& path);
    // The widget's own class first, then each parent's up to the window.
    static QStringList enclosingChain(QWidget* widget);
    static QString typeName(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_marked;
    QString m_label;
    Scheduler& m_scheduler;
    QSet<quintptr> m_scheduledWindows; // only ever grows, like the windows the widget has been in
};

// Attaches a probe (owned by the widget) under the label; returns it.
TableHierarchyProbe* debugNSTableProbe(QWidget* view, const QString& label);
TableHierarchyProbe* debugNSTableProbe(QWidget* view, const QString& label, Scheduler& scheduler);

} // namespace kavro
