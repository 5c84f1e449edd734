#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/Alert.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/ProminentButton.h"
#include "KavroApp/Support/TabOrder.h"
#include "KavroApp/Support/ThemedSymbol.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace {

using Field = TrackMetadataManualFieldRow::Spec;
using Rule = TrackMetadataEditorInputPolicy::Rule;
using Kind = MetadataFieldSuggestionKind;
using D = TrackMetadataEditorDraft;

QList<Field> tagsFields()
{
    return {
        {u"Title"_qs, &D::title, {}, Rule::plainText(500), {}},
        {u"Subtitle"_qs, &D::subtitle, u"Version / remix label"_qs, Rule::plainText(256), {}},
        {u"Artist"_qs, &D::artist, {}, Rule::plainText(500), Kind::artist},
        {u"Album"_qs, &D::album, {}, Rule::plainText(500), Kind::album},
        {u"Track #"_qs, &D::trackNumberText, u"e.g. 3"_qs, Rule::digitsOnly(3), {}},
        {u"Disc #"_qs, &D::discNumberText, u"e.g. 1"_qs, Rule::digitsOnly(2), {}},
        {u"Track total"_qs, &D::trackTotalText, u"e.g. 12"_qs, Rule::digitsOnly(3), {}},
        {u"Disc total"_qs, &D::discTotalText, u"e.g. 2"_qs, Rule::digitsOnly(2), {}},
        {u"Year"_qs, &D::yearText, u"e.g. 1999"_qs, Rule::yearDigits(), {}},
        {u"Genre"_qs, &D::genre, {}, Rule::plainText(256), Kind::genre},
    };
}

QList<Field> creditsFields()
{
    return {
        {u"Composer"_qs, &D::composer, {}, Rule::plainText(256), Kind::composer},
        {u"Performers"_qs, &D::performersMultiset, u"Separate with ;"_qs, Rule::multiset(), {}},
        {u"Remixer"_qs, &D::remixer, {}, Rule::plainText(256), {}},
        {u"Mixer"_qs, &D::mixer, {}, Rule::plainText(256), {}},
        {u"Producer"_qs, &D::producer, {}, Rule::plainText(256), {}},
        {u"Engineer"_qs, &D::engineer, {}, Rule::plainText(256), {}},
        {u"Arranger"_qs, &D::arranger, {}, Rule::plainText(256), {}},
        {u"Conductor"_qs, &D::conductor, {}, Rule::plainText(256), {}},
        {u"Compiled by"_qs, &D::compiledBy, {}, Rule::plainText(256), {}},
        {u"Artists (multiset)"_qs, &D::artistsMultiset, u"Separate with ;"_qs, Rule::multiset(), {}},
    };
}

// The details before and after the compilation checkbox.
QList<Field> detailsFieldsBefore()
{
    return {
        {u"Album artist"_qs, &D::albumArtist, {}, Rule::plainText(256), {}},
        {u"Genres (multiset)"_qs, &D::genresMultiset, u"Separate with ;"_qs, Rule::multiset(), {}},
        {u"Title sort"_qs, &D::titleSort, {}, Rule::plainText(256), {}},
        {u"Artist sort"_qs, &D::artistSort, {}, Rule::plainText(256), {}},
        {u"Album sort"_qs, &D::albumSort, {}, Rule::plainText(256), {}},
        {u"Album artist sort"_qs, &D::albumArtistSort, {}, Rule::plainText(256), {}},
        {u"Release date"_qs, &D::releaseDate, u"YYYY-MM-DD"_qs, Rule::isoDate(), {}},
        {u"Orig. release"_qs, &D::originalReleaseDate, u"YYYY-MM-DD"_qs, Rule::isoDate(), {}},
        {u"Label"_qs, &D::label, {}, Rule::plainText(256), {}},
        {u"BPM"_qs, &D::bpmText, u"e.g. 128"_qs, Rule::digitsOnly(3), {}},
        {u"Artwork path"_qs, &D::artworkPath, u"Canonical artwork path"_qs, Rule::plainText(256), {}},
    };
}

QList<Field> detailsFieldsAfter()
{
    return {
        {u"Comment"_qs, &D::comment, {}, Rule::plainText(2048), {}},
        {u"Grouping"_qs, &D::grouping, {}, Rule::plainText(256), {}},
    };
}

// Colours below come from palette roles (the theme's muted ink, its border), so a scheme switch
// reaches them with the sheet's new palette.
QLabel* footnote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeStyles::font(TextStyle::Footnote));
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    return line;
}

