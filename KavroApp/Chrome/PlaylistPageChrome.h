// What the playlist page and the smart playlist composer share: the bar's back and actions buttons,
// the prominent Play, the large page title, and the content-unavailable block (a symbol over a title
// and a description, centred) their empty states show. Main thread.
#pragma once

#include <QString>
#include <QWidget>

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace kavro::PlaylistPageChrome {

inline constexpr int kTitlePointSize = 34;
inline constexpr int kTitleMaxLines = 3;

// "chevron.left" beside the text, flat, the pointing hand; styleBar() gives it its icon.
QToolButton* makeBackButton(const QString& text, const QString& objectName, QWidget* parent);
// The "ellipsis.circle" menu button of the bar (no menu arrow; it opens at once).
QToolButton* makeActionsButton(const QString& objectName, const QString& accessibleName, QWidget* parent);
// The back button's chevron and the actions button's symbol in the foreground colour.
void styleBar(QToolButton* back, QToolButton* actions, const ThemeTokens& tokens);

// "Play" with "play.fill", the headline font, padded 20 by 10, the pointing hand.
QPushButton* makePlayButton(const QString& objectName, QWidget* parent);
// The prominent look: the accent filled, its label and symbol on it in white or black (ProminentButton).
void stylePlayButton(QPushButton* play, const ThemeTokens& tokens);
// The prominent look's style sheet for an accent (ProminentButton::styleSheet).
QString prominentStyleSheet(const QColor& accent, const QString& padding);
// A window's default action in the same look, paler while disabled (no symbol).
void styleProminentButton(QPushButton* button, const ThemeTokens& tokens);

// 34 points, heavy, wrapping onto at most three lines.
ClampedTextLabel* makeTitleLabel(const QString& objectName, QWidget* parent);

class ContentUnavailableView final : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(const QString& symbol, const QString& objectName, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    void setTokens(const ThemeTokens& tokens);
    QLabel* titleLabel() const noexcept { return m_title; }
    QLabel* descriptionLabel() const noexcept { return m_description; }

private:
    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace kavro::PlaylistPageChrome
