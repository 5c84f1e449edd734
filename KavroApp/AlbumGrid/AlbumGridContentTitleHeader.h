// The large title at the top of the album grid's content (the albums' surface name, or a genre's name
// when the grid shows a genre's albums): the shared headline row with Play, Shuffle All and, for a
// subject, its actions menu, inset like the tile rows. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QString>
#include <QWidget>

#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"

namespace kavro {

class LibraryModel;
class MotionPreference;
class PlaybackEngine;
struct ThemeTokens;

class AlbumGridContentTitleHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTitleSize = 34;
    static constexpr int kTopPadding = 8;
    static constexpr int kBottomPadding = 18;

    struct Inputs {
        QString title;
        std::optional<QString> subtitle;
        std::optional<BrowseHeadlineMenuSubject> menuSubject; // none: no menu
        double leadingPadding = 0;
        double trailingPadding = 0;
        std::function<void()> onPlay;
        std::function<void()> onShuffle;
        bool playbackEnabled = true;
    };

    AlbumGridContentTitleHeader(Inputs inputs, LibraryModel& model, PlaybackEngine* playback, MotionPreference& motion,
                                QWidget* parent = nullptr);

    BrowseHeadlineTitleRow& titleRow() const noexcept { return *m_row; }
    void setSubtitle(const std::optional<QString>& subtitle);
    void setPlaybackEnabled(bool enabled);
    void setPaddings(double leading, double trailing);
    void setTokens(const ThemeTokens& tokens);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth(int width) const;

    BrowseHeadlineTitleRow* m_row;
    double m_leading;
    double m_trailing;
};

} // namespace kavro
