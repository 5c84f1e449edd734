#include "KavroApp/Shell/RootSupportBadge.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace kavro {

namespace {
QFont badgeFont() { return ThemeAssets::uiFont(11, QFont::Medium); }
} // namespace

RootSupportBadge::RootSupportBadge(BrowseEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("supportBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text());
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    attach(parent);
    show();
}

void RootSupportBadge::attach(QWidget* host)
{
    if (!host)
        return;
    if (m_host != host) {
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        if (parentWidget() != host) {
            setParent(host);
            show();
        }
        host->installEventFilter(this);
    }
    setGeometry(host->rect());
}

QString RootSupportBadge::text()
{
    return QStringLiteral("Kavro Support — fresh diagnostic app. Activity is logged; export a report if it misbehaves.");
}

QRectF RootSupportBadge::capsuleRect(double width) const
{
    const QFontMetricsF metrics(badgeFont());
    const double w = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    const double h = metrics.height() + 2 * verticalPadding;
    return {(width - w) / 2, topPadding, w, h};
}

bool RootSupportBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void RootSupportBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QRectF capsule = capsuleRect(width());
    // A tint of the surface stands in for the ultra-thin material.
    QColor fill = tokens.surface;
    fill.setAlphaF(0.86f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(badgeFont());
    painter.setPen(tokens.foreground);
    painter.drawText(capsule, Qt::AlignCenter, text());
}

} // namespace kavro
