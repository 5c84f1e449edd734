// The year sections of the album grid view: whether the grid is sectioned (a year sort, and not a
// caller's list shown exactly as received), the sectioned row layout, the header rows in view with
// their buttons, the focused year that follows the scroll, and the year index bar over the top of
// the viewport whose picks scroll the grid to their header. The view owns one; it hands it the
// geometry and the rows in view at every layout pass. Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QObject>
#include <QString>

#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridYearIndexBar.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"

class QAbstractScrollArea;
class QAccessibleInterface;
class QPainter;
class QVariantAnimation;

namespace kavro {

class MotionPreference;

class AlbumGridYearSectionsHost final : public QObject {
    Q_OBJECT
public:
    static constexpr int kJumpMilliseconds = 420;
    static constexpr int kIndexBarTop = 16;

    struct Hooks {
        std::function<void(const AlbumSummary&)> playAlbum;
        std::function<void(const QList<AlbumSummary>&)> shuffleAlbums;
        std::function<const AlbumGridRowGeometry&()> geometry;
    };

    AlbumGridYearSectionsHost(QAbstractScrollArea& view, MotionPreference& motion, Hooks hooks);
    ~AlbumGridYearSectionsHost() override;

    // A year sort sections the grid, unless it shows a caller's list exactly as received.
    static bool sectionsFor(const QString& albumSortRaw, bool showsListAsReceived);
    // One entry per section, years ascending, the albums without a year last.
    static QList<AlbumGridYearIndexBar::Entry> indexEntries(const QList<AlbumBrowseYearSection>& sections);

    // Regroups the albums (or drops the sections when the grid is flat); the layout, or none.
    // `prepared`: the albums' layout for these metrics' columns, already built elsewhere.
    std::shared_ptr<const AlbumGridYearSectionedLayout>
    rebuild(bool sectioned, const QList<AlbumSummary>& albums, const AlbumGridMetrics& metrics,
            std::shared_ptr<const AlbumGridYearSectionedLayout> prepared = nullptr);
    // Re-rows the same sections for new metrics (a column change).
    std::shared_ptr<const AlbumGridYearSectionedLayout> relayout(const AlbumGridMetrics& metrics);
    const std::shared_ptr<const AlbumGridYearSectionedLayout>& layout() const noexcept { return m_layout; }
    bool isSectioned() const noexcept { return m_sectioned; }

    // The rows [first, last] are in view: makes and drops header rows, places their buttons and the
    // bar, and moves the focus with the scroll.
    void sync(qint64 first, qint64 last, double scrollY, bool visible);
    void paint(QPainter& painter, double scrollY, const ThemeTokens& tokens, const QRectF& exposed) const;
    void setTokens(const ThemeTokens& tokens);

    AlbumGridYearIndexBar* indexBar() const noexcept { return m_bar; }
    bool showsIndexBar() const;
    // How far the content starts lower while the bar shows, so the bar floats clear of it at rest.
    double indexBarRoom(double contentTopPadding) const;
    const QString& focusedYearSectionId() const noexcept { return m_focusedYearSectionId; }
    bool isYearScrubbing() const noexcept { return m_isYearScrubbing; }
    // Scrolls so the section's header is at the top: animated, or at once under reduce motion.
    void scrollToSection(const QString& sectionId);
    bool isJumping() const;
    // What is at the top of the view, so a column change can put it back: the header of a section,
    // or the tile row of an album, and how far into it the view starts.
    struct ScrollAnchor {
        QString sectionId;
        std::optional<QString> albumKey;
        double offset = 0;
    };
    std::optional<ScrollAnchor> scrollAnchor(double scrollY) const;
    // The scroll offset that shows the anchor as it was, under the current rows.
    std::optional<double> scrollYFor(const ScrollAnchor& anchor) const;
    AlbumGridYearSectionHeader* liveHeader(qint64 row) const;
    QList<qint64> liveHeaderRows() const;
    // The header buttons in view and the bar, for the viewport's accessibility children.
    QList<QAccessibleInterface*> accessibleChildren() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFocusFromScroll(double scrollY);
    void setFocused(const QString& id);
    void placeIndexBar();

    QAbstractScrollArea& m_view;
    MotionPreference& m_motion;
    Hooks m_hooks;
    bool m_sectioned = false;
    QList<AlbumBrowseYearSection> m_sections;
    std::shared_ptr<const AlbumGridYearSectionedLayout> m_layout;
    std::map<qint64, std::unique_ptr<AlbumGridYearSectionHeader>> m_headers;
    AlbumGridYearIndexBar* m_bar;
    QVariantAnimation* m_jump;
    QString m_focusedYearSectionId;
    bool m_isYearScrubbing = false;
    ThemeTokens m_tokens;
};

} // namespace kavro
