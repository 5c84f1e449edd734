/*
 * Builds a card with a switch and two buttons and forwards what the user does to callbacks its
 * owner assigns. The setting is not stored here: refresh reads it through analyzeAudioEnabled and
 * sets the switch, the start button and its tooltip from it. Flipping the switch writes through
 * setAnalyzeAudioEnabled and then refreshes. The start button's enabled state in turn drives its
 * look, so every change of it ends in applyTheme.
 */
#include "KavroApp/Shell/TrackAnalysisSpotlightOverlay.h"

#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeStyles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavro {

TrackAnalysisSpotlightOverlay::TrackAnalysisSpotlightOverlay(ThemeController& theme, QWidget* parent)
    : CardOverlay(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("TrackAnalysisSpotlightOverlay"));
    // onSkip is looked up when the dismissal happens, so the owner may assign it after
    // construction. While it is empty, a dismissal does nothing.
    onDismiss = [this] {
        if (onSkip)
            onSkip();
    };
    auto* card = new SpotlightCard(theme, cardWidth, this);
    card->setObjectName(QStringLiteral("trackAnalysisSpotlightCard"));
    setCardShadow(SpotlightCard::shadow());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    column->setSpacing(20);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("trackAnalysisSpotlightTitle"));
    m_title->setFont(ThemeStyles::font(TextStyle::Title, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setTextFormat(Qt::RichText);
    m_subtitle = new QLabel(QStringLiteral("After import, Kavro can scan tracks for tempo and mood."), card);
    m_subtitle->setFont(ThemeStyles::font(TextStyle::Subheadline));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    auto* switchRow = new QHBoxLayout;
    m_switchLabel = new QLabel(QStringLiteral("Analyze audio in background"), card);
    m_switchLabel->setFont(ThemeStyles::font(TextStyle::Callout, QFont::Medium));
    m_switch = new SpotlightSwitch(card);
    m_switch->setObjectName(QStringLiteral("trackAnalysisSpotlightSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Analyze audio in background"));
    switchRow->addWidget(m_switchLabel);
    switchRow->addSpacing(8);
    switchRow->addStretch();
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);
    // Bound to clicked, which setChecked does not emit, so refresh can set the switch without
    // writing the setting back.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (setAnalyzeAudioEnabled)
            setAnalyzeAudioEnabled(on);
        // Reads the setting again instead of trusting the click: if the write did not take, the
        // switch returns to the stored value.
        refresh();
    });

    auto* actions = new QVBoxLayout;
    actions->setSpacing(10);
    m_startNow = new CardActionButton(QStringLiteral("trackAnalysisStartNow"), QStringLiteral("Start now"), {}, card);
    m_startNow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pointerHandContinuousHover(m_startNow);
    // Its dim follows its enabled state whoever sets it.
    m_startNow->installEventFilter(this);
    connect(m_startNow, &QAbstractButton::clicked, this, [this] {
        if (onStartNow)
            onStartNow();
    });
    m_skip = new CardActionButton(QStringLiteral("trackAnalysisSkip"), QStringLiteral("Skip"), {}, card);
    m_skip->setToolTip(QStringLiteral("Skip analysis for now. You can turn it on later in Settings."));
    pointerHandContinuousHover(m_skip);
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (onSkip)
            onSkip();
    });
    actions->addWidget(m_startNow);
    actions->addWidget(m_skip, 0, Qt::AlignHCenter);
    column->addLayout(actions);

    // 0.48 * 255 is 122.4, cut to an alpha of 122.
    setScrimColor(QColor(0, 0, 0, int(0.48 * 255)));
    setCard(card);
    connect(&theme, &ThemeController::tokensChanged, this, [this] { applyTheme(); });
    // Only the look is set here, as the callbacks are still empty. The owner calls refresh once
    // they are assigned, or the switch does not show the setting.
    applyTheme();
}

void TrackAnalysisSpotlightOverlay::refresh()
{
    // With no callback assigned the setting counts as off, which also disables the start button.
    const bool on = analyzeAudioEnabled && analyzeAudioEnabled();
    m_switch->setChecked(on);
    m_startNow->setEnabled(on);
    m_startNow->setToolTip(on ? QStringLiteral("Begin analyzing your imported tracks.")
                              : QStringLiteral("Turn on analysis above to start."));
    // A change of the enabled state has already brought applyTheme through the event filter; this
    // call covers a refresh that leaves the state as it was.
    applyTheme();
}

void TrackAnalysisSpotlightOverlay::applyTheme()
{
    const ThemeTokens& tokens = m_theme.tokens();
    // The two colours are part of the rich text, so a theme change has to rebuild the text; a
    // palette would not reach them.
    m_title->setText(QStringLiteral("<span style=\"color:%1\">Analyze </span><span style=\"color:%2\">Audio?</span>")
                         .arg(tokens.foreground.name(), tokens.accent.name()));
    QPalette muted = m_subtitle->palette();
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_subtitle->setPalette(muted);
    QPalette plain = m_switchLabel->palette();
    plain.setColor(QPalette::WindowText, tokens.foreground);
    m_switchLabel->setPalette(plain);
    m_switch->setTheme(tokens);

    // Read from the button and not from the setting, so the look also fits when something else
    // disabled it.
    const bool on = m_startNow->isEnabled();
    CardActionButton::Look primary = SpotlightCard::primaryActionLook(tokens);
    primary.foreground = on ? tokens.foreground : tokens.muted;
    m_startNow->setLook(primary);
    // Dimmed to 0.45 while it cannot start anything.
    if (on) {
        // The widget owns its effect, and setting another or null deletes the old one. Repeated
        // calls therefore do not pile up effects, and no pointer to one may be kept.
        m_startNow->setGraphicsEffect(nullptr);
    } else {
        auto* dim = new QGraphicsOpacityEffect(m_startNow);
        dim->setOpacity(0.45);
        m_startNow->setGraphicsEffect(dim);
    }
    m_skip->setLook(SpotlightCard::secondaryActionLook(tokens));
    update();
}

bool TrackAnalysisSpotlightOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends EnabledChange after the state has changed, so applyTheme already reads the new
    // value. The event still goes on to the button.
    if (watched == m_startNow && event->type() == QEvent::EnabledChange)
        applyTheme();
    return CardOverlay::eventFilter(watched, event);
}

} // namespace kavro
