/*
 * Builds the confirmation dialog shown before a metadata fix and reports the answer through two
 * callbacks. The constructor lays out all banners, check boxes and buttons once; afterwards
 * refresh() only shows, hides or enables them, from two inputs: the stored write permission and
 * the write check box. A change of either input comes back through a signal to refresh(), which
 * ends by fitting the height to what is now visible. Fix, Cancel and every other way of closing
 * meet in done(), which calls at most one callback, once.
 */
#include "KavroApp/MetadataTools/MetadataFixApplyPreflightSheet.h"
#include "KavroApp/Support/DialogChrome.h"

#include "KavroApp/Support/ProminentButton.h"
#include "KavroApp/MetadataTools/MetadataFixCards.h"

#include <algorithm>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {
namespace {

// The one key behind the whole sheet: allowFileTagWrites() reads it, the enable button sets it and
// the valueChanged handler filters on it.
const QString kAllowWritesKey = QStringLiteral("libraryMetadataAllowWritingTagsToFiles");
// Floor of the sheet's height in pixels. fitHeightToContent() may raise the minimum above it but
// never sets one below.
constexpr int kLeastHeight = 340;

// Word wrap makes the height of these labels depend on their width, which is why the sheet has to
// measure itself again when its width changes.
QLabel* preflightText(const QString& text, QWidget* parent, double factor, QPalette::ColorRole role = QPalette::WindowText,
                QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font = metadataFixScaledFont(font, factor, weight);
    label->setFont(font);
    label->setWordWrap(true);
    label->setForegroundRole(role);
    return label;
}

// A tinted rounded box with the icon beside its texts.
QFrame* preflightBanner(const QColor& tint, double fill, double stroke, const QString& symbol, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // The style sheet below selects by this name, so the border and fill stay on the frame and do
    // not spread to the labels inside it.
    frame->setObjectName(QStringLiteral("preflightBanner"));
    // Only the alpha differs between fill and border: the red 255, 59, 48 with 0.09 becomes
    // "rgba(255,59,48,0.09)".
    const auto rgba = [&](double alpha) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(alpha);
    };
    frame->setStyleSheet(QStringLiteral("QFrame#preflightBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                             .arg(rgba(fill), rgba(stroke)));
    // Callers append their texts to this row by casting the frame's layout to QHBoxLayout, so it
    // must remain one.
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(frame);
    icon->setPixmap(ThemeAssets::symbolPixmap(symbol, 16, tint, frame->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    // The icon carries no name for screen readers; the constructor names the banner as a whole
    // instead.
    icon->setAccessibleName(QString());
    row->addWidget(icon, 0, Qt::AlignTop);
    return frame;
}

} // namespace

// The settings object is held by reference and must outlive the sheet. The two callbacks are moved
// in and may be empty; done() checks each before calling it.
MetadataFixApplyPreflightSheet::MetadataFixApplyPreflightSheet(SettingsStore& settings, int patchCount, bool suggestedWriteInitially,
                                                               std::function<void()> onCancel, std::function<void(bool, bool)> onApply,
                                                               QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_suggestedWriteInitially(suggestedWriteInitially),
      m_onCancel(std::move(onCancel)),
      m_onApply(std::move(onApply))
{
    setObjectName(QStringLiteral("metadataFixApplyPreflight"));
    setWindowTitle(QStringLiteral("Apply fix"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(440, kLeastHeight);
    resize(480, 380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);

    layout->addWidget(preflightText(QStringLiteral("Kavro updates the Library index when you tap Fix. Optional tag writes apply to matching "
                                             "audio files where supported."),
                              this, 0.92, QPalette::PlaceholderText));
    m_count = preflightText(affectedTracksText(patchCount), this, 0.92, QPalette::WindowText, QFont::DemiBold);
    m_count->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_count);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    const QColor red(0xff, 0x3b, 0x30);
    const QColor orange(0xff, 0x95, 0x00);
    auto* disabled = preflightBanner(red, 0.09, 0.38, QStringLiteral("exclamationmark.triangle.fill"), this);
    disabled->setAccessibleName(QStringLiteral("File tag writes disabled."));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(preflightText(QStringLiteral("Writing tags into audio files is off"), disabled, 0.92, QPalette::WindowText, QFont::DemiBold));
    texts->addWidget(preflightText(QStringLiteral("Only the Kavro library index will update when you tap Fix below. Turn on below if you "
                                            "want matching tags copied into files (formats and folder access still apply)."),
                             disabled, 0.85, QPalette::PlaceholderText));
    m_enableWrites = new QPushButton(QStringLiteral("Enable file tag writes"), disabled);
    m_enableWrites->setObjectName(QStringLiteral("enableFileTagWrites"));
    m_enableWrites->setAutoDefault(false);
    m_enableWrites->setToolTip(QStringLiteral("Uses the same setting as Settings \u2192 Library \u2192 write tags into audio files."));
    m_enableWrites->setAccessibleDescription(QStringLiteral("Turns on file tag writes in app settings."));
    texts->addSpacing(6);
    texts->addWidget(m_enableWrites, 0, Qt::AlignLeft);
    static_cast<QHBoxLayout*>(disabled->layout())->addLayout(texts, 1);
    m_disabledBanner = disabled;
    layout->addWidget(disabled);
    // Only the setting is written here. The banner, the check box and the warning follow from the
    // valueChanged handler, the same path a change made elsewhere takes.
    connect(m_enableWrites, &QPushButton::clicked, this, [this] { m_settings.setBool(kAllowWritesKey, true); });

    m_write = new QCheckBox(QStringLiteral("Write matching tags into audio files (when supported)"), this);
    m_write->setObjectName(QStringLiteral("writeMatchingTagsToAudioFiles"));
    layout->addWidget(m_write);
    // refresh() touches both banners and the index-only note, so the box must not be toggled
    // before those exist; its first setChecked() comes after the whole layout is built.
    connect(m_write, &QCheckBox::toggled, this, [this] { refresh(); });
    // Empty at first, and refresh() keeps an empty note hidden until setIndexOnlyFileCount() gives
    // it text.
    m_indexOnly = preflightText(QString(), this, 0.85, QPalette::PlaceholderText);
    m_indexOnly->setObjectName(QStringLiteral("preflightIndexOnlyFiles"));
    layout->addWidget(m_indexOnly);

    auto* risk = preflightBanner(orange, 0.10, 0.42, QStringLiteral("exclamationmark.circle.fill"), this);
    risk->layout()->setContentsMargins(10, 10, 10, 10);
    risk->setAccessibleName(QStringLiteral("Warning: fixing may rewrite embedded file tags."));
    static_cast<QHBoxLayout*>(risk->layout())
        ->addWidget(preflightText(QStringLiteral("If you tap Fix with this on, Kavro may change tags embedded in your audio files. Backup "
                                           "important files \u2014 use at your own risk."),
                            risk, 0.85, QPalette::PlaceholderText),
                    1);
    m_riskBanner = risk;
    layout->addWidget(risk);

    m_dontShowAgain = new QCheckBox(QStringLiteral("Don\u2019t show this step again before Fix"), this);
    m_dontShowAgain->setObjectName(QStringLiteral("dontShowPreflightAgain"));
    layout->addWidget(m_dontShowAgain);
    layout->addStretch(1);
    // The stretch above can shrink to nothing; this keeps at least 16 pixels between the choices
    // and the buttons.
    layout->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_fix = new QPushButton(QStringLiteral("Fix"), this);
    m_fix->setObjectName(QStringLiteral("preflightFix"));
    m_fix->setDefault(true);
    ProminentButton::style(m_fix);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addSpacing(12);
    buttons->addWidget(m_fix);
    layout->addLayout(buttons);
    // Both buttons only close the dialog. The callbacks run from done(), which Escape reaches as
    // well.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_fix, &QPushButton::clicked, this, &QDialog::accept);

    // Shown: the suggestion, where writes are allowed.
    m_write->setChecked(m_suggestedWriteInitially && allowFileTagWrites());
    // With the sheet as context object the connection ends when the sheet is destroyed, though the
    // settings live on.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key != kAllowWritesKey)
            return;
        // Turning the permission on restores the suggestion; turning it off always clears the choice.
        m_write->setChecked(allowFileTagWrites() && m_suggestedWriteInitially);
        // setChecked() signals only a real change. With no write suggested, the box stays off when
        // the permission arrives, no toggled signal follows, and without this call the red banner
        // would remain.
        refresh();
    });
    DialogChrome::apply(this);
    refresh();
}

// Counts below one are raised to one: 0 gives "1 affected track.", 12 gives "12 affected tracks."
QString MetadataFixApplyPreflightSheet::affectedTracksText(int patchCount)
{
    const int count = std::max(1, patchCount);
    return count == 1 ? QStringLiteral("1 affected track.") : QString::number(count) + QStringLiteral(" affected tracks.");
}

// Zero and negative counts give an empty string, which refresh() takes as the sign to hide the
// note.
QString MetadataFixApplyPreflightSheet::indexOnlyFilesText(int indexOnlyCount)
{
    if (indexOnlyCount <= 0)
        return {};
    return (indexOnlyCount == 1 ? QStringLiteral("1 of the affected files (FLAC, Ogg \u2026) cannot take tag writes: only the "
                                                 "library index changes for it.")
                                : QStringLiteral("%1 of the affected files (FLAC, Ogg \u2026) cannot take tag writes: only the "
                                                 "library index changes for them.")
                                      .arg(indexOnlyCount));
}

// The text has to be set before refresh(), which decides from it whether the note is shown and
// then measures the height.
void MetadataFixApplyPreflightSheet::setIndexOnlyFileCount(int count)
{
    m_indexOnly->setText(indexOnlyFilesText(count));
    refresh();
}

// Read from the settings at each call rather than cached, so a change made while the sheet is open
// counts at once. A setting that was never stored means off.
bool MetadataFixApplyPreflightSheet::allowFileTagWrites() const
{
    return m_settings.boolValue(kAllowWritesKey).value_or(false);
}

// Can be called at any time and in any state, since it derives everything afresh. With the
// permission on and the box unchecked, both banners and the note are hidden.
void MetadataFixApplyPreflightSheet::refresh()
{
    const bool allowed = allowFileTagWrites();
    m_disabledBanner->setVisible(!allowed);
    // Dimmed by its disabled state alone: a dim of its own would stay on whatever the state says.
    m_write->setEnabled(allowed);
    m_write->setToolTip(allowed ? QStringLiteral("When on, Kavro may embed tags subject to Settings and supported formats.")
                                : QStringLiteral("Turn on file tag writes using the banner above."));
    m_riskBanner->setVisible(allowed && m_write->isChecked());
    m_indexOnly->setVisible(allowed && m_write->isChecked() && !m_indexOnly->text().isEmpty());
    // Has to come last: the visibility set above decides which rows are measured.
    fitHeightToContent();
}

void MetadataFixApplyPreflightSheet::fitHeightToContent()
{
    // The banners' wrapped texts need more height the narrower the sheet is and come and go with the
    // switches: never squeeze them below their lines.
    QLayout* column = layout();
    if (!column)
        return;
    // Lets the layout take in rows just shown or hidden before it is asked for a height.
    column->activate();
    const int needed = column->totalHeightForWidth(width());
    if (needed <= 0)
        return;
    // The minimum follows the content both ways, but the window itself only grows. If 410 is
    // needed, a sheet 380 high becomes 410; if the need then drops to 300, the minimum returns to
    // 340 and the sheet stays at 410.
    setMinimumHeight(std::max(kLeastHeight, needed));
    if (height() < needed)
        resize(width(), needed);
}

// Only a new width can wrap the texts differently. Skipping pure height changes also keeps the
// resize made by fitHeightToContent() from starting another pass.
void MetadataFixApplyPreflightSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        fitHeightToContent();
}

void MetadataFixApplyPreflightSheet::done(int result)
{
    // Every way out answers once: Fix applies, anything else cancels.
    if (!m_answered) {
        // Set before the callback runs, so a callback that closes the sheet again cannot cause a
        // second answer.
        m_answered = true;
        if (result == QDialog::Accepted) {
            // The permission is checked once more at the moment of the answer, so a checked box
            // alone never reports a write. The "don't show again" choice is handed on only with
            // Fix; cancelling drops it.
            if (m_onApply)
                m_onApply(m_write->isChecked() && allowFileTagWrites(), m_dontShowAgain->isChecked());
        } else if (m_onCancel) {
            m_onCancel();
        }
    }
    QDialog::done(result);
}

} // namespace kavro
