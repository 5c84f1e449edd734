#include "KavroApp/Visualizer/VisualizerHUD.h"

#include "KavroTheme/ThemeAssets.h"
#include "Playback/Visualizer/VisualizerSession.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace kavro {

namespace {
QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QLabel* hudText(double pixels, QFont::Weight weight, double opacity, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ThemeAssets::uiFont(pixels, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteAt(opacity));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// The control bar's backdrop: a dark translucent capsule (the blur material's stand-in) at 72 %.
class ControlBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        p.setPen(QPen(whiteAt(0.10), 1));
        p.setBrush(QColor(14, 14, 18, int(255 * 0.72)));
        p.drawRoundedRect(r, radius, radius);
    }
};
} // namespace

// ---- Buttons ----

VisualizerHUDButton::VisualizerHUDButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setFixedSize(36, 36);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setHelp(help);
}

void VisualizerHUDButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void VisualizerHUDButton::setHelp(const QString& help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void VisualizerHUDButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A faint dark base under the white keeps the circle visible over the brightest presets.
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawEllipse(QRectF(rect()));
    p.setBrush(whiteAt(isDown() ? 0.22 : underMouse() ? 0.18 : 0.12));
    p.drawEllipse(QRectF(rect()));
    const int side = 14;
    const QPixmap icon = ThemeAssets::symbolPixmap(m_symbol, side, Qt::white, devicePixelRatioF());
    p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), icon);
}

VisualizerHUDSwitch::VisualizerHUDSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(ThemeAssets::uiFont(12, QFont::Medium));
    setAccessibleName(text);
}

QSize VisualizerHUDSwitch::sizeHint() const
{
    return {30 + 8 + fontMetrics().horizontalAdvance(text()), 20};
}

void VisualizerHUDSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, (height() - 18) / 2.0, 30, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(48, 209, 88) : whiteAt(0.22));
    p.drawRoundedRect(track, 9, 9);
    const double knob = 14;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRectF(track.right() + 8, 0, width() - track.right() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- The HUD ----

VisualizerHUD::VisualizerHUD(VisualizerSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 28);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(22, 22, 22, 22);
    top->setAlignment(Qt::AlignTop);
    m_info = new QWidget(this);
    m_info->setAttribute(Qt::WA_TranslucentBackground);
    auto* texts = new QVBoxLayout(m_info);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    m_preset = hudText(22, QFont::DemiBold, 1.0, m_info);
    m_preset->setObjectName(QStringLiteral("visualizerPresetName"));
    auto* brand = hudText(12, QFont::Medium, 0.62, m_info);
    brand->setText(tr("Milkdrop"));
    m_title = hudText(13, QFont::Medium, 0.80, m_info);
    m_artist = hudText(11, QFont::Normal, 0.50, m_info);
    texts->addWidget(m_preset);
    texts->addWidget(brand);
    texts->addWidget(m_title);
    texts->addWidget(m_artist);
    top->addWidget(m_info, 0, Qt::AlignTop);
    top->addStretch(1);
    auto* corner = new QHBoxLayout;
    corner->setSpacing(10);
    m_lock = new VisualizerHUDButton(QStringLiteral("lock.open"), tr("Lock preset"), this);
    m_fullScreen = new VisualizerHUDButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), tr("Full screen"), this);
    corner->addWidget(m_lock);
    corner->addWidget(m_fullScreen);
    top->addLayout(corner);
    top->setAlignment(corner, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);

    m_bar = new ControlBar(this);
    auto* controls = new QHBoxLayout(m_bar);
    controls->setContentsMargins(22, 16, 22, 16);
    controls->setSpacing(14);
    m_previous = new VisualizerHUDButton(QStringLiteral("chevron.left"), tr("Previous preset"), m_bar);
    m_random = new VisualizerHUDButton(QStringLiteral("shuffle"), tr("Random preset"), m_bar);
    m_next = new VisualizerHUDButton(QStringLiteral("chevron.right"), tr("Next preset"), m_bar);
    m_autoCycle = new VisualizerHUDSwitch(tr("Auto-cycle"), m_bar);
    controls->addWidget(m_previous);
    controls->addWidget(m_random);
    controls->addWidget(m_next);
    controls->addWidget(m_autoCycle);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);

    connect(m_lock, &QAbstractButton::clicked, this, [this] { m_session.setIsLocked(!m_session.isLocked()); });
    connect(m_fullScreen, &QAbstractButton::clicked, this, [this] {
        if (onToggleFullScreen)
            onToggleFullScreen();
    });
    connect(m_previous, &QAbstractButton::clicked, &m_session, &VisualizerSession::previousPreset);
    connect(m_random, &QAbstractButton::clicked, &m_session, &VisualizerSession::randomPreset);
    connect(m_next, &QAbstractButton::clicked, &m_session, &VisualizerSession::nextPreset);
    connect(m_autoCycle, &QAbstractButton::clicked, this,
            [this](bool on) { m_session.setAutoCycleSeconds(on ? autoCycleOnSeconds : 0.0); });
    connect(&m_session, &VisualizerSession::currentChanged, this, &VisualizerHUD::refreshSession);
    connect(&m_session, &VisualizerSession::isLockedChanged, this, &VisualizerHUD::refreshSession);
    connect(&m_session, &VisualizerSession::autoCycleSecondsChanged, this, &VisualizerHUD::refreshSession);

    // Pointer moves over any part of the HUD count as moves over the window.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
    setTrack({}, {});
    refreshSession();
}

void VisualizerHUD::setTrack(const QString& title, const QString& artist)
{
    m_title->setText(title.isEmpty() ? tr("Nothing playing") : title);
    m_artist->setText(artist);
    m_artist->setVisible(!artist.isEmpty());
    updateMask();
}

void VisualizerHUD::setFullScreen(bool fullScreen)
{
    m_fullScreen->setSymbol(fullScreen ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                       : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    m_fullScreen->setHelp(fullScreen ? tr("Exit full screen") : tr("Full screen"));
}

void VisualizerHUD::refreshSession()
{
    m_preset->setText(m_session.current().name);
    m_lock->setSymbol(m_session.isLocked() ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"));
    m_autoCycle->setChecked(m_session.autoCycleSeconds() > 0);
    updateMask();
}

void VisualizerHUD::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

bool VisualizerHUD::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (onPointerMoved)
            onPointerMoved();
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize
               || event->type() == QEvent::Move) {
        updateMask();
    }
    return QWidget::eventFilter(watched, event);
}

void VisualizerHUD::updateMask()
{
    // After the layout has placed everything for the current size: a resize reaches this widget
    // before its layout moves the children.
    if (m_maskPending)
        return;
    m_maskPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_maskPending = false;
        applyMask();
    }, Qt::QueuedConnection);
}

void VisualizerHUD::applyMask()
{
    // Only what the HUD draws takes the pointer; the page beneath gets every other point.
    if (QLayout* l = layout())
        l->activate();
    QRegion region;
    region += m_info->geometry().adjusted(-4, -4, 4, 4);
    region += m_lock->geometry();
    region += m_fullScreen->geometry();
    region += m_bar->geometry();
    setMask(region);
}

} // namespace kavro
