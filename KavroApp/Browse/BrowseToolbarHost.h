// The main window's one toolbar strip over the detail column, and how browse surfaces fill it. Qt
// has no per-view window toolbar, so the root view holds a single strip and shows in it the toolbar
// content of the one surface that owns the navigation chrome (its section is the model's content
// section and no drill page is open); with no owner the strip hides. One host per window, reached
// through BrowseEnvironment::toolbar(); main thread.
//
// How a surface takes part (once, when it is made):
//
//     environment.toolbar().follow(surface, content, [surface] { return surface->ownsChrome(); });
//
//   - `surface` (the owner) is any QWidget; when it is destroyed its content is destroyed with it.
//   - `content` is a QWidget the surface built (BrowseToolbarPrimaryActions, or anything else); the
//     host moves it into the strip, where it spans the strip's width, and hides it while another
//     surface owns the chrome. Do not show, hide or reparent it yourself.
//   - the test is asked again on every change of the model's content section, its navigation section
//     and its drill; call refresh() when anything else it reads changes.
//   - when several tests hold, the surface that followed last wins; `sidebarBackground` paints the
//     strip in the theme's surface colour (the sidebar's) in place of the page background.
#pragma once

#include <functional>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace kavro {

class LibraryModel;
class ThemeController;

class BrowseToolbarHost final : public QObject {
    Q_OBJECT
public:
    BrowseToolbarHost(LibraryModel& model, ThemeController& theme, QObject* parent = nullptr);
    ~BrowseToolbarHost() override;

    void follow(QWidget* owner, QWidget* content, std::function<bool()> ownsChrome, bool sidebarBackground = true);
    // The owner leaves the strip for good (its content stays with it, hidden).
    void unfollow(QWidget* owner);
    // Every owner in `page` (or the page itself) leaves: a page taken off screen, even one whose
    // delete is still to come.
    void unfollowWithin(const QWidget* page);
    // Asks every test again.
    void refresh();

    // The content shown now; null when no surface owns the chrome.
    QWidget* currentContent() const;
    QWidget* currentOwner() const;
    // The root view's strip, made once under `parent` for the root view to lay out; null before.
    QWidget* makeStrip(QWidget* parent);
    QWidget* strip() const { return m_strip; }

Q_SIGNALS:
    void currentContentChanged(QWidget* content);

private:
    struct Follower {
        QPointer<QWidget> owner;
        QPointer<QWidget> content;
        std::function<bool()> ownsChrome;
        bool sidebarBackground = true;
    };
    void place(QWidget* content);

    LibraryModel& m_model;
    ThemeController& m_theme;
    QList<Follower> m_followers; // in follow order
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_currentOwner;
    QPointer<QWidget> m_strip;
};

} // namespace kavro
