// The Favourites toolbar's albums/songs switch: two round icon buttons side by side. A button shows
// selected when the stored kind text names its kind exactly; pressing the other one reports its
// text, pressing the selected one reports nothing. Main thread.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "KavroApp/Favourites/FavouritesBrowseSearch.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

// One button of the picker: a 28-point circle, filled while selected, around its symbol; the
// circle is the hit area.
class FavouritesKindButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 28;
    static constexpr double kSymbolPointSize = 12;

    FavouritesKindButton(FavouritesBrowseKind kind, const QString& systemName, const QString& accessibilityLabel,
                         QWidget* parent = nullptr);
    FavouritesBrowseKind kind() const noexcept { return m_kind; }
    const QString& systemName() const noexcept { return m_systemName; }
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {} // the picker decides what is selected

private:
    FavouritesBrowseKind m_kind;
    QString m_systemName;
    ThemeTokens m_tokens;
};

class FavouritesKindIconPicker final : public QWidget {
    Q_OBJECT
public:
    explicit FavouritesKindIconPicker(QWidget* parent = nullptr);

    // The stored kind text; a text naming no kind selects neither button.
    void setSelectionRaw(const QString& raw);
    const QString& selectionRaw() const noexcept { return m_selectionRaw; }
    void setTokens(const ThemeTokens& tokens);
    FavouritesKindButton& button(FavouritesBrowseKind kind) const;

Q_SIGNALS:
    // The user picked a kind other than the selected one.
    void selectionPicked(const QString& raw);

private:
    FavouritesKindButton* kindButton(FavouritesBrowseKind kind, const QString& systemName,
                                     const QString& accessibilityLabel);

    QString m_selectionRaw;
    FavouritesKindButton* m_albums;
    FavouritesKindButton* m_songs;
};

} // namespace kavro