QToolButton* symbolButton(const QString& symbol, const QString& help, ThemedSymbol::Ink ink, int side, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    ThemedSymbol::setIcon(button, symbol, std::move(ink));
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QString headline(const QString& text)
{
    const QString trimmed = Text::trimmed(text);
    return trimmed.isEmpty() ? QStringLiteral("\u2014") : trimmed;
}

} // namespace

// ---- Cover well ----

MetadataEditorArtworkHero::MetadataEditorArtworkHero(TrackMetadataEditorController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("metadataEditorArtwork"));
    setFixedSize(160, 160);
    setAcceptDrops(true);
    setToolTip(QStringLiteral("Drop an image to replace cover art"));
    setAccessibleName(QStringLiteral("Cover art"));
    m_coverPool.setMaxThreadCount(1);
    // White on its own dark disc in either scheme.
    m_pencil = symbolButton(QStringLiteral("pencil"), QStringLiteral("Replace cover art"), [](const QWidget&) { return QColor(Qt::white); },
                            15, this);
    m_pencil->setFixedSize(32, 32);
    m_pencil->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,148); border: 1px solid rgba(255,255,255,56);"
                                           " border-radius: 16px; }"));
    m_pencil->move(width() - 10 - 32, 10);
    connect(m_pencil, &QToolButton::clicked, this, &MetadataEditorArtworkHero::pick);
}

void MetadataEditorArtworkHero::pick()
{
    const std::optional<Track>& track = m_controller.loadedTrack();
    if (!track)
        return;
    if (const std::optional<QByteArray> jpeg = m_controller.model().pickMetadataEditorArtworkJPEG(*track))
        m_controller.setCurrentArtworkEdit(MetadataEditorArtworkEdit::replace(*jpeg));
}

void MetadataEditorArtworkHero::importDroppedArtwork(const QMimeData& drop)
{
    QPointer<MetadataEditorArtworkHero> self(this);
    landWhenFinished(m_controller.model().metadataEditorJPEG(drop), mainThreadContext(), [self](const std::optional<QByteArray>& jpeg) {
        if (self && jpeg)
            self->m_controller.setCurrentArtworkEdit(MetadataEditorArtworkEdit::replace(*jpeg));
    });
}

void MetadataEditorArtworkHero::loadCachedCover(const Track& track)
{
    if (m_cachedForTrack == track.id)
        return;
    m_cachedForTrack = track.id;
    m_cached = QImage();
    const std::shared_ptr<ArtworkCache> cache = m_controller.model().artworkCache();
    if (!cache)
        return;
    const QString albumKey = m_controller.model().browseAlignedArtworkAlbum(track).albumKey;
    if (const std::optional<QImage> ready = cache->cachedArtworkImageIfReady(albumKey)) {
        m_cached = *ready;
        return;
    }
    const quint64 generation = ++m_cachedGeneration;
    QPointer<MetadataEditorArtworkHero> self(this);
    runOnPoolThenLand(m_coverPool, this, [cache, albumKey] { return cache->cachedArtworkImage(albumKey).value_or(QImage()); },
        [self, generation](const QImage& image) {
            if (!self || generation != self->m_cachedGeneration)
                return;
            self->m_cached = image;
            self->refresh();
        });
}

void MetadataEditorArtworkHero::refresh()
{
    const std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft();
    const MetadataEditorArtworkEdit edit = draft ? draft->artworkEdit : MetadataEditorArtworkEdit{};
    if (const std::optional<Track>& track = m_controller.loadedTrack())
        loadCachedCover(*track);
    switch (edit.kind) {
    case MetadataEditorArtworkEdit::Kind::unchanged: m_shown = m_cached; break;
    case MetadataEditorArtworkEdit::Kind::replace: m_shown = QImage::fromData(edit.jpeg); break;
    case MetadataEditorArtworkEdit::Kind::remove: m_shown = QImage(); break;
    }
    m_pencil->setEnabled(!m_controller.isSaving());
    update();
}

void MetadataEditorArtworkHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    painter.setClipPath(clip);
    if (!m_shown.isNull()) {
        // Fills the square, aspect kept, cropped by the clip.
        const QSizeF scaled = QSizeF(m_shown.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_shown);
    } else {
        const QColor muted = palette().color(QPalette::Active, QPalette::PlaceholderText);
        painter.fillRect(box, withOpacity(palette().color(QPalette::Active, QPalette::Base), 0.65));
        const QPixmap photo = ThemeAssets::symbolPixmap(QStringLiteral("photo"), 28, muted, devicePixelRatioF());
        painter.drawPixmap(QPointF(box.center().x() - 14, box.center().y() - 26), photo);
        painter.setPen(muted);
        painter.setFont(ThemeStyles::font(TextStyle::Caption));
        painter.drawText(QRectF(box.left(), box.center().y() + 8, box.width(), 20), Qt::AlignHCenter, QStringLiteral("No cover"));
    }
    painter.setClipping(false);
    painter.setPen(m_isDropTarget ? QPen(palette().color(QPalette::Active, QPalette::Link), 2)
                                  : QPen(withOpacity(palette().color(QPalette::Active, QPalette::Mid), 0.55), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(m_isDropTarget ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, 10, 10);
}

void MetadataEditorArtworkHero::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_controller.isSaving() || !LibraryModel::canImportCustomArtDrop(*event->mimeData()))
        return event->ignore();
    m_isDropTarget = true;
    update();
    event->acceptProposedAction();
}

