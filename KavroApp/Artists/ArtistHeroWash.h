// The wash behind the artist page's hero: the album page's flat wash in a neutral tint of the colour
// scheme (dark grey-black in the dark scheme, where the headline is white; a light grey fading out in
// the light one, where it is black). It takes no pointer hits. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Chrome/HeroWashPainter.h"
#include "KavroTheme/ColorScheme.h"

namespace kavro {

class ArtistHeroWash final : public QWidget {
    Q_OBJECT
public:
    explicit ArtistHeroWash(QWidget* parent = nullptr);

    static HeroWashPainter::Tint tint(ColorScheme scheme);
    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const noexcept { return m_scheme; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorScheme m_scheme = ColorScheme::Dark;
};

} // namespace kavro
