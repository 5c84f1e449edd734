#include "KavroApp/Tags/GenreTilePatternView.h"

#include "LibraryCore/Support/StableStringHash.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

GenreTilePatternView::GenreTilePatternView(QString genreName, double cornerRadius, bool clipCircle,
                                           bool usesColorWash, QWidget* parent)
    : QWidget(parent), m_genreName(std::move(genreName)), m_cornerRadius(cornerRadius), m_clipCircle(clipCircle),
      m_usesColorWash(usesColorWash)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GenreTilePatternView::setGenreName(const QString& genreName)
{
    if (genreName == m_genreName)
        return;
    m_genreName = genreName;
    update();
}

void GenreTilePatternView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QColor GenreTilePatternView::tint(const QString& genreName, bool usesColorWash, const ThemeTokens& tokens)
{
    const quint64 hash = kavroStableStringHash(genreName);
    const bool dark = tokens.background.lightnessF() < 0.5;
    QColor hue = QColor::fromHsvF(double(hash % 360) / 360.0, usesColorWash ? 0.55 : 0.3, dark ? 0.62 : 0.86);
    hue.setAlphaF(usesColorWash ? 0.7 : 0.45);
    return hue;
}

void GenreTilePatternView::paint(QPainter& painter, const QRectF& frame, const QString& genreName,
                                 double cornerRadius, bool clipCircle, bool usesColorWash, const ThemeTokens& tokens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (clipCircle) {
        const double d = std::min(frame.width(), frame.height());
        clip.addEllipse(QRectF(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d));
    } else {
        clip.addRoundedRect(frame, cornerRadius, cornerRadius);
    }
    painter.fillPath(clip, tokens.surface);
    painter.fillPath(clip, tint(genreName, usesColorWash, tokens));
    painter.restore();
}

void GenreTilePatternView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_genreName, m_cornerRadius, m_clipCircle, m_usesColorWash, m_tokens);
}

} // namespace kavro
