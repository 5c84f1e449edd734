/*
 * Shows one album's indexed tracks next to their suggested metadata patches, and applies the
 * patches one at a time through a preview or all together. The repair rows passed to the
 * constructor are the source of every suggestion, while the track list is read from the
 * repository, so tracks without a suggestion appear too. Construction builds the fixed frame, then
 * loads the tracks, then fills header and list from them. The footer is recomputed on its own when
 * the tag-writing setting or the model's scanning state changes, without reloading tracks.
 * Applying hands the batch to the library model and closes the sheet.
 */
#include "KavroApp/MetadataTools/MetadataFixAlbumReviewSheet.h"

#include <algorithm>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/MetadataTools/MetadataFixPreviewSheet.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;


// A pressable row: the whole rounded strip is the button.
class TrackRowButton final : public QAbstractButton {
public:
    explicit TrackRowButton(QWidget* parent) : QAbstractButton(parent)
    {
        // A row without a suggestion takes no click: its cover and names (colours of their own) fade with it.
        fadeWholeWhileDisabled(this);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The row's layout decides its size; 200 by 60 only serves while no layout has been set yet.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 60); }

protected:
    // QAbstractButton draws nothing itself, so the strip is painted here and the child widgets
    // appear on top of it. The fill is asked for on each paint instead of being cached.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = quaternaryFill(this, 0.22);
        // Hover and press strengthen the same fill rather than switching colour: an alpha of 0.10
        // becomes 0.18. A disabled row never gets this, so it gives no hint of being clickable.
        if (isEnabled() && (isDown() || underMouse()))
            fill.setAlphaF(fill.alphaF() * 1.8);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// Takes the list by value and sorts that copy, so the caller's list keeps the order in which it
// was loaded.
QList<Track> MetadataFixAlbumReviewSheet::sortedAlbumTracks(QList<Track> tracks)
{
    TrackListHelpers::sortInAlbumOrder(tracks, 1);
    return tracks;
}

// Environment and settings are held by reference and must outlive the sheet; the names and rows
// are moved in and belong to it. Widgets created here are owned through their Qt parents.
MetadataFixAlbumReviewSheet::MetadataFixAlbumReviewSheet(BrowseEnvironment& environment, SettingsStore& settings, QString artist,
                                                         QString album, QList<Row> repairRowsForAlbum, QWidget* parent)
    : QDialog(parent), m_environment(environment), m_settings(settings), m_artist(std::move(artist)), m_album(std::move(album)),
      m_rows(std::move(repairRowsForAlbum))
{
    setObjectName(QStringLiteral("metadataFixAlbumReviewSheet"));
    setWindowTitle(QStringLiteral("Album review"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    setMinimumSize(480, 440);
    resize(520, 560);
    auto* outer = column(this, 0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("metadataFixAlbumReviewDone"));
    // Push buttons in a dialog are auto-default unless told otherwise. Turning that off keeps
    // Return on the Apply button instead of letting a focused Done take it over.
    done->setAutoDefault(false);
    // Done ends the dialog as rejected and applies nothing; the accepted result comes from
    // applyAll.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(done);
    bar->addStretch();
    outer->addLayout(bar);
    outer->addWidget(MetadataToolsText::divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = column(content, 16, QMargins(20, 20, 20, 20));
    m_header = new QWidget(content);
    layout->addWidget(m_header);
    auto* explanation = label(QStringLiteral("Browse album uses the indexed artist and album strings \u2014 the same grouping as metadata "
                                             "findings. Tracks without suggestions appear so you can spot artwork gaps or inconsistent "
                                             "tagging."),
                              content, Role::footnote, Tone::secondary);
    layout->addWidget(explanation);
    m_error = label(QString(), content, Role::footnote);
    m_error->setObjectName(QStringLiteral("metadataFixAlbumReviewError"));
    setTextColor(m_error, red);
    layout->addWidget(m_error);
    layout->addWidget(MetadataToolsText::divider(content));
    m_list = new QWidget(content);
    m_list->setObjectName(QStringLiteral("metadataFixAlbumReviewTracks"));
    column(m_list, 8);
    layout->addWidget(m_list);
    layout->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    outer->addWidget(MetadataToolsText::divider(this));

    auto* footer = new QWidget(this);
    auto* footerLayout = column(footer, 12, QMargins(16, 16, 16, 16));
    m_writeToFiles = new QCheckBox(QStringLiteral("Write matching tags to audio files (requires Settings \u2192 Metadata)"), footer);
    m_writeToFiles->setObjectName(QStringLiteral("metadataFixAlbumReviewWriteToFiles"));
    // The tick is remembered separately from the permission. Disabling the box emits no toggled
    // signal, so this flag can stay true after the setting is turned off, which is why applyAll
    // checks the setting again.
    connect(m_writeToFiles, &QCheckBox::toggled, this, [this](bool on) { m_writePatchesToAudioFiles = on; });
    footerLayout->addWidget(m_writeToFiles);
    m_apply = new QPushButton(footer);
    m_apply->setObjectName(QStringLiteral("metadataFixAlbumReviewApply"));
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &MetadataFixAlbumReviewSheet::applyAll);
    footerLayout->addWidget(m_apply, 0, Qt::AlignLeft);
    outer->addWidget(footer);

    // The setting can change while the sheet is open. Other keys are ignored, and having the sheet
    // as context object ends the connection when it is destroyed.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == MetadataFixNavigatorState::allowWritingTagsToFilesKey)
            refreshFooter();
    });
    connect(&m_environment.model(), &LibraryModel::metadataScanningChanged, this, &MetadataFixAlbumReviewSheet::refreshFooter);
    // Loading has to come first: rebuild reads the tracks and the error text that loadTracks
    // leaves behind.
    loadTracks();
    rebuild();
}

// Ends with either tracks to show or a message in m_loadError, never both. It touches no widgets,
// so its result becomes visible only through rebuild.
void MetadataFixAlbumReviewSheet::loadTracks()
{
    m_loadError.reset();
    // The local shared pointer keeps the repository alive for all the queries below.
    const std::shared_ptr<LibraryRepository> repository = m_environment.model().repository();
    if (!repository) {
        m_albumTracks.clear();
        m_loadError = QStringLiteral("Library is not ready.");
        return;
    }
    try {
        // The rows' tracks tell which releases of the artist's title are reviewed.
        QList<qint64> rowTrackIds;
        for (const Row& row : std::as_const(m_rows))
            rowTrackIds.append(row.trackId);
        QList<ArtworkKey> releases;
        const QHash<qint64, ArtworkKey> identities = repository->artworkBrowseAlbumIdentityByTrackId(rowTrackIds);
        for (const qint64 id : std::as_const(rowTrackIds)) {
            const ArtworkKey identity = identities.value(id);
            // Names are compared with ASCII case folded, so "ABBA" matches "Abba". The duplicate
            // check uses the full key instead: ten rows of one release add one entry, while keys
            // that compare unequal remain separate releases and are each queried.
            if (Text::asciiCaseFolded(identity.artist) == Text::asciiCaseFolded(m_artist)
                && Text::asciiCaseFolded(identity.album) == Text::asciiCaseFolded(m_album) && !releases.contains(identity))
                releases.append(identity);
        }
        // When no row leads to a matching release, the sheet's own artist and album names are
        // looked up as a single key.
        if (releases.isEmpty())
            releases.append(ArtworkKey{m_artist, m_album});
        m_albumTracks.clear();
        for (const ArtworkKey& release : std::as_const(releases))
            m_albumTracks += repository->tracksForAlbumArtist(release);
        if (m_albumTracks.isEmpty())
            m_loadError = QStringLiteral("No indexed tracks for this artist/album pair.");
    } catch (const std::exception& error) {
        // A query may fail after earlier releases were already appended. Clearing drops that
        // partial list, so the error is not shown above an incomplete album.
        m_albumTracks.clear();
        m_loadError = LibraryErrorDescription::userMessage(error);
    }
}

// Keeps row order and leaves out rows whose merged patch changes nothing: five rows with two empty
// patches give three items. The footer's count and applyAll both come from here, so the number on
// the button matches what is sent.
QList<MetadataPatchItem> MetadataFixAlbumReviewSheet::batchPatches() const
{
    QList<MetadataPatchItem> patches;
    for (const Row& row : m_rows) {
        if (!row.mergedPatch.materiallyEmpty())
            patches.append(row.mergedPatch);
    }
    return patches;
}

// A row for the track is not enough; its patch must also contain a real change. This uses the same
// emptiness test as batchPatches.
bool MetadataFixAlbumReviewSheet::hasSuggestion(const Track& track) const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [&](const Row& row) { return row.trackId == track.id && !row.mergedPatch.materiallyEmpty(); });
}

