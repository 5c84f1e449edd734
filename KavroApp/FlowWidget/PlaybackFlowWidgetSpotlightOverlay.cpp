/*
 * Draws and runs the card that offers the floating widget: a title, a switch, a painted desktop
 * with a live miniature, and two buttons. The overlay keeps no on/off state of its own: a click on
 * the switch goes out through setWidgetEnabled, and refresh() reads widgetEnabled back into both
 * the switch and the mock. The mock fades its miniature in or out from that state and paints
 * everything else by hand in paintEvent(). Theme changes enter through applyTheme(), which pushes
 * tokens down to the children. The constructor does not call refresh(), so the owner has to do so
 * once its callbacks are set.
 */
#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/SpotlightFlowWidgetPreview.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kavro {

namespace {

QColor spotlightSrgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QFont spotlightMonospaced(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(ThemeAssets::monospacedFontFamily);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

constexpr double kSpotlightCodeFontSize = 5.5;
constexpr double kSpotlightCodeLineSpacing = 2.5;
constexpr double kSpotlightCodeTopInset = 5;

// The editor's card: a click on it never reaches the dim.


} // namespace

// ---- Switch ----

SpotlightSwitch::SpotlightSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Focus arrives by Tab but not by a click, so the dotted ring drawn in paintEvent() marks
    // keyboard use.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    pointerHandContinuousHover(this);
}

// Paints straight from isChecked(), isEnabled() and hasFocus(), with no animation: the knob is at
// one end or the other.
void SpotlightSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Inset by half a pixel, so the 1 px outline covers whole pixels instead of straddling two.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(m_tokens.border, 0.8), 1));
    painter.setBrush(isChecked() ? m_tokens.accent : withOpacity(m_tokens.border, 0.55));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 3 smaller than the track, which leaves 1.5 above, below and at the end it rests
    // on. A 20 px high switch has a 19 px track and a 16 px knob.
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(m_tokens.accent, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
}

// ---- Desktop mock ----

SpotlightDisplayMock::SpotlightDisplayMock(Scheduler& scheduler, MotionPreference& motion, int widgetCodeLineCount, QWidget* parent)
    : QWidget(parent), m_motion(motion), m_lineCount(std::max(1, widgetCodeLineCount)),
      m_miniature(new SpotlightFlowWidgetPreview(scheduler, motion, this)), m_presence(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SpotlightDisplayMock"));
    setAccessibleName(tr("Preview of the Kavro widget at the bottom of your screen"));
    // Also covers the child miniature, so the pointer cannot hover or click it; its look is driven
    // from here alone.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_miniature->hide();
    m_miniature->setPresence(0);
    m_presence->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_presence, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_miniature->setPresence(value.toDouble());
    });
    // Emitted when a fade runs to its end, not when stop() cuts one short, so a fade-out reversed
    // midway does not hide the miniature. The presence is set once more to land exactly on 0 or 1.
    connect(m_presence, &QVariantAnimation::finished, this, [this] {
        m_miniature->setPresence(m_enabled ? 1 : 0);
        // Gone: off screen, so its loop ends.
        if (!m_enabled)
            m_miniature->hide();
    });
}

void SpotlightDisplayMock::setTheme(const ThemeTokens& tokens, ColorScheme scheme)
{
    m_tokens = tokens;
    m_scheme = scheme;
    m_miniature->setTheme(tokens, scheme);
    update();
}

// Asking for the state already held returns at once, so refresh() can call this freely without
// restarting a fade.
void SpotlightDisplayMock::setWidgetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A running fade is picked up where it stands: switched off at a presence of 0.6, the
    // miniature goes from 0.6 to 0 without first jumping to 1. The new fade still takes the full
    // duration. A miniature that is not visible counts as 0.
    const double from = m_miniature->isVisible() ? m_miniature->presence() : 0.0;
    m_presence->stop();
    if (enabled && !m_miniature->isVisible()) {
        // Each insertion starts collapsed, with a fresh loop.
        m_miniature->resetExpansionProgress(0);
        // Made transparent and put in place before show(), so no frame appears at full strength or
        // in an old position.
        m_miniature->setPresence(0);
        placeMiniature();
        m_miniature->show();
    }
    m_presence->setStartValue(from);
    m_presence->setEndValue(enabled ? 1.0 : 0.0);
    m_presence->setDuration(int(transitionSeconds * 1000));
    m_presence->start();
}

