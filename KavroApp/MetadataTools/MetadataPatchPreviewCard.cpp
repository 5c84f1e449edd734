/*
 * Builds a track's patch card once, in the constructors: the card asks for the ordered facet keys
 * and makes one row per key, and each row compares two display strings to choose between a single
 * value and a struck value, an arrow and the new value. The values, the title and the artist line
 * are drawn by a wrapping text widget whose line breaking serves both its height and its painting,
 * so the two agree. Text colours are set while the widgets are built, whereas the card's surface
 * reads the theme again on each paint.
 */
#include "KavroApp/MetadataTools/MetadataPatchPreviewCard.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataReviewBadges.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;

// This facet is a flag on the patch and not a tag on the track, so beforeText and afterText test
// for it before they turn to the tag formatting.
const QString kReviewEmbedKey = QStringLiteral("embedSiblingCoverArt");
// Stands for "no value" on both sides of a row, so a missing value before and after compares as
// equal.
const QString kReviewDash = QStringLiteral("\u2014");

// Works on a copy, so the caller's size and weight carry over; the style hint steers Qt to another
// fixed-width font when the family is not installed.
QFont reviewMonospaced(QFont font)
{
    font.setFamily(QStringLiteral("Geist Mono"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

// ---- Wrapped text ----

MetadataReviewWrappedText::MetadataReviewWrappedText(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_text);
    m_color = palette().color(QPalette::WindowText);
}

void MetadataReviewWrappedText::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void MetadataReviewWrappedText::setMaximumLines(int lines)
{
    // A negative count becomes 0, which lifts the limit. The number of lines decides the height,
    // so the layout has to be told as well as the painter.
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

void MetadataReviewWrappedText::setStrikeThrough(std::optional<QColor> lineColor)
{
    m_strike = std::move(lineColor);
    update();
}

// Breaks the text for a given width. heightForWidth and paintEvent both rely on it, so a change in
// wrapping here moves the measured height and the drawn lines together.
QStringList MetadataReviewWrappedText::lines(int width) const
{
    // Without a usable width or any text there is nothing to break, and the one entry returned
    // still gives the widget the height of one line.
    if (width <= 0 || m_text.isEmpty())
        return {m_text};
    const QFontMetrics metrics(font());
    QStringList out;
    QTextLayout layout(m_text, font());
    QTextOption option;
    // Breaks between words where it can and inside a word only when that word alone is wider than
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // True while the last permitted line is laid out: with a limit of 2, the second pass finds
        // one line in `out`, and 1 equals 2 - 1. With a limit of 0 it stays false.
        const bool last = m_maxLines > 0 && out.size() == m_maxLines - 1;
        if (last && line.textStart() + line.textLength() < m_text.size()) {
            // Elides all the text that remains, not just the part that wrapped onto this line:
            // that part already fits, so it would get no ellipsis. simplified() turns line breaks
            // and runs of spaces into single spaces.
            out.append(metrics.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        // Wrapping leaves the space at the break on the line; trimming it keeps the strike from
        // running past the last word.
        out.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        if (last)
            break;
    }
    layout.endLayout();
    if (out.isEmpty())
        out.append(QString());
    return out;
}

int MetadataReviewWrappedText::heightForWidth(int width) const
{
    // Uses the same step per line as paintEvent: three lines at a spacing of 16 need 48 pixels.
    return int(lines(width).size()) * fontMetrics().lineSpacing();
}

QSize MetadataReviewWrappedText::sizeHint() const
{
    // Prefers a single line, with one pixel to spare, up to 480 pixels. A text 300 wide asks for
    // 301, while one 900 wide asks for 480 and the height of its wrapped lines.
    const int natural = std::min(fontMetrics().horizontalAdvance(m_text) + 1, 480);
    return {natural, heightForWidth(std::max(1, natural))};
}

QSize MetadataReviewWrappedText::minimumSizeHint() const
{
    // Lets a layout squeeze the widget to about three characters, so long text wraps and does not
    // force the card wider.
    return {fontMetrics().averageCharWidth() * 3, fontMetrics().lineSpacing()};
}

void MetadataReviewWrappedText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes the line breaks and the spacing, so the cached size hints in the layout
    // no longer hold.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void MetadataReviewWrappedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // drawText at a point takes y as the baseline, so the first line starts one ascent below the
    // top edge.
    int baseline = metrics.ascent();
    for (const QString& line : lines(width())) {
        // Set again for every line, because drawing the strike leaves its own pen on the painter.
        painter.setPen(m_color);
        painter.drawText(0, baseline, line);
        if (m_strike && !line.isEmpty()) {
            painter.setPen(QPen(*m_strike, std::max(1, metrics.lineWidth())));
            // strikeOutPos() counts upwards from the baseline, while y grows downwards.
            const int y = baseline - metrics.strikeOutPos();
            painter.drawLine(0, y, metrics.horizontalAdvance(line), y);
        }
        baseline += metrics.lineSpacing();
    }
}

// ---- Facet row ----

QString MetadataReviewFacetChangeRow::beforeText(const Track& track, const MetadataPatchItem&, const QString& facetKey)
{
    if (facetKey == kReviewEmbedKey)
        return kReviewDash;
    return MetadataRepairAggregation::displayFacet(facetKey, track.resolvedCanonicalTags(), track);
}

QString MetadataReviewFacetChangeRow::afterText(const Track& track, const MetadataPatchItem& patchItem, const QString& facetKey)
{
    // An unset flag and a false one both give the dash, which equals the text before, so the row
    // then shows one value.
    if (facetKey == kReviewEmbedKey)
        return patchItem.patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false) ? QStringLiteral("Embed sibling cover") : kReviewDash;
    // Formats the simulated tags with the same displayFacet call as beforeText, so the two strings
    // differ by value and not by formatting.
    return MetadataRepairAggregation::displayFacet(facetKey, MetadataRepairAggregation::simulatedCanonicalAfterApply(track, patchItem),
                                                   track);
}

QString MetadataReviewFacetChangeRow::display(const QString& text)
{
    const QString trimmed = Text::trimmed(text);
    return trimmed.isEmpty() ? kReviewDash : trimmed;
}

MetadataReviewFacetChangeRow::MetadataReviewFacetChangeRow(ThemeController& theme, const Track& track,
                                                           const MetadataPatchItem& patchItem, const QString& facetKey,
                                                           QWidget* parent)
    : QWidget(parent), m_facetKey(facetKey)
{
    setObjectName(QStringLiteral("metadataReviewFacetChangeRow"));
    const ThemeTokens& tokens = theme.tokens();
    auto* layout = column(this, 4, QMargins(0, 2, 0, 2));
    m_title = label(MetadataRepairAggregation::facetTitle(facetKey), this, Role::caption, Tone::primary, QFont::DemiBold, false);
    m_title->setObjectName(QStringLiteral("metadataReviewFacetTitle"));
    setTextColor(m_title, tokens.muted);
    layout->addWidget(m_title);

    const QString before = display(beforeText(track, patchItem, facetKey));
    const QString after = display(afterText(track, patchItem, facetKey));
    const QFont valueFont = reviewMonospaced(roleFont(this, Role::footnote));
    m_after = new MetadataReviewWrappedText(after, this);
    m_after->setObjectName(QStringLiteral("metadataReviewFacetAfter"));
    m_after->setColor(tokens.foreground);
    // The shown forms are compared, after trimming and the dash: an empty value and one of spaces
    // alone count as equal. In this branch m_before stays null, which is how shownBefore and the
    // accessible name recognise an unchanged value.
    if (before == after) {
        m_after->setFont(valueFont);
        layout->addWidget(m_after);
    } else {
        QFont afterFont = valueFont;
        afterFont.setWeight(QFont::Medium);
        m_after->setFont(afterFont);
        const QColor red = MetadataReviewVerdictColor::red(theme.colorScheme());
        m_before = new MetadataReviewWrappedText(before, this);
        m_before->setObjectName(QStringLiteral("metadataReviewFacetBefore"));
        m_before->setFont(valueFont);
        m_before->setColor(withOpacity(red, 0.9));
        m_before->setStrikeThrough(withOpacity(red, 0.55));
        // Adding the value widgets to this widget's layout makes them its children, although they
        // were created with the row as parent.
        auto* values = new QWidget(this);
        auto* row = new QHBoxLayout(values);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* arrow = new QLabel(values);
        // The arrow takes its size from a font height, so it grows and shrinks with the text.
        const int side = QFontMetrics(roleFont(this, Role::caption2, QFont::DemiBold)).height();
        arrow->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("arrow.right"), side, tokens.muted, devicePixelRatioF()));
        arrow->setFixedSize(side, side);
        arrow->setContentsMargins(0, 2, 0, 0);
        // The two values share what the arrow leaves equally.
        row->addWidget(m_before, 1, Qt::AlignTop);
        row->addWidget(arrow, 0, Qt::AlignTop);
        row->addWidget(m_after, 1, Qt::AlignTop);
        layout->addWidget(values);
    }
    // Reads as "Genre: Rock → Jazz" for a change and "Genre: Jazz" when the value stays.
    setAccessibleName(m_title->text() + QStringLiteral(": ") + (m_before ? before + QStringLiteral(" \u2192 ") : QString()) + after);
}

