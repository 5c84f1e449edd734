// The text roles, tones and small pieces the metadata windows and sheets share: fonts sized as the
// system's text styles against the body font, secondary and tertiary ink, plain labels, the
// quaternary fill of cards and chips, a busy bar and a borderless link button. Main thread.
#pragma once

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Support/RoundedPanel.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kavro::MetadataToolsText {

enum class Role { title2, title3, headline, body, subheadline, footnote, caption, caption2 };
enum class Tone { primary, secondary, tertiary };

inline const QColor green{0x34, 0xc7, 0x59};
inline const QColor orange{0xff, 0x95, 0x00};
inline const QColor red{0xff, 0x3b, 0x30};
inline const QColor blue{0x0a, 0x84, 0xff};

QFont roleFont(const QWidget* widget, Role role, QFont::Weight weight = QFont::Normal);
QColor toneColor(const QWidget* widget, Tone tone);
void setTextColor(QWidget* widget, const QColor& color);
// The ink of that tone over the widget's parent, drawn again when the scheme changes.
void setTextTone(QWidget* widget, Tone tone);
// Plain text (never rich), wrapping unless told not to.
QLabel* label(const QString& text, QWidget* parent, Role role, Tone tone = Tone::primary, QFont::Weight weight = QFont::Normal,
              bool wraps = true);
// Wrapping onto at most lines lines, the last one ending in "…" when the text needs more.
ClampedTextLabel* clampedLabel(const QString& text, QWidget* parent, Role role, int lines, Tone tone = Tone::primary,
                               QFont::Weight weight = QFont::Normal);
void makeSelectable(QLabel* label);
QVBoxLayout* column(QWidget* widget, int spacing, const QMargins& margins = {});
// The fill cards and chips draw, at the opacity the design gives it (0.35 cards, 0.5 chips).
QColor quaternaryFill(const QWidget* widget, double opacity);
// "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor& color);
// A symbol in the given colour, `side` points square; empty when the symbol is not drawn here.
QLabel* symbol(const QString& name, const QColor& color, int side, QWidget* parent);
// The same in the label's ink at that tone, drawn again when the scheme changes.
QLabel* symbol(const QString& name, Tone tone, int side, QWidget* parent);
QPushButton* borderlessButton(const QString& text, QWidget* parent, bool accent);
// Draws a sheet-styled button's label in its parent's ink, after every palette change too (a sheet
// keeps the palette the button was polished with, so a scheme switch would leave the old ink).
void followParentInk(QAbstractButton* button, const QString& selector);
// A text link button's sheet (no bezel); ReadableLink::follow gives it the accent that reads.
QString linkButtonStyleSheet();
QProgressBar* busyBar(QWidget* parent, int width = 48);
QWidget* divider(QWidget* parent);
// The centred empty state of a column: a symbol, a title and an optional description.
QWidget* emptyState(const QString& title, const QString& systemImage, const QString& description, QWidget* parent);

// The cards' and banners' surface (radius 10 unless given).
using kavro::RoundedPanel;

} // namespace kavro::MetadataToolsText