void MetadataEditorArtworkHero::dragLeaveEvent(QDragLeaveEvent*)
{
    m_isDropTarget = false;
    update();
}

void MetadataEditorArtworkHero::dropEvent(QDropEvent* event)
{
    m_isDropTarget = false;
    update();
    event->acceptProposedAction();
    importDroppedArtwork(*event->mimeData());
}

// ---- Sheet ----

TrackMetadataEditorView::TrackMetadataEditorView(LibraryModel& model, const MetadataEditorSession& session, SettingsStore& settings,
                                                 Scheduler& scheduler, ThemeController& theme, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_scheduler(scheduler)
    , m_theme(theme)
    , m_controller(model, session, settings, scheduler)
{
    setObjectName(QStringLiteral("TrackMetadataEditorSheet"));
    const QString heading = session.scope == MetadataEditorScope::album ? QStringLiteral("Edit Album Metadata")
                                                                         : QStringLiteral("Edit Track Metadata");
    setWindowTitle(heading);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 520);
    resize(580, 640);
    m_suggestionPool.setMaxThreadCount(1);
    setAutoFillBackground(true);
    // Each switch gives the sheet the new palette; what it draws in colours follows its palette.
    ThemeApplication::follow(this, theme);
    // The theme's card like every other sheet, with its own title and close button: no frame of
    // the window manager's around it. Before the layout, whose margins are the sheet's own.
    DialogChrome::apply(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    buildHero(contentColumn);

    m_form = new QWidget(content);
    m_form->setObjectName(QStringLiteral("metadataEditorForm"));
    followFormBackground(m_form);
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(20, 14, 20, 20);
    formColumn->setSpacing(14);
    m_picker = new TrackMetadataFieldSectionPicker(m_controller, theme, m_form);
    formColumn->addWidget(m_picker, 0, Qt::AlignHCenter);
    m_sectionHost = new QWidget(m_form);
    m_sectionLayout = new QVBoxLayout(m_sectionHost);
    m_sectionLayout->setContentsMargins(0, 0, 0, 0);
    formColumn->addWidget(m_sectionHost);
    formColumn->addStretch(1);
    contentColumn->addWidget(divider(content));
    contentColumn->addWidget(m_form, 1);

    m_cannotLoad = new QLabel(QStringLiteral("Couldn\u2019t load this track."), content);
    m_cannotLoad->setContentsMargins(20, 20, 20, 20);
    contentColumn->addWidget(m_cannotLoad);
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("metadataEditorError"));
    m_error->setFont(ThemeStyles::font(TextStyle::Footnote));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 0, 20, 12);
    m_error->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    contentColumn->addWidget(m_error);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    buildFooter(column);

    m_overlay = new MetadataEditorSuggestionFloatingOverlay(m_suggestionCoordinator, theme, this);

    connect(&m_controller, &TrackMetadataEditorController::trackChanged, this, &TrackMetadataEditorView::refreshTrack);
    // The rest of a long list lands while the user may be typing: it must not rebuild the form.
    connect(&m_controller, &TrackMetadataEditorController::trackListExtended, this, &TrackMetadataEditorView::refreshPosition);
    connect(&m_controller, &TrackMetadataEditorController::draftsChanged, this, &TrackMetadataEditorView::refreshDrafts);
    connect(&m_controller, &TrackMetadataEditorController::chromeChanged, this, &TrackMetadataEditorView::refreshChrome);
    connect(&m_controller, &TrackMetadataEditorController::chromeChanged, this, [this] {
        if (!m_closeWhenSaved || m_controller.isSaving())
            return;
        m_closeWhenSaved = false;
        // Once the save has told its drafts: a track it could not read back still counts as changed.
        if (m_controller.saveButtonFeedback() == SaveButtonFeedback::succeeded)
            QTimer::singleShot(0, this, [this] { closeAsking(); });
    });
    // The field the keys were last in, for the keys to go back to when what took them goes away.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !m_sectionContent || !m_sectionContent->isAncestorOf(now))
            return;
        m_lastFieldKeys = now;
        m_lastFieldLabel.clear();
        for (TrackMetadataManualFieldRow* row : std::as_const(m_rows))
            if (row == now || row->isAncestorOf(now))
                m_lastFieldLabel = row->spec().label;
    });
    m_controller.open();
    refreshTrack();
    refreshChrome();
}

