/*
 * Makes the code's image when an offer is set and paints the stored image on each paint event.
 * Whether that image is null also decides visibility, so an offer whose image cannot be made
 * leaves the widget hidden, as no offer does.
 */
#include "KavroApp/Support/PairingQRCodeView.h"

#include <QPainter>
#include <QPainterPath>

#include "LibraryCore/Sync/KavroLANPairingQR.h"

namespace kavro {

PairingQRCodeView::PairingQRCodeView(int side, int margin, double cornerRadius, double dimension, QWidget* parent)
    : QWidget(parent), m_side(side), m_margin(margin), m_cornerRadius(cornerRadius), m_dimension(dimension)
{
    setObjectName(QStringLiteral("pairingQRCode"));
    setAccessibleName(QStringLiteral("Pairing QR code"));
    setFixedSize(sizeHint());
    hide();
}

void PairingQRCodeView::setOffer(const std::optional<KavroLANPairingOffer>& offer)
{
    // An equal offer is skipped only while its image exists; one whose image could not be made is
    // tried again.
    if (offer == m_offer && (!offer || !m_image.isNull()))
        return;
    m_offer = offer;
    m_image = offer ? KavroLANPairingQR::image(*offer, m_dimension).value_or(QImage()) : QImage();
    setVisible(!m_image.isNull());
    update();
}

QRect PairingQRCodeView::codeRect() const { return {m_margin, m_margin, m_side, m_side}; }

// With side 160 and margin 12 the widget is 184 square and the code starts at (12, 12).
QSize PairingQRCodeView::sizeHint() const { return {m_side + 2 * m_margin, m_side + 2 * m_margin}; }

void PairingQRCodeView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(clip, Qt::white);
    painter.setClipPath(clip);
    // Stretched without interpolation: the modules keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(codeRect()), m_image);
}

} // namespace kavro
