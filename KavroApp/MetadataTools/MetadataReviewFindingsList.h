// The review window's list of findings: one painted row per finding (its summary on at most two
// lines, the kind's label and the album), a divider between rows, the selected row on an accent
// wash. Rows are laid out only as far as the view has been scrolled, so thousands of findings show
// at once; the rows in view are published to accessibility as selectable list items. Clicking a
// row (or pressing it through accessibility) asks for its selection. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <vector>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Metadata/MetadataFinding.h"

namespace kavro {

class MetadataReviewFindingsList final : public QAbstractScrollArea {
    Q_OBJECT

public:
    using KindLabel = std::function<QString(MetadataFindingKind)>;

    MetadataReviewFindingsList(KindLabel kindLabel, QWidget* parent = nullptr);
    ~MetadataReviewFindingsList() override;

    void setFindings(const QList<MetadataFinding>& findings);
    const QList<MetadataFinding>& findings() const noexcept { return m_findings; }
    void setSelectedId(const std::optional<QString>& id);
    const std::optional<QString>& selectedId() const noexcept { return m_selectedId; }
    // The selected finding's row, or -1.
    int selectedRow() const;
    void setTokens(const ThemeTokens& tokens);

    // The row's rectangle in the viewport's coordinates (laid out on demand).
    QRect rowRect(int index);
    // The row under a viewport point, or -1.
    int rowAt(const QPoint& point);
    // The rows that touch the viewport now.
    std::pair<int, int> visibleRows();
    int laidOutRowCount() const noexcept { return m_laidOut; }
    // Scrolls so that the row is fully in view.
    void scrollToRow(int index);
    // The second line of a row: the kind's label and, with both album fields, "· artist — album".
    QString contextLine(const MetadataFinding& finding) const;
    QString kindLabel(MetadataFindingKind kind) const { return m_kindLabel(kind); }

Q_SIGNALS:
    void rowClicked(const QString& id);
    // The rows on screen changed (a scroll, a resize, a new list).
    void visibleRowsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    QSize sizeHint() const override { return {280, 400}; }

private:
    struct Metrics {
        QFont summaryFont, contextFont;
        int summaryLine = 0, contextLine = 0;
    };
    void paintRows();
    // A screen reader is told the chosen row has the keys, while the list has them.
    void tellFocusedRow();
    void resetFonts();
    void relayout(); // keeps measured text widths, forgets the row positions
    void layOutThrough(int index);
    void layOutUntil(int y);
    int rowHeight(int index);
    int estimatedContentHeight() const;
    void updateScrollRange();
    int summaryTextWidth() const;

    KindLabel m_kindLabel;
    QList<MetadataFinding> m_findings;
    std::optional<QString> m_selectedId;
    ThemeTokens m_tokens;
    Metrics m_metrics;
    std::vector<float> m_summaryAdvance; // per row, measured once; < 0 until then
    std::vector<int> m_tops;             // per laid-out row
    int m_laidOut = 0;
    int m_layoutWidth = -1;
    int m_pressedRow = -1;
    bool m_focusShown = false; // the focus came by the keys: drawn
};

} // namespace kavro
