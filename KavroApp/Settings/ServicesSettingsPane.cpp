/*
 * Builds the form top to bottom in the constructor: four sections, of which AirPlay and DLNA are
 * plain rows from serviceRow and carry no control. The lookup checkbox is the one control wired
 * here. Its toggles go straight into the settings store, and a store change under the same key
 * comes back through refresh, which sets the box with its signals blocked so the two never chase
 * each other. The pane holds no copy of the value.
 */
#include "KavroApp/Settings/ServicesSettingsPane.h"

#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The symbol in the secondary colour, redrawn when the palette changes (light and dark).
class ServiceSymbol final : public QLabel {
public:
    explicit ServiceSymbol(const QString& name) : m_name(name)
    {
        // The 16 px symbol sits in a fixed 22 px box, 3 px free on each side, so the titles of all
        // rows start at the same x whatever the symbol's shape.
        setFixedSize(22, 22);
        setAlignment(Qt::AlignCenter);
        draw();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // The colour is baked into the pixmap when it is drawn, so a new palette alone would leave
        // the old colour on screen.
        if (event->type() == QEvent::PaletteChange)
            draw();
    }

private:
    void draw() { setPixmap(ThemeAssets::symbolPixmap(m_name, 16, palette().color(QPalette::PlaceholderText), devicePixelRatioF())); }
    QString m_name;
};

} // namespace

QString ServicesSettingsPane::airPlayDetail() { return tr("Not available on this system"); }

// Returns a row without a parent; the caller must put it in a layout, which then takes it over. A
// trailing widget is taken over by the row in the same way. The object names serviceDetail and
// serviceStatus repeat in every row, so look them up within one row, not across the pane.
QWidget* ServicesSettingsPane::serviceRow(const QString& title, const QString& systemImage, const QString& detail,
                                          const QString& status, QWidget* trailing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new ServiceSymbol(systemImage), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    // Plain text keeps characters such as < and & as they are instead of letting the label guess
    // at rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    auto* detailLabel = new QLabel(detail);
    detailLabel->setObjectName(QStringLiteral("serviceDetail"));
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setWordWrap(true);
    detailLabel->setFont(ThemeStyles::font(TextStyle::Callout));
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(detailLabel);
    // The text column alone has a stretch, so it takes the spare width and pushes the status and
    // trailing widget to the right edge.
    layout->addLayout(column, 1);
    // An empty status adds no label at all: the AirPlay row has no serviceStatus child, while the
    // DLNA row shows "Planned".
    if (!status.isEmpty()) {
        auto* statusLabel = new QLabel(status);
        statusLabel->setObjectName(QStringLiteral("serviceStatus"));
        statusLabel->setTextFormat(Qt::PlainText);
        statusLabel->setFont(ThemeStyles::font(TextStyle::Caption));
        statusLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(statusLabel, 0, Qt::AlignTop);
    }
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignTop);
    return row;
}

// The store is kept by reference and must outlive the pane. The checkbox has to exist before the
// final refresh, which uses it without a null check.
ServicesSettingsPane::ServicesSettingsPane(PlaybackEngine& playback, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    // 1. Audio output.
    m_output = PlaybackOutputDevicePicker::addSettingsSection(*form, playback, settings);

    // 2. AirPlay: no AirPlay sender on this system, so no route button either.
    QVBoxLayout* section = form->addSection(tr("AirPlay"), tr("Sending Now Playing to AirPlay speakers and TVs needs a system AirPlay "
                                                 "service, which this system does not provide."));
    QWidget* airPlay = serviceRow(tr("AirPlay"), QStringLiteral("airplayaudio"), airPlayDetail());
    airPlay->setObjectName(QStringLiteral("airPlayRow"));
    section->addWidget(airPlay);

    // 3. MusicBrainz.
    section = form->addSection(tr("MusicBrainz"), tr("Optional verify + enrich for Fix metadata. Findings still apply only "
                                                     "after your review. Indexing and browse album grouping stay local."));
    m_musicBrainz = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Look up tags on MusicBrainz"),
                              tr("Verifies tags and fills empty ones when metadata is analyzed; corrections follow the Fix "
                                 "metadata rules. Local tags stay the source of truth until you apply. Does not group albums.")),
        m_musicBrainz));
    connect(m_musicBrainz, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(MusicBrainzPreferences::lookupEnabledKey, on); });
    // Disabling only stops the user from changing the box; refresh still shows whatever
    // isLookupEnabled reports.
    m_musicBrainz->setEnabled(MusicBrainzPreferences::isLookupAvailable);
    if (!MusicBrainzPreferences::isLookupAvailable)
        section->addWidget(SettingsForm::caption(tr("MusicBrainz lookups are not available in this version.")));

    // 4. DLNA: information only.
    section = form->addSection(tr("DLNA"), tr("Play-to a UPnP renderer later. Distinct from pairing for library sync on the "
                                              "LAN and from sharing the Library."));
    QWidget* dlna = serviceRow(tr("DLNA"), QStringLiteral("hifispeaker"),
                               tr("Planned — play Now Playing to a renderer on the LAN. This is not Kavro Library sync, and "
                                  "Kavro will not include a DLNA media server."),
                               tr("Planned"));
    dlna->setObjectName(QStringLiteral("dlnaRow"));
    section->addWidget(dlna);

    // The signal arrives for other keys as well, so the key is compared first. Passing this as the
    // context ends the connection when the pane is destroyed.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == MusicBrainzPreferences::lookupEnabledKey)
            refresh();
    });
    refresh();
}

void ServicesSettingsPane::refresh()
{
    // Without the blocker, setChecked would emit toggled and write the value just read back into
    // the store. If the switch is turned on elsewhere, the box becomes checked here and no second
    // write follows. Signals resume when the blocker leaves scope.
    const QSignalBlocker blocker(m_musicBrainz);
    m_musicBrainz->setChecked(MusicBrainzPreferences::isLookupEnabled(m_settings));
}

} // namespace kavro