QString MetadataReviewFacetChangeRow::titleText() const
{
    return m_title->text();
}

std::optional<QString> MetadataReviewFacetChangeRow::shownBefore() const
{
    return m_before ? std::optional(m_before->text()) : std::nullopt;
}

QString MetadataReviewFacetChangeRow::shownAfter() const
{
    return m_after->text();
}

// ---- Card ----

QStringList MetadataReviewPatchPreviewCard::touchedKeys(const MetadataPatchItem& patchItem)
{
    QSet<QString> touched = MetadataRepairAggregation::touchedFacadeKeys(patchItem);
    QStringList keys;
    // remove() reports whether the key was present, so one pass picks the known keys in column
    // order and leaves the others behind in `touched`. With the order title, genre and the touched
    // keys z, genre, a, the result is genre, a, z.
    for (const QString& key : MetadataRepairAggregation::facadeColumnOrdering())
        if (touched.remove(key))
            keys.append(key);
    QStringList rest(touched.cbegin(), touched.cend());
    // A QSet has no stable iteration order; without the sort the remaining rows could change
    // places between runs.
    std::sort(rest.begin(), rest.end());
    return keys + rest;
}

QString MetadataReviewPatchPreviewCard::artistAndAlbum(const Track& track)
{
    return track.artist + QStringLiteral(" \u00b7 ") + track.album;
}

