#include "KavroApp/Shell/RootSupportBadge.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QMenuBar>

#include <algorithm>
#include <QPainter>

namespace kavro {

namespace {
QFont badgeFont() { return ThemeAssets::uiFont(11, QFont::Medium); }

// The window's own menu bar (X11 draws it inside the window), when it shows.
const QMenuBar* visibleMenuBar(const QWidget* host)
{
    if (const auto* main = qobject_cast<const QMainWindow*>(host))
        if (const auto* bar = qobject_cast<const QMenuBar*>(main->menuWidget()); bar && bar->isVisible())
            return bar;
    return nullptr;
}

// The part of the menu bar right of its last title, in the host's coordinates: nothing the user
// presses lies there. Below the bar the browse toolbar's buttons and the section's controls are.
QRect freeMenuBarArea(const QMenuBar& bar)
{
    int titlesEnd = 0;
    for (QAction* action : bar.actions())
        if (action->isVisible())
            titlesEnd = std::max(titlesEnd, bar.actionGeometry(action).right() + 1);
    const QRect inBar(titlesEnd + RootSupportBadge::titleGap, 0, bar.width() - titlesEnd - RootSupportBadge::titleGap - RootSupportBadge::trailingGap,
                      bar.height());
    return inBar.translated(bar.geometry().topLeft());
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
    const QWidget* host = parentWidget();
    if (!host)
        return;
    QRectF capsule;
    if (const QMenuBar* bar = visibleMenuBar(host)) {
        // In the menu bar's free part, centred there and as tall as the bar allows; a narrow window
        // shortens the sentence with "…". Over the toolbar it hid the section's own buttons, and
        // clicks meant for them went to what lay under it.
        const QRect area = freeMenuBarArea(*bar);
        const QFontMetricsF metrics(badgeFont());
        const double height = std::min(metrics.height() + 2 * verticalPadding, double(area.height()) - 2);
        const double width = std::min(metrics.horizontalAdvance(text()) + 2 * horizontalPadding, double(area.width()));
        capsule = QRectF(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
        setVisible(width >= minimumCapsuleWidth);
    } else {
        capsule = capsuleRect(host->width());
        setVisible(true);
    }
    setGeometry(capsule.toAlignedRect());
    m_capsule = capsule.translated(-geometry().topLeft()); // its fraction of a pixel stays
    update();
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
    const QRectF inside = capsule.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.drawText(inside, Qt::AlignCenter, QFontMetricsF(badgeFont()).elidedText(text(), Qt::ElideRight, inside.width()));
}

} // namespace kavro
