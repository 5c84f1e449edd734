// The large title that opens a browse surface: the bold title (two lines at most), optionally the
// "Play" and "Shuffle All" capsules and an ellipsis menu button, and an optional subtitle under it.
// Title and buttons sit side by side when they fit the width, else the buttons move under the
// title; the buttons are as tall as one line of the title, which the row measures itself. The
// headline menu's content for a subject (a genre) is here too. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>
#include <QWidget>

#include "KavroApp/Browse/BrowseHeadlinePlaybackButton.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QMenu;

namespace kavro {

class LibraryModel;
class MotionPreference;
class PlaybackEngine;

// The row's measurements and its choice of form; pure.
struct BrowseHeadlineLayout {
    enum class Form { titleOnly, inlineRow, stacked };
    static constexpr double kSpacing = 12;        // between the items of a row
    static constexpr double kTitleSpacerMin = 8;  // the spacer before the menu in the title row
    static constexpr double kInlineSpacerMin = 12;
    static constexpr double kStackedSpacing = 10; // title row to buttons
    static constexpr double kClusterSpacing = 10; // Play to Shuffle All
    static constexpr double kSubtitleSpacing = 6;

    struct Widths {
        double title = 0;   // the whole title on one line
        double cluster = 0; // 0 without Play and Shuffle All
        double menu = 0;    // 0 without the menu button
    };
    // Title, cluster, spacer and menu on one line, with the row's spacing.
    static double inlineIdealWidth(const Widths& widths);
    // titleOnly without a cluster; otherwise inline when it fits the width, else stacked.
    static Form form(const Widths& widths, double offeredWidth);
    // The line box of the bold headline font at the size: ascent + descent + leading, rounded up.
    static double lineHeight(double titleSize);
    // The measured title height while it is one line (at most 1.5 line heights), else the line height.
    static double rowHeight(double measuredTitleHeight, double lineHeight);
};

// What the headline menu is about.
struct BrowseHeadlineMenuSubject {
    QString genre;
    friend bool operator==(const BrowseHeadlineMenuSubject&, const BrowseHeadlineMenuSubject&) = default;
};

namespace BrowseHeadlineMenuContent {
// A genre's menu (pinned when the model's pinned names hold it exactly; the toggle reads them again
// when it runs); no entries without a subject.
QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback,
                               const std::optional<BrowseHeadlineMenuSubject>& subject);
} // namespace BrowseHeadlineMenuContent

// The ellipsis capsule: a pull-down menu filled from its content each time it opens.
class BrowseHeadlineMenuButton final : public BrowseHeadlineCapsuleButton {
    Q_OBJECT
public:
    static constexpr double kHorizontalPadding = 12;
    BrowseHeadlineMenuButton(const QString& accessibilityLabel, double rowHeight,
                             std::function<QList<TrackListMenuItem>()> content, MotionPreference& motion,
                             QWidget* parent = nullptr);
    QMenu& pullDown() const noexcept { return *m_menu; }

private:
    QMenu* m_menu;
};

class BrowseHeadlineTitleRow final : public QWidget {
    Q_OBJECT
public:
    using MenuContent = std::function<QList<TrackListMenuItem>()>;
    struct Inputs {
        QString title;
        double titleSize = 34;
        QString subtitle;                // none when empty
        std::function<void()> onPlay;    // none: no Play button
        std::function<void()> onShuffle; // none: no Shuffle All button
        bool playbackEnabled = true;
        QString menuAccessibilityLabel = QStringLiteral("More actions");
        bool showsMenu = false;
        MenuContent menuContent;
    };

    explicit BrowseHeadlineTitleRow(Inputs inputs, QWidget* parent = nullptr);
    BrowseHeadlineTitleRow(Inputs inputs, MotionPreference& motion, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setPlaybackEnabled(bool enabled);
    void setTokens(const ThemeTokens& tokens, ColorScheme scheme);
    // The scheme read off the page background (dark below half lightness).
    void setTokens(const ThemeTokens& tokens);

    BrowseHeadlineLayout::Form form() const noexcept { return m_form; }
    double rowHeight() const;
    double titleHeight() const noexcept { return m_titleHeight; }
    QWidget& titleText() const noexcept;
    QLabel& subtitleLabel() const noexcept { return *m_subtitle; }
    // Null when the row has none.
    BrowseHeadlinePlaybackButton* playButton() const noexcept { return m_play; }
    BrowseHeadlinePlaybackButton* shuffleButton() const noexcept { return m_shuffle; }
    BrowseHeadlineMenuButton* menuButton() const noexcept { return m_menu; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TitleText;
    struct Placement;
    Placement place(double width) const;
    void relayout();
    BrowseHeadlineLayout::Widths widths() const;

    Inputs m_inputs;
    TitleText* m_titleText;
    QWidget* m_cluster = nullptr;
    BrowseHeadlinePlaybackButton* m_play = nullptr;
    BrowseHeadlinePlaybackButton* m_shuffle = nullptr;
    BrowseHeadlineMenuButton* m_menu = nullptr;
    QLabel* m_subtitle;
    BrowseHeadlineLayout::Form m_form = BrowseHeadlineLayout::Form::titleOnly;
    double m_titleHeight = 0; // measured; 0 until the first layout
};

} // namespace kavro
