#include "KavroApp/Browse/BrowseToolbarHost.h"

#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Support/PageFocus.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kavro {

namespace {

// The strip: a fixed-height band with a hairline below, in the page or the sidebar colour.
class BrowseToolbarStrip final : public QWidget {
public:
    BrowseToolbarStrip(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        setObjectName(QStringLiteral("BrowseToolbarStrip"));
        setAccessibleName(QStringLiteral("Toolbar"));
        setFixedHeight(44);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 1);
        row->setSpacing(0);
        connect(&theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    }
    ~BrowseToolbarStrip() override
    {
        // Contents belong to their surfaces: handed back before the strip's children go.
        if (onDestroying)
            onDestroying();
    }
    bool sidebarBackground = true;
    std::function<void()> onDestroying;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_theme.tokens();
        QPainter painter(this);
        painter.fillRect(rect(), sidebarBackground ? tokens.surface : tokens.background);
        painter.fillRect(QRect(0, height() - 1, width(), 1), tokens.border);
    }

private:
    ThemeController& m_theme;
};

} // namespace

BrowseToolbarHost::BrowseToolbarHost(LibraryModel& model, ThemeController& theme, QObject* parent)
    : QObject(parent), m_model(model), m_theme(theme)
{
    connect(&model, &LibraryModel::contentSectionChanged, this, &BrowseToolbarHost::refresh);
    connect(&model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, &BrowseToolbarHost::refresh);
    connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &BrowseToolbarHost::refresh);
}

BrowseToolbarHost::~BrowseToolbarHost()
{
    if (m_strip)
        static_cast<BrowseToolbarStrip*>(m_strip.data())->onDestroying = nullptr;
}

QWidget* BrowseToolbarHost::makeStrip(QWidget* parent)
{
    if (!m_strip) {
        auto* strip = new BrowseToolbarStrip(m_theme, parent);
        strip->onDestroying = [this] {
            for (const Follower& follower : std::as_const(m_followers)) {
                if (follower.content && follower.owner && follower.content->parentWidget() == m_strip) {
                    follower.content->hide();
                    follower.content->setParent(follower.owner);
                }
            }
        };
        m_strip = strip;
    } else {
        m_strip->setParent(parent);
    }
    m_strip->hide();
    place(m_current);
    return m_strip;
}

void BrowseToolbarHost::follow(QWidget* owner, QWidget* content, std::function<bool()> ownsChrome, bool sidebarBackground)
{
    unfollow(owner);
    content->hide();
    m_followers.append({owner, content, std::move(ownsChrome), sidebarBackground});
    // The content goes with its owner, wherever it is parented meanwhile.
    connect(owner, &QObject::destroyed, content, [content] { delete content; });
    connect(owner, &QObject::destroyed, this, [this] { refresh(); });
    // Escape in a blank search field hands the keys to the page the field searches, never to nothing.
    QList<BrowseToolbarPrimaryActions*> clusters = content->findChildren<BrowseToolbarPrimaryActions*>();
    if (auto* own = qobject_cast<BrowseToolbarPrimaryActions*>(content))
        clusters.prepend(own);
    for (BrowseToolbarPrimaryActions* cluster : clusters)
        connect(cluster, &BrowseToolbarPrimaryActions::searchLeftByEscape, owner,
                [owner] { PageFocus::enter(owner, Qt::ShortcutFocusReason); });
    refresh();
}

void BrowseToolbarHost::unfollow(QWidget* owner)
{
    const qsizetype before = m_followers.size();
    m_followers.removeIf([owner](const Follower& follower) { return follower.owner == owner; });
    if (m_followers.size() != before)
        refresh();
}

void BrowseToolbarHost::unfollowWithin(const QWidget* page)
{
    const qsizetype before = m_followers.size();
    m_followers.removeIf([page](const Follower& follower) {
        return follower.owner && (follower.owner == page || page->isAncestorOf(follower.owner));
    });
    if (m_followers.size() != before)
        refresh();
}

void BrowseToolbarHost::refresh()
{
    m_followers.removeIf([](const Follower& follower) { return !follower.owner || !follower.content; });
    const Follower* winner = nullptr;
    for (const Follower& follower : m_followers)
        if (follower.ownsChrome && follower.ownsChrome())
            winner = &follower;
    QWidget* next = winner ? winner->content.data() : nullptr;
    if (m_strip) {
        if (auto* strip = static_cast<BrowseToolbarStrip*>(m_strip.data()); winner && strip->sidebarBackground != winner->sidebarBackground) {
            strip->sidebarBackground = winner->sidebarBackground;
            strip->update();
        }
    }
    m_currentOwner = winner ? winner->owner.data() : nullptr;
    if (next == m_current)
        return;
    if (m_current)
        m_current->hide();
    m_current = next;
    place(next);
    Q_EMIT currentContentChanged(next);
}

void BrowseToolbarHost::place(QWidget* content)
{
    if (!m_strip)
        return;
    if (content) {
        if (content->parentWidget() != m_strip) {
            content->setParent(m_strip);
            m_strip->layout()->addWidget(content);
        }
        content->show();
    }
    m_strip->setVisible(content != nullptr);
}

QWidget* BrowseToolbarHost::currentContent() const { return m_current; }
QWidget* BrowseToolbarHost::currentOwner() const { return m_currentOwner; }

} // namespace kavro
