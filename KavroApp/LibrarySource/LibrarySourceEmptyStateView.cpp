/*
 * Builds the guide for one kind of empty source and runs its action. copy() supplies the texts and
 * the hero flag; the constructor turns them into either a painted round mark with a button or a
 * dashed card, and leaves the other pointers null. Clicks on these controls meet in run(), which
 * calls the action stored in m_kind. setTokens() colours what was built, so it comes last in the
 * constructor, and resizeEvent() sets the message's width, since the layout alone would wrap it
 * too narrowly.
 */
#include "KavroApp/LibrarySource/LibrarySourceEmptyStateView.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

// A round mark in the accent with the guide's symbol; clicking it runs the guide's action.
class HeroMark final : public QAbstractButton {
public:
    HeroMark(QString symbol, QWidget* parent) : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        const int side = int(LibrarySourceEmptyStateView::heroMarkSize);
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        // Hover tracking repaints the mark when the pointer enters or leaves, which is what lets
        // paintEvent() pick its glow from underMouse().
        setAttribute(Qt::WA_Hover);
    }
    ThemeTokens tokens;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabledOpacity(*this));
        // The inset keeps the antialiased outline inside the widget. At a side of 156 the circle
        // is 144 wide, the glyph int(144 * 0.42) = 60, and its top left corner lands at 78 - 30 =
        // 48.
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        QRadialGradient glow(box.center(), box.width() / 2);
        glow.setColorAt(0, withOpacity(tokens.accent, underMouse() ? 0.34 : 0.26));
        glow.setColorAt(1, withOpacity(tokens.accent, 0.08));
        p.setPen(QPen(withOpacity(tokens.accent, 0.45), 1.5));
        p.setBrush(glow);
        p.drawEllipse(box);
        const int glyph = int(box.width() * 0.42);
        const QPixmap pixmap = ThemeAssets::symbolPixmap(m_symbol, glyph, tokens.accent, devicePixelRatioF());
        p.drawPixmap(QPointF(box.center().x() - glyph / 2.0, box.center().y() - glyph / 2.0), pixmap);
    }

private:
    QString m_symbol;
};

// A square card with a dashed outline: symbol, title and subtitle, centred.
class DashedCard final : public QAbstractButton {
public:
    DashedCard(QString symbol, QString title, QString subtitle, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_subtitle(std::move(subtitle))
    {
        // The title is kept as the button's own text, and paintEvent() reads it back through
        // text(); only the subtitle and the symbol need members.
        setText(title);
        const int side = int(LibrarySourceEmptyStateView::cardSide);
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(title);
    }
    ThemeTokens tokens;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabledOpacity(*this));
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPen dash(underMouse() ? tokens.accent : tokens.border, 1.5, Qt::DashLine);
        // The pattern counts in pen widths, not pixels: at 1.5 wide, 5 and 4 give dashes of 7.5
        // and gaps of 6.
        dash.setDashPattern({5, 4});
        p.setPen(dash);
        p.setBrush(underMouse() ? withOpacity(tokens.accent, 0.08) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 14, 14);
        // The rows below are fixed offsets for a card of 160: the glyph covers 42 to 72, the title
        // 86 to 108 and the subtitle 108 to 148. A change to cardSide or to one row means checking
        // the others, as nothing is measured here.
        const int glyph = 30;
        p.drawPixmap(QPointF(box.center().x() - glyph / 2.0, 42),
                     ThemeAssets::symbolPixmap(m_symbol, glyph, underMouse() ? tokens.accent : tokens.foreground, devicePixelRatioF()));
        QFont titleFont = font();
        titleFont.setWeight(QFont::DemiBold);
        p.setFont(titleFont);
        p.setPen(tokens.foreground);
        p.drawText(QRectF(8, 86, box.width() - 16, 22), Qt::AlignCenter, text());
        p.setFont(ThemeStyles::font(TextStyle::Caption));
        p.setPen(tokens.muted);
        p.drawText(QRectF(6, 108, box.width() - 12, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
    }

private:
    QString m_symbol;
    QString m_subtitle;
};

} // namespace

LibrarySourceEmptyStateView::Copy LibrarySourceEmptyStateView::copy(Kind::Case which)
{
    switch (which) {
    case Kind::Case::kavroLibrary:
        return {QStringLiteral("Kavro Library"),
                QStringLiteral("Kavro\u2019s managed home for your collection. Import music here and Kavro copies it "
                               "into one organized library \u2014 ready for albums, playlists, and search."),
                QStringLiteral("Import music"), {}, QStringLiteral("plus"), true};
    case Kind::Case::allLibraries:
        return {QStringLiteral("No music indexed yet"),
                QStringLiteral("Choose a folder to index, or drag music onto the Library sidebar. Kavro reads files in "
                               "place \u2014 nothing is uploaded."),
                QStringLiteral("Choose folder\u2026"), {}, QStringLiteral("folder.badge.plus"), true};
    // The linked folder's copy is returned after the switch, so the function has a value on every
    // path. It is the one copy with hero false and with a subtitle, and that flag decides which
    // controls the constructor builds.
    case Kind::Case::linkedFolder:
        break;
    }
    return {QStringLiteral("No music in this folder"),
            QStringLiteral("Add audio files to this folder on this computer, then re-scan to index them in Kavro."),
            QStringLiteral("Re-scan folder"), QStringLiteral("Pick up new files in place"),
            QStringLiteral("arrow.clockwise"), false};
}

