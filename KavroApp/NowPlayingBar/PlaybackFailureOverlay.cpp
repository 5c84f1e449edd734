/*
 * Builds the failure card once in the constructor and afterwards only refills it: rebuild copies
 * the presentation into the labels and decides which rows and buttons show, while refreshTheme
 * supplies text colours, button looks and the header symbol. A button press calls the model,
 * dismisses the card or does both, and Return presses OK. FailureCard paints the surface and
 * dividers from the theme in force at that moment. The export button runs a replaceable function,
 * and its enabled state follows that function only when refreshExportAvailability is called.
 */
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavro {

namespace {

// A label whose text is cut in the middle to at most two lines of its width.
class FailureFileNameLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        m_full = text;
        refit();
    }
    const QString& fullText() const noexcept { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    // If 20 of 50 characters fit the width, those 20 make the first line and the other 30 go on
    // the second, cut in the middle if they are still too wide, which keeps the end of the name in
    // view. Runs on each new text and each resize, as the cut depends on the width.
    void refit()
    {
        const QFontMetrics metrics(font());
        // At least 1, so that a label without any width yet still gives the measuring a positive
        // limit.
        const int w = std::max(1, width());
        // Two lines: the first takes what fits from the start, the second ends with the rest cut in the middle.
        if (metrics.horizontalAdvance(m_full) <= w) {
            setText(m_full);
            return;
        }
        int split = m_full.size();
        while (split > 0 && metrics.horizontalAdvance(m_full.left(split)) > w)
            --split;
        const QString rest = m_full.mid(split);
        setText(m_full.left(split) + u'\n' + metrics.elidedText(rest, Qt::ElideMiddle, w));
    }
    // The whole name. The label's own text may be a cut form with a line break in it, so refit has
    // to start from this one.
    QString m_full;
};

// The card's base: the surface, its border and the two dividers.
class FailureCard final : public QWidget {
public:
    FailureCard(BrowseEnvironment& environment, QWidget* parent) : QWidget(parent), m_environment(environment)
    {
        setObjectName(QStringLiteral("playbackFailureCard"));
        setFixedWidth(PlaybackFailureOverlay::cardWidth);
    }
    // These widgets draw nothing themselves: they hold a place in the column, and paintEvent fills
    // their geometry. A divider left out of the list would show as an empty gap.
    QList<QWidget*> dividers;

protected:
    // Qt delivers the event already accepted, and leaving it so stops it from passing on to the
    // parent overlay.
    void mousePressEvent(QMouseEvent*) override {} // a click on the card is no click on the backdrop

    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, tokens.surface);
        for (QWidget* divider : dividers)
            painter.fillRect(divider->geometry(), withOpacity(tokens.border, 0.35));
        painter.setPen(QPen(withOpacity(tokens.border, 0.55), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide straddles its path, so the outline runs half a pixel inside: at width 460
        // it goes from 0.5 to 459.5 and the stroke covers the outermost pixel. The radius shrinks
        // by the same half, from 16 to 15.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    }

private:
    BrowseEnvironment& m_environment;
};

QLabel* failureWrappingLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Titles and messages are shown literally; with QLabel's automatic format, a text holding
    // something like <b> could be taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void setFailureTextColor(QWidget* label, const QColor& color)
{
    // Changes a copy of the label's palette, so its other roles stay as they are; WindowText is
    // the role QLabel draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

PlaybackFailureOverlay::PlaybackFailureOverlay(BrowseEnvironment& environment, const PlaybackFailurePresentation& presentation,
                                               QWidget* parent)
    : CardOverlay(parent), m_environment(environment), m_presentation(presentation)
{
    setObjectName(QStringLiteral("playbackFailureOverlay"));
    auto* card = new FailureCard(environment, this);
    m_cardWidget = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adds a line to the column and to the card's paint list together, since it needs both to take
    // up space and to be seen.
    const auto divider = [&] {
        auto* line = new QWidget(card);
        line->setFixedHeight(1);
        card->dividers.append(line);
        column->addWidget(line);
    };

    // Header: the title with its symbol, the close button.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 20, 14);
    header->setSpacing(12);
    auto* symbol = new QLabel(card);
    // refreshTheme finds this label by its object name, so the two strings must stay equal.
    symbol->setObjectName(QStringLiteral("headerSymbol"));
    header->addWidget(symbol);
    m_heading = new QLabel(tr("Couldn't play"), card);
    m_heading->setFont(ThemeAssets::uiFont(13, QFont::Bold));
    header->addWidget(m_heading);
    header->addStretch(1);
    m_close = new BarSymbolButton(QStringLiteral("close"), 20, QSize(20, 20), card);
    m_close->setSymbol(QStringLiteral("xmark.circle.fill"));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setFocusPolicy(Qt::TabFocus); // in the card's Tab round with its other buttons
    pointerHandContinuousHover(m_close);
    header->addWidget(m_close);
    column->addLayout(header);
    divider();

    // Content: the track, the reason, the skip.
    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(12);
    m_trackBlock = new QWidget(card);
    auto* track = new QVBoxLayout(m_trackBlock);
    track->setContentsMargins(0, 0, 0, 0);
    track->setSpacing(4);
    m_trackTitle = failureWrappingLabel(QStringLiteral("trackTitle"), m_trackBlock);
    m_trackTitle->setFont(ThemeAssets::uiFont(20, QFont::DemiBold));
    track->addWidget(m_trackTitle);
    m_trackLine = failureWrappingLabel(QStringLiteral("trackLine"), m_trackBlock);
    m_trackLine->setFont(ThemeAssets::uiFont(11));
    track->addWidget(m_trackLine);
    auto* fileName = new FailureFileNameLabel(m_trackBlock);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileName->setTextFormat(Qt::PlainText);
    fileName->setFont(ThemeAssets::uiFont(10));
    m_fileName = fileName;
    track->addWidget(m_fileName);
    content->addWidget(m_trackBlock);
    m_message = failureWrappingLabel(QStringLiteral("message"), card);
    m_message->setFont(ThemeAssets::uiFont(12));
    content->addWidget(m_message);
    m_skipped = failureWrappingLabel(QStringLiteral("skipped"), card);
    m_skipped->setFont(ThemeAssets::uiFont(12));
    m_skipped->setText(tr("Skipped to the next track in the queue."));
    content->addWidget(m_skipped);
    column->addLayout(content);
    divider();

    // Actions: the track's row, then export and OK.
    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(20, 16, 20, 16);
    actions->setSpacing(12);
    m_firstRow = new QWidget(card);
    auto* first = new QHBoxLayout(m_firstRow);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(10);
    // The titles are also the keys that button() compares, in their translated form.
    m_reveal = new CardActionButton(QStringLiteral("reveal"), tr("Show in File Manager"), QStringLiteral("folder"), m_firstRow);
    m_remove = new CardActionButton(QStringLiteral("remove"), tr("Remove from Library…"), QStringLiteral("trash"), m_firstRow);
    m_playNext = new CardActionButton(QStringLiteral("playNext"), tr("Play Next"), QStringLiteral("forward.fill"), m_firstRow);
    first->addWidget(m_reveal);
    first->addWidget(m_remove);
    first->addWidget(m_playNext);
    first->addStretch(1);
    actions->addWidget(m_firstRow);
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    m_export = new CardActionButton(QStringLiteral("export"), tr("Export Diagnostic Report…"),
                                    QStringLiteral("doc.text.magnifyingglass"), card);
    m_ok = new CardActionButton(QStringLiteral("ok"), tr("OK"), QString(), card);
    second->addWidget(m_export);
    second->addStretch(1);
    second->addWidget(m_ok);
    actions->addLayout(second);
    column->addLayout(actions);

    // The alpha is cut to a whole number: 0.22 * 255 = 56.1 gives 56.
    setCardShadow({24, QPointF(0, 12), QColor(0, 0, 0, int(0.22 * 255)), 16});

    // The handlers below capture the model by reference, so it has to outlive the overlay.
    LibraryModel& model = environment.model();
    connect(m_close, &QAbstractButton::clicked, this, &CardOverlay::dismiss);
    connect(m_ok, &QAbstractButton::clicked, this, &CardOverlay::dismiss);
    // The model acts before dismiss starts the closing, so the request is made while the card is
    // still up. Play Next below keeps the same order.
    connect(m_reveal, &QAbstractButton::clicked, this, [this, &model] {
        model.revealPlaybackFailureInFinder();
        dismiss();
    });
    // The model clears the failure itself and asks for the removal.
    connect(m_remove, &QAbstractButton::clicked, this, [&model] { model.requestRemovePlaybackFailureFromLibrary(); });
    connect(m_playNext, &QAbstractButton::clicked, this, [this, &model] {
        model.playNextAfterPlaybackFailure();
        dismiss();
    });
    // The card stays open behind the export's own dialog.
    connect(m_export, &QAbstractButton::clicked, this, [this] {
        // Looked up at each click, so a function assigned after construction is the one that runs.
        if (exportDiagnosticReport)
            exportDiagnosticReport();
    });
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &PlaybackFailureOverlay::refreshTheme);

    // Has to come before refreshExportAvailability at the end, which enables the button by whether
    // a function is set. The environment is captured by reference and must live as long as the
    // stored function.
    if (CrashReportExportFlow::isAvailable())
        exportDiagnosticReport = [&environment] {
            CrashReportExportFlow::exportCrashReport(environment.model(), environment.engine());
        };
    setScrimColor(QColor(0, 0, 0, int(0.48 * 255)));
    // The card goes to the base class before rebuild, which ends by placing it.
    setCard(card);
    refreshTheme();
    rebuild();
    refreshExportAvailability();
}

QString PlaybackFailureOverlay::trackMetadataLine(const Track& track)
{
    QStringList parts;
    // Blank parts are dropped before joining, so the separator appears only between two real ones:
    // artist " Trio " with an album of spaces gives "Trio".
    for (const QString& part : {track.artist.trimmed(), track.album.trimmed()})
        if (!part.isEmpty())
            parts.append(part);
    return parts.isEmpty() ? tr("Unknown artist") : parts.join(QStringLiteral(" \u00B7 "));
}

void PlaybackFailureOverlay::keyPressEvent(QKeyEvent* event)
{
    // Return is the default action: OK.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Goes through the button's own click, so Return and a press on OK close the card by the
        // same path. Return with a modifier, such as Shift, is left to CardOverlay.
        m_ok->click();
        return;
    }
    CardOverlay::keyPressEvent(event);
}

void PlaybackFailureOverlay::setPresentation(const PlaybackFailurePresentation& presentation)
{
    // Kept as the overlay's own copy, which rebuild reads. Colours do not depend on it, so
    // refreshTheme need not run.
    m_presentation = presentation;
    rebuild();
}

void PlaybackFailureOverlay::refreshExportAvailability()
{
    // Call this after assigning or clearing exportDiagnosticReport; the button does not notice the
    // change by itself. The tooltip is emptied when export works, so the explanation shows only on
    // a disabled button.
    const bool available = static_cast<bool>(exportDiagnosticReport);
    m_export->setEnabled(available);
    m_export->setToolTip(available ? QString() : tr("Diagnostic reports can't be exported from this build yet."));
}

QAbstractButton* PlaybackFailureOverlay::button(const QString& title) const
{
    // isHidden reports a widget's own hidden flag, so the lookup also works before the overlay is
    // on screen, when isVisible would still be false for all of them.
    for (CardActionButton* b : {m_reveal, m_remove, m_playNext, m_export, m_ok})
        if (b->text() == title && !b->isHidden())
            return b;
    return nullptr;
}

void PlaybackFailureOverlay::rebuild()
{
    const auto& track = m_presentation.failedTrack;
    // Without a track the whole block is hidden and its labels keep their former texts, so those
    // say nothing about the present failure.
    m_trackBlock->setVisible(track.has_value());
    if (track) {
        m_trackTitle->setText(track->title);
        m_trackLine->setText(trackMetadataLine(*track));
        // A static cast, because the label class has no Q_OBJECT for qobject_cast to use; it holds
        // as the constructor makes m_fileName from that class. Only the last part of the path is
        // shown, and the tooltip has all of it.
        static_cast<FailureFileNameLabel*>(m_fileName)->setFullText(QFileInfo(track->path).fileName());
        m_fileName->setToolTip(track->path);
    }
    m_message->setText(m_presentation.message);
    m_skipped->setVisible(m_presentation.autoSkippedToNext);
    // Each button is hidden by itself, not just through its row: button() looks at the button's
    // own flag and would otherwise still return one whose row is hidden.
    m_reveal->setVisible(track.has_value());
    m_remove->setVisible(track.has_value());
    m_playNext->setVisible(m_presentation.canPlayNext);
    // An empty row is hidden too, so that the layout leaves no spacing for it above the export
    // row. With no track but a playable next entry, the row stays for Play Next alone.
    m_firstRow->setVisible(track.has_value() || m_presentation.canPlayNext);
    // Texts and visible rows may have changed the card's height, so it is placed anew.
    placeCard();
}

// Runs once from the constructor and again on each tokensChanged. It touches no text or
// visibility, so it can run at any time after the widgets exist.
void PlaybackFailureOverlay::refreshTheme()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    setFailureTextColor(m_heading, tokens.foreground);
    setFailureTextColor(m_trackTitle, tokens.foreground);
    setFailureTextColor(m_trackLine, tokens.muted);
    setFailureTextColor(m_fileName, withOpacity(tokens.muted, 0.85));
    setFailureTextColor(m_message, withOpacity(tokens.foreground, 0.88));
    setFailureTextColor(m_skipped, tokens.muted);
    // The symbol is a pixmap with its colour drawn in, so a new theme needs a new pixmap; a
    // palette change would not recolour it.
    m_cardWidget->findChild<QLabel*>(QStringLiteral("headerSymbol"))
        ->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 15, tokens.foreground, devicePixelRatioF()));
    m_close->setColor(tokens.muted);
    // Gathers what the button styles differ in; the font size of 12 is common to them, so only the
    // weight is passed.
    const auto look = [](QColor foreground, QColor fill, QColor border, double inset, QFont::Weight weight) {
        CardActionButton::Look l;
        l.foreground = foreground;
        l.fill = fill;
        l.border = border;
        l.horizontalInset = inset;
        l.font = ThemeAssets::uiFont(12, weight);
        return l;
    };
    const CardActionButton::Look primary =
        look(tokens.foreground, tokens.accentSelectionBackground, withOpacity(tokens.border, 0.45), 14, QFont::DemiBold);
    const CardActionButton::Look secondary =
        look(tokens.foreground, withOpacity(tokens.surface, 0.72), withOpacity(tokens.border, 0.55), 12, QFont::Medium);
    m_playNext->setLook(primary);
    m_ok->setLook(primary);
    m_reveal->setLook(secondary);
    m_export->setLook(secondary);
    // The accent on its own faint fill, moved in lightness until it reads there.
    const QColor removeInk = ReadableLink::readableOn(tokens.accent, tokens.surface, tokens.accent);
    m_remove->setLook(look(removeInk, withOpacity(tokens.accent, 0.12), withOpacity(tokens.accent, 0.35), 12, QFont::Medium));
    // FailureCard reads the tokens while painting, so it needs a repaint to show the new surface,
    // border and dividers.
    m_cardWidget->update();
}

} // namespace kavro