TrackMetadataEditorView::~TrackMetadataEditorView()
{
    // The widgets go first: a field losing the focus as it goes still reaches the suggestion
    // coordinator and the controller, which are members.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType())
            delete child;
}

void TrackMetadataEditorView::buildHeader(QVBoxLayout* column)
{
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base); // the theme's surface
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 8);
    row->setSpacing(12);
    m_title = new QLabel(windowTitle(), bar);
    m_title->setFont(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold));
    row->addWidget(m_title, 1);
    m_close = symbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close"), ThemedSymbol::role(QPalette::PlaceholderText), 22, bar);
    connect(m_close, &QToolButton::clicked, this, &TrackMetadataEditorView::reject);
    row->addWidget(m_close);
    column->addWidget(bar);
    column->addWidget(divider(this));
}

void TrackMetadataEditorView::buildHero(QVBoxLayout* column)
{
    auto* hero = new QWidget(this);
    auto* heroColumn = new QVBoxLayout(hero);
    const bool carousel = m_controller.session().tracks.size() >= 2;
    heroColumn->setContentsMargins(20, carousel ? 6 : 12, 20, 12);
    heroColumn->setSpacing(8);

    m_carousel = new QWidget(hero);
    auto* carouselRow = new QHBoxLayout(m_carousel);
    carouselRow->setContentsMargins(0, 0, 0, 0);
    m_previous = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Previous track"), ThemedSymbol::role(QPalette::WindowText), 16, m_carousel);
    m_next = symbolButton(QStringLiteral("chevron.right"), QStringLiteral("Next track"), ThemedSymbol::role(QPalette::WindowText), 16, m_carousel);
    m_previous->setFixedSize(28, 24);
    m_next->setFixedSize(28, 24);
    m_position = new QLabel(m_carousel);
    m_position->setFont(ThemeStyles::font(TextStyle::Subheadline));
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setAttribute(Qt::WA_TransparentForMouseEvents);
    carouselRow->addWidget(m_previous);
    carouselRow->addWidget(m_position, 1);
    carouselRow->addWidget(m_next);
    connect(m_previous, &QToolButton::clicked, this, [this] { m_controller.setCarouselIndex(m_controller.carouselIndex() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_controller.setCarouselIndex(m_controller.carouselIndex() + 1); });
    m_carousel->setVisible(carousel);
    heroColumn->addWidget(m_carousel);

    m_loading = new QLabel(QStringLiteral("Loading track\u2026"), hero);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setMinimumHeight(120);
    heroColumn->addWidget(m_loading);

    m_trackHeader = new QWidget(hero);
    auto* headerRow = new QHBoxLayout(m_trackHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    auto* well = new QVBoxLayout;
    well->setSpacing(10);
    m_artwork = new MetadataEditorArtworkHero(m_controller, m_trackHeader);
    well->addWidget(m_artwork);
    m_applyToAlbum = new QCheckBox(QStringLiteral("Apply cover to all tracks on this album"), m_trackHeader);
    m_applyToAlbum->setFont(ThemeStyles::font(TextStyle::Footnote));
    connect(m_applyToAlbum, &QCheckBox::toggled, this, [this](bool on) { m_controller.setApplyArtworkToAllAlbumTracks(on); });
    well->addWidget(m_applyToAlbum);
    m_caption = footnote({}, m_trackHeader);
    m_caption->setObjectName(QStringLiteral("metadataEditorArtworkCaption"));
    m_caption->setFont(ThemeStyles::font(TextStyle::Caption));
    m_caption->setMaximumWidth(220);
    well->addWidget(m_caption);
    well->addStretch(1);
    headerRow->addLayout(well);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 8, 0, 0);
    texts->setSpacing(6);
    m_albumHeadline = new QLabel(m_trackHeader);
    m_albumHeadline->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    m_albumHeadline->setWordWrap(true);
    m_artistHeadline = footnote({}, m_trackHeader);
    m_artistHeadline->setFont(ThemeStyles::font(TextStyle::Subheadline));
    texts->addWidget(m_albumHeadline);
    texts->addWidget(m_artistHeadline);
    texts->addStretch(1);
    headerRow->addLayout(texts, 1);
    heroColumn->addWidget(m_trackHeader);
    column->addWidget(hero);
}

void TrackMetadataEditorView::buildFooter(QVBoxLayout* column)
{
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("metadataEditorFooter"));
    followFormBackground(m_footer);
    auto* footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(divider(m_footer));
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(12);
    m_writeTags = new QCheckBox(QStringLiteral("Also write tags to audio files"), m_footer);
    m_writeTags->setFont(ThemeStyles::font(TextStyle::Footnote));
    connect(m_writeTags, &QCheckBox::toggled, this, [this](bool on) { m_controller.setWriteTagsToAudioFiles(on); });
    inner->addWidget(m_writeTags);
    // Said before Save, as the fix window's preflight says it: the file keeps its tags.
    m_indexOnly = new QLabel(m_footer);
    m_indexOnly->setObjectName(QStringLiteral("metadataEditorIndexOnlyFiles"));
    m_indexOnly->setFont(ThemeStyles::font(TextStyle::Footnote));
    m_indexOnly->setForegroundRole(QPalette::PlaceholderText);
    m_indexOnly->setWordWrap(true);
    inner->addWidget(m_indexOnly);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_footer);
    m_cancel->setAutoDefault(false);
    m_cancel->setObjectName(QStringLiteral("metadataEditorCancel"));
    // Its own, as Save's: each switch sets its sheet again, and a widget polished again by a sheet
    // takes the application's font, not the window's.
    m_cancel->setFont(ThemeStyles::font(TextStyle::Body));
    ParentPaletteWatch::follow(m_cancel, [this] {
        const ThemeTokens& tokens = m_theme.tokens();
        m_cancel->setStyleSheet(QStringLiteral("QPushButton#metadataEditorCancel { background: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 8px; padding: 7px 14px; }"
                                               " QPushButton#metadataEditorCancel:disabled { color: %4; }")
                                    .arg(withOpacity(tokens.background, 0.85).name(QColor::HexArgb), tokens.foreground.name(),
                                         withOpacity(tokens.border, 0.85).name(QColor::HexArgb),
                                         withOpacity(tokens.muted, 0.6).name(QColor::HexArgb)));
    });
    connect(m_cancel, &QPushButton::clicked, this, &TrackMetadataEditorView::reject);
    m_save = new QPushButton(QStringLiteral("Save to Library"), m_footer);
    m_save->setObjectName(QStringLiteral("metadataEditorSave"));
    m_save->setDefault(true); // Return
    m_save->setMinimumSize(108 + 28, 18 + 14);
    m_save->setFont(ThemeStyles::font(TextStyle::Body, QFont::DemiBold));
    // The one prominent look: its label white or black, whichever reads on the accent.
    ProminentButton::style(m_save, QStringLiteral("7px 14px"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_controller.saveAllChanges(); });
    m_spinner = new QProgressBar(m_save);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 6);
    m_spinner->hide();
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    inner->addLayout(buttons);
    footerColumn->addLayout(inner);
    column->addWidget(m_footer);
}

