/*
 * Supplies the shared pieces of the metadata review: wording and counts for finding kinds, verdict
 * colours, the card surface, and the section and badge widgets. Each badge class hands its text to
 * a common base, which measures and paints the capsule, and chooses only the colours. The section,
 * kind and risk widgets colour themselves once when built and again on each tokensChanged signal,
 * so the theme controller must outlive the section, which keeps a reference to it. The status
 * badge has no link to the theme and keeps the tint it was given.
 */
#include "KavroApp/MetadataTools/MetadataReviewBadges.h"

#include <algorithm>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;

// sizeHint and paintEvent share the horizontal padding and the symbol spacing; a value used in
// just one of them would clip the text or shift it off centre.
constexpr int kBadgeHorizontalPadding = 8;
constexpr int kBadgeVerticalPadding = 4;
constexpr int kBadgeSymbolSpacing = 4;

} // namespace

// The wording also sets the order of the kind breakdown, which sorts by it. A new label must
// differ from the others by more than letter case, or two kinds would tie in that sort.
QString sidebarLabel(MetadataFindingKind kind)
{
    using K = MetadataFindingKind;
    // There is no default case, so a compiler that checks enum switches can point out a kind
    // without a label.
    switch (kind) {
    case K::missingTrackNumberInAlbum: return QStringLiteral("Missing track numbers");
    case K::duplicateTrackNumberInAlbum: return QStringLiteral("Duplicate track numbers");
    case K::duplicateTrackCandidate: return QStringLiteral("Possible duplicates (album)");
    case K::duplicateTrackAcrossLibrary: return QStringLiteral("Possible duplicates (library)");
    case K::trimmableWhitespace: return QStringLiteral("Whitespace cleanup");
    case K::placeholderArtist: return QStringLiteral("Placeholder artist");
    case K::placeholderAlbum: return QStringLiteral("Placeholder album");
    case K::missingYearOnTracks: return QStringLiteral("Missing year");
    case K::missingGenreOnTracks: return QStringLiteral("Missing genre");
    case K::digitOnlyGenrePlaceholder: return QStringLiteral("Numeric genre placeholder");
    case K::sparseGenreSuggestedFromAlbumPeers: return QStringLiteral("Genre from album peers");
    case K::sparseGenreSuggestedFromArtistPeers: return QStringLiteral("Genre from artist library");
    case K::genreVocabularyAliasSuggestion: return QStringLiteral("Genre vocabulary spelling");
    case K::zeroDurationTracks: return QStringLiteral("Zero duration");
    case K::inconsistentYearInAlbum: return QStringLiteral("Inconsistent year");
    case K::catalogueAnnotatedAlbumTitle: return QStringLiteral("Album title annotations");
    case K::missingAlbumArtwork: return QStringLiteral("No cached artwork");
    case K::splitAlbumCandidate: return QStringLiteral("Split album candidate");
    case K::discNumberEmbeddedIndexConflict: return QStringLiteral("Disc # vs embedded tags");
    case K::trackNumberEmbeddedIndexConflict: return QStringLiteral("Track # vs embedded tags");
    case K::canonicalPrimaryArtistVersusArtists: return QStringLiteral("Artist vs multiset");
    case K::canonicalPrimaryGenreVersusGenres: return QStringLiteral("Genre vs multiset");
    case K::canonicalCalendarYearVersusReleaseDate: return QStringLiteral("`year` vs `release_date`");
    case K::canonicalMissingSortSuggestions: return QStringLiteral("Canonical sort prompts");
    case K::albumArtistAlbumConsensusConflict: return QStringLiteral("Album vs album-artist consensus");
    case K::pathAttributedCanonicalSuggestion: return QStringLiteral("Folder/remix path inference");
    case K::vaIndexedStemEmbeddedVersusPathConvention: return QStringLiteral("VA stem vs embedded layout");
    case K::vaPathVersusIndexedHotSuggestion: return QStringLiteral("VA path vs indexed tags");
    case K::titleParentheticalPerformerSuggestion: return QStringLiteral("Title parenthetical performer");
    case K::titleFeaturedPerformerArtistsSuggestion: return QStringLiteral("Featured artist in artists[]");
    case K::titleAlbumGuestPerformerSuggestion: return QStringLiteral("Album guest track");
    case K::titleRemixerCreditSuggestion: return QStringLiteral("Remixer from title");
    case K::titleBPMAnnotationSuggestion: return QStringLiteral("BPM from title");
    case K::titleCreditAbbreviationNormalizationSuggestion: return QStringLiteral("Credit abbreviation spelling");
    case K::titleCollaborationPartnerArtistsSuggestion: return QStringLiteral("Collaboration partner in artists[]");
    case K::artistAmpersandCollaborationStemSuggestion: return QStringLiteral("Artist & collaboration stem");
    case K::artistAlbumTrackTitleStemSuggestion: return QStringLiteral("Artist\u2013album\u2013track title stem");
    case K::artistTitleStemSuggestion: return QStringLiteral("Artist\u2013title stem");
    case K::compilationAlbumCandidate: return QStringLiteral("Compilation fingerprint");
    case K::musicBrainzFill: return QStringLiteral("MusicBrainz fill");
    case K::musicBrainzCorrection: return QStringLiteral("MusicBrainz correction");
    case K::uiAggregatedTrackRepair: return QStringLiteral("Aggregated repair (tool)");
    }
    // Reached only by a value that none of the cases names.
    return toText(kind);
}

