// Every file dialog the app opens goes through here. Where the platform offers no dialog of its own,
// Qt's is drawn by the application's style, with three mends: it draws its symbols once, in the ink
// of the palette it was made in (its tool buttons' icons when it builds them, its folder and file
// icons when its lists first ask), so a light/dark switch while it is open left them faint or
// glaring; its places are cut without "…"; its confirm button is the window's main action. Main thread.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>
#include <QAbstractItemDelegate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroApp/Support/ProminentButton.h"

namespace kavro::ThemedFileDialog {

// Draws the dialog's symbols again after each palette change of the dialog.
inline void followSymbols(QFileDialog* dialog)
{
    const bool rightToLeft = dialog->isRightToLeft();
    const std::pair<const char*, QStyle::StandardPixmap> tools[] = {
        {"backButton", rightToLeft ? QStyle::SP_ArrowForward : QStyle::SP_ArrowBack},
        {"forwardButton", rightToLeft ? QStyle::SP_ArrowBack : QStyle::SP_ArrowForward},
        {"toParentButton", QStyle::SP_FileDialogToParent},
        {"newFolderButton", QStyle::SP_FileDialogNewFolder},
        {"listModeButton", QStyle::SP_FileDialogListView},
        {"detailModeButton", QStyle::SP_FileDialogDetailedView},
    };
    for (const auto& [name, symbol] : tools)
        if (auto* button = dialog->findChild<QToolButton*>(QLatin1String(name)))
            PaletteRedraw::set(button, [button, symbol = symbol, dialog] { button->setIcon(dialog->style()->standardIcon(symbol, nullptr, dialog)); });
    // An icon provider keeps the icons it made; a new one gives every listed file its icon again.
    // The ones replaced are kept until the dialog goes: its file reader may still be asking one.
    auto providers = std::make_shared<std::vector<std::unique_ptr<QFileIconProvider>>>();
    PaletteRedraw::set(dialog, [dialog, providers, made = false]() mutable {
        if (!std::exchange(made, true))
            return;
        providers->push_back(std::make_unique<QFileIconProvider>());
        dialog->setIconProvider(providers->back().get());
        // The places list and the folder menu copy their icons: they take them again when told
        // the folders' icons changed, or when given their places again.
        if (auto* files = dialog->findChild<QFileSystemModel*>())
            for (QModelIndex folder = files->index(dialog->directory().absolutePath()); folder.isValid(); folder = folder.parent())
                Q_EMIT files->dataChanged(folder, folder, {Qt::DecorationRole});
        dialog->setSidebarUrls(dialog->sidebarUrls());
    });
}

// Paints with the dialog's own delegate (it greys places that cannot be reached); only the width
// it asks for is held to the column's.
class ColumnWideDelegate : public QAbstractItemDelegate {
public:
    ColumnWideDelegate(QListView* places, QAbstractItemDelegate* drawn) : QAbstractItemDelegate(places), m_places(places), m_drawn(drawn) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_drawn->paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = m_drawn->sizeHint(option, index);
        size.setWidth(std::min(size.width(), m_places->viewport()->width()));
        return size;
    }

private:
    QListView* m_places;
    QAbstractItemDelegate* m_drawn;
};

// Qt's dialog lays its places out as wide as the longest name and scrolls them sideways, so in its
// narrow places column a long name (a home folder's) was cut at the edge with no "…". Its items take
// the column's width instead, and the view elides what does not fit.
inline void fitPlacesToColumn(QFileDialog* dialog)
{
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (!places)
        return;
    places->setItemDelegate(new ColumnWideDelegate(places, places->itemDelegate()));
    // Laid out again as the column is dragged wider or narrower.
    places->setResizeMode(QListView::Adjust);
}

// Call once its file mode, labels and folder are set.
inline void dress(QFileDialog* dialog)
{
    followSymbols(dialog);
    fitPlacesToColumn(dialog);
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                ProminentButton::style(qobject_cast<QPushButton*>(button));
}

} // namespace kavro::ThemedFileDialog