void TrackMetadataEditorView::followFormBackground(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    PaletteRedraw::set(widget, [this, widget] {
        // The theme's base with black over it: 12 % in the dark scheme, 5 % in the light one.
        const bool dark = m_theme.colorScheme() == ColorScheme::Dark;
        const QColor base = dark ? m_theme.tokens().background : m_theme.tokens().surface;
        const double shade = dark ? 0.12 : 0.05;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * (1 - shade), base.greenF() * (1 - shade), base.blueF() * (1 - shade)));
        widget->setPalette(palette);
    });
}

QLineEdit* TrackMetadataEditorView::field(const QString& label) const
{
    for (TrackMetadataManualFieldRow* row : m_rows)
        if (row->spec().label == label)
            return row->lineEdit();
    return nullptr;
}

void TrackMetadataEditorView::rebuildSection()
{
    const std::optional<Track>& track = m_controller.loadedTrack();
    const MetadataEditorFieldSection section = m_controller.fieldSection();
    const std::optional<qint64> trackId = track ? std::optional<qint64>(track->id) : std::nullopt;
    if (m_sectionContent && m_builtSection == section && m_builtTrack == trackId)
        return;
    m_suggestionCoordinator.clear();
    // The saved track's form is built anew under the keys: they go to the same field in it.
    QWidget* keys = QApplication::focusWidget();
    const bool keysInSection = keys && m_sectionContent && m_sectionContent->isAncestorOf(keys) && m_builtSection == section;
    delete m_sectionContent;
    m_rows.clear();
    m_compilation = nullptr;
    m_embedArtwork = nullptr;
    m_builtSection = section;
    m_builtTrack = trackId;
    m_sectionContent = new QWidget(m_sectionHost);
    // Read by a screen reader as the section the picker shows, not as an unnamed panel.
    m_sectionContent->setAccessibleName(title(section));
    auto* rows = new QVBoxLayout(m_sectionContent);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    m_sectionLayout->addWidget(m_sectionContent);
    if (!track)
        return;
    const TrackMetadataManualFieldRow::Suggestions suggestions{&m_model, &m_scheduler, &m_suggestionCoordinator, &m_suggestionPool};
    const auto addRows = [&](const QList<Field>& fields) {
        for (const Field& spec : fields) {
            auto* row = new TrackMetadataManualFieldRow(spec, m_controller, suggestions, m_sectionContent);
            rows->addWidget(row);
            m_rows.append(row);
        }
    };
    switch (section) {
    case MetadataEditorFieldSection::tags: addRows(tagsFields()); break;
    case MetadataEditorFieldSection::credits: addRows(creditsFields()); break;
    case MetadataEditorFieldSection::details:
        addRows(detailsFieldsBefore());
        m_compilation = new QCheckBox(QStringLiteral("Compilation album"), m_sectionContent);
        connect(m_compilation, &QCheckBox::toggled, this, [this](bool on) {
            if (std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft(); draft && draft->isCompilation != on) {
                draft->isCompilation = on;
                m_controller.setCurrentDraft(*draft);
            }
        });
        rows->addWidget(m_compilation);
        addRows(detailsFieldsAfter());
        break;
    case MetadataEditorFieldSection::analysis:
        rows->addWidget(makeTrackMetadataAnalysisPanel(m_controller.loadedAnalysis(), m_model, m_sectionContent));
        break;
    case MetadataEditorFieldSection::file:
        rows->addWidget(makeReadOnlyFieldRow(QStringLiteral("Path"), track->path, m_sectionContent));
        rows->addWidget(makeReadOnlyFieldRow(QStringLiteral("Duration"), formatDuration(track->durationSeconds), m_sectionContent));
        rows->addWidget(makeReadOnlyFieldRow(QStringLiteral("Play count"), QString::number(track->playCount), m_sectionContent));
        rows->addWidget(makeReadOnlyFieldRow(QStringLiteral("Rating"),
                                             track->rating ? QString::number(*track->rating) + QStringLiteral(" / 5") : QStringLiteral("Unrated"),
                                             m_sectionContent));
        if (QWidget* lineage = TrackImportLineage::makeDetailSection(*track, m_controller.lineageLinkedCopy(),
                                                                     m_controller.lineageOrigin(), m_sectionContent))
            rows->addWidget(lineage);
        break;
    case MetadataEditorFieldSection::options:
        if (!m_controller.allowFileWritePrefs()) {
            rows->addWidget(footnote(QStringLiteral("File tag writes are off in Settings \u2192 Library. Edits still update the library index."),
                                     m_sectionContent));
        } else if (m_controller.writeTagsToAudioFiles()) {
            m_embedArtwork = new QCheckBox(QStringLiteral("Embed artwork into file if missing"), m_sectionContent);
            m_embedArtwork->setToolTip(QStringLiteral("Writes a ranked folder JPEG into the audio file when it has no embedded cover (ADR 0009)."));
            connect(m_embedArtwork, &QCheckBox::toggled, this, [this](bool on) {
                if (std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft(); draft && draft->embedArtworkIntoFileIfMissing != on) {
                    draft->embedArtworkIntoFileIfMissing = on;
                    m_controller.setCurrentDraft(*draft);
                }
            });
            rows->addWidget(m_embedArtwork);
            rows->addWidget(footnote(QStringLiteral("Cover art you choose in the header is always embedded when file writes are on. "
                                                    "This option only fills missing embedded art from folder images."),
                                     m_sectionContent));
        }
        break;
    }
    // Built after the footer, the fields would come after Cancel and Save in Tab order: they
    // follow the section tabs above them.
    TabOrder::placeAfter(m_picker, m_sectionContent);
    refreshDrafts();
    if (keysInSection)
        returnKeysToForm();
}

