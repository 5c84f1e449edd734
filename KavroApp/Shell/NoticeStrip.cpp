/*
 * Lays out a word-wrapped sentence that takes the spare width, with buttons following it in the
 * order they are added. A subclass adds its buttons during construction and then drives the strip
 * through present, which sets text and visibility together. Colours are read from the theme once
 * at construction and again on each token change.
 */
#include "KavroApp/Shell/NoticeStrip.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kavro {

NoticeStrip::NoticeStrip(BrowseEnvironment& environment, const QString& objectName, QWidget* parent)
    : QFrame(parent), m_environment(environment)
{
    setObjectName(objectName);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(12);
    m_sentence = new QLabel(this);
    m_sentence->setObjectName(objectName + QStringLiteral("Sentence"));
    m_sentence->setWordWrap(true);
    // Left to detect the format itself, QLabel could render a sentence containing angle brackets
    // as rich text.
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setFont(ThemeAssets::uiFont(13));
    // Wraps to the column it is given; its one-line width must not widen the window.
    m_sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_row->addWidget(m_sentence, 1);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &NoticeStrip::applyTokens);
    applyTokens();
}

QPushButton* NoticeStrip::addButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void NoticeStrip::present(const std::optional<QString>& text)
{
    // Only the presence of a value decides visibility: an empty but present string still shows the
    // strip.
    m_sentence->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

void NoticeStrip::applyTokens()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.surface);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    // Without this a child widget does not paint its Window colour, and the surface colour would
    // not appear.
    setAutoFillBackground(true);
    m_sentence->setPalette(palette);
}

} // namespace kavro