// The three rectangles nest: the assembly is the widget less the stand, the glass lies 8 inside it
// and the contents 8 further in. An assembly of 300 by 180 has a glass of 284 by 164 and contents
// of 268 by 148. A widget lower than the stand gives an assembly of height 0, not a negative one.
QRectF SpotlightDisplayMock::screenAssemblyRect() const { return QRectF(0, 0, width(), std::max(0.0, height() - standHeight)); }
QRectF SpotlightDisplayMock::glassRect() const { return screenAssemblyRect().adjusted(8, 8, -8, -8); }
QRectF SpotlightDisplayMock::screenContentsRect() const { return glassRect().adjusted(8, 8, -8, -8); }

// Bottom of the drawn miniature in the mock's coordinates. QRect::bottom() is the last row inside,
// hence the + 1: a miniature at y 100 and 40 high ends at 140, and its drawn frame at 136.
double SpotlightDisplayMock::miniatureBottom() const { return m_miniature->geometry().bottom() + 1 - 4.0; }

// Centres the miniature using its size at the time of the call. It runs on each resize and just
// before an insertion; a size change of the miniature alone does not bring it here.
void SpotlightDisplayMock::placeMiniature()
{
    const QRectF contents = screenContentsRect();
    const QSize size = m_miniature->size();
    // The preview draws its frame's bottom 4 above its own bottom edge.
    const double bottom = contents.bottom() - miniatureBottomInset + 4;
    m_miniature->move(int(std::lround(contents.center().x() - size.width() / 2.0)), int(std::lround(bottom - size.height())));
}

void SpotlightDisplayMock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMiniature();
}

QColor SpotlightDisplayMock::bezelBlack(ColorScheme scheme)
{
    // The opacity is rounded to an 8-bit alpha: 0.92 gives 235 in the dark scheme and 0.86 gives
    // 219 in the light one.
    return QColor(0, 0, 0, int(std::lround((scheme == ColorScheme::Dark ? 0.92 : 0.86) * 255)));
}

QColor SpotlightDisplayMock::chromeGrey(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? spotlightSrgb(0.15, 0.16, 0.18) : spotlightSrgb(0.93, 0.93, 0.95);
}

// The first three styles follow the theme's tokens, fainter in the light scheme. The function
// colour is a fixed blue that ignores both theme and scheme.
QColor SpotlightDisplayMock::codeColor(CodeTokenStyle style, const ThemeTokens& tokens, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    switch (style) {
    case CodeTokenStyle::plain: return withOpacity(tokens.foreground, dark ? 0.88 : 0.78);
    case CodeTokenStyle::keyword: return withOpacity(tokens.accent, dark ? 0.95 : 0.82);
    case CodeTokenStyle::typeName: return withOpacity(tokens.accent, dark ? 0.78 : 0.68);
    case CodeTokenStyle::functionName: return spotlightSrgb(0.42, 0.63, 0.98);
    }
    // Reached only by a style that has no case above.
    return tokens.foreground;
}

QString SpotlightDisplayMock::fileLabel() { return QStringLiteral("PlaybackFlowWidgetView.qml"); }

// Built at the first call and shared from then on. paintEditor() sets the tokens of a line edge to
// edge, so indentation and the spaces between words have to be part of the token texts.
const QList<QList<SpotlightDisplayMock::CodeToken>>& SpotlightDisplayMock::codeLines()
{
    using S = CodeTokenStyle;
    static const QList<QList<CodeToken>> lines{
        {{u"component "_qs, S::keyword}, {u"PlaybackFlowWidgetView"_qs, S::typeName}, {u": Item {"_qs, S::plain}},
        {{u"    readonly property real "_qs, S::keyword}, {u"expansionProgress"_qs, S::plain}, {u": 0"_qs, S::plain}},
        {{u"    default property Item body: Item {"_qs, S::keyword}},
        {{u"        ZStack {"_qs, S::plain}},
        {{u"            collapsedPeek"_qs, S::plain}},
        {{u"                .opacity(1 - "_qs, S::plain}, {u"expansionProgress"_qs, S::plain}, {u")"_qs, S::plain}},
        {{u"            expandedCluster"_qs, S::plain}},
        {{u"                .opacity("_qs, S::plain}, {u"expansionProgress"_qs, S::plain}, {u")"_qs, S::plain}},
        {{u"        }.onHover("_qs, S::plain}, {u"handleHover"_qs, S::functionName}, {u")"_qs, S::plain}},
        {{u"    }"_qs, S::plain}},
        {{u"}"_qs, S::plain}},
    };
    return lines;
}

