// The small pieces every section of the "Fix metadata" window shares: the inset card that holds a
// section's controls, the section title line, and the selectable card of the lookup source choice.
// Widgets on the main thread.
#pragma once

#include <optional>
#include <QAbstractButton>
#include <QFrame>

#include "LibraryCore/Metadata/MetadataFixAnalyzeDurationEstimate.h"

class QVBoxLayout;

namespace kavro {

class ThemeController;

class MetadataFixGroupedCard final : public QFrame {
    Q_OBJECT

public:
    explicit MetadataFixGroupedCard(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const noexcept { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
};

// The title in headline font and, with a count, "(N)" in the secondary colour.
QWidget* metadataFixSectionHeader(const QString& title, std::optional<int> count, QWidget* parent = nullptr);

// One choice of where suggestions come from, drawn as a card with an icon tile, the texts, the
// estimate line with its timing dot and a selection mark.
class MetadataFixLookupSourceCard final : public QAbstractButton {
    Q_OBJECT

public:
    MetadataFixLookupSourceCard(ThemeController& theme, QString title, QString subtitle, QString systemImage,
                                QWidget* parent = nullptr);

    void setEstimate(std::optional<QString> estimate, std::optional<MetadataFixAnalyzeTimingStatus> status, QString help);
    void setFootnote(std::optional<QString> footnote);
    void setSelected(bool selected);
    bool isSelected() const noexcept { return m_selected; }
    const std::optional<QString>& estimate() const noexcept { return m_estimate; }
    const std::optional<MetadataFixAnalyzeTimingStatus>& timingStatus() const noexcept { return m_status; }
    const std::optional<QString>& footnote() const noexcept { return m_footnote; }
    // "Short wait, About 7 seconds"; the bare estimate without a status; empty without an estimate.
    QString estimateAccessibilityLabel() const;
    QColor timingStatusColor(MetadataFixAnalyzeTimingStatus status) const;
    // Where the estimate line is drawn (its hover help is the estimate help).
    QRect estimateRect() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshAccessibility();
    int textWidth(int width) const;

    ThemeController& m_theme;
    QString m_title;
    QString m_subtitle;
    QString m_systemImage;
    std::optional<QString> m_estimate;
    std::optional<MetadataFixAnalyzeTimingStatus> m_status;
    QString m_estimateHelp;
    std::optional<QString> m_footnote;
    bool m_selected = false;
};

} // namespace kavro
