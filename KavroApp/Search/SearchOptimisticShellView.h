// What the optimistic section shell draws for Search: a picture of the Search surface's query field
// (magnifying glass and "Search your library" in a capsule at most 560 wide, centred under the top
// inset) over the theme's background, with nothing below. Not a control: no field, no focus, no
// clicks; the real field belongs to the Search surface. One accessibility element, "Loading search".
// Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QRectF>
#include <QWidget>

namespace kavro {

class SearchOptimisticShellView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double fieldMaxWidth = 560;
    static constexpr double blockMaxWidth = 1920;
    static constexpr double sidePadding = 24;

    explicit SearchOptimisticShellView(QWidget* parent = nullptr);

    void setTheme(const ThemeTokens& tokens, ColorScheme scheme);
    // The field's capsule in a shell `width` wide.
    static QRectF fieldRect(double width);
    // The material layer's opacity over the field's surface fill.
    static double materialOpacity(ColorScheme scheme) { return scheme == ColorScheme::Dark ? 0.14 : 0.08; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeTokens m_tokens;
    ColorScheme m_scheme = ColorScheme::Light;
};

} // namespace kavro