// ---- Kind breakdown ----

QList<std::pair<MetadataFindingKind, int>> MetadataReviewKindBreakdown::of(const QList<MetadataFinding>& findings)
{
    // Counts per kind; operator[] starts a new kind at 0 before the increment. Two findings of
    // missing year and one of missing genre end as "Missing genre" 1, then "Missing year" 2. Kinds
    // without findings do not appear, and an empty input gives an empty list.
    QHash<MetadataFindingKind, int> counts;
    for (const MetadataFinding& finding : findings)
        ++counts[finding.kind];
    QList<std::pair<MetadataFindingKind, int>> pairs;
    pairs.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        pairs.append({it.key(), it.value()});
    // Labels are distinct, so the order does not depend on the hash's.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        // Compares the labels and not the enum values, so rewording a label can move its kind in
        // the list.
        return QString::compare(sidebarLabel(a.first), sidebarLabel(b.first), Qt::CaseInsensitive) < 0;
    });
    return pairs;
}

QString MetadataReviewKindBreakdown::issueCountText(qsizetype findings)
{
    // Only exactly one is singular, so zero reads "0 issues". The number is written without group
    // separators: 1200 gives "1200 issues".
    return findings == 1 ? QStringLiteral("1 issue") : QString::number(findings) + QStringLiteral(" issues");
}

QString MetadataReviewKindBreakdown::kindCountText(qsizetype kinds)
{
    return QString::number(kinds) + (kinds == 1 ? QStringLiteral(" kind") : QStringLiteral(" kinds"));
}

// ---- Verdict colours ----

QColor MetadataReviewVerdictColor::green(ColorScheme scheme)
{
    // The verdict colours are fixed pairs and not theme tokens; every scheme other than Dark takes
    // the second colour of its pair.
    return scheme == ColorScheme::Dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59);
}

QColor MetadataReviewVerdictColor::orange(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
}

QColor MetadataReviewVerdictColor::red(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
}

QColor MetadataReviewVerdictColor::forRisk(MetadataAutoFixRisk risk, ColorScheme scheme)
{
    switch (risk) {
    case MetadataAutoFixRisk::low: return green(scheme);
    case MetadataAutoFixRisk::medium: return orange(scheme);
    case MetadataAutoFixRisk::high: return red(scheme);
    }
    // A value outside the three named levels gets the same colour as medium.
    return orange(scheme);
}

void paintMetadataReviewCardSurface(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens)
{
    // Saves the painter's state so that the caller's pen, brush and render hints are unchanged
    // after the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.surface);
    painter.drawRoundedRect(rect, 10, 10);
    painter.setPen(QPen(withOpacity(tokens.border, 0.4), 1));
    // Without clearing the brush, the border pass would fill the card a second time.
    painter.setBrush(Qt::NoBrush);
    // A pen one unit wide straddles its path, so the path moves in by half a unit to keep the
    // whole stroke inside the rectangle: on a card 200 wide it runs from 0.5 to 199.5 and covers 0
    // to 200. The radius shrinks by the same half, so the border's corners stay concentric with
    // the fill's.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    painter.restore();
}

// ---- Detail section ----

