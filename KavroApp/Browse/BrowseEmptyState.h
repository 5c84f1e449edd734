// The block a browse surface shows when it has nothing to list: a layered symbol mark that fades and
// grows in each time it comes on screen, a title and a short description, centred. The description
// texts live in BrowseEmptyStateCopy; the surface picks the title, the icon style and the minimum
// height (BrowseEmptyStateContent holds the pairs in use). Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QPainter;

namespace kavro {

class MotionPreference;

// The symbols of the mark: outline layers draw `outlineSymbol`, the front layer `filledSymbol`;
// `symbolScale` is the glyph size as a fraction of a layer's diameter.
struct BrowseLayeredIconStyle {
    QString outlineSymbol;
    QString filledSymbol;
    double symbolScale = 0.5;
    friend bool operator==(const BrowseLayeredIconStyle&, const BrowseLayeredIconStyle&) = default;

    // The style of a known outline/filled pair when either name is given; any other name draws
    // itself in every layer at 0.5.
    static BrowseLayeredIconStyle matching(const QString& systemImage);
};

namespace BrowseEmptyStateCopy {
// The empty-library description, chosen by the style's outline symbol (case-sensitive).
QString libraryEmpty(const BrowseLayeredIconStyle& style);
// The search-miss description for a lower-case surface key (case-sensitive).
QString searchMiss(const QString& surfaceKey);
} // namespace BrowseEmptyStateCopy

// What one empty state shows.
struct BrowseEmptyStateContent {
    QString title;
    QString description;
    BrowseLayeredIconStyle iconStyle;
    double minHeight = 280;
    friend bool operator==(const BrowseEmptyStateContent&, const BrowseEmptyStateContent&) = default;

    static BrowseEmptyStateContent albumsEmptyLibrary();
    static BrowseEmptyStateContent albumsSearchMiss();
};

// The mark's four layers, back to front, and how the reveal draws them.
namespace BrowseLayeredIconMark {
inline constexpr double frameWidth = 134;
inline constexpr double frameHeight = 130;
inline constexpr double revealSeconds = 0.9;

struct IconLayer {
    int id = 0;
    double diameter = 0;
    double restingOpacity = 1;
    QPointF offset;
    double rotation = 0; // degrees
    bool usesFill = false;
    double revealStart = 0;
};
const QList<IconLayer>& layers();
// How far the layer is revealed at a reveal progress, 0 to 1.
double revealFraction(const IconLayer& layer, double revealProgress) noexcept;
// The layer's opacity and its scale about its centre at a reveal progress.
double opacity(const IconLayer& layer, double revealProgress) noexcept;
double scale(const IconLayer& layer, double revealProgress) noexcept;
// Paints the mark centred on `centre`.
void paint(QPainter& painter, QPointF centre, const BrowseLayeredIconStyle& style, const ThemeTokens& theme,
           double revealProgress);
} // namespace BrowseLayeredIconMark

class BrowseEmptyStateView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double descriptionMaxWidth = 300;

    explicit BrowseEmptyStateView(MotionPreference& motion, QWidget* parent = nullptr);

    void setContent(const BrowseEmptyStateContent& content);
    const BrowseEmptyStateContent& content() const noexcept { return m_content; }
    void setTokens(const ThemeTokens& tokens);

    // 0 when the block comes on screen, eased out to 1 over 0.9 s (at once under reduce motion).
    double revealProgress() const noexcept { return m_revealProgress; }
    const QVariantAnimation& revealAnimation() const noexcept { return m_reveal; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Mark;

    void applyTokens();

    MotionPreference& m_motion;
    BrowseEmptyStateContent m_content;
    ThemeTokens m_tokens;
    double m_revealProgress = 0;
    QVariantAnimation m_reveal;
    Mark* m_mark = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};

} // namespace kavro
