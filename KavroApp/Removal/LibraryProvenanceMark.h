// The small square badge that says where a set of files lives: copies in the managed Kavro Library
// folder, or files in place in one of the user's linked folders. The removal confirmation shows one
// of each kind that applies. Painted, no interaction and no accessible text of its own. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QIcon>
#include <QWidget>

class QPainter;

namespace kavro {

class LibraryProvenanceMark final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { kavroLibrary, deviceLocal };

    LibraryProvenanceMark(Kind kind, double size, const ThemeTokens& tokens, QWidget* parent = nullptr);

    Kind kind() const noexcept { return m_kind; }
    void setTokens(const ThemeTokens& tokens);
    // The application's icon stands for the managed library; tests may give none.
    void setApplicationIcon(const QIcon& icon);

    // The symbol and its point size for a symbol variant; the icon variant draws no symbol.
    static QString symbolName(Kind kind) { return kind == Kind::deviceLocal ? QStringLiteral("folder") : QStringLiteral("music.note.house"); }
    static double symbolPointSize(double size) { return 0.82 * size; }
    bool drawsApplicationIcon() const { return m_kind == Kind::kavroLibrary && !m_icon.isNull(); }
    QColor symbolColour() const { return m_kind == Kind::deviceLocal ? m_tokens.muted : m_tokens.accent; }

    QSize sizeHint() const override;
    // The one drawing of the mark, into frame (a square): the badge paints itself with it, and so do
    // the track lists' library-copy cells.
    static void paint(QPainter& painter, const QRectF& frame, Kind kind, const ThemeTokens& tokens, const QIcon& icon, qreal dpr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    double m_size;
    ThemeTokens m_tokens;
    QIcon m_icon;
};

} // namespace kavro
