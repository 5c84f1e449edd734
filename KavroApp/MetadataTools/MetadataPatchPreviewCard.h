// One track's suggested patch before it is applied, as the metadata review shows it: the track
// (artwork, title, artist and album, length) and one row per facet the patch touches, the current
// value struck through beside the value after the patch. Built from the track and the patch item
// alone; loads and changes nothing. Widgets on the main thread.
#pragma once

#include <optional>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/Track.h"

class QLabel;

namespace kavro {

class BrowseEnvironment;
class ThemeController;

// Plain text wrapped to its width (long words break anywhere), optionally cut after `maxLines`
// lines with an ellipsis, and optionally struck through with a line of its own colour.
class MetadataReviewWrappedText final : public QWidget {
    Q_OBJECT

public:
    MetadataReviewWrappedText(QString text, QWidget* parent = nullptr);

    const QString& text() const noexcept { return m_text; }
    void setColor(const QColor& color);
    const QColor& color() const noexcept { return m_color; }
    // 0: every line.
    void setMaximumLines(int lines);
    void setStrikeThrough(std::optional<QColor> lineColor);
    const std::optional<QColor>& strikeThrough() const noexcept { return m_strike; }
    // The lines as drawn at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    std::optional<QColor> m_strike;
};

// One facet of the patch: its title, then the value alone when the patch leaves it as it is, else
// the current value struck through in red, an arrow and the value after.
class MetadataReviewFacetChangeRow final : public QWidget {
    Q_OBJECT

public:
    MetadataReviewFacetChangeRow(ThemeController& theme, const Track& track, const MetadataPatchItem& patchItem,
                                 const QString& facetKey, QWidget* parent = nullptr);

    const QString& facetKey() const noexcept { return m_facetKey; }
    // The texts before trimming, and the shown form: trimmed, "—" when nothing is left.
    static QString beforeText(const Track& track, const MetadataPatchItem& patchItem, const QString& facetKey);
    static QString afterText(const Track& track, const MetadataPatchItem& patchItem, const QString& facetKey);
    static QString display(const QString& text);

    // The title and the shown values; `before` is empty when the value does not change.
    QString titleText() const;
    std::optional<QString> shownBefore() const;
    QString shownAfter() const;
    MetadataReviewWrappedText* beforeLabel() const noexcept { return m_before; }
    MetadataReviewWrappedText* afterLabel() const noexcept { return m_after; }

private:
    QString m_facetKey;
    QLabel* m_title;
    MetadataReviewWrappedText* m_before = nullptr;
    MetadataReviewWrappedText* m_after;
};

class MetadataReviewPatchPreviewCard final : public QWidget {
    Q_OBJECT

public:
    MetadataReviewPatchPreviewCard(BrowseEnvironment& environment, const Track& track, const MetadataPatchItem& patchItem,
                                   QWidget* parent = nullptr);

    // The facet keys the card shows: those with a fixed column place in that order, then the rest
    // in plain text order.
    static QStringList touchedKeys(const MetadataPatchItem& patchItem);
    // "Artist · Album" as stored, the separator kept for empty names.
    static QString artistAndAlbum(const Track& track);

    const Track& track() const noexcept { return m_track; }
    const MetadataPatchItem& patchItem() const noexcept { return m_patchItem; }
    QList<MetadataReviewFacetChangeRow*> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    Track m_track;
    MetadataPatchItem m_patchItem;
};

} // namespace kavro