LibrarySourceEmptyStateView::LibrarySourceEmptyStateView(Kind kind, double maxGuideWidth, QWidget* parent)
    : QWidget(parent), m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("librarySourceEmptyState"));
    // Read from m_kind, because the parameter was moved from in the initializer list.
    const Copy text = copy(m_kind.which);
    auto* outer = new QHBoxLayout(this);
    // A hero guide takes its vertical room from the minimum height its owner sets; the
    // linked-folder guide brings 40 above and below of its own.
    outer->setContentsMargins(0, text.hero ? 0 : 40, 0, text.hero ? 0 : 40);
    m_guide = new QWidget(this);
    outer->addStretch(1);
    outer->addWidget(m_guide, 0, Qt::AlignVCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(m_guide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(text.title, m_guide);
    m_title->setAlignment(Qt::AlignCenter);
    m_message = new QLabel(text.message, m_guide);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true); // a long message grows the guide downwards, never truncates
    m_message->setFont(ThemeStyles::font(TextStyle::Body));
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);

    if (text.hero) {
        m_guide->setMaximumWidth(int(maxGuideWidth));
        auto* mark = new HeroMark(m_kind.which == Kind::Case::kavroLibrary ? QStringLiteral("music.note")
                                                                          : QStringLiteral("folder"),
                                  m_guide);
        mark->setAccessibleName(text.title);
        m_mark = mark;
        titleFont = ThemeStyles::font(TextStyle::Title);
        titleFont.setWeight(QFont::Bold);
        m_title->setFont(titleFont);
        // The guide may be wider than is comfortable to read, so the message stops at 520: a
        // maxGuideWidth of 640 gives 520, one of 400 gives 400.
        m_messageWidth = std::min(maxGuideWidth, 520.0);
        m_button = new QPushButton(text.controlTitle, m_guide);
        m_button->setObjectName(QStringLiteral("librarySourceGuideButton"));
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setMinimumHeight(34);
        m_button->setIconSize(QSize(14, 14));
        column->addWidget(m_mark, 0, Qt::AlignHCenter);
        column->addSpacing(22);
        column->addWidget(m_title);
        column->addSpacing(10);
        column->addWidget(m_message, 0, Qt::AlignHCenter);
        column->addSpacing(24);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
        connect(m_mark, &QAbstractButton::clicked, this, [this] { run(); });
        connect(m_button, &QPushButton::clicked, this, [this] { run(); });
    } else {
        titleFont = ThemeStyles::font(TextStyle::Title3);
        titleFont.setWeight(QFont::DemiBold);
        m_title->setFont(titleFont);
        m_messageWidth = linkedMessageMaxWidth;
        m_card = new DashedCard(text.symbol, text.controlTitle, text.controlSubtitle, m_guide);
        column->addWidget(m_title);
        column->addSpacing(10);
        column->addWidget(m_message, 0, Qt::AlignHCenter);
        column->addSpacing(24);
        column->addWidget(m_card, 0, Qt::AlignHCenter);
        connect(m_card, &QAbstractButton::clicked, this, [this] { run(); });
    }
    // Applies the default tokens so the guide is complete before its owner passes the real ones.
    // It must follow the branch above, since it styles the controls made there.
    setTokens(m_tokens);
}

void LibrarySourceEmptyStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wrapped label asks for little width; give the message its full measure (at most its cap and
    // what the view has), so it wraps into a few even lines.
    const double natural = m_message->fontMetrics().horizontalAdvance(m_message->text()) + 2;
    // The smallest of cap, one-line width and view less 32 wins, but never below 80. With a cap of
    // 520 and a long message, a view of 500 gives 468 and a view of 100 gives 80 instead of 68. A
    // short message keeps its natural width and stays centred.
    m_message->setFixedWidth(std::max(80, int(std::min({m_messageWidth, natural, double(width() - 32)}))));
}

void LibrarySourceEmptyStateView::run() const
{
    // A Kind can be built without an action, and calling an empty std::function throws.
    if (m_kind.action)
        m_kind.action();
}

void LibrarySourceEmptyStateView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, tokens.foreground);
    m_title->setPalette(pal);
    QPalette muted = pal;
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_message->setPalette(muted);
    // The painted controls are known outside as QAbstractButton, and their classes carry no
    // Q_OBJECT, so dynamic_cast finds the real type. On a null pointer it yields null, which skips
    // the control this guide does not have.
    if (auto* mark = dynamic_cast<HeroMark*>(m_mark)) {
        mark->tokens = tokens;
        mark->update();
    }
    if (auto* card = dynamic_cast<DashedCard*>(m_card)) {
        card->tokens = tokens;
        card->update();
    }
    if (m_button) {
        // Picks the colour that sits on the accent fill. A background with lightness under 0.5
        // lends its own dark colour to the text and icon; a lighter one gets white. The icon is a
        // pixmap and does not follow the style sheet, so it is redrawn here with the same colour.
        const QString text = tokens.background.lightnessF() < 0.5 ? tokens.background.name() : QStringLiteral("#ffffff");
        m_button->setIcon(QIcon(ThemeAssets::symbolPixmap(copy(m_kind.which).symbol, 16, QColor(text), devicePixelRatioF())));
        // The disabled colours are written as HexArgb because plain name() drops the alpha, which
        // would leave a disabled button looking enabled.
        m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                               " padding: 6px 18px; font-weight: 600; }"
                                               "QPushButton:hover { background: %3; }"
                                               "QPushButton:disabled { background: %4; color: %5; }")
                                    .arg(tokens.accent.name(), text, tokens.accent.lighter(112).name(),
                                         withOpacity(tokens.accent, kDisabledControlOpacity).name(QColor::HexArgb),
                                         withOpacity(QColor(text), 0.7).name(QColor::HexArgb)));
    }
}

} // namespace kavro
