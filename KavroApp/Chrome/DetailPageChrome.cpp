#include "KavroApp/Chrome/DetailPageChrome.h"

#include <QBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro::DetailPageChrome {

namespace {
constexpr int kHeight = 40;
}

Column buildColumn(QWidget* canvas, const QString& namePrefix, int maxWidth, std::function<void()> onBack)
{
    auto* outer = new QHBoxLayout(canvas);
    outer->setContentsMargins(24, 44, 24, 0);
    outer->setSpacing(0);
    Column made;
    made.widget = new QWidget(canvas);
    made.widget->setObjectName(namePrefix + QStringLiteral("Column"));
    made.widget->setMaximumWidth(maxWidth);
    outer->addStretch(0);
    outer->addWidget(made.widget, 1);
    outer->addStretch(0);

    made.layout = new QVBoxLayout(made.widget);
    made.layout->setContentsMargins(0, 0, 0, 0);
    made.layout->setSpacing(0);

    made.back = new QToolButton(made.widget);
    made.back->setObjectName(namePrefix + QStringLiteral("Back"));
    made.back->setToolButtonStyle(Qt::ToolButtonTextOnly);
    made.back->setAutoRaise(true);
    made.back->setCursor(Qt::PointingHandCursor);
    made.back->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    QObject::connect(made.back, &QToolButton::clicked, made.back, std::move(onBack));
    made.layout->addWidget(made.back, 0, Qt::AlignLeft);
    made.layout->addSpacing(12);
    return made;
}

QPushButton* makePlayButton(const QString& objectName, QWidget* parent)
{
    auto* play = new QPushButton(QStringLiteral("Play"), parent);
    play->setObjectName(objectName);
    play->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
    play->setFont(ThemeStyles::font(TextStyle::Headline));
    play->setCursor(Qt::PointingHandCursor);
    play->setDefault(true);
    play->setFixedHeight(kHeight);
    play->setStyleSheet(QStringLiteral("QPushButton { padding: 0 20px; }"));
    return play;
}

QToolButton* makeMoreButton(const QString& objectName, QWidget* parent)
{
    auto* more = new QToolButton(parent);
    more->setObjectName(objectName);
    more->setText(QStringLiteral("\u2026"));
    more->setFont(ThemeStyles::font(TextStyle::Title3));
    more->setFixedSize(44, kHeight);
    more->setCursor(Qt::PointingHandCursor);
    more->setPopupMode(QToolButton::InstantPopup);
    // The "…" already says "menu"; the style's arrow would crowd it.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return more;
}

void setPlaylistMenu(QToolButton* button, const QString& menuObjectName, const QList<Playlist>& playlists,
                     const QString& addPrefix)
{
    if (QMenu* old = button->menu())
        old->deleteLater();
    auto* menu = new QMenu(button);
    menu->setObjectName(menuObjectName);
    menu->addAction(QStringLiteral("New Playlist\u2026"))->setEnabled(false);
    menu->addSeparator();
    if (playlists.isEmpty()) {
        menu->addAction(QStringLiteral("No playlists"))->setEnabled(false);
    } else {
        for (const Playlist& playlist : playlists)
            menu->addAction(addPrefix + playlist.name)->setEnabled(false);
    }
    button->setMenu(menu);
}

} // namespace kavro::DetailPageChrome
