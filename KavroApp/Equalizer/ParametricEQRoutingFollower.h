// While at least one equaliser view is on screen, every change of the on/off switch, from any
// source, makes the engine re-decide its audio path once: views showing at the same time share one
// follower, so a change is never routed twice. Main thread.
#pragma once

namespace kavro {

class PlaybackEngine;

namespace ParametricEQRoutingFollower {

// A view came on screen: pushes the bands to the engine and starts following (once per engine).
void viewShown(PlaybackEngine& engine);
// The view left the screen; the last one to go stops the following.
void viewHidden(PlaybackEngine& engine);

// One view's share of the following: counted once from shown() to hidden() (or its destruction),
// however often Qt shows and hides the view.
class ViewFollow {
public:
    explicit ViewFollow(PlaybackEngine& engine) : m_engine(engine) {}
    ~ViewFollow() { hidden(); }
    ViewFollow(const ViewFollow&) = delete;
    ViewFollow& operator=(const ViewFollow&) = delete;
    void shown()
    {
        if (!m_following) {
            m_following = true;
            viewShown(m_engine);
        }
    }
    void hidden()
    {
        if (m_following) {
            m_following = false;
            viewHidden(m_engine);
        }
    }

private:
    PlaybackEngine& m_engine;
    bool m_following = false;
};

} // namespace ParametricEQRoutingFollower

} // namespace kavro