MetadataReviewDetailSection::MetadataReviewDetailSection(ThemeController& theme, const QString& title, const QString& systemImage,
                                                         QWidget* parent)
    : QWidget(parent), m_theme(theme), m_title(title), m_systemImage(systemImage)
{
    setObjectName(QStringLiteral("metadataReviewDetailSection"));
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = column(this, 12);
    auto* heading = new QWidget(this);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(heading);
    m_titleLabel = label(title, heading, Role::headline, Tone::primary, QFont::DemiBold, false);
    m_titleLabel->setObjectName(QStringLiteral("metadataReviewDetailSectionTitle"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    row->addStretch();
    m_layout->addWidget(heading);
    // Must follow the creation of the icon and title labels, since applyTheme uses both.
    applyTheme();
    // The signal's arguments are dropped, and applyTheme reads the current tokens from the
    // controller. With the section as receiver, the connection ends when the section is destroyed.
    connect(&m_theme, &ThemeController::tokensChanged, this, &MetadataReviewDetailSection::applyTheme);
}

// Appends below the heading in the order of the calls. The section becomes the parent and so
// deletes the content with itself; `content` must not be null.
void MetadataReviewDetailSection::addContent(QWidget* content, Qt::Alignment alignment)
{
    content->setParent(this);
    m_layout->addWidget(content, 0, alignment);
}

void MetadataReviewDetailSection::applyTheme()
{
    const QColor ink = m_theme.tokens().foreground;
    setTextColor(m_titleLabel, ink);
    // The symbol is drawn in a square as tall as the title's line, so it follows the title's font.
    const int side = m_titleLabel->fontMetrics().height();
    const QPixmap pixmap = ThemeAssets::symbolPixmap(m_systemImage, side, ink, devicePixelRatioF());
    m_icon->setPixmap(pixmap);
    m_icon->setFixedSize(side, side);
    // When there is no pixmap for the name, the icon is hidden, and the layout then gives it
    // neither width nor spacing: the title starts at the left edge.
    m_icon->setVisible(!pixmap.isNull());
}

// ---- Badges ----

MetadataReviewBadge::MetadataReviewBadge(QString text, QString systemImage, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_systemImage(std::move(systemImage))
{
    // Set on the widget itself, because sizeHint and paintEvent both measure with font().
    setFont(roleFont(this, Role::caption2, QFont::DemiBold));
    // Fixed both ways, so a layout keeps the capsule at its size hint and does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

// Colours do not affect the size, so a repaint is enough.
void MetadataReviewBadge::setColors(const QColor& text, const QColor& fill)
{
    m_textColor = text;
    m_fill = fill;
    update();
}

QSize MetadataReviewBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(m_text);
    // A symbol takes a square of the text's height, plus the gap if text follows. With text 40
    // wide and 14 high, the badge is 40 + 14 + 4 + 16 = 74 wide and 14 + 8 = 22 high; without a
    // symbol it is 56 wide.
    if (!m_systemImage.isEmpty())
        width += metrics.height() + (m_text.isEmpty() ? 0 : kBadgeSymbolSpacing);
    return {width + 2 * kBadgeHorizontalPadding, metrics.height() + 2 * kBadgeVerticalPadding};
}

void MetadataReviewBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    // A radius of half the height rounds the ends into full semicircles.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QFontMetrics metrics(font());
    int x = kBadgeHorizontalPadding;
    const int contentHeight = metrics.height();
    // Centres the content; at the hinted height this equals the vertical padding, (22 - 14) / 2 =
    // 4.
    const int top = (height() - contentHeight) / 2;
    if (!m_systemImage.isEmpty()) {
        const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemImage, contentHeight, m_textColor, devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawPixmap(x, top, symbol);
        // Moves on even when the symbol could not be loaded, because sizeHint has reserved its
        // place. In the example of 74 pixels the text starts at 8 + 14 + 4 = 26 and, being 40
        // wide, leaves the padding of 8 on the right.
        x += contentHeight + kBadgeSymbolSpacing;
    }
    painter.setPen(m_textColor);
    painter.setFont(font());
    painter.drawText(QRect(x, top, width() - x, contentHeight), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

MetadataReviewKindBadge::MetadataReviewKindBadge(ThemeController& theme, const QString& label, QWidget* parent)
    : MetadataReviewBadge(label, QString(), parent)
{
    setObjectName(QStringLiteral("metadataReviewKindBadge"));
    // Shared by the first colouring and the later ones. It captures the badge, which is why the
    // connection below names the badge as its context: Qt drops the connection when the badge is
    // destroyed, so the lambda cannot run on a dead object.
    const auto apply = [this](const ThemeTokens& tokens) {
        // The token carries its own wash; the badge adds no opacity of its own.
        setColors(tokens.foreground, tokens.accentSelectionBackground);
    };
    apply(theme.tokens());
    connect(&theme, &ThemeController::tokensChanged, this, [apply](const ThemeTokens& tokens) { apply(tokens); });
}

QString MetadataReviewRiskBadge::riskText(MetadataAutoFixRisk risk)
{
    QString word = toText(risk);
    // Indexing the first character of an empty string is out of range, so an empty name passes
    // through as it is.
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// riskText gets the parameter and not m_risk, because the base class is constructed before the
// member is set.
MetadataReviewRiskBadge::MetadataReviewRiskBadge(ThemeController& theme, MetadataAutoFixRisk risk, QWidget* parent)
    : MetadataReviewBadge(riskText(risk), QString(), parent), m_risk(risk)
{
    setObjectName(QStringLiteral("metadataReviewRiskBadge"));
    // The verdict colour follows only the light or dark scheme, never the theme's tokens.
    const auto apply = [this](ColorScheme scheme) {
        const QColor colour = MetadataReviewVerdictColor::forRisk(m_risk, scheme);
        setColors(colour, withOpacity(colour, 0.14));
    };
    // The signal reports only later changes, so the first colours have to be applied here.
    apply(theme.colorScheme());
    connect(&theme, &ThemeController::tokensChanged, this, [apply](const ThemeTokens&, ColorScheme scheme) { apply(scheme); });
}

MetadataReviewStatusBadge::MetadataReviewStatusBadge(const QString& label, const QColor& tint, const QString& systemImage,
                                                     QWidget* parent)
    : MetadataReviewBadge(label, systemImage, parent)
{
    setObjectName(QStringLiteral("metadataReviewStatusBadge"));
    // The fill is the text's own colour at low opacity, so one tint sets both. A later change of
    // light or dark scheme does not alter it.
    setColors(tint, withOpacity(tint, 0.12));
}

} // namespace kavro
