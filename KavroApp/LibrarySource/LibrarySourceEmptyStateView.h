// The guide the library source surface shows when its source has no tracks and nothing is loading
// or indexing: one per kind of source, each with a title, a message and exactly one action (add a
// folder for the managed library and for all libraries, rescan for a linked folder). The two hero
// guides carry a clickable mark and a button that run the same action; the linked-folder guide a
// dashed card. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QPushButton;

namespace kavro {

class LibrarySourceEmptyStateView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double heroMarkSize = 156;
    static constexpr double cardSide = 160;
    static constexpr double linkedMessageMaxWidth = 400;

    struct Kind {
        enum class Case { kavroLibrary, linkedFolder, allLibraries };
        Case which = Case::allLibraries;
        std::function<void()> action;

        static Kind kavroLibrary(std::function<void()> action) { return {Case::kavroLibrary, std::move(action)}; }
        static Kind linkedFolder(std::function<void()> action) { return {Case::linkedFolder, std::move(action)}; }
        static Kind allLibraries(std::function<void()> action) { return {Case::allLibraries, std::move(action)}; }
    };

    // The texts and the symbol of one guide; a hero guide's control is a button, else a card.
    struct Copy {
        QString title;
        QString message;
        QString controlTitle;
        QString controlSubtitle; // the card's only
        QString symbol;
        bool hero = true;
    };
    static Copy copy(Kind::Case which);

    LibrarySourceEmptyStateView(Kind kind, double maxGuideWidth, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    Kind::Case which() const noexcept { return m_kind.which; }
    // The guide's controls; the mark only on a hero guide, the card only on the linked-folder one.
    QAbstractButton* heroMark() const noexcept { return m_mark; }
    QPushButton* button() const noexcept { return m_button; }
    QAbstractButton* card() const noexcept { return m_card; }
    QLabel& titleLabel() const noexcept { return *m_title; }
    QLabel& messageLabel() const noexcept { return *m_message; }
    QWidget& guide() const noexcept { return *m_guide; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void run() const;

    Kind m_kind;
    ThemeTokens m_tokens;
    double m_messageWidth = 0; // the message's widest measure
    QWidget* m_guide = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QAbstractButton* m_mark = nullptr;
    QPushButton* m_button = nullptr;
    QAbstractButton* m_card = nullptr;
};

} // namespace kavro
