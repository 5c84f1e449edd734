/*
 * Builds the texts and widgets of the removal question and starts the removal once it is
 * confirmed. The constructor lays out the rows that the request's counts call for. After that
 * refresh() derives colours, texts, visibility and enabled states from the request, the
 * coordinator and the last failure; coordinator signals, hover changes, theme changes and results
 * all lead to it. confirm() hands the request to the model, whose callback brings back a failure
 * or nothing. The overlay puts the sheet on a backdrop, adds the keys and refuses dismissal while
 * a removal runs.
 */
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Removal/LibraryProvenanceMark.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace LibraryRemovalConfirmationTexts {

namespace {
// Only exactly 1 takes the singular: 0 gives "0 tracks".
QString counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}
QString tracks(qint64 count) { return counted(count, QStringLiteral("track"), QStringLiteral("tracks")); }

// Joins lambdas into one callable for std::visit. A target type that no lambda accepts then fails
// to compile instead of going without a text.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

// Follows the managed copies alone; linked files do not change the heading.
QString title(int kavroLibraryCount)
{
    return kavroLibraryCount < 1 ? QStringLiteral("Remove?") : QStringLiteral("Remove permanently?");
}

QString message(const LibraryRemovalRequest& request)
{
    // Checked first, as the counts are not final until those songs have been read.
    if (request.readingSongs)
        return QStringLiteral("Reading the songs whose folder is back before counting what would be removed\u2026");
    const LibraryRemovalProvenancePlan& plan = request.provenancePlan;
    return std::visit(
        Overloaded{
            [](const Track& track) {
                return QStringLiteral("Are you sure you want to remove \u201C%1\u201D from your library?").arg(track.title);
            },
            [](const LibraryRemovalRequest::Album& album) {
                // Both values go into one arg() call: with chained calls a "%2" inside an album
                // title would be taken for a placeholder.
                return QStringLiteral("Are you sure you want to remove \u201C%1\u201D and %2 from your library?")
                    .arg(album.album, tracks(album.trackCount));
            },
            [&](const LibraryRemovalRequest::Albums& albums) {
                qint64 listed = 0;
                for (const AlbumSummary& album : albums)
                    listed += album.trackCount;
                // Takes the larger of the plan's count and the albums' own sum: a plan of 3 + 4
                // against albums listing 9 gives 9. Naming the type lets the two sides differ in
                // integer width.
                const qint64 n = std::max<qint64>(plan.kavroLibraryTrackCount + plan.deviceLocalTrackCount, listed);
                return QStringLiteral("Are you sure you want to remove %1 and %2 from your library?")
                    .arg(counted(albums.size(), QStringLiteral("album"), QStringLiteral("albums")), tracks(n));
            },
            [](const LibraryRemovalRequest::Artist& artist) {
                return QStringLiteral("Are you sure you want to remove all %1 by \u201C%2\u201D from your library?")
                    .arg(tracks(artist.trackCount), artist.name);
            },
            [](const LibraryRemovalRequest::Genre& genre) {
                return QStringLiteral("Are you sure you want to remove all %1 in the \u201C%2\u201D genre from your library?")
                    .arg(tracks(genre.trackCount), genre.name);
            },
        },
        request.target);
}

QString kavroLibraryNotice(int kavroLibraryCount)
{
    // Deleted for good: nothing goes to the trash here.
    return QStringLiteral("%1 Kavro Library %2 will be deleted from this computer.")
        .arg(kavroLibraryCount)
        .arg(kavroLibraryCount == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QString deviceLocalToggleLabel(int deviceLocalCount)
{
    return QStringLiteral("Also delete %1 linked-folder %2 from disk")
        .arg(deviceLocalCount)
        .arg(deviceLocalCount == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

// The wording for all files also covers a count above the total. With 5 linked files, 5 out of
// reach gives the first text, 1 gives "1 of them lies" and 2 gives "2 of them lie".
QString deviceLocalOutOfReachNote(int outOfReachCount, int deviceLocalCount)
{
    const QString refresh = QStringLiteral("(\u201CRefresh folder access\u2026\u201D on the folder in the sidebar confirms it).");
    if (outOfReachCount >= deviceLocalCount)
        return QStringLiteral("They can\u2019t be deleted from disk: their folder isn\u2019t confirmed on this computer ") + refresh;
    return QStringLiteral("They can\u2019t be deleted from disk: %1 of them %2 in a folder not confirmed on this computer ")
               .arg(outOfReachCount)
               .arg(outOfReachCount == 1 ? QStringLiteral("lies") : QStringLiteral("lie"))
        + refresh;
}

// A running removal wins over the other cases, with its summary or a fallback when there is none.
// Otherwise the plain word is kept for no managed copies and the linked-file choice off; 0 copies
// with that choice on reads "Remove permanently".
QString confirmButtonTitle(bool isWorking, const std::optional<QString>& progressSummary, int kavroLibraryCount,
                           bool deleteDeviceLocalFiles)
{
    if (isWorking)
        return progressSummary.value_or(QStringLiteral("Removing\u2026"));
    if (kavroLibraryCount < 1 && !deleteDeviceLocalFiles)
        return QStringLiteral("Remove");
    return QStringLiteral("Remove permanently");
}

} // namespace LibraryRemovalConfirmationTexts

namespace {

// Multiplies with the alpha the colour already has, so a token at 0.5 asked for 0.4 ends at 0.2.
QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// Plain text is forced since titles, names and failure texts end up here; the automatic mode would
// render one that looks like markup.
QLabel* wrappingLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Draws nothing itself: paintEvent finds the dividers by this object name and fills their
// geometry. It looks among direct children only, so the parent must be the sheet.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("RemovalDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

using namespace LibraryRemovalConfirmationTexts;

LibraryRemovalConfirmationSheet::LibraryRemovalConfirmationSheet(LibraryModel& model, const LibraryRemovalRequest& request,
                                                                 LibraryRemovalCoordinator& coordinator,
                                                                 const ThemeTokens& tokens, QWidget* parent)
    : QWidget(parent), m_model(model), m_request(request), m_coordinator(&coordinator), m_tokens(tokens)
{
    setObjectName(QStringLiteral("LibraryRemovalConfirmationSheet"));
    // Read as the dialog it is: its title, then its question.
    setAccessibleName(title(request.provenancePlan.kavroLibraryTrackCount));
    setAccessibleDescription(message(request));
    setFixedWidth(panelWidth);
    setMinimumWidth(panelWidth);
    // These two counts decide which rows are built at all; refresh() tests the pointers of the
    // optional rows before touching them.
    const int k = request.provenancePlan.kavroLibraryTrackCount;
    const int d = request.provenancePlan.deviceLocalTrackCount;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 22, 24, 16);
    headerColumn->setSpacing(14);
    if (k > 0 || d > 0) {
        auto* marks = new QHBoxLayout;
        marks->setSpacing(12);
        marks->addStretch();
        if (k >= 1)
            m_marks.append(new LibraryProvenanceMark(LibraryProvenanceMark::Kind::kavroLibrary, 60, tokens, header));
        if (d >= 1)
            m_marks.append(new LibraryProvenanceMark(LibraryProvenanceMark::Kind::deviceLocal, 60, tokens, header));
        for (LibraryProvenanceMark* mark : m_marks)
            marks->addWidget(mark);
        marks->addStretch();
        headerColumn->addLayout(marks);
    }
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch();
    m_trash = new QLabel(header);
    titleRow->addWidget(m_trash);
    m_title = new QLabel(title(k), header);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_title->setFont(ThemeStyles::font(TextStyle::Headline));
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    headerColumn->addLayout(titleRow);
    column->addWidget(header);
    column->addWidget(divider(this));

    auto* content = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 16, 24, 16);
    contentColumn->setSpacing(12);
    m_message = wrappingLabel(content);
    m_message->setObjectName(QStringLiteral("RemovalMessage"));
    m_message->setFont(ThemeStyles::font(TextStyle::Body));
    m_message->setText(message(request));
    contentColumn->addWidget(m_message);
    if (k >= 1) {
        m_notice = wrappingLabel(content);
        m_notice->setFont(ThemeStyles::font(TextStyle::Footnote));
        m_notice->setText(kavroLibraryNotice(k));
        contentColumn->addWidget(m_notice);
    }
    if (d >= 1) {
        m_toggle = new QCheckBox(deviceLocalToggleLabel(d), content);
        m_toggle->setObjectName(QStringLiteral("RemovalDeleteLinkedFiles"));
        // Set before the signal is connected, so taking over the coordinator's value does not
        // write it back.
        m_toggle->setChecked(coordinator.deleteDeviceLocalFilesFromDisk());
        m_toggle->setFont(ThemeStyles::font(TextStyle::Body));
        // Stays live while a removal runs; the run read the box when it began.
        connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
            if (m_coordinator)
                m_coordinator->setDeleteDeviceLocalFilesFromDisk(on);
        });
        contentColumn->addWidget(m_toggle);
        // One file out of reach locks the box for all of them: 1 of 5 is enough. The note gives
        // the reason and is repeated as the accessible description, so that it belongs to the box
        // for a screen reader too.
        if (const int away = request.provenancePlan.deviceLocalOutOfReachCount; away > 0) {
            m_toggle->setEnabled(false);
            m_toggleNote = wrappingLabel(content);
            m_toggleNote->setObjectName(QStringLiteral("RemovalDeleteLinkedFilesNote"));
            m_toggleNote->setFont(ThemeStyles::font(TextStyle::Footnote));
            m_toggleNote->setText(deviceLocalOutOfReachNote(away, d));
            m_toggle->setAccessibleDescription(m_toggleNote->text());
            contentColumn->addWidget(m_toggleNote);
        }
    }
    m_error = wrappingLabel(content);
    m_error->setObjectName(QStringLiteral("RemovalError"));
    m_error->setFont(ThemeStyles::font(TextStyle::Footnote));
    m_error->hide();
    contentColumn->addWidget(m_error);
    m_progressBlock = new QWidget(content);
    auto* progressColumn = new QVBoxLayout(m_progressBlock);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    m_progress = new QProgressBar(m_progressBlock);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    progressColumn->addWidget(m_progress);
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(6);
    m_progressLabel = new QLabel(m_progressBlock);
    m_progressLabel->setFont(ThemeStyles::font(TextStyle::Caption));
    m_progressSummary = new QLabel(m_progressBlock);
    QFont digits = ThemeStyles::font(TextStyle::Caption, QFont::Medium);
    m_progressSummary->setFont(digits);
    progressRow->addWidget(m_progressLabel);
    progressRow->addStretch();
    progressRow->addWidget(m_progressSummary);
    progressColumn->addLayout(progressRow);
    m_progressBlock->hide();
    contentColumn->addWidget(m_progressBlock);
    column->addWidget(content);
    column->addWidget(divider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 14, 24, 20);
    footerRow->setSpacing(10);
    footerRow->addStretch();
    m_cancel = new CardActionButton(QStringLiteral("RemovalCancel"), QStringLiteral("Cancel"), {}, footer);
    m_confirm = new CardActionButton(QStringLiteral("RemovalConfirm"), {}, {}, footer);
    for (CardActionButton* button : {m_cancel, m_confirm}) {
        pointerHandContinuousHover(button);
        button->setAttribute(Qt::WA_Hover);
        button->installEventFilter(this);
        footerRow->addWidget(button);
    }
    column->addWidget(footer);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Closing is refused while a removal runs, but goes ahead when the coordinator is gone.
        if (!m_coordinator || !m_coordinator->isWorking())
            m_model.dismissLibraryRemoval();
    });
    connect(m_confirm, &QAbstractButton::clicked, this, &LibraryRemovalConfirmationSheet::confirm);
    // One loop works only because these signals share a signature, which gives the list a single
    // element type. refresh() takes no arguments, so any that the signals carry are dropped. State
    // that refresh() reads but no signal here announces would stay stale on screen until another
    // trigger.
    for (auto signal : {&LibraryRemovalCoordinator::isWorkingChanged, &LibraryRemovalCoordinator::progressCompletedChanged,
                        &LibraryRemovalCoordinator::progressTotalChanged, &LibraryRemovalCoordinator::progressLabelChanged,
                        &LibraryRemovalCoordinator::deleteDeviceLocalFilesFromDiskChanged})
        connect(&coordinator, signal, this, &LibraryRemovalConfirmationSheet::refresh);
    // Needed before the first paint: the button looks and the confirm button's text are set
    // nowhere else.
    refresh();
}