// Keeps its own copies of the track and the patch item but only a reference to the theme
// controller, which must outlive the card.
MetadataReviewPatchPreviewCard::MetadataReviewPatchPreviewCard(BrowseEnvironment& environment, const Track& track,
                                                               const MetadataPatchItem& patchItem, QWidget* parent)
    : QWidget(parent), m_theme(environment.theme()), m_track(track), m_patchItem(patchItem)
{
    setObjectName(QStringLiteral("metadataReviewPatchPreviewCard"));
    setAccessibleName(track.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const ThemeTokens& tokens = m_theme.tokens();
    auto* layout = column(this, 12, QMargins(12, 12, 12, 12));

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    auto* artwork = new MetadataTrackArtworkView(environment, track, 52, 8, false, header);
    artwork->setShowsPresenceBorder(false);
    headerRow->addWidget(artwork, 0, Qt::AlignTop);
    auto* names = new QWidget(header);
    auto* namesLayout = column(names, 4);
    auto* title = new MetadataReviewWrappedText(track.title, names);
    title->setObjectName(QStringLiteral("metadataReviewCardTitle"));
    title->setFont(roleFont(this, Role::subheadline, QFont::DemiBold));
    title->setColor(tokens.foreground);
    title->setMaximumLines(2);
    namesLayout->addWidget(title);
    auto* subtitle = new MetadataReviewWrappedText(artistAndAlbum(track), names);
    subtitle->setObjectName(QStringLiteral("metadataReviewCardArtistAlbum"));
    subtitle->setFont(roleFont(this, Role::caption));
    subtitle->setColor(tokens.muted);
    subtitle->setMaximumLines(1);
    // The subtitle is cut to one line, so the tooltip carries the whole text.
    subtitle->setToolTip(artistAndAlbum(track));
    namesLayout->addWidget(subtitle);
    auto* duration = label(TrackListHelpers::format(track.durationSeconds), names, Role::caption2, Tone::primary, QFont::Normal, false);
    duration->setObjectName(QStringLiteral("metadataReviewCardDuration"));
    duration->setFont(reviewMonospaced(duration->font()));
    setTextColor(duration, withOpacity(tokens.foreground, 0.5));
    namesLayout->addWidget(duration);
    headerRow->addWidget(names, 1, Qt::AlignTop);
    layout->addWidget(header);

    const QStringList keys = touchedKeys(patchItem);
    // A patch that touches no facet still gets a line of text, and rows() is then empty.
    if (keys.isEmpty()) {
        auto* plain = label(QStringLiteral("Metadata patch"), this, Role::caption);
        plain->setObjectName(QStringLiteral("metadataReviewCardPlainPatch"));
        setTextColor(plain, tokens.muted);
        layout->addWidget(plain);
        return;
    }
    auto* rows = new QWidget(this);
    auto* rowsLayout = column(rows, 8);
    for (const QString& key : keys)
        rowsLayout->addWidget(new MetadataReviewFacetChangeRow(m_theme, track, patchItem, key, rows));
    layout->addWidget(rows);
}

QList<MetadataReviewFacetChangeRow*> MetadataReviewPatchPreviewCard::rows() const
{
    // The rows sit inside an inner widget; findChildren searches recursively and so still reaches
    // them.
    return findChildren<MetadataReviewFacetChangeRow*>();
}

void MetadataReviewPatchPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMetadataReviewCardSurface(painter, QRectF(rect()), m_theme.tokens());
}

} // namespace kavro