// Paints from back to front, since later shapes cover earlier ones. The miniature is a child
// widget, so Qt draws it on top of all this.
void SpotlightDisplayMock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bezel = bezelBlack(m_scheme);
    // Scales the alpha a colour already has instead of setting a new one, so the stand stays in
    // proportion to the bezel. In the light scheme the neck's value is about 0.86 times 0.95, or
    // 0.82.
    auto times = [](QColor colour, double factor) { return withOpacity(colour, colour.alphaF() * factor); };

    // Screen assembly: bezel, glass, camera dot.
    const QRectF assembly = screenAssemblyRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawRoundedRect(assembly, 14, 14);
    const QRectF glass = glassRect();
    QLinearGradient glassFill(glass.topLeft(), glass.bottomRight());
    glassFill.setColorAt(0, withOpacity(m_tokens.background, 1));
    glassFill.setColorAt(1, withOpacity(m_tokens.surface, 0.65));
    painter.setBrush(glassFill);
    painter.drawRoundedRect(glass, 10, 10);
    painter.setBrush(QColor(0, 0, 0, int(0.55 * 255)));
    painter.drawEllipse(QRectF(assembly.center().x() - 2.5, assembly.top() + 4, 5, 5));

    // Stand: neck 1 below the assembly, then the foot.
    const QRectF neck(assembly.center().x() - 4.5, assembly.bottom() + 1, 9, 11);
    painter.setBrush(times(bezel, 0.95));
    painter.drawRoundedRect(neck, 2, 2);
    // Gap, neck and foot take 1 + 11 + 5 = 17 px below the assembly. standHeight has to cover
    // that, or the widget's edge cuts the foot off.
    const QRectF foot(assembly.center().x() - 26, neck.bottom(), 52, 5);
    QLinearGradient footFill(foot.topLeft(), foot.bottomLeft());
    footFill.setColorAt(0, times(bezel, 0.98));
    footFill.setColorAt(1, times(bezel, 0.78));
    painter.setBrush(footFill);
    painter.drawRoundedRect(foot, 4, 4);

    // Desktop row, clipped to its rounded shape.
    const QRectF contents = screenContentsRect();
    QPainterPath row;
    row.addRoundedRect(contents, 6, 6);
    // The saved state brackets the clip and the pen, font and brush changes made in paintEditor().
    // The border below is drawn after the restore, so the clip does not shave its outer edge.
    painter.save();
    painter.setClipPath(row);
    const QRectF workspace(contents.left(), contents.top(), workspaceWidth, contents.height());
    QLinearGradient workspaceFill(workspace.topLeft(), workspace.bottomRight());
    workspaceFill.setColorAt(0, withOpacity(m_tokens.background, 0.92));
    workspaceFill.setColorAt(1, withOpacity(m_tokens.surface, 0.45));
    painter.fillRect(workspace, workspaceFill);
    const struct {
        double width, opacity;
    } bars[] = {{54, 0.55}, {42, 0.38}, {48, 0.28}};
    // Each bar is 8 high with a gap of 6, so the tops fall 10, 24 and 38 below the workspace's
    // top.
    double y = workspace.top() + 10;
    for (const auto& bar : bars) {
        painter.setBrush(withOpacity(m_tokens.surface, bar.opacity));
        painter.drawRoundedRect(QRectF(workspace.left() + 10, y, bar.width, 8), 4, 4);
        y += 8 + 6;
    }
    paintEditor(painter, QRectF(workspace.right(), contents.top(), contents.right() - workspace.right(), contents.height()));
    painter.restore();
    painter.setPen(QPen(withOpacity(m_tokens.border, 0.22), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inside the contents, with the radius cut from 6 to 5.5 to match, so the line
    // follows the clipped corner.
    painter.drawRoundedRect(contents.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
}

// Fills the given rectangle from the top down: background, title bar, gutter with numbers, then
// code. It leaves its own pen, brush and font on the painter, so the caller has to save and
// restore around it.
void SpotlightDisplayMock::paintEditor(QPainter& painter, const QRectF& rect) const
{
    const bool dark = m_scheme == ColorScheme::Dark;
    painter.fillRect(rect, dark ? spotlightSrgb(0.11, 0.12, 0.14) : spotlightSrgb(0.97, 0.97, 0.98));

    // Title bar: three dots and the file label, 7 in from the sides and 5 from top and bottom.
    const QFont labelFont = spotlightMonospaced(6.5, QFont::Medium);
    const QFontMetricsF labelMetrics(labelFont);
    // The bar grows with the label's font but never gets lower than the dots need. A label 9 high
    // gives 5 + 9 + 5 = 19.
    const double barHeight = 5 + std::max(4.5, labelMetrics.height()) + 5;
    const QRectF bar(rect.left(), rect.top(), rect.width(), barHeight);
    const QColor grey = chromeGrey(m_scheme);
    painter.fillRect(bar, withOpacity(grey, dark ? 0.95 : 1.0));
    // The dividing line is the bar's own last pixel row, so the body can start exactly at
    // bar.bottom().
    painter.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1), withOpacity(m_tokens.border, 0.28));
    double x = bar.left() + 7;
    painter.setPen(Qt::NoPen);
    for (const QColor& dot : {spotlightSrgb(0.95, 0.35, 0.33), spotlightSrgb(0.98, 0.75, 0.23), spotlightSrgb(0.36, 0.82, 0.39)}) {
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(x, bar.center().y() - 2.25, 4.5, 4.5));
        x += 4.5 + 3;
    }
    // The loop leaves a gap of 3 after the last dot; this widens it to 5. Measured from the bar's
    // left edge, x goes from 7 to 29.5 over three steps of 7.5 and then to 31.5, where the label
    // starts.
    x += 5 - 3;
    painter.setFont(labelFont);
    painter.setPen(withOpacity(m_tokens.foreground, 0.72));
    const double labelWidth = bar.right() - 7 - x;
    painter.drawText(QRectF(x, bar.top(), labelWidth, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(fileLabel(), Qt::ElideRight, labelWidth));

    // Body: the gutter and the lines share font, spacing and top inset, so numbers sit level.
    const QFont codeFont = spotlightMonospaced(kSpotlightCodeFontSize);
    const QFontMetricsF metrics(codeFont);
    const double lineHeight = metrics.height();
    const double bodyTop = bar.bottom();
    // The last number has the most digits, and in a monospaced font that makes it the widest. With
    // 11 lines and 4 px digits the gutter is 5 + 8 + 4 = 17 wide, and the number's rectangle
    // below, 9 narrower, is exactly 8.
    QString widest = QString::number(m_lineCount);
    const double gutterWidth = 5 + metrics.horizontalAdvance(widest) + 4;
    const QRectF gutter(rect.left(), bodyTop, gutterWidth, rect.bottom() - bodyTop);
    painter.fillRect(gutter, withOpacity(grey, dark ? 0.70 : 0.85));
    painter.setFont(codeFont);
    painter.setPen(withOpacity(m_tokens.muted, 0.55));
    // Numbers run to m_lineCount, which the constructor keeps at 1 or more, and not to the length
    // of codeLines(); the two are independent.
    for (int i = 0; i < m_lineCount; ++i) {
        const double top = bodyTop + kSpotlightCodeTopInset + i * (lineHeight + kSpotlightCodeLineSpacing);
        painter.drawText(QRectF(gutter.left() + 5, top, gutterWidth - 9, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(i + 1));
    }
    const QRectF code(gutter.right(), bodyTop, rect.right() - 4 - gutter.right(), gutter.height());
    painter.save();
    // setClipRect() replaces the row's rounded clip while the code is drawn, and the restore
    // brings that clip back. Long lines are cut here, 4 short of the editor's right edge.
    painter.setClipRect(code);
    const auto& lines = codeLines();
    for (int i = 0; i < lines.size(); ++i) {
        // Has to stay the same formula as in the gutter loop, or numbers and code drift apart.
        // With a line height of 7 the step is 9.5, so the third line starts 5 + 19 = 24 below the
        // body's top.
        const double top = bodyTop + kSpotlightCodeTopInset + i * (lineHeight + kSpotlightCodeLineSpacing);
        double left = code.left();
        for (const CodeToken& token : lines[i]) {
            painter.setPen(codeColor(token.style, m_tokens, m_scheme));
            const double advance = metrics.horizontalAdvance(token.text);
            // The rectangle gets one spare pixel so that rounding does not clip the last glyph.
            // The next token still starts at the exact advance, so the spare pixel adds no gap.
            painter.drawText(QRectF(left, top, advance + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, token.text);
            left += advance;
        }
    }
    painter.restore();
}

SpotlightCard::SpotlightCard(ThemeController& theme, int width, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setFixedWidth(width);
}

// Reads the tokens from the theme at each paint and keeps no copy, so a repaint is enough after a
// theme change.
void SpotlightCard::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, tokens.surface);
    painter.setPen(QPen(withOpacity(tokens.border, 0.5), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}

CardOverlay::CardShadow SpotlightCard::shadow() { return {22, QPointF(0, 10), QColor(0, 0, 0, int(0.20 * 255)), 16}; }

// The look holds colours taken from these tokens at the time of the call, so it goes stale when
// the theme changes; applyTheme() builds and sets a new one each time. Fields not set here keep
// the defaults of Look.
CardActionButton::Look SpotlightCard::primaryActionLook(const ThemeTokens& tokens)
{
    CardActionButton::Look look;
    look.foreground = tokens.foreground;
    look.fill = tokens.accentSelectionBackground;
    look.border = withOpacity(tokens.border, 0.4);
    look.verticalInset = 9;
    look.cornerRadius = 8;
    look.font = ThemeStyles::font(TextStyle::Callout, QFont::DemiBold);
    look.pressedOpacity = 0.8;
    return look;
}

CardActionButton::Look SpotlightCard::secondaryActionLook(const ThemeTokens& tokens)
{
    CardActionButton::Look look;
    look.foreground = tokens.muted;
    look.fill = Qt::transparent;
    look.border = Qt::transparent;
    look.verticalInset = 2;
    look.horizontalInset = 6;
    look.font = ThemeStyles::font(TextStyle::Callout);
    look.pressedOpacity = 0.7;
    return look;
}

// ---- Overlay ----

PlaybackFlowWidgetSpotlightOverlay::PlaybackFlowWidgetSpotlightOverlay(ThemeController& theme, Scheduler& scheduler,
                                                                       MotionPreference& motion, QWidget* parent)
    : CardOverlay(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("PlaybackFlowWidgetSpotlightOverlay"));
    // Dismissing the overlay counts as "Maybe later". The callback is looked up when the dismissal
    // happens, so the owner may set it after construction or leave it empty.
    onDismiss = [this] {
        if (onMaybeLater)
            onMaybeLater();
    };
    auto* card = new SpotlightCard(theme, cardWidth, this);
    card->setObjectName(QStringLiteral("playbackFlowWidgetSpotlightCard"));
    setCardShadow(SpotlightCard::shadow());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    column->setSpacing(20);

    // Header: the badge, then the title.
    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    auto* badge = new QWidget(card);
    badge->setAccessibleName(tr("New"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(5);
    m_badgeIcon = new QLabel(badge);
    m_badgeText = new QLabel(tr("New"), badge);
    m_badgeText->setFont(ThemeStyles::font(TextStyle::Callout, QFont::Bold));
    badgeRow->addWidget(m_badgeIcon);
    badgeRow->addWidget(m_badgeText);
    header->addWidget(badge, 0, Qt::AlignHCenter);
    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("spotlightTitle"));
    m_title->setFont(ThemeStyles::font(TextStyle::Title, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    // The title arrives from applyTheme() as two coloured spans, which have to be read as markup.
    m_title->setTextFormat(Qt::RichText);
    header->addWidget(m_title);
    column->addLayout(header);

    // The switch row.
    auto* switchRow = new QHBoxLayout;
    m_switchLabel = new QLabel(tr("Turn widget on"), card);
    m_switchLabel->setFont(ThemeStyles::font(TextStyle::Callout, QFont::Medium));
    m_switch = new SpotlightSwitch(card);
    m_switch->setObjectName(QStringLiteral("spotlightWidgetSwitch"));
    m_switch->setAccessibleName(tr("Turn widget on"));
    switchRow->addWidget(m_switchLabel);
    switchRow->addSpacing(8);
    switchRow->addStretch();
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);
    // Listens to clicked(), which setChecked() does not emit. With toggled(), the setChecked() in
    // refresh() would call setWidgetEnabled again.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (setWidgetEnabled)
            setWidgetEnabled(on);
        // The button has already flipped itself by now. Reading the state back puts the switch
        // where the setting really is, even if the callback is empty or the change did not take.
        refresh();
    });

    // The desktop.
    m_mock = new SpotlightDisplayMock(scheduler, motion, widgetCodeLineCount, card);
    m_mock->setFixedHeight(mockHeight);
    column->addWidget(m_mock);

    // The way out.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(10);
    m_customize = new CardActionButton(QStringLiteral("spotlightCustomize"), tr("Customize in Settings"), {}, card);
    m_customize->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_customize, &QAbstractButton::clicked, this, [this] {
        if (onCustomizeInSettings)
            onCustomizeInSettings();
    });
    m_maybeLater = new CardActionButton(QStringLiteral("spotlightMaybeLater"), tr("Maybe later"), {}, card);
    connect(m_maybeLater, &QAbstractButton::clicked, this, [this] {
        if (onMaybeLater)
            onMaybeLater();
    });
    actions->addWidget(m_customize);
    actions->addWidget(m_maybeLater, 0, Qt::AlignHCenter);
    column->addLayout(actions);

    setScrimColor(QColor(0, 0, 0, int(0.48 * 255)));
    setCard(card);
    // The direct call after the connection gives the first colours, the badge icon and the title
    // text, none of which the code above sets.
    connect(&theme, &ThemeController::tokensChanged, this, [this] { applyTheme(); });
    applyTheme();
}

