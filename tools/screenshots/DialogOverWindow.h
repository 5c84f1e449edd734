// A dialog that is a window of its own in the app, laid into a 1280x800 page over a dimmed picture
// of the main window, centred as a window manager would place it, under a plain title bar where the
// window manager would draw its own (none for a dialog the theme draws as its own card). The page is
// the shot; the caller puts the dialog at `content`.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace kavro::shots {

struct DialogOverWindow {
    QWidget* page = nullptr;
    QFrame* frame = nullptr;
    QRect content; // in the frame, below the title bar
};

inline DialogOverWindow dialogOverWindow(QWidget& window, const QString& title, int width, int height, int scrimAlpha,
                                         bool titleBar = true)
{
    const int titleHeight = titleBar ? 30 : 0;
    DialogOverWindow made;
    const QPixmap backdrop = window.grab().scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    made.page = new QWidget;
    made.page->setFixedSize(1280, 800);
    // Its backdrop is a picture of the window as it was: a light/dark switch cannot reach it.
    made.page->setProperty("kavroBackdropPicture", true);
    auto* background = new QLabel(made.page);
    background->setPixmap(backdrop);
    background->setGeometry(0, 0, 1280, 800);
    auto* scrim = new QWidget(made.page);
    scrim->setAttribute(Qt::WA_StyledBackground);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, %1);").arg(scrimAlpha));
    scrim->setGeometry(0, 0, 1280, 800);
    made.frame = new QFrame(made.page);
    made.frame->setObjectName(QStringLiteral("windowFrame"));
    if (titleBar)
        made.frame->setStyleSheet(QStringLiteral("#windowFrame { border: 1px solid rgba(0, 0, 0, 90); }"));
    made.frame->setGeometry((1280 - width) / 2, (800 - height - titleHeight) / 2, width, height + titleHeight);
    if (!titleBar) {
        made.content = QRect(0, 0, width, height);
        return made;
    }
    auto* bar = new QLabel(title, made.frame);
    bar->setAlignment(Qt::AlignCenter);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    QFont bold = bar->font();
    bold.setBold(true);
    bar->setFont(bold);
    bar->setGeometry(1, 1, width - 2, titleHeight);
    made.content = QRect(1, titleHeight + 1, width - 2, height - 2);
    return made;
}

} // namespace kavro::shots
