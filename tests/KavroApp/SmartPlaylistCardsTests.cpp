/*
 * Drives the smart playlist cards, the filter grid's column steps and the composer cover as real
 * widgets, then reads back their state and their pixels. Hover is produced by enter and leave
 * events sent straight to the card, and the motion preference handed to each card decides whether
 * the look eases or switches at once. Colours are checked twice over: as exact token values
 * through the static look functions, and as grabbed images compared with each other. Cards take
 * their tokens and a height from heightForWidth before they are shown, since both shape what is
 * drawn.
 */
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Playlists/SmartPlaylistCards.h"
#include "KavroApp/Playlists/SmartPlaylistComposerCover.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeDerivation.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

using namespace kavro;

namespace {

// Preset and tuning are fixed and the scheme alone varies, so when the cover test finds two images
// that differ, light against dark is the cause.
ThemeTokens cardTokens(ColorScheme scheme = ColorScheme::Light)
{
    return ThemeDerivation::derive(ThemePreset::Rose, scheme, ThemeTuning::defaults());
}

// sendEvent delivers before it returns, so a caller can read the hover state on its next line. The
// real mouse pointer is not moved.
void hoverCard(QWidget& widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

// The colour drawn on the card's left edge, halfway down.
QColor leftEdgePixel(QWidget& card)
{
    // The grabbed image is in device pixels, so the middle row comes from the image's own height.
    // On a scaled screen the card's logical height would point to another row.
    const QImage image = card.grab().toImage();
    return image.pixelColor(0, image.height() / 2);
}

} // namespace

TEST(SmartPlaylistCards, DecisionCardEdgeEasesToTheAccentWhileHovered)
{
    // Declared before the card, and so destroyed after it: the card can read the preference for
    // its whole life. False means motion is not reduced, so the hover eases.
    FixedMotionPreference motion(false);
    int presses = 0;
    SmartPlaylistDecisionCard card("Tempo", "Slow, medium, or fast beats", "metronome", [&] { ++presses; }, motion);
    const ThemeTokens tokens = cardTokens();
    card.setTokens(tokens);
    card.resize(360, card.heightForWidth(360));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const QColor resting = leftEdgePixel(card);

    hoverCard(card, true);
    EXPECT_TRUE(card.isHovered());
    EXPECT_LT(card.hoverProgress(), 1.0); // eased, not jumped
    QTRY_COMPARE(card.hoverProgress(), 1.0);
    const QColor hovered = leftEdgePixel(card);
    EXPECT_NE(hovered, resting);
    // The two ends of the ease: progress 1 is the accent at 0.55 and progress 0 the border at 0.5.
    // The pixel checks show only that the edge changes and comes back, so the exact colours are
    // pinned here.
    EXPECT_EQ(SmartPlaylistDecisionCard::edgeColor(tokens, 1), withOpacity(tokens.accent, 0.55));
    EXPECT_EQ(SmartPlaylistDecisionCard::edgeColor(tokens, 0), withOpacity(tokens.border, 0.5));
    // The pointing hand is pushed while the pointer is over the card.
    auto* cursor = card.findChild<CursorContinuousHover*>();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isPushed());

    hoverCard(card, false);
    EXPECT_FALSE(card.isHovered());
    QTRY_COMPARE(card.hoverProgress(), 0.0);
    EXPECT_EQ(leftEdgePixel(card), resting);
    EXPECT_FALSE(cursor->isPushed());
    EXPECT_EQ(presses, 0);
}

TEST(SmartPlaylistCards, ReducedMotionSwitchesTheHoverLookAtOnce)
{
    FixedMotionPreference motion(true);
    SmartPlaylistDecisionCard card("Mood", "Chill, workout, party, and more", "waveform.path", [] {}, motion);
    card.setTokens(cardTokens());
    card.resize(360, card.heightForWidth(360));
    card.show();
    hoverCard(card, true);
    EXPECT_EQ(card.hoverProgress(), 1.0);
    hoverCard(card, false);
    EXPECT_EQ(card.hoverProgress(), 0.0);
}

TEST(SmartPlaylistCards, SelectableCardLooks)
{
    const ThemeTokens t = cardTokens();
    using Card = SmartPlaylistSelectableCard;
    // Selection wins over hover.
    for (double hover : {0.0, 1.0}) {
        // Run with hover 0 and then 1 against the same expected values, so a selected card that
        // let hover tint its edge or fill would fail in the second round.
        const Card::Look selected = Card::lookFor(t, true, hover);
        EXPECT_EQ(selected.edge, withOpacity(t.accent, 0.75));
        EXPECT_EQ(selected.edgeWidth, 2);
        EXPECT_EQ(selected.cardFill, withOpacity(t.accent, 0.08));
        EXPECT_EQ(selected.iconTileFill, withOpacity(t.accent, 0.14));
        EXPECT_EQ(selected.iconColor, t.accent);
        EXPECT_EQ(selected.trailingSymbol, "checkmark.circle.fill");
    }
    const Card::Look hovered = Card::lookFor(t, false, 1);
    EXPECT_EQ(hovered.edge, withOpacity(t.accent, 0.4));
    EXPECT_EQ(hovered.edgeWidth, 1);
    EXPECT_EQ(hovered.cardFill, t.surface);
    EXPECT_EQ(hovered.iconColor, t.muted);
    const Card::Look resting = Card::lookFor(t, false, 0);
    EXPECT_EQ(resting.edge, withOpacity(t.border, 0.5));
    EXPECT_EQ(resting.trailingSymbol, "circle");
    EXPECT_EQ(resting.trailingColor, withOpacity(t.muted, 0.6));
}