// Copies the outside state into the switch and the mock. Without a widgetEnabled callback the
// widget counts as off. Call it again whenever the setting may have changed elsewhere.
void PlaybackFlowWidgetSpotlightOverlay::refresh()
{
    const bool on = widgetEnabled && widgetEnabled();
    m_switch->setChecked(on);
    m_mock->setWidgetEnabled(on);
}

void PlaybackFlowWidgetSpotlightOverlay::applyTheme()
{
    const ThemeTokens& tokens = m_theme.tokens();
    const ColorScheme scheme = m_theme.colorScheme();
    const int badgeSide = ThemeStyles::metrics(TextStyle::Callout).pixelSize;
    // The icon is rendered for one colour and one pixel ratio, so it is made anew here; a new tint
    // cannot be applied to the finished pixmap by the label.
    m_badgeIcon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("flame.fill"), badgeSide, tokens.accent, devicePixelRatioF()));
    m_badgeIcon->setFixedSize(badgeSide, badgeSide);
    // Starts from the label's current palette and replaces one role, so the other roles keep their
    // colours.
    QPalette accentText = m_badgeText->palette();
    accentText.setColor(QPalette::WindowText, tokens.accent);
    m_badgeText->setPalette(accentText);
    // Texts are escaped because a translation may contain characters that are markup. All four
    // values go in through one arg() call, so a percent sign inside a translation is not taken for
    // a placeholder. The space that ends the first text separates the two spans.
    m_title->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                         .arg(tokens.foreground.name(), tr("Keep Your Music ").toHtmlEscaped(), tokens.accent.name(),
                              tr("Close").toHtmlEscaped()));
    QPalette plain = m_switchLabel->palette();
    plain.setColor(QPalette::WindowText, tokens.foreground);
    m_switchLabel->setPalette(plain);
    m_switch->setTheme(tokens);
    m_mock->setTheme(tokens, scheme);

    m_customize->setLook(SpotlightCard::primaryActionLook(tokens));
    m_maybeLater->setLook(SpotlightCard::secondaryActionLook(tokens));
    update();
}

} // namespace kavro
