#include "KavroApp/Artists/ArtistHeroWash.h"

#include <QPainter>

namespace kavro {

ArtistHeroWash::ArtistHeroWash(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

HeroWashPainter::Tint ArtistHeroWash::tint(ColorScheme scheme)
{
    if (scheme == ColorScheme::Dark)
        return HeroWashPainter::darkNeutral();
    // Dark shades would put the black headline on grey-black: a light grey that fades into the page.
    auto grey = [](double alpha) { return QColor(110, 110, 118, qRound(alpha * 255)); };
    return HeroWashPainter::Tint{grey(0.0), {grey(0.16), grey(0.08), grey(0.0)}, grey(0.0)};
}

void ArtistHeroWash::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    update();
}

void ArtistHeroWash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    HeroWashPainter::paintFlat(painter, rect(), tint(m_scheme));
}

} // namespace kavro