// Builds one list entry, whose enabled state and trailing badge or dash both follow from
// hasSuggestion.
QWidget* MetadataFixAlbumReviewSheet::buildTrackRow(const Track& track, QWidget* parent)
{
    auto* row = new TrackRowButton(parent);
    row->setObjectName(QStringLiteral("metadataFixAlbumReviewTrack"));
    row->setAccessibleName(track.title);
    const bool suggested = hasSuggestion(track);
    row->setEnabled(suggested);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(new MetadataTrackArtworkView(m_environment, track, 40, 6, true, row));
    auto* names = new QWidget(row);
    // Lets the mouse events pass through the name labels to the row, so that pressing on the text
    // counts as pressing the button.
    names->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* namesLayout = column(names, 2);
    auto* title = label(track.title, names, Role::body, Tone::primary, QFont::Medium);
    namesLayout->addWidget(title);
    namesLayout->addWidget(label(track.artist, names, Role::caption, Tone::secondary, QFont::Normal, false));
    layout->addWidget(names, 1);
    layout->addSpacing(8);
    if (suggested) {
        auto* badge = label(QStringLiteral("Suggested fix"), row, Role::caption, Tone::primary, QFont::DemiBold, false);
        badge->setObjectName(QStringLiteral("metadataFixAlbumReviewBadge"));
        QColor fill = green;
        fill.setAlphaF(0.18);
        // Half the badge's height, which gives fully round ends. The 8 is the style sheet's 4px
        // padding above and below: a font height of 16 gives (16 + 8) / 2 = 12.
        const int radius = (badge->fontMetrics().height() + 8) / 2;
        // Its ink in the sheet too: a style sheet holds the palette the badge was polished with.
        ParentPaletteWatch::follow(badge, [badge, fill, radius] {
            badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: 4px 8px; }")
                                     .arg(cssColor(fill), cssColor(toneColor(badge->parentWidget(), Tone::primary)))
                                     .arg(radius));
        });
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    } else {
        layout->addWidget(label(QStringLiteral("\u2014"), row, Role::caption, Tone::tertiary, QFont::Normal, false));
    }
    // Must come after the last widget is added, since the height is taken from the finished
    // layout.
    row->setFixedHeight(layout->sizeHint().height());
    // The track is captured by value because the sorted list it comes from is local to rebuild and
    // gone before any click.
    connect(row, &QAbstractButton::clicked, this, [this, track] { openPreview(track); });
    return row;
}

