// Covers a kept-alive grid section (albums, artists, genres) with its placeholder shell until the
// section's surface has been shown, then fades the shell out in 0.14 s (at once when the desktop asks
// for less motion). Lies over the whole browse area and never takes clicks. The fade runs on the
// injected scheduler's clock. Main thread.
#pragma once

#include <optional>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"



namespace kavro {

class BrowseOptimisticSectionShell;
class MotionPreference;
class Scheduler;

class BrowseKeepAliveShellOverlay final : public QWidget {
    Q_OBJECT
public:
    using Section = LibraryNavigation::Section;
    // covering: the content section's shell at full opacity; fading: the shell of the section that
    // became ready, on its way out; idle: nothing drawn (the overlay is hidden).
    enum class State { idle, covering, fading };

    static constexpr double fadeSeconds = 0.14;

    BrowseKeepAliveShellOverlay(MotionPreference& motion, Scheduler& scheduler, QWidget* parent = nullptr);

    // The browse area's state: the section shown, whether a drill page covers it, and the kept-alive
    // sections whose surface has been shown. Changes only move the overlay between its states.
    void setInputs(Section contentSection, bool drillActive, const QSet<Section>& keepAliveContentReady);

    State state() const;
    // The section whose shell is drawn, and its opacity; none while idle.
    std::optional<Section> shellSection() const;
    double shellOpacity() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsShell() const;
    void beginShellFadeOut();
    void cancelShellFade();
    void fadeStep(quint64 generation);
    void render();
    void syncOpaque();

    MotionPreference& m_motion;
    Scheduler& m_scheduler;
    Section m_contentSection = Section::home;
    bool m_drillActive = false;
    QSet<Section> m_ready;
    std::optional<Section> m_fadingSection;
    double m_fadingOpacity = 1.0;
    double m_fadeStartedAt = 0;
    quint64 m_fadeGeneration = 0; // a frame of an older fade does nothing
    BrowseOptimisticSectionShell* m_shell = nullptr;
    QPixmap m_fadePicture; // the shell as it was when its fade began
    bool m_regrabPending = false; // a resize's new picture is due
    double m_paintOpacity = 1.0;
};

} // namespace kavro
