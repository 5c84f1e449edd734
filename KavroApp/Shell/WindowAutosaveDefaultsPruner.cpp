/*
 * Collects the autosave names of the windows and splitters that exist, turns them into the
 * settings keys that must survive, and removes the other layout keys that carry the root type
 * marker. pruneStaleEntries drives the work: it gathers the names from the top-level windows, asks
 * staleKeys for the leftovers and removes those from the store. The keys to judge come from the
 * caller, so a key left out of that list stays in the store.
 */
#include "KavroApp/Shell/WindowAutosaveDefaultsPruner.h"

#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QApplication>
#include <QSet>
#include <QSplitter>

namespace kavro::WindowAutosaveDefaultsPruner {

namespace {
const QString kWindowFrame = QStringLiteral("NSWindow Frame ");
const QString kSubviewFrames = QStringLiteral("NSSplitView Subview Frames ");
const QString kDivider = QStringLiteral("NSSplitView Divider ");

QSet<QString> keepSet(const QStringList& windowFrameNames, const QStringList& splitViewNames)
{
    QSet<QString> keep;
    for (const auto& name : windowFrameNames)
        if (!name.isEmpty())
            keep.insert(kWindowFrame + name);
    // A split view owns two entries, so the name "A" keeps both its subview frames key and its
    // divider key.
    for (const auto& name : splitViewNames) {
        keep.insert(kSubviewFrames + name);
        keep.insert(kDivider + name);
    }
    return keep;
}
} // namespace

QStringList staleKeys(const QStringList& keys, const QStringList& windowFrameNames, const QStringList& splitViewNames)
{
    // With no split-view names, each marked split-view key would look stale, and a call made
    // before the splitters exist would wipe their saved layouts.
    if (splitViewNames.isEmpty())
        return {};
    const auto keep = keepSet(windowFrameNames, splitViewNames);
    const QString marker = QString::fromUtf16(rootTypeMarker);
    QStringList stale;
    for (const auto& key : keys) {
        const bool layoutKey = key.startsWith(kWindowFrame) || key.startsWith(kSubviewFrames) || key.startsWith(kDivider);
        // The marker alone is not enough: a key that contains it but starts with none of the
        // layout prefixes is kept.
        if (layoutKey && key.contains(marker) && !keep.contains(key))
            stale.append(key);
    }
    return stale;
}

QStringList splitViewAutosaveNames(QWidget* root)
{
    QStringList names;
    if (!root)
        return names;
    QList<QWidget*> stack{root};
    while (!stack.isEmpty()) {
        // The last widget pushed is visited first, so siblings come out in reverse. staleKeys puts
        // the names in a set, where order has no effect.
        QWidget* view = stack.takeLast();
        if (qobject_cast<QSplitter*>(view)) {
            const QString name = view->property(splitViewAutosaveNameProperty).toString();
            if (!name.isEmpty())
                names.append(name);
        }
        for (auto* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            stack.append(child);
    }
    return names;
}

int pruneStaleEntries(SettingsStore& defaults, const QStringList& storeKeys)
{
    QStringList windowNames;
    QStringList splitNames;
    for (auto* window : QApplication::topLevelWidgets()) {
        const auto type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        // A window without the property adds an empty string, which keepSet skips.
        windowNames.append(window->property(MainWindowStatePersistence::frameAutosaveNameProperty).toString());
        splitNames += splitViewAutosaveNames(window);
    }
    const auto stale = staleKeys(storeKeys, windowNames, splitNames);
    for (const auto& key : stale)
        defaults.remove(key);
    if (!stale.isEmpty())
        AlbumGridLiveDebug::log(QStringLiteral("defaults.autosavePrune"),
                                [&] { return QStringLiteral("removed=%1 kept=%2")
                                    .arg(stale.size())
                                    .arg(keepSet(windowNames, splitNames).size()); });
    return stale.size();
}

} // namespace kavro::WindowAutosaveDefaultsPruner