TEST(SmartPlaylistCards, PressCallsTheActionOnceAndChangesNothingElse)
{
    FixedMotionPreference motion(true);
    int presses = 0;
    SmartPlaylistSelectableCard card("Groovy", "90\u2013115 BPM", "figure.walk", true, [&] { ++presses; }, motion);
    card.setTokens(cardTokens());
    card.resize(300, card.heightForWidth(300));
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(presses, 1);
    // Pressing the selected card again calls the action again.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(presses, 2);
    // From the keys Space presses it; Return is left to the sheet's default button, as on an option.
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    QTest::keyClick(&card, Qt::Key_Space);
    EXPECT_EQ(presses, 3);
    EXPECT_TRUE(card.isSelected());
    // Taken after the clicks and keys, so focus is the same in all three grabs and the selection
    // is the one thing that changes between them.
    const QImage before = card.grab().toImage();
    // The screen decides the selection; the look follows it.
    card.setSelected(false);
    EXPECT_NE(card.grab().toImage(), before);
    card.setSelected(true);
    EXPECT_EQ(card.grab().toImage(), before);
}

TEST(SmartPlaylistCards, LongSubtitleWrapsAndMakesTheCardTaller)
{
    FixedMotionPreference motion(true);
    const QString longText = QString("Songs you\u2019ve marked with a heart ").repeated(6).trimmed();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* shortCard = new SmartPlaylistDecisionCard("Favourites", "Short", "heart.fill", [] {}, motion, &page);
    auto* longCard = new SmartPlaylistDecisionCard("Favourites", longText, "heart.fill", [] {}, motion, &page);
    column->addWidget(shortCard);
    column->addWidget(longCard);
    column->addStretch();
    page.resize(360, 600);
    page.show();
    // The layout gives the cards their heights once the page is shown, so this waits. The 10 pixel
    // margin asks for at least a real extra line, not a rounding difference.
    QTRY_VERIFY(longCard->height() > shortCard->height() + 10);
    EXPECT_EQ(shortCard->height(), shortCard->heightForWidth(shortCard->width()));
    page.resize(900, 600);
    // On the 900 wide page the long text needs fewer lines, so the card must end up lower than the
    // height it would want at 360.
    QTRY_VERIFY(longCard->height() < longCard->heightForWidth(360));
}

TEST(SmartPlaylistCards, FilterGridColumns)
{
    // Each step is tested on both sides: 683 gives 2 columns and 684 gives 3, 915 gives 3 and 916
    // gives 4. Width 0 still gives 2, so a grid not yet laid out has columns.
    const std::pair<double, int> cases[] = {{0, 2}, {683, 2}, {684, 3}, {915, 3}, {916, 4}, {1920, 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(filterPickerColumns(width), columns) << width;
}

TEST(SmartPlaylistCards, ComposerCoverKeepsBlackShadowsAndThemedTile)
{
    EXPECT_EQ(SmartPlaylistComposerCover::shadow(), (ArtworkCoverSoftLiftShadow{6, 0.1, 12, 5, 0.044, 3, 1.5}));
    const int side = int(SmartPlaylistComposerCover::kCoverSide) + 2 * SmartPlaylistComposerCover::shadowMargin();
    QImage images[2];
    const ColorScheme schemes[2] = {ColorScheme::Light, ColorScheme::Dark};
    for (int i = 0; i < 2; ++i) {
        SmartPlaylistComposerCover cover;
        cover.setTokens(cardTokens(schemes[i]));
        EXPECT_EQ(cover.sizeHint(), QSize(side, side));
        cover.resize(cover.sizeHint());
        // Onto transparency, so the shadow's own colour can be read.
        images[i] = QImage(cover.size(), QImage::Format_ARGB32_Premultiplied);
        images[i].fill(Qt::transparent);
        // DrawChildren alone leaves out the window background. With it the pixels under the tile
        // would mix the shadow with an opaque colour, and the black checks below would mean
        // nothing.
        cover.render(&images[i], QPoint(), QRegion(), QWidget::DrawChildren);
        const QRectF tile = SmartPlaylistComposerCover::tileRect(QRectF(cover.rect()));
        EXPECT_EQ(tile.size(), QSizeF(148, 148));
        // Just below the tile the shadow shows: black, faint.
        const QColor shadow = images[i].pixelColor(int(tile.center().x()), int(tile.bottom()) + 2);
        EXPECT_GT(shadow.alpha(), 0);
        EXPECT_EQ(shadow.red(), 0);
        EXPECT_EQ(shadow.green(), 0);
        EXPECT_EQ(shadow.blue(), 0);
    }
    // The tile takes its colour from the appearance; the same place differs between light and dark.
    const QPoint inTile(SmartPlaylistComposerCover::shadowMargin() + 10, SmartPlaylistComposerCover::shadowMargin() + 10);
    EXPECT_NE(images[0].pixelColor(inTile), images[1].pixelColor(inTile));
}
