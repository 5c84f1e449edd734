// Qt's own file dialog draws its symbols once, in the ink of the palette it was made in: its tool
// buttons' icons when it builds them, its folder and file icons when its lists first ask for them.
// Left so, a light/dark switch while it is open leaves them faint or glaring. Main thread.
#pragma once

#include <memory>
#include <utility>
#include <vector>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QStyle>
#include <QToolButton>

#include "KavroApp/Support/PaletteRedraw.h"

namespace kavro::FileDialogSymbols {

// Draws the dialog's symbols again after each palette change of the dialog.
inline void follow(QFileDialog* dialog)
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

} // namespace kavro::FileDialogSymbols