void TrackMetadataEditorView::returnKeysToForm()
{
    // A save builds the saved track's form anew: the field of the same name then.
    QWidget* to = m_lastFieldKeys && m_lastFieldKeys->isVisible() && m_lastFieldKeys->isEnabled() ? m_lastFieldKeys.data()
                                                                                                   : nullptr;
    for (TrackMetadataManualFieldRow* row : std::as_const(m_rows))
        if (!to && !m_lastFieldLabel.isEmpty() && row->spec().label == m_lastFieldLabel)
            to = PageFocus::firstStop(row);
    if (!to && m_sectionContent)
        to = PageFocus::firstStop(m_sectionContent);
    if (!to)
        to = m_picker->button(m_controller.fieldSection());
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

void TrackMetadataEditorView::refreshPosition()
{
    const int count = int(m_controller.session().tracks.size());
    m_position->setText(QStringLiteral("%1 of %2").arg(m_controller.carouselIndex() + 1).arg(count));
    m_previous->setEnabled(m_controller.carouselIndex() >= 1);
    m_next->setEnabled(m_controller.carouselIndex() < count - 1);
}

void TrackMetadataEditorView::refreshTrack()
{
    refreshPosition();
    const bool loading = m_controller.isLoadingTrack();
    const bool hasForm = m_controller.loadedTrack() && m_controller.currentDraft();
    m_loading->setVisible(loading);
    m_trackHeader->setVisible(!loading && hasForm);
    m_form->setVisible(hasForm);
    m_cannotLoad->setVisible(!hasForm && !loading);
    m_builtTrack.reset(); // a reload builds the section anew
    rebuildSection();
    refreshDrafts();
    placeFirstKeys();
}

void TrackMetadataEditorView::placeFirstKeys()
{
    if (m_firstKeysTaken || !isVisible() || !m_sectionContent || !m_form->isVisibleTo(this))
        return;
    QWidget* now = focusWidget();
    if (now && now == m_firstKeys)
        return;
    // Moved on by the user: theirs. (Close, the window's first stop, takes them as it opens on a form
    // still loading, and a reload of the track takes the field they were put on.)
    if (now && now != m_close && now != this) {
        m_firstKeysTaken = true;
        return;
    }
    QWidget* first = PageFocus::firstStop(m_sectionContent);
    if (!first)
        first = m_picker->button(m_controller.fieldSection());
    if (!first)
        return;
    m_firstKeys = first;
    first->setFocus(Qt::OtherFocusReason);
}

void TrackMetadataEditorView::refreshDrafts()
{
    const std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft();
    for (TrackMetadataManualFieldRow* row : std::as_const(m_rows))
        row->refresh();
    if (draft) {
        m_albumHeadline->setText(headline(draft->album));
        m_artistHeadline->setText(!Text::isBlank(draft->albumArtist) ? Text::trimmed(draft->albumArtist) : headline(draft->artist));
        if (m_compilation && m_compilation->isChecked() != draft->isCompilation)
            m_compilation->setChecked(draft->isCompilation);
        if (m_embedArtwork && m_embedArtwork->isChecked() != draft->embedArtworkIntoFileIfMissing)
            m_embedArtwork->setChecked(draft->embedArtworkIntoFileIfMissing);
    }
    const MetadataEditorArtworkEdit edit = draft ? draft->artworkEdit : MetadataEditorArtworkEdit{};
    const bool replace = edit.kind == MetadataEditorArtworkEdit::Kind::replace;
    m_applyToAlbum->setVisible(m_controller.showsApplyToAlbumToggle() && replace);
    m_applyToAlbum->setChecked(m_controller.applyArtworkToAllAlbumTracks());
    const bool albumWide = m_controller.applyArtworkToAllAlbumTracks() && m_controller.showsApplyToAlbumToggle();
    m_caption->setText(artworkStatusCaption(edit, albumWide));
    m_caption->setVisible(!edit.isUnchanged());
    m_artwork->refresh();
    refreshChrome();
}

void TrackMetadataEditorView::refreshChrome()
{
    m_picker->refresh();
    if (m_builtSection != m_controller.fieldSection())
        rebuildSection();
    const bool footerShown = m_controller.hasUnsavedChanges() || m_controller.saveButtonFeedback() != SaveButtonFeedback::idle;
    // Save and Cancel are disabled while the save runs and go once nothing is left to save: the
    // keys on them go back to the field first (Qt would hand them on to the next control, or none).
    if (QWidget* keys = QApplication::focusWidget(); keys && m_footer->isAncestorOf(keys)
        && (!footerShown || (keys == m_save && m_controller.saveButtonDisabled())
            || (keys == m_cancel && m_controller.saveButtonFeedback() == SaveButtonFeedback::saving)))
        returnKeysToForm();
    m_footer->setVisible(footerShown);
    m_writeTags->setVisible(m_controller.allowFileWritePrefs());
    // Files that take no tag writes leave the box off: it would promise a write Save cannot make.
    const bool indexOnly = m_controller.changedTracksAreIndexOnly();
    m_writeTags->setEnabled(!indexOnly);
    if (const bool checked = m_controller.writeTagsToAudioFiles() && !indexOnly; m_writeTags->isChecked() != checked) {
        const QSignalBlocker keepsTheChoice(m_writeTags);
        m_writeTags->setChecked(checked);
    }
    m_indexOnly->setText(m_controller.indexOnlyFilesText());
    m_indexOnly->setVisible(m_controller.allowFileWritePrefs() && !m_indexOnly->text().isEmpty());
    const SaveButtonFeedback feedback = m_controller.saveButtonFeedback();
    m_save->setEnabled(!m_controller.saveButtonDisabled());
    m_save->setToolTip(m_controller.saveButtonHelp());
    m_cancel->setEnabled(feedback != SaveButtonFeedback::saving);
    switch (feedback) {
    case SaveButtonFeedback::idle:
        m_save->setText(QStringLiteral("Save to Library"));
        m_save->setIcon({});
        m_save->setAccessibleName(QStringLiteral("Save to Library"));
        break;
    case SaveButtonFeedback::saving:
        m_save->setText({});
        m_save->setIcon({});
        m_save->setAccessibleName(QStringLiteral("Saving to library"));
        break;
    case SaveButtonFeedback::succeeded:
        m_save->setText({});
        m_save->setIcon(ThemeAssets::symbolIcon(QStringLiteral("checkmark"), m_theme.tokens().foreground));
        m_save->setAccessibleName(QStringLiteral("Saved to library"));
        break;
    }
    m_spinner->setVisible(feedback == SaveButtonFeedback::saving);
    m_spinner->move((m_save->width() - m_spinner->width()) / 2, (m_save->height() - m_spinner->height()) / 2);
    for (TrackMetadataManualFieldRow* row : std::as_const(m_rows))
        row->lineEdit()->setReadOnly(m_controller.isSaving());
    // A change the form refuses to save says why beside the greyed button, not only in its tooltip.
    std::optional<QString> error = m_controller.saveError();
    if (!error && footerShown && feedback == SaveButtonFeedback::idle)
        error = m_controller.anyChangedDraftSaveBlockedMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

QString TrackMetadataEditorView::discardQuestionText(int changedTracks)
{
    return changedTracks == 1 ? QStringLiteral("Discard changes to 1 track?")
                              : QStringLiteral("Discard changes to %1 tracks?").arg(changedTracks);
}

QString TrackMetadataEditorView::artworkStatusCaption(const MetadataEditorArtworkEdit& edit, bool albumWide)
{
    switch (edit.kind) {
    case MetadataEditorArtworkEdit::Kind::replace:
        return albumWide ? QStringLiteral("New cover will apply to every track on this album when you save.")
                         : QStringLiteral("New cover will apply to this track when you save.");
    case MetadataEditorArtworkEdit::Kind::remove:
        return albumWide ? QStringLiteral("Removes the cached browse cover for this album. Embedded art in audio files is unchanged unless you replace it separately.")
                         : QStringLiteral("Removes the cached browse cover for this album. Embedded art in audio files is unchanged.");
    case MetadataEditorArtworkEdit::Kind::unchanged: break;
    }
    return {};
}

void TrackMetadataEditorView::reject()
{
    // Escape meant for the suggestion list closes only the list.
    if (m_suggestionCoordinator.isShowing()) {
        m_suggestionCoordinator.clear();
        return;
    }
    if (m_discardQuestion)
        return;
    closeAsking();
}

void TrackMetadataEditorView::closeAsking()
{
    // While the save runs its changes are no longer the user's to discard: the editor closes once
    // they are stored, and a failed save keeps it open on its error. Asked then, "Discard changes?"
    // was about changes already in the library.
    if (m_controller.isSaving()) {
        m_closeWhenSaved = true;
        return;
    }
    if (!m_controller.hasUnsavedChanges()) {
        m_controller.closeEditor();
        return;
    }
    auto* question = new Alert(QMessageBox::Question, kDiscardTitle, discardQuestionText(m_controller.changedTrackCount()), this);
    question->setObjectName(QStringLiteral("metadataEditorDiscardQuestion"));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard = question->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* keep = question->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    question->setDefault(keep);
    connect(discard, &QPushButton::clicked, this, [this] { m_controller.closeEditor(); });
    // Kept editing: back to the field the question came from, not the sheet's first stop.
    connect(question, &QDialog::finished, this, [this, question, discard] {
        if (question->clickedButton() != discard)
            returnKeysToForm();
    });
    m_discardQuestion = question;
    question->open();
}

bool TrackMetadataEditorView::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        const bool shown = QDialog::event(event);
        placeFirstKeys();
        return shown;
    }
    // The window's close box: with nothing unsaved the session ends and the window goes; unsaved
    // edits are asked about first. The application's own quit ends the session before it closes
    // windows (KavroApp::requestTermination), so it never waits here.
    if (event->type() == QEvent::Close && m_model.metadataEditorSession()
        && m_model.metadataEditorSession()->id == m_controller.session().id) {
        m_suggestionCoordinator.clear();
        if (m_controller.hasUnsavedChanges()) {
            event->ignore();
            if (!m_discardQuestion)
                closeAsking();
            return true;
        }
        m_controller.closeEditor();
    }
    return QDialog::event(event);
}

} // namespace kavro
