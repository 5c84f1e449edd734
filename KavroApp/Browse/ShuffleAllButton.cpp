#include "KavroApp/Browse/ShuffleAllButton.h"

#include <QEnterEvent>
#include <QIcon>

namespace kavro {

ShuffleAllButton::ShuffleAllButton(QWidget* parent) : QPushButton(QStringLiteral("Shuffle all"), parent)
{
    setObjectName(QStringLiteral("ShuffleAllButton"));
    setIcon(QIcon::fromTheme(QStringLiteral("media-playlist-shuffle")));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Shuffle all"));
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    restyle();
}

void ShuffleAllButton::setAccentColor(std::optional<QColor> color)
{
    m_accent = color;
    restyle();
}

void ShuffleAllButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    restyle();
}

void ShuffleAllButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    restyle();
}

void ShuffleAllButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            m_hovered = false;
        restyle();
    }
}

void ShuffleAllButton::restyle()
{
    QColor text = m_accent.value_or(palette().color(QPalette::ButtonText));
    if (!m_hovered)
        text.setAlphaF(text.alphaF() * 0.85);
    QColor fill = text;
    fill.setAlphaF(m_hovered && isEnabled() ? 0.12 : 0.0);
    setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 4px 10px; color: %1; background: %2; }"
                                 "QPushButton:disabled { color: %3; }")
                      .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                           palette().color(QPalette::Disabled, QPalette::ButtonText).name(QColor::HexArgb)));
}

} // namespace kavro
