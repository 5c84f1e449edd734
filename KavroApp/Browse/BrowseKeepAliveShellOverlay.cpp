/*
 * Lays a placeholder shell over the browse area and takes it away once the section is ready.
 * setInputs compares the state before and after a change, starts or cancels the fade, and leaves
 * it to render to bring the shell widget, the fade picture and the overlay's visibility into line.
 * While covering, the shell widget paints itself; in the later frames of a fade it is hidden and
 * paintEvent draws its picture. Fade steps carry the generation they were posted under, so raising
 * the counter retires the pending ones.
 */
#include "KavroApp/Browse/BrowseKeepAliveShellOverlay.h"

#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {

namespace {
// The delay between fade steps. Progress is read from the clock, so a late step skips ahead and
// does not lengthen the fade.
constexpr double frameSeconds = 1.0 / 60.0;
}

BrowseKeepAliveShellOverlay::BrowseKeepAliveShellOverlay(MotionPreference& motion, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_motion(motion), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("BrowseKeepAliveShellOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

bool BrowseKeepAliveShellOverlay::showsShell() const
{
    return !m_drillActive && BrowseKeepAliveRegistry::sections().contains(m_contentSection) && !m_ready.contains(m_contentSection);
}

void BrowseKeepAliveShellOverlay::setInputs(Section contentSection, bool drillActive, const QSet<Section>& keepAliveContentReady)
{
    // Read before the members are overwritten, because showsShell() derives its answer from them.
    const bool wasShowing = showsShell();
    const bool sectionChanged = contentSection != m_contentSection;
    const bool drillStarted = drillActive && !m_drillActive;
    m_contentSection = contentSection;
    m_drillActive = drillActive;
    m_ready = keepAliveContentReady;
    const bool shows = showsShell();

    if (shows != wasShowing) {
        // The fading section set here does not read as a fade: state(), shellSection() and
        // shellOpacity() ask showsShell() first.
        if (shows) {
            cancelShellFade();
            m_fadingSection = m_contentSection;
            m_fadingOpacity = 1.0;
        } else if (!m_drillActive && BrowseKeepAliveRegistry::sections().contains(m_contentSection)
                   && m_ready.contains(m_contentSection) && !sectionChanged) {
            // Only a section that became ready while it stayed on screen fades out; leaving it by
            // a switch or a drill page drops the shell at once.
            beginShellFadeOut();
        } else {
            cancelShellFade();
        }
    }
    // A new section never inherits the old one's fade, and a drill page is never faded over:
    // whatever was fading goes at once.
    if (sectionChanged || drillStarted)
        cancelShellFade();
    render();
}

void BrowseKeepAliveShellOverlay::beginShellFadeOut()
{
    ++m_fadeGeneration;
    m_fadingSection = m_contentSection;
    m_fadingOpacity = 1.0;
    // With no fading section left, the render() that ends setInputs hides the overlay straight
    // away.
    if (m_motion.reduceMotion()) {
        m_fadingSection.reset();
        return;
    }
    m_fadeStartedAt = m_scheduler.clock().monotonicSeconds();
    const quint64 generation = m_fadeGeneration;
    m_scheduler.post([this, generation] { fadeStep(generation); }, frameSeconds, this);
}

void BrowseKeepAliveShellOverlay::cancelShellFade()
{
    ++m_fadeGeneration;
    m_fadingSection.reset();
    m_fadingOpacity = 1.0;
}

void BrowseKeepAliveShellOverlay::fadeStep(quint64 generation)
{
    if (generation != m_fadeGeneration || !m_fadingSection)
        return;
    // Halfway, at 0.07 s, progress is 0.5 and the OutQuad curve gives 0.75, so the opacity is
    // 0.25. The small tolerance below lets a step that lands a rounding error short of the end
    // still finish the fade.
    const double progress = (m_scheduler.clock().monotonicSeconds() - m_fadeStartedAt) / fadeSeconds;
    if (progress >= 1.0 - 1e-9) {
        m_fadingSection.reset();
        m_fadingOpacity = 1.0;
    } else {
        m_fadingOpacity = 1.0 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(progress);
        // The last delay is cut to the time left: at 0.13 s the next step comes after 0.01 s and
        // not after a whole frame.
        m_scheduler.post([this, generation] { fadeStep(generation); }, std::min(frameSeconds, (1.0 - progress) * fadeSeconds), this);
    }
    render();
}

BrowseKeepAliveShellOverlay::State BrowseKeepAliveShellOverlay::state() const
{
    if (showsShell())
        return State::covering;
    return m_fadingSection ? State::fading : State::idle;
}

std::optional<LibraryNavigation::Section> BrowseKeepAliveShellOverlay::shellSection() const
{
    if (showsShell())
        return m_contentSection;
    return m_fadingSection;
}

double BrowseKeepAliveShellOverlay::shellOpacity() const
{
    if (showsShell())
        return 1.0;
    return m_fadingSection ? m_fadingOpacity : 0.0;
}

void BrowseKeepAliveShellOverlay::render()
{
    const std::optional<Section> section = shellSection();
    // The shell widget itself is kept while idle and used again if the same section needs
    // covering.
    if (!section) {
        m_fadePicture = {};
        hide();
        syncOpaque();
        return;
    }
    if (!m_shell || m_shell->section() != *section) {
        delete m_shell;
        m_fadePicture = {};
        m_shell = new BrowseOptimisticSectionShell(*section, this);
        layout()->addWidget(m_shell);
    }
    // Set directly, as the layout may not have run yet and the picture grabbed below must have the
    // overlay's size.
    m_shell->setGeometry(rect());
    const double opacity = shellOpacity();
    if (opacity < 1.0) {
        // The fade draws one picture of the shell: an opacity effect would render the whole shell
        // offscreen again every frame and under every repaint beneath it.
        if (m_fadePicture.isNull())
            m_fadePicture = m_shell->grab();
        m_shell->hide();
    } else {
        m_fadePicture = {};
        m_shell->show();
    }
    m_paintOpacity = opacity;
    syncOpaque();
    show();
    raise();
    update();
}

void BrowseKeepAliveShellOverlay::paintEvent(QPaintEvent*)
{
    // The picture is grabbed from m_shell and dropped when the shell is replaced, so a picture
    // implies a shell.
    if (m_fadePicture.isNull() || m_shell->isVisibleTo(this))
        return;
    QPainter painter(this);
    painter.setOpacity(m_paintOpacity);
    painter.drawPixmap(QPoint(0, 0), m_fadePicture);
}

// isVisibleTo(this) leaves the overlay's own visibility out, so render() can call this before
// show(). The attribute must go as soon as the shell stops covering, since a fading picture needs
// the section painted beneath it.
void BrowseKeepAliveShellOverlay::syncOpaque()
{
    // A shell at full opacity hides every pixel of the section beneath: Qt then paints nothing under
    // it (the grid's first paint would otherwise be drawn and covered in the same frame).
    const bool covers = shellSection() && m_shell && m_shell->isVisibleTo(this) && m_shell->geometry() == rect()
                        && m_shell->autoFillBackground() && m_shell->palette().brush(m_shell->backgroundRole()).isOpaque();
    if (covers != testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

void BrowseKeepAliveShellOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new palette can make the shell's background opaque or translucent.
    if (event->type() == QEvent::PaletteChange)
        syncOpaque();
}

void BrowseKeepAliveShellOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shell)
        m_shell->setGeometry(rect());
    // The fade's picture at the new size is taken on the next turn, once however many resizes come
    // first; a section switch that resizes the area and then ends the fade takes none.
    if (!m_fadePicture.isNull() && !m_regrabPending) {
        m_regrabPending = true;
        const quint64 generation = m_fadeGeneration;
        m_scheduler.post(
            [this, generation] {
                // Cleared before the early return; otherwise a fade that ended in the meantime
                // would block the new picture for later resizes.
                m_regrabPending = false;
                if (generation != m_fadeGeneration || m_fadePicture.isNull())
                    return;
                m_fadePicture = m_shell->grab();
                update();
            },
            0, this);
    }
    syncOpaque();
}

} // namespace kavro
