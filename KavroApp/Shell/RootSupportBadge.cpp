#include "KavroApp/Shell/RootSupportBadge.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QPainter>

namespace kavro {

namespace {
QFont badgeFont() { return ThemeAssets::uiFont(11, QFont::Medium); }

// The host's rect below its menu bar: on X11 the bar is inside the window and its titles must stay readable.
QRect areaBelowMenuBar(const QWidget* host)
{
    QRect area = host->rect();
    if (const auto* main = qobject_cast<const QMainWindow*>(host))
        if (const QWidget* bar = main->menuWidget(); bar && bar->isVisible())
            area.setTop(bar->geometry().bottom() + 1);
    return area;
}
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
    place();
}

void RootSupportBadge::place()
{
    // Only the capsule's own rect: a badge over the whole window was repainted with every frame
    // drawn beneath it, the skeleton's and the progress bar's included.
    if (const QWidget* host = parentWidget()) {
        const QRect area = areaBelowMenuBar(host);
        const QRectF capsule = capsuleRect(area.width()).translated(area.topLeft());
        setGeometry(capsule.toAlignedRect());
        m_capsule = capsule.translated(-geometry().topLeft()); // its fraction of a pixel stays
    }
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
    QWidget* host = parentWidget();
    if (watched == host && event->type() == QEvent::Resize)
        place();
    // A menu bar added or laid out later: placed once the host's layout has run.
    if (watched == host && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void RootSupportBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QRectF& capsule = m_capsule;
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
