/*
 * Builds the widgets the playlist pages share and colours them in a separate step. The make
 * functions set what no theme changes: names, fonts, cursors, icon sizes. The style functions take
 * the ThemeTokens and set icons, palettes and style sheets, so they run once after a widget is
 * made and again when the tokens change. ContentUnavailableView keeps the same split, with its
 * layout in the constructor and its colours in setTokens(). A widget made here belongs to the
 * parent passed in; with a null parent the caller owns it.
 */
#include "KavroApp/Chrome/PlaylistPageChrome.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "KavroApp/Support/ProminentButton.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro::PlaylistPageChrome {

QToolButton* makeBackButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* back = new QToolButton(parent);
    back->setObjectName(objectName);
    back->setText(text);
    // A tool button shows only its icon by default, which would hide the text.
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    back->setIconSize(QSize(14, 14));
    return back;
}

QToolButton* makeActionsButton(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* actions = new QToolButton(parent);
    actions->setObjectName(objectName);
    actions->setToolTip(accessibleName);
    actions->setAccessibleName(accessibleName);
    actions->setAutoRaise(true);
    actions->setCursor(Qt::PointingHandCursor);
    actions->setIconSize(QSize(18, 18));
    actions->setPopupMode(QToolButton::InstantPopup);
    // Qt marks a button that has a menu with a small arrow; this sheet removes it and the width it
    // would take.
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return actions;
}

void styleBar(QToolButton* back, QToolButton* actions, const ThemeTokens& tokens)
{
    QPalette text = back->palette();
    text.setColor(QPalette::WindowText, tokens.foreground);
    text.setColor(QPalette::ButtonText, tokens.foreground);
    back->setPalette(text);
    // A symbol icon is made in the colour it is given, so new tokens need a new icon; the palette
    // recolours only the text.
    back->setIcon(ThemeAssets::symbolIcon(QStringLiteral("chevron.left"), tokens.foreground));
    actions->setIcon(ThemeAssets::symbolIcon(QStringLiteral("ellipsis.circle"), tokens.foreground));
}

QPushButton* makePlayButton(const QString& objectName, QWidget* parent)
{
    auto* play = new QPushButton(QStringLiteral("Play"), parent);
    play->setObjectName(objectName);
    play->setFont(ThemeStyles::font(TextStyle::Headline));
    play->setCursor(Qt::PointingHandCursor);
    play->setDefault(true);
    play->setIconSize(QSize(14, 14));
    return play;
}

QString prominentStyleSheet(const QColor& accent, const QString& padding)
{
    return ProminentButton::styleSheet(accent, padding);
}

namespace {
QString prominentStyle(const ThemeTokens& tokens, const QString& padding) { return prominentStyleSheet(tokens.accent, padding); }
} // namespace

void stylePlayButton(QPushButton* play, const ThemeTokens& tokens)
{
    // The symbol takes the label colour worked out from the same accent that fills the button, so
    // it suits that fill.
    play->setIcon(ThemeAssets::symbolIcon(QStringLiteral("play.fill"), ProminentButton::labelColour(tokens.accent)));
    play->setStyleSheet(prominentStyle(tokens, QStringLiteral("10px 20px")));
}

void styleProminentButton(QPushButton* button, const ThemeTokens& tokens)
{
    button->setStyleSheet(prominentStyle(tokens, ProminentButton::kPadding));
}

ClampedTextLabel* makeTitleLabel(const QString& objectName, QWidget* parent)
{
    // A long name ends its last line in "…" rather than losing the lines past the cap.
    auto* title = new ClampedTextLabel(parent);
    title->setObjectName(objectName);
    title->setFont(ThemeStyles::font(kTitlePointSize, QFont::ExtraBold));
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    title->setMaximumLines(kTitleMaxLines);
    return title;
}

ContentUnavailableView::ContentUnavailableView(const QString& symbol, const QString& objectName, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_description(new QLabel(this))
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(objectName + QStringLiteral("Title"));
    m_title->setFont(ThemeStyles::font(TextStyle::Title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setObjectName(objectName + QStringLiteral("Description"));
    m_description->setFont(ThemeStyles::font(TextStyle::Body));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addWidget(m_description);
    // Spare height is shared 1 to 2 with the stretch above: of 300 spare pixels 100 go above the
    // block and 200 below, so it sits a little over the middle.
    column->addStretch(2);
}

void ContentUnavailableView::setTexts(const QString& title, const QString& description)
{
    m_title->setText(title);
    m_description->setText(description);
}

// Labels draw their text with the WindowText role, so only that role differs between the title's
// palette and the description's. The symbol is drawn afresh for the widget's current pixel ratio;
// until the first call the icon label is empty.
void ContentUnavailableView::setTokens(const ThemeTokens& tokens)
{
    QPalette text = palette();
    text.setColor(QPalette::WindowText, tokens.foreground);
    m_title->setPalette(text);
    QPalette muted = text;
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_description->setPalette(muted);
    m_icon->setPixmap(ThemeAssets::symbolPixmap(m_symbol, 44, tokens.muted, devicePixelRatioF()));
}

} // namespace kavro::PlaylistPageChrome