// Refills header and list from the loaded state. Old children are deleted at once, not deferred,
// so this must not be called from a row's own click handler, which would destroy the button while
// it is still emitting.
void MetadataFixAlbumReviewSheet::rebuild()
{
    for (QWidget* container : {m_header, m_list}) {
        qDeleteAll(container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }
    // A widget accepts a new layout only after the old one is gone. On the first run there is
    // none, and deleting null does nothing. The list keeps its layout, as deleted rows drop out of
    // it by themselves.
    delete m_header->layout();
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(16);
    const QList<Track> sorted = sortedAlbumTracks(m_albumTracks);
    if (!sorted.isEmpty()) {
        // The first track in album order supplies the large cover.
        header->addWidget(new MetadataTrackArtworkView(m_environment, sorted.first(), 120, 10, true, m_header), 0, Qt::AlignTop);
    } else {
        auto* placeholder = new RoundedPanel(QColor(), m_header);
        ParentPaletteWatch::follow(placeholder, [placeholder] { placeholder->setFill(quaternaryFill(placeholder->parentWidget(), 0.5)); });
        placeholder->setFixedSize(120, 120);
        auto* centre = new QVBoxLayout(placeholder);
        centre->addWidget(symbol(QStringLiteral("music.note"), Tone::tertiary, 40, placeholder), 0, Qt::AlignCenter);
        header->addWidget(placeholder, 0, Qt::AlignTop);
    }
    auto* texts = new QWidget(m_header);
    auto* textsLayout = column(texts, 6);
    auto* albumLabel = label(m_album, texts, Role::title2, Tone::primary, QFont::DemiBold);
    // Limits a long album title to three lines: with a line spacing of 20 the label stops at 60
    // pixels.
    albumLabel->setMaximumHeight(albumLabel->fontMetrics().lineSpacing() * 3);
    textsLayout->addWidget(albumLabel);
    textsLayout->addWidget(label(m_artist, texts, Role::subheadline, Tone::secondary));
    auto* count = label(QString::number(m_albumTracks.size()) + QStringLiteral(" tracks \u00b7 ") + QString::number(m_rows.size())
                            + QStringLiteral(" with suggestions"),
                        texts, Role::caption, Tone::tertiary);
    count->setObjectName(QStringLiteral("metadataFixAlbumReviewCount"));
    textsLayout->addWidget(count);
    textsLayout->addStretch();
    header->addWidget(texts, 1);

    m_error->setText(m_loadError.value_or(QString()));
    m_error->setVisible(m_loadError && !m_loadError->isEmpty());
    for (const Track& track : sorted)
        m_list->layout()->addWidget(buildTrackRow(track, m_list));
    refreshFooter();
}

// Safe to repeat at any time, since it derives everything from current settings, rows and model
// state. A setting that was never stored counts as not allowed.
void MetadataFixAlbumReviewSheet::refreshFooter()
{
    const bool allowed = m_settings.boolValue(MetadataFixNavigatorState::allowWritingTagsToFilesKey).value_or(false);
    m_writeToFiles->setEnabled(allowed);
    const QList<MetadataPatchItem> batch = batchPatches();
    m_apply->setText(QStringLiteral("Apply all ") + QString::number(batch.size()) + QStringLiteral(" suggested patches"));
    // Apply needs at least one real patch and no metadata scan in progress. applyAll does not
    // repeat these checks, so it depends on this button state.
    m_apply->setEnabled(!batch.isEmpty() && !m_environment.model().metadataScanning());
}

// Rows without a usable suggestion are already disabled; the lookup still returns early if no row
// or only an empty patch is found.
void MetadataFixAlbumReviewSheet::openPreview(const Track& track)
{
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Row& r) { return r.trackId == track.id; });
    if (row == m_rows.cend() || row->mergedPatch.materiallyEmpty())
        return;
    // Stacked over this sheet; closing it changes nothing here.
    m_preview = new MetadataFixPreviewSheet(m_environment, m_settings, MetadataRepairAggregation::aggregatedFinding(*row), false, this);
    // The preview is a child of this sheet and would otherwise stay allocated after closing until
    // the sheet itself goes. open() returns immediately, so no nested event loop runs here.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->open();
}

void MetadataFixAlbumReviewSheet::applyAll()
{
    // Both the tick and the current setting are required. Ticked while allowed and then disallowed
    // in settings gives true && false, so the patches are applied without the request to write
    // files.
    const bool writeToFiles = m_writePatchesToAudioFiles && m_settings.boolValue(MetadataFixNavigatorState::allowWritingTagsToFilesKey).value_or(false);
    m_environment.model().applyMetadataPatches(batchPatches(), writeToFiles, std::nullopt, auditSource,
                                               LibraryModel::MetadataFindingsScanPresentation::quietPostApply);
    accept();
}

} // namespace kavro
