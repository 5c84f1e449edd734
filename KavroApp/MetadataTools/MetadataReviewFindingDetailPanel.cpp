/*
 * Builds the scrolling page for one metadata finding, and deletes and rebuilds that page when the
 * finding, the file-write option or the theme changes. setFinding stores the finding, reloads its
 * tracks if the set of ids changed, and then asks for a rebuild; rebuildPage reads m_finding and
 * m_tracksById and stacks the sections. Button clicks run through runAction, so a rebuild
 * requested during a click waits until the handler has returned. The comparison strip outlives the
 * pages and has to leave a page before that page is deleted. A change of the scanning state
 * switches buttons on or off without a rebuild.
 */
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/MetadataTools/MetadataPatchPreviewCard.h"
#include "KavroApp/MetadataTools/MetadataReviewBadges.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailViews.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;

constexpr double kHeroSide = 120;
constexpr double kHeroRadius = 10;

// The page's head image: the hero track's cover, else the finding's album cover, else a music
// note on the surface; framed by a thin border.
class FindingHeroArtwork final : public QWidget {
public:
    // A loaded track wins over the album names. The choice is made once here; another finding gets
    // a new widget through the page rebuild.
    FindingHeroArtwork(BrowseEnvironment& environment, const std::optional<Track>& track, const MetadataFinding& finding, QWidget* parent)
        : QWidget(parent), m_environment(environment)
    {
        setObjectName(QStringLiteral("metadataReviewHeroArtwork"));
        setFixedSize(int(kHeroSide), int(kHeroSide));
        if (track) {
            TrackArtworkThumb::Inputs inputs;
            inputs.track = *track;
            inputs.artworkAlbumForCache = environment.model().browseAlignedArtworkAlbum(*track);
            inputs.cornerRadius = kHeroRadius;
            inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
            inputs.displaySize = kHeroSide;
            m_track = new TrackArtworkThumb(environment.artworkLoader(), environment.chromeArtwork(), std::move(inputs), this);
            // The thumb draws through this widget's painter in paintEvent, so its change signal
            // has to become a repaint here.
            connect(m_track, &TrackArtworkThumb::changed, this, qOverload<>(&QWidget::update));
            m_description = QStringLiteral("track:%1").arg(track->id);
        } else if (finding.albumArtist && finding.albumTitle) {
            AlbumArtworkThumb::Inputs inputs;
            // A finding carries no album object, so a minimal one is put together from its two
            // names, with the cache key derived from the same pair.
            inputs.album.albumKey = ArtworkKey::storageKey(*finding.albumArtist, *finding.albumTitle);
            inputs.album.album = *finding.albumTitle;
            inputs.album.artist = *finding.albumArtist;
            // The count never drops below 1: no affected ids give 1, seven ids give 7.
            inputs.album.trackCount = std::max<int>(1, int(finding.affectedTrackIds.size()));
            inputs.cornerRadius = kHeroRadius;
            inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
            inputs.displaySize = kHeroSide;
            // Read the key before the next line moves inputs away; afterwards the string could be
            // empty.
            m_description = QStringLiteral("album:") + inputs.album.albumKey;
            m_album = new AlbumArtworkThumb(environment.artworkLoader(), environment.chromeArtwork(), std::move(inputs), this);
            connect(m_album, &AlbumArtworkThumb::changed, this, qOverload<>(&QWidget::update));
        } else {
            m_description = QStringLiteral("placeholder");
        }
        setAccessibleName(QStringLiteral("Artwork"));
        // What it shows, for the checks: "track:<id>", "album:<key>" or "placeholder".
        setProperty("artworkSource", m_description);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QPainterPath clip;
        clip.addRoundedRect(area, kHeroRadius, kHeroRadius);
        // The clip rounds the corners of whichever image is drawn. The matching restore() lifts it
        // again, so the border below is stroked without being cut by it.
        painter.save();
        painter.setClipPath(clip);
        if (m_track) {
            m_track->paint(painter, area, tokens);
        } else if (m_album) {
            m_album->paint(painter, area, tokens);
        } else {
            painter.fillPath(clip, tokens.surface);
            const QPixmap note = ThemeAssets::symbolPixmap(QStringLiteral("music.note"), 36, tokens.muted, devicePixelRatioF());
            // Centres the 36-point symbol: (120 - 36) / 2 puts it 42 points from the left and the
            // top.
            painter.drawPixmap(QPointF((width() - 36) / 2.0, (height() - 36) / 2.0), note);
        }
        painter.restore();
        painter.setPen(QPen(withOpacity(tokens.border, 0.45), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 is centred on its path. Pulling the path in by 0.5 makes the line cover
        // the outermost point of the widget instead of losing half of it, and the radius shrinks
        // by the same 0.5 to stay parallel to the corner.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kHeroRadius - 0.5, kHeroRadius - 0.5);
    }
    // Passes the widget's visibility on to the thumb; hideEvent sends the matching disappear(), so
    // the two calls have to stay paired.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_track)
            m_track->appear();
        if (m_album)
            m_album->appear();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (m_track)
            m_track->disappear();
        if (m_album)
            m_album->disappear();
    }

private:
    BrowseEnvironment& m_environment;
    // At most one of these two is set, and both stay null for the placeholder. The paint, show and
    // hide handlers rely on these checks.
    QPointer<TrackArtworkThumb> m_track;
    QPointer<AlbumArtworkThumb> m_album;
    QString m_description;
};

// A rounded card on the theme's surface with a thin border: the explanation's frame.
class ExplanationCard final : public QWidget {
public:
    ExplanationCard(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The tokens are read at each paint, unlike the colours of the dots and labels inside the
        // card, which are handed over when those are created.
        paintMetadataReviewCardSurface(painter, QRectF(rect()), m_theme.tokens());
    }

private:
    ThemeController& m_theme;
};

// A filled dot of the explanation's rows.
class ExplanationDot final : public QWidget {
public:
    // The colour is fixed for the dot's lifetime; a theme change reaches it because the page is
    // rebuilt with new dots.
    ExplanationDot(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) { setFixedSize(5, 5); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// The tone passed to label() is replaced straight away by the muted ink. That ink is taken from
// the tokens at creation, so the label counts on the page rebuild to follow a theme change.
QLabel* reviewMutedLabel(const QString& text, QWidget* parent, Role role, const ThemeTokens& tokens, const QString& name,
                   QFont::Weight weight = QFont::Normal)
{
    QLabel* caption = label(text, parent, role, Tone::primary, weight);
    caption->setObjectName(name);
    setTextColor(caption, tokens.muted);
    return caption;
}

// A symbol and a text in the muted caption of the hero's counts.
QWidget* heroCountLabel(const QString& systemImage, const QString& text, const ThemeTokens& tokens, const QString& name, QWidget* parent)
{
    auto* item = new QWidget(parent);
    item->setObjectName(name);
    item->setAccessibleName(text);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel* caption = label(text, item, Role::caption, Tone::primary, QFont::Medium, false);
    caption->setObjectName(name + QStringLiteral("Text"));
    setTextColor(caption, tokens.muted);
    // The symbol takes its size from the caption's font height, which is why the caption is
    // created first although it stands second in the row.
    row->addWidget(symbol(systemImage, tokens.muted, caption->fontMetrics().height(), item));
    row->addWidget(caption);
    return item;
}

} // namespace

// ---- Derived values ----

bool MetadataReviewFindingDetailPanel::isDuplicateKind(MetadataFindingKind kind) noexcept
{
    return kind == MetadataFindingKind::duplicateTrackCandidate || kind == MetadataFindingKind::duplicateTrackAcrossLibrary;
}

// Keeps the order of suggestedPatches. heroTrack depends on that, since it takes the first patch
// of this list.
QList<MetadataPatchItem> MetadataReviewFindingDetailPanel::materialPatches(const MetadataFinding& finding)
{
    QList<MetadataPatchItem> material;
    for (const MetadataPatchItem& item : finding.suggestedPatches)
        if (!item.materiallyEmpty())
            material.append(item);
    return material;
}

// Cuts a copy down to the first previewPatchCap patches; the finding itself keeps them all, and
// applying works on the finding, not on this list.
QList<MetadataPatchItem> MetadataReviewFindingDetailPanel::previewPatches(const MetadataFinding& finding)
{
    QList<MetadataPatchItem> material = materialPatches(finding);
    if (material.size() > previewPatchCap)
        material.resize(previewPatchCap);
    return material;
}

// Joins the affected ids with the ids the patches name, since a patch may concern a track outside
// the affected list. Affected 7 and 3 with patches on 3 and 9 give 3, 7, 9.
QList<qint64> MetadataReviewFindingDetailPanel::distinctTrackIds(const MetadataFinding& finding)
{
    QSet<qint64> ids(finding.affectedTrackIds.cbegin(), finding.affectedTrackIds.cend());
    for (const MetadataPatchItem& item : finding.suggestedPatches)
        ids.insert(item.trackId);
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    // A QSet has no dependable order. Sorting gives the same set of ids the same list, and so the
    // same fingerprint.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Identifies what loadTracks would read: the finding's id, a bar and the sorted track ids, such as
// "x|3,7,9" for a finding with id "x". Reordered ids or changed patch values leave it as it is, so
// the loaded tracks are kept.
QString MetadataReviewFindingDetailPanel::loadFingerprint(const MetadataFinding& finding)
{
    QStringList ids;
    for (qint64 id : distinctTrackIds(finding))
        ids.append(QString::number(id));
    return finding.id + u'|' + ids.join(u',');
}

QStringList MetadataReviewFindingDetailPanel::detailLines(const QString& detail)
{
    // The two-character break comes first in the pattern so that it counts as one separator. The
    // expression is static and therefore built once.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    QStringList lines;
    for (const QString& piece : detail.split(breaks, Qt::SkipEmptyParts)) {
        const QString line = Text::trimmed(piece);
        // Pieces made of blanks alone are dropped as well, so "A\r\n\r\n  B " yields the two lines
        // "A" and "B", and an empty detail yields an empty list.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString MetadataReviewFindingDetailPanel::trackCountText(qsizetype tracks)
{
    return tracks == 1 ? QStringLiteral("1 track") : QString::number(tracks) + QStringLiteral(" tracks");
}

QString MetadataReviewFindingDetailPanel::patchCountText(qsizetype patches)
{
    // Just the count 1 takes the singular: 0 gives "0 patches", 1 gives "1 patch".
    return QString::number(patches) + (patches == 1 ? QStringLiteral(" patch") : QStringLiteral(" patches"));
}

// Prefers the track the first material patch would change, then the first affected one, and
// accepts a track only if it was loaded. With a first patch on 9 and affected ids 7 and 3, a
// missing 9 leads to 7; if 7 is missing too, the result is empty and 3 is not tried. The hero
// image then falls back to the album names.
std::optional<Track> MetadataReviewFindingDetailPanel::heroTrack() const
{
    if (!m_finding)
        return std::nullopt;
    const QList<MetadataPatchItem> material = materialPatches(*m_finding);
    if (!material.isEmpty())
        if (const auto found = m_tracksById.constFind(material.first().trackId); found != m_tracksById.cend())
            return *found;
    if (!m_finding->affectedTrackIds.isEmpty())
        if (const auto found = m_tracksById.constFind(m_finding->affectedTrackIds.first()); found != m_tracksById.cend())
            return *found;
    return std::nullopt;
}

// ---- Panel ----

MetadataReviewFindingDetailPanel::MetadataReviewFindingDetailPanel(BrowseEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), m_environment(environment), m_model(environment.model()), m_theme(environment.theme())
{
    setObjectName(QStringLiteral("metadataReviewFindingDetailPanel"));
    setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width. As the horizontal bar is off, content with a
    // larger minimum width would be cut off with no way to scroll to it.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("metadataReviewFindingDetailContent"));
    m_content->setAutoFillBackground(true);
    m_contentLayout = column(m_content, 0);
    // This stretch stays last for the panel's whole life. Each page is inserted above it, which
    // holds a short page at the top.
    m_contentLayout->addStretch();
    setWidget(m_content);
    // Created once and reused by every page that compares duplicates; it stays hidden under
    // m_content until buildDuplicateSection takes it.
    m_strip = new DuplicateComparisonStrip(environment, m_content);
    m_strip->hide();

    const auto applyBackground = [this](const ThemeTokens& tokens) {
        // Starts from the current palette and replaces the window colour alone, so the other roles
        // keep their values.
        QPalette palette = m_content->palette();
        palette.setColor(QPalette::Window, tokens.background);
        m_content->setPalette(palette);
    };
    // The signal reports later changes only, so the first background has to be set by hand.
    applyBackground(m_theme.tokens());
    // Queued: after the windows hold the new palette (given to them in the same emission, after
    // this), or the window's new palette would put the old ground back and the page would be
    // rebuilt in the old scheme's inks.
    connect(
        &m_theme, &ThemeController::tokensChanged, this,
        [this, applyBackground] {
            applyBackground(m_theme.tokens());
            requestRebuild();
        },
        Qt::QueuedConnection);
    connect(&m_model, &LibraryModel::metadataScanningChanged, this, &MetadataReviewFindingDetailPanel::refreshEnabledStates);
}

MetadataReviewFindingDetailPanel::~MetadataReviewFindingDetailPanel() = default;

void MetadataReviewFindingDetailPanel::setFinding(const std::optional<MetadataFinding>& finding)
{
    // An equal finding is skipped only if its page exists; without a page it still goes on to
    // build one. Clearing an already empty panel does nothing.
    if (finding == m_finding && (m_page || !finding))
        return;
    m_finding = finding;
    const QString fingerprint = finding ? loadFingerprint(*finding) : QString();
    // A finding's fingerprint contains at least the bar, so it can't equal the empty text that
    // stands for no finding. Going from a finding to none therefore gets here too, and loadTracks
    // empties the map.
    if (fingerprint != m_fingerprint) {
        m_fingerprint = fingerprint;
        loadTracks();
    }
    // Has to follow the load, because the hero and the patch cards look their tracks up in
    // m_tracksById while they are built.
    requestRebuild();
}

void MetadataReviewFindingDetailPanel::setAllowFileWrite(bool allow)
{
    if (allow == m_allowFileWrite)
        return;
    m_allowFileWrite = allow;
    // The button that also writes files exists only while this is allowed, so switching an enabled
    // state would not be enough.
    requestRebuild();
}

// Expects m_finding to be set already and reads synchronously. The map is emptied first, so every
// early return leaves no tracks of the previous finding behind.
void MetadataReviewFindingDetailPanel::loadTracks()
{
    m_tracksById.clear();
    if (!m_finding)
        return;
    // Holding the shared pointer keeps the repository alive for the whole read.
    const std::shared_ptr<LibraryRepository> repository = m_model.repository();
    if (!repository)
        return;
    const QList<qint64> ids = distinctTrackIds(*m_finding);
    if (ids.isEmpty())
        return;
    // One read for all of the finding's ids; only the display is capped.
    ++m_trackLoadCount;
    try {
        // Ids for which no track comes back are simply absent from the map, so each lookup has to
        // check for a miss.
        for (const Track& track : repository->tracksMatchingOrderedIds(ids))
            m_tracksById.insert(track.id, track);
    } catch (const std::exception&) {
        // The page falls back to what the finding alone says.
        m_tracksById.clear();
    }
}

// The depth tells requestRebuild that a click handler is still on the stack. If the action leads
// to a rebuild request before it returns, rebuilding at once would delete the very button that is
// emitting clicked. A counter rather than a flag lets actions nest.
template <typename Action> void MetadataReviewFindingDetailPanel::runAction(Action action)
{
    ++m_actionDepth;
    action();
    --m_actionDepth;
}

void MetadataReviewFindingDetailPanel::requestRebuild()
{
    if (m_actionDepth == 0) {
        rebuildPage();
        return;
    }
    // Several requests within one action end in a single rebuild. It reads the members when it
    // runs, so the latest finding and options count.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With the panel as context object, the queued call is dropped if the panel is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the rebuild, so a request that arrives from now on can be queued again.
        m_rebuildPending = false;
        rebuildPage();
    }, Qt::QueuedConnection);
}

// While in use the strip is a descendant of the page and would be deleted along with it. Moving it
// under m_content keeps it alive for the next page that needs it.
void MetadataReviewFindingDetailPanel::placeStripOffPage()
{
    m_strip->hide();
    m_strip->setParent(m_content);
}

void MetadataReviewFindingDetailPanel::rebuildPage()
{
    // Must stay ahead of the delete below, or m_strip would point to a destroyed widget.
    placeStripOffPage();
    m_scanGatedButtons.clear();
    // The old page goes at once: nothing of it may paint or load artwork after this.
    delete m_page;
    m_page = nullptr;
    // The banner was a child of the page and went with it. Both pointers are cleared before the
    // early return, which leaves an empty panel when there is no finding.
    m_banner = nullptr;
    if (!m_finding)
        return;
    const MetadataFinding& finding = *m_finding;
    m_page = new QWidget(m_content);
    m_page->setObjectName(QStringLiteral("metadataReviewFindingPage"));
    auto* page = column(m_page, 18, QMargins(20, 20, 20, 20));
    // The outcome of the last apply heads the page; it takes no room when there is none.
    m_banner = new MetadataPatchActionBanner(m_model, m_page);
    page->addWidget(m_banner);
    page->addWidget(buildHero(m_page));
    // A duplicate finding gets the comparison, plus the suggested changes if it has material
    // patches. Any other finding gets either the suggested changes or the explanation. A duplicate
    // without patches needs no explanation section, since its detail text sits under "Full
    // report".
    if (isDuplicateKind(finding.kind))
        page->addWidget(buildDuplicateSection(m_page));
    if (!materialPatches(finding).isEmpty())
        page->addWidget(buildSuggestedFixesSection(m_page));
    else if (!isDuplicateKind(finding.kind))
        page->addWidget(buildExplanationSection(m_page));
    // The retry addresses an album by artist and title, so the section is left out if either is
    // missing.
    if (finding.kind == MetadataFindingKind::missingAlbumArtwork && finding.albumArtist && finding.albumTitle)
        page->addWidget(buildArtworkRetrySection(*finding.albumArtist, *finding.albumTitle, finding.affectedTrackIds, m_page));
    page->addWidget(buildActionsSection(m_page));
    m_contentLayout->insertWidget(0, m_page);
    // Has to come after the sections are built, as it sets the first enabled state of the buttons
    // they created.
    refreshEnabledStates();
    // A child created under a visible parent starts hidden, so the page is shown explicitly.
    m_page->show();
}

// Like the other section builders, it reads *m_finding without a check; rebuildPage calls them
// only after making sure there is a finding.
QWidget* MetadataReviewFindingDetailPanel::buildHero(QWidget* parent)
{
    const MetadataFinding& finding = *m_finding;
    const ThemeTokens& tokens = m_theme.tokens();
    auto* hero = new QWidget(parent);
    hero->setObjectName(QStringLiteral("metadataReviewHero"));
    auto* row = new QHBoxLayout(hero);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The image keeps its fixed size at the top, and the text column with stretch 1 takes the
    // remaining width.
    row->addWidget(new FindingHeroArtwork(m_environment, heroTrack(), finding, hero), 0, Qt::AlignTop);

    auto* text = new QWidget(hero);
    auto* textLayout = column(text, 10, QMargins(0, 4, 0, 0));
    auto* badges = new QWidget(text);
    badges->setObjectName(QStringLiteral("metadataReviewHeroBadges"));
    auto* badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(8);
    badgeRow->addWidget(new MetadataReviewKindBadge(m_theme, sidebarLabel(finding.kind), badges), 0, Qt::AlignVCenter);
    badgeRow->addWidget(new MetadataReviewRiskBadge(m_theme, finding.autoFixRisk, badges), 0, Qt::AlignVCenter);
    if (finding.isAutoFixable)
        badgeRow->addWidget(new MetadataReviewStatusBadge(QStringLiteral("Auto-fix"), tokens.accent, QStringLiteral("wand.and.stars"), badges),
                            0, Qt::AlignVCenter);
    badgeRow->addStretch();
    textLayout->addWidget(badges);

    if (finding.albumArtist && finding.albumTitle) {
        auto* album = new MetadataReviewWrappedText(*finding.albumArtist + QStringLiteral(" \u2014 ") + *finding.albumTitle, text);
        album->setObjectName(QStringLiteral("metadataReviewHeroAlbum"));
        album->setFont(roleFont(this, Role::title3, QFont::DemiBold));
        album->setColor(tokens.foreground);
        album->setMaximumLines(2);
        textLayout->addWidget(album);
    }

    auto* counts = new QWidget(text);
    counts->setObjectName(QStringLiteral("metadataReviewHeroCounts"));
    auto* countRow = new QHBoxLayout(counts);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(10);
    if (!finding.affectedTrackIds.isEmpty())
        countRow->addWidget(heroCountLabel(QStringLiteral("music.note"), trackCountText(finding.affectedTrackIds.size()), tokens,
                                       QStringLiteral("metadataReviewHeroTrackCount"), counts));
    // Counts the patches that would change something. A finding with 12 tracks and no such patch
    // shows "12 tracks" alone.
    if (const qsizetype patches = finding.materiallyNonEmptyPatchCount(); patches >= 1)
        countRow->addWidget(heroCountLabel(QStringLiteral("square.and.pencil"), patchCountText(patches), tokens,
                                       QStringLiteral("metadataReviewHeroPatchCount"), counts));
    countRow->addStretch();
    textLayout->addWidget(counts);
    textLayout->addStretch();
    row->addWidget(text, 1);
    return hero;
}

QWidget* MetadataReviewFindingDetailPanel::buildDuplicateSection(QWidget* parent)
{
    const MetadataFinding& finding = *m_finding;
    const ThemeTokens& tokens = m_theme.tokens();
    auto* section = new MetadataReviewDetailSection(m_theme, QStringLiteral("Compared tracks"), QStringLiteral("rectangle.split.3x1"), parent);
    m_strip->setFinding(finding);
    section->addContent(m_strip);
    // placeStripOffPage hid the strip explicitly, and an explicit hide survives being moved to a
    // new parent, so it has to be shown again here.
    m_strip->show();
    if (finding.affectedTrackIds.size() > DuplicateComparisonStrip::trackCap)
        section->addContent(reviewMutedLabel(QStringLiteral("Showing %1 of %2 tracks.")
                                           .arg(DuplicateComparisonStrip::trackCap)
                                           .arg(finding.affectedTrackIds.size()),
                                       section, Role::caption2, tokens, QStringLiteral("metadataReviewComparedCaption")));

    auto* report = new QWidget(section);
    report->setObjectName(QStringLiteral("metadataReviewFullReport"));
    auto* reportLayout = column(report, 6, QMargins(0, 4, 0, 0));
    auto* toggle = new QToolButton(report);
    toggle->setObjectName(QStringLiteral("metadataReviewFullReportToggle"));
    toggle->setText(QStringLiteral("Full report"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setFont(roleFont(this, Role::subheadline, QFont::Medium));
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0; }"));
    followParentInk(toggle, QStringLiteral("QToolButton"));
    toggle->setCursor(Qt::PointingHandCursor);
    reportLayout->addWidget(toggle, 0, Qt::AlignLeft);
    QLabel* detail = reviewMutedLabel(finding.detail, report, Role::subheadline, tokens, QStringLiteral("metadataReviewFullReportText"));
    makeSelectable(detail);
    // Starts hidden to match the unchecked toggle and its right arrow; the handler below then
    // keeps all three in step.
    detail->hide();
    reportLayout->addWidget(detail);
    // The label is the context object, so the connection ends with it. Both captured widgets
    // belong to the same report and are deleted together with the page.
    connect(toggle, &QToolButton::toggled, detail, [toggle, detail](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        detail->setVisible(open);
    });
    section->addContent(report);
    return section;
}

QWidget* MetadataReviewFindingDetailPanel::buildSuggestedFixesSection(QWidget* parent)
{
    const MetadataFinding& finding = *m_finding;
    auto* section = new MetadataReviewDetailSection(m_theme, QStringLiteral("Suggested changes"),
                                                    QStringLiteral("arrow.triangle.2.circlepath"), parent);
    auto* cards = new QWidget(section);
    cards->setObjectName(QStringLiteral("metadataReviewSuggestedChanges"));
    auto* cardsLayout = column(cards, 10);
    const QList<MetadataPatchItem> preview = previewPatches(finding);
    // A patch whose track was not loaded gets no card, because the card needs the track's current
    // values beside the patch.
    for (const MetadataPatchItem& item : preview)
        if (const auto track = m_tracksById.constFind(item.trackId); track != m_tracksById.cend())
            cardsLayout->addWidget(new MetadataReviewPatchPreviewCard(m_environment, *track, item, cards));
    const qsizetype material = finding.materiallyNonEmptyPatchCount();
    // True when the preview cap cut the list. With a cap of 5 and 8 material patches, say, the
    // caption reads "Showing 5 of 8 suggested patches."
    if (preview.size() < material)
        cardsLayout->addWidget(reviewMutedLabel(QStringLiteral("Showing %1 of %2 suggested patches.").arg(preview.size()).arg(material), cards,
                                          Role::caption, m_theme.tokens(), QStringLiteral("metadataReviewSuggestedCaption")));
    section->addContent(cards);
    return section;
}

QWidget* MetadataReviewFindingDetailPanel::buildExplanationSection(QWidget* parent)
{
    const ThemeTokens& tokens = m_theme.tokens();
    auto* section = new MetadataReviewDetailSection(m_theme, QStringLiteral("What we found"), QStringLiteral("text.alignleft"), parent);
    auto* card = new ExplanationCard(m_theme, section);
    card->setObjectName(QStringLiteral("metadataReviewExplanation"));
    auto* rows = column(card, 8, QMargins(12, 12, 12, 12));
    for (const QString& line : detailLines(m_finding->detail)) {
        auto* row = new QWidget(card);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* dotHolder = new QWidget(row);
        // The 6 points above put the 5-point dot beside the first line of text, and the stretch
        // below holds it there when the text wraps.
        auto* dotLayout = column(dotHolder, 0, QMargins(0, 6, 0, 0));
        dotLayout->addWidget(new ExplanationDot(withOpacity(tokens.accent, 0.7), dotHolder));
        dotLayout->addStretch();
        rowLayout->addWidget(dotHolder, 0, Qt::AlignTop);
        QLabel* text = label(line, row, Role::subheadline);
        text->setObjectName(QStringLiteral("metadataReviewExplanationLine"));
        setTextColor(text, tokens.foreground);
        makeSelectable(text);
        rowLayout->addWidget(text, 1);
        rows->addWidget(row);
    }
    section->addContent(card);
    return section;
}

QWidget* MetadataReviewFindingDetailPanel::buildArtworkRetrySection(const QString& artist, const QString& album,
                                                                    const QList<qint64>& trackIds, QWidget* parent)
{
    auto* section = new MetadataReviewDetailSection(m_theme, QStringLiteral("Artwork"), QStringLiteral("photo"), parent);
    section->addContent(reviewMutedLabel(QStringLiteral("Evicts Kavro\u2019s cached JPEG for this album, then scans embedded art and ranked "
                                                  "sibling folder images again."),
                                   section, Role::caption, m_theme.tokens(), QStringLiteral("metadataReviewArtworkNote")));
    auto* retry = new QPushButton(QStringLiteral("Retry artwork cache for this album"), section);
    retry->setObjectName(QStringLiteral("metadataReviewRetryArtwork"));
    // Artist, album and ids are captured by value: the parameters refer into m_finding, which may
    // be replaced while the button still exists.
    connect(retry, &QPushButton::clicked, this, [this, artist, album, trackIds] {
        runAction([&] {
            // The click returns at once; the scan that ends the retry reports through the model.
            LibraryModel* model = &m_model;
            // The follow-up captures the model and not the panel, so it does not depend on this
            // page or panel still being there when the cache work ends.
            landWhenFinished(m_model.warmArtworkCacheForAlbum(artist, album, trackIds), model, [model] {
                model->scanMetadataFindingsAsync(LibraryModel::MetadataFindingsScanPresentation::userVisibleAnalyze);
            });
        });
    });
    m_scanGatedButtons.append(retry);
    section->addContent(retry, Qt::AlignLeft);
    return section;
}

QWidget* MetadataReviewFindingDetailPanel::buildActionsSection(QWidget* parent)
{
    const MetadataFinding& finding = *m_finding;
    auto* section = new MetadataReviewDetailSection(m_theme, QStringLiteral("Apply"), QStringLiteral("checkmark.circle"), parent);
    // The note also appears for a finding marked auto-fixable that has no material patch. The
    // apply buttons are still created in both cases, and refreshEnabledStates disables them.
    if (!finding.isAutoFixable || finding.materiallyNonEmptyPatchCount() == 0)
        section->addContent(reviewMutedLabel(QStringLiteral("This finding needs manual review or has no automatic patch."), section, Role::caption,
                                       m_theme.tokens(), QStringLiteral("metadataReviewManualReviewNote")));
    auto* buttons = new QWidget(section);
    buttons->setObjectName(QStringLiteral("metadataReviewApplyButtons"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (finding.kind == MetadataFindingKind::genreVocabularyAliasSuggestion) {
        auto* keep = new QPushButton(QStringLiteral("Keep my spelling"), buttons);
        keep->setObjectName(QStringLiteral("metadataReviewKeepSpelling"));
        // The click handlers read m_finding at the time of the click instead of capturing the
        // local reference, and check it because the finding may have been cleared since.
        connect(keep, &QPushButton::clicked, this, [this] {
            runAction([&] {
                if (m_finding)
                    m_model.keepPreferredGenreSpelling(*m_finding);
            });
        });
        // Keeping the spelling applies no patch, so this button waits for a running scan but not
        // for the finding to be appliable.
        m_scanGatedButtons.append(keep);
        row->addWidget(keep);
    }
    m_applyButton = new QPushButton(QStringLiteral("Apply to library"), buttons);
    m_applyButton->setObjectName(QStringLiteral("metadataReviewApplyToLibrary"));
    connect(m_applyButton, &QPushButton::clicked, this, [this] {
        runAction([&] {
            // The second argument decides about the files: false changes the library alone, while
            // the button below passes true.
            if (m_finding)
                m_model.applyMetadataFinding(*m_finding, false);
        });
    });
    row->addWidget(m_applyButton);
    // Reset on every build, so that with file writing switched off refreshEnabledStates finds no
    // button to touch.
    m_applyWithFilesButton = nullptr;
    if (m_allowFileWrite) {
        m_applyWithFilesButton = new QPushButton(QStringLiteral("Apply to library and files"), buttons);
        m_applyWithFilesButton->setObjectName(QStringLiteral("metadataReviewApplyToLibraryAndFiles"));
        connect(m_applyWithFilesButton, &QPushButton::clicked, this, [this] {
            runAction([&] {
                if (m_finding)
                    m_model.applyMetadataFinding(*m_finding, true);
            });
        });
        row->addWidget(m_applyWithFilesButton);
    }
    row->addStretch();
    section->addContent(buttons);
    return section;
}

// Runs at the end of each rebuild and on each change of the scanning state; without a page there
// are no buttons and it changes nothing.
void MetadataReviewFindingDetailPanel::refreshEnabledStates()
{
    const bool scanning = m_model.metadataScanning();
    for (const QPointer<QPushButton>& button : std::as_const(m_scanGatedButtons))
        if (button)
            button->setEnabled(!scanning);
    // All conditions must hold. An auto-fixable finding with 2 material patches can be applied,
    // but not while a scan runs; with 0 patches it never can.
    const bool appliable = m_finding && m_finding->isAutoFixable && m_finding->materiallyNonEmptyPatchCount() > 0 && !scanning;
    if (m_applyButton)
        m_applyButton->setEnabled(appliable);
    if (m_applyWithFilesButton)
        m_applyWithFilesButton->setEnabled(appliable);
}

QList<MetadataReviewDetailSection*> MetadataReviewFindingDetailPanel::sections() const
{
    if (!m_page)
        return {};
    // The sections are direct children of the page and created from top to bottom, so the list
    // follows their order on the page.
    return m_page->findChildren<MetadataReviewDetailSection*>(QString(), Qt::FindDirectChildrenOnly);
}

// Compares the exact title, such as "Apply", and returns the first match; the result is null if
// there is no page or no such section.
MetadataReviewDetailSection* MetadataReviewFindingDetailPanel::section(const QString& title) const
{
    for (MetadataReviewDetailSection* section : sections())
        if (section->title() == title)
            return section;
    return nullptr;
}

// Searches all levels, because the cards sit inside a holder within a section and not directly on
// the page. The pointers are good only until the next rebuild.
QList<MetadataReviewPatchPreviewCard*> MetadataReviewFindingDetailPanel::previewCards() const
{
    return m_page ? m_page->findChildren<MetadataReviewPatchPreviewCard*>() : QList<MetadataReviewPatchPreviewCard*>();
}

} // namespace kavro
