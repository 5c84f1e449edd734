// The look of the metadata review's finding pages: the short label of every finding kind (the
// review list, its summary and the kind badge share it), the count of findings per kind, a titled
// section that frames each block of a finding's page, and the three capsule badges of kind, risk
// and status. Display only: no state, no input, no work. Widgets on the main thread.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

#include "KavroTheme/ColorScheme.h"
#include "LibraryCore/Metadata/MetadataFinding.h"

class QLabel;
class QPainter;
class QVBoxLayout;

namespace kavro {

class ThemeController;
struct ThemeTokens;

// The short label of a kind; all 42 are distinct.
QString sidebarLabel(MetadataFindingKind kind);

namespace MetadataReviewKindBreakdown {
// Findings per kind, ordered by the kinds' labels compared without regard to case (not by locale).
QList<std::pair<MetadataFindingKind, int>> of(const QList<MetadataFinding>& findings);
// "1 issue", "3 issues".
QString issueCountText(qsizetype findings);
// "1 kind", "2 kinds".
QString kindCountText(qsizetype kinds);
} // namespace MetadataReviewKindBreakdown

// The verdict colours: the desktop's standard green, orange and red in the light or dark scheme,
// independent of the theme's tokens.
namespace MetadataReviewVerdictColor {
QColor green(ColorScheme scheme);
QColor orange(ColorScheme scheme);
QColor red(ColorScheme scheme);
QColor forRisk(MetadataAutoFixRisk risk, ColorScheme scheme);
} // namespace MetadataReviewVerdictColor

// The cards of a finding's page: the theme's surface in a rounded rectangle of radius 10, with a
// 1-point line of its border at 40 % inside the edge.
void paintMetadataReviewCardSurface(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens);

// A heading (symbol and title in the theme's foreground) over the content the caller adds. The
// section takes the full width and adds no padding or background of its own.
class MetadataReviewDetailSection final : public QWidget {
    Q_OBJECT

public:
    MetadataReviewDetailSection(ThemeController& theme, const QString& title, const QString& systemImage,
                                QWidget* parent = nullptr);

    // 12 points below the heading and between added widgets.
    void addContent(QWidget* content, Qt::Alignment alignment = {});
    QVBoxLayout* contentLayout() const noexcept { return m_layout; }
    const QString& title() const noexcept { return m_title; }
    QLabel* titleLabel() const noexcept { return m_titleLabel; }

private:
    void applyTheme();

    ThemeController& m_theme;
    QString m_title;
    QString m_systemImage;
    QVBoxLayout* m_layout;
    QLabel* m_icon;
    QLabel* m_titleLabel;
};

// A capsule: caption-2 semibold text (with an optional symbol before it), 8 points left and
// right, 4 above and below, on a filled capsule.
class MetadataReviewBadge : public QWidget {
    Q_OBJECT

public:
    const QString& text() const noexcept { return m_text; }
    const QColor& textColor() const noexcept { return m_textColor; }
    const QColor& fillColor() const noexcept { return m_fill; }
    const QString& systemImage() const noexcept { return m_systemImage; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    MetadataReviewBadge(QString text, QString systemImage, QWidget* parent);
    void setColors(const QColor& text, const QColor& fill);
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_systemImage;
    QColor m_textColor;
    QColor m_fill;
};

// The finding kind's label, verbatim, in the theme's foreground on its selection background; it
// follows theme changes.
class MetadataReviewKindBadge final : public MetadataReviewBadge {
    Q_OBJECT

public:
    MetadataReviewKindBadge(ThemeController& theme, const QString& label, QWidget* parent = nullptr);
};

// "Low", "Medium" or "High" in the risk's verdict colour on that colour at 14 %.
class MetadataReviewRiskBadge final : public MetadataReviewBadge {
    Q_OBJECT

public:
    MetadataReviewRiskBadge(ThemeController& theme, MetadataAutoFixRisk risk, QWidget* parent = nullptr);
    static QString riskText(MetadataAutoFixRisk risk);
    MetadataAutoFixRisk risk() const noexcept { return m_risk; }

private:
    MetadataAutoFixRisk m_risk;
};

// A label with its symbol in the caller's tint, on the tint at 12 %.
class MetadataReviewStatusBadge final : public MetadataReviewBadge {
    Q_OBJECT

public:
    MetadataReviewStatusBadge(const QString& label, const QColor& tint, const QString& systemImage, QWidget* parent = nullptr);
};

} // namespace kavro