void LibraryRemovalConfirmationSheet::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // The marks keep their own copy of the tokens, so it has to be handed on; refresh() recolours
    // the rest.
    for (LibraryProvenanceMark* mark : m_marks)
        mark->setTokens(tokens);
    refresh();
}

// Reached from the button and from the overlay's Return key. The key bypasses the button's
// disabled state, so a running removal and an unfinished reading are tested again here.
void LibraryRemovalConfirmationSheet::confirm()
{
    if (!m_coordinator || m_coordinator->isWorking() || m_request.readingSongs)
        return;
    // A failure from an earlier try disappears before the new run starts.
    m_actionError.reset();
    refresh();
    // The callback may come after the sheet is gone; the guarded pointer then turns it into a
    // no-op.
    QPointer<LibraryRemovalConfirmationSheet> self(this);
    m_model.performLibraryRemoval(m_request, *m_coordinator, [self](std::optional<QString> failure) {
        if (!self)
            return;
        self->m_actionError = std::move(failure);
        self->refresh();
    });
}

void LibraryRemovalConfirmationSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_actionError.reset();
    refresh();
}

// Recomputes everything from the current state and not from what changed, so callers need not say
// why they call, and a repeated call gives the same result. A missing coordinator counts as not
// working, with the linked-file choice off and no summary.
void LibraryRemovalConfirmationSheet::refresh()
{
    const bool working = m_coordinator && m_coordinator->isWorking();
    const int k = m_request.provenancePlan.kavroLibraryTrackCount;
    const bool deleteLinked = m_coordinator && m_coordinator->deleteDeviceLocalFilesFromDisk();
    const std::optional<QString> summary = m_coordinator ? m_coordinator->progressSummary() : std::nullopt;

    const QColor white(Qt::white);
    m_trash->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("trash"), ThemeStyles::metrics(TextStyle::Headline).pixelSize,
                                                 m_tokens.destructive, devicePixelRatioF()));
    // The sheet's own palette comes first, since children inherit from it; the labels below then
    // get their own colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_tokens.foreground);
    palette.setColor(QPalette::Text, m_tokens.foreground);
    setPalette(palette);
    const auto colour = [](QWidget* widget, const QColor& c) {
        QPalette p = widget->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        widget->setPalette(p);
    };
    colour(m_title, m_tokens.foreground);
    colour(m_message, m_tokens.muted);
    if (m_notice)
        colour(m_notice, withAlpha(m_tokens.muted, 0.9));
    if (m_toggle) {
        colour(m_toggle, m_tokens.foreground);
        // Without the blocker setChecked would emit toggled and write to the coordinator from
        // inside refresh().
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(deleteLinked);
    }
    if (m_toggleNote)
        colour(m_toggleNote, withAlpha(m_tokens.muted, 0.9));
    colour(m_error, m_tokens.destructive);
    m_error->setVisible(m_actionError.has_value());
    m_error->setText(m_actionError.value_or(QString()));

    // The removal's own progress; before it, a busy bar while the songs owed a reading are read.
    const bool showsProgress = working && m_coordinator->progressTotal() >= 1;
    const bool busy = !showsProgress && m_request.readingSongs;
    m_progressBlock->setVisible(showsProgress || busy);
    if (showsProgress || busy) {
        // A range of 0 to 0 is Qt's busy display. Otherwise the range goes first, as setValue
        // ignores a value outside it: with a total of 12, a value of 5 is only accepted once the
        // range reaches that far.
        m_progress->setRange(0, busy ? 0 : m_coordinator->progressTotal());
        if (!busy)
            m_progress->setValue(m_coordinator->progressCompleted());
        // HexArgb keeps the alpha of the groove colour; the default name() would drop it and paint
        // the groove opaque.
        m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                                 "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                                      .arg(withAlpha(m_tokens.muted, 0.25).name(QColor::HexArgb), m_tokens.destructive.name()));
        m_progressLabel->setText(busy ? QStringLiteral("Reading songs\u2026") : m_coordinator->progressLabel());
        colour(m_progressLabel, m_tokens.muted);
        m_progressSummary->setText(busy ? QString() : summary.value_or(QString()));
        colour(m_progressSummary, m_tokens.foreground);
    }

    // Hover is read from the widget at this moment and not stored, which is why enter and leave
    // have to trigger a refresh.
    const bool cancelHovered = m_cancel->underMouse();
    CardActionButton::Look cancel;
    cancel.foreground = m_tokens.foreground;
    cancel.fill = withAlpha(m_tokens.surface, cancelHovered ? 0.82 : 0.62);
    cancel.border = withAlpha(m_tokens.border, cancelHovered ? 0.55 : 0.4);
    cancel.font = ThemeStyles::font(TextStyle::Callout, QFont::Medium);
    m_cancel->setLook(cancel);
    m_cancel->setEnabled(!working);

    const bool confirmHovered = m_confirm->underMouse() && !working;
    CardActionButton::Look confirm;
    confirm.foreground = white;
    confirm.fill = withAlpha(m_tokens.destructive, confirmHovered ? 0.88 : 1.0);
    confirm.border = withAlpha(m_tokens.destructive, confirmHovered ? 0.5 : 0.35);
    confirm.horizontalInset = 14;
    confirm.font = ThemeStyles::font(TextStyle::Callout, QFont::DemiBold);
    m_confirm->setLook(confirm);
    m_confirm->setText(confirmButtonTitle(working, summary, k, deleteLinked));
    // The text changes with the state, so the accessible name follows it, and updateGeometry()
    // below tells the layout that the button may need another width.
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setEnabled(!working && !m_request.readingSongs);
    m_confirm->updateGeometry();
    update();
}

// A filter sees the event before the button does, so the refresh is queued to run after the button
// has handled it. The event itself passes on.
bool LibraryRemovalConfirmationSheet::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_cancel || watched == m_confirm) && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        QMetaObject::invokeMethod(this, &LibraryRemovalConfirmationSheet::refresh, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Wrapped labels make the height depend on the width, and the width is fixed, so the panel width
// is used whatever is asked.
int LibraryRemovalConfirmationSheet::heightForWidth(int width) const
{
    Q_UNUSED(width);
    return layout() ? layout()->totalHeightForWidth(panelWidth) : sizeHint().height();
}

// Runs before the children paint, so the fill lies under them, and the divider frames, which paint
// nothing, leave the lines visible.
void LibraryRemovalConfirmationSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, m_tokens.surface);
    painter.setPen(QPen(withAlpha(m_tokens.border, 0.6), 1));
    painter.drawPath(shape);
    // The two dividers at 0.35.
    painter.setPen(Qt::NoPen);
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("RemovalDivider"), Qt::FindDirectChildrenOnly))
        painter.fillRect(line->geometry(), withAlpha(m_tokens.border, 0.35));
}

LibraryRemovalConfirmationOverlay::LibraryRemovalConfirmationOverlay(LibraryModel& model, const LibraryRemovalRequest& request,
                                                                     LibraryRemovalCoordinator& coordinator,
                                                                     const ThemeTokens& tokens, QWidget* parent)
    : CardOverlay(parent), m_request(request)
{
    setObjectName(QStringLiteral("LibraryRemovalConfirmationOverlay"));
    // QColor takes alpha as 0 to 255: an opacity of 0.4 would give 102.
    setScrimColor(QColor(0, 0, 0, int(std::round(255 * backdropOpacity))));
    m_sheet = new LibraryRemovalConfirmationSheet(model, request, coordinator, tokens, this);
    setCard(m_sheet);
    // The keys start on Cancel: nothing is removed by a key pressed before the sheet was read.
    setInitialFocus(m_sheet->cancelButton());
    // The backdrop and Escape end the flow, except while the removal runs.
    QPointer<LibraryRemovalCoordinator> guard(&coordinator);
    // The model is held by reference and must outlive the overlay. The coordinator is guarded, and
    // once it is gone dismissal goes ahead.
    onDismiss = [&model, guard] {
        if (!guard || !guard->isWorking())
            model.dismissLibraryRemoval();
    };
}

// Return and keypad Enter come here when the focused child has not handled them. They are accepted
// even if confirm() declines, so they do not travel on to the parent.
void LibraryRemovalConfirmationOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        m_sheet->confirm();
        return;
    }
    CardOverlay::keyPressEvent(event);
}

} // namespace kavro
