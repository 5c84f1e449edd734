/*
 * Connects a pop-up picker to the owner's bands through callbacks and keeps no copy of the bands
 * or the selection. Choices go out through setSelectedIndex and onEnableBand, and sync reads the
 * bands again to rebuild the titles. An unset callback counts as no bands, or as index 0.
 */
#include "KavroApp/Equalizer/ParametricEQBandSelector.h"

#include "KavroApp/Support/ReadableLink.h"

namespace kavro {

namespace {

ParametricEQPopUpPicker* makeBandPicker()
{
    auto* picker = new ParametricEQPopUpPicker;
    picker->setAccessibleName(QStringLiteral("Band"));
    picker->setPickerWidth(76);
    return picker;
}

} // namespace

ParametricEQBandSelector::ParametricEQBandSelector(QWidget* parent)
    : ParametricEQPickerChrome(makeBandPicker(), parent)
{
    // The cast relies on the content being the picker that makeBandPicker handed to the base
    // class.
    m_picker = static_cast<ParametricEQPopUpPicker*>(content());
    m_picker->selection = [this] { return selectedIndex ? int(selectedIndex()) : 0; };
    m_picker->setSelection = [this](int index) {
        if (setSelectedIndex)
            setSelectedIndex(index);
    };
    // The bands are fetched anew, and an index outside the list enables nothing. The sync comes
    // last so that a band just switched on loses its " (off)".
    m_picker->onSelect = [this](int index) {
        const QList<ParametricEQBand> current = bands ? bands() : QList<ParametricEQBand>{};
        if (index >= 0 && index < current.size() && !current[index].isEnabled && onEnableBand)
            onEnableBand(index);
        sync();
    };
}

QStringList ParametricEQBandSelector::titles(const QList<ParametricEQBand>& bands)
{
    QStringList out;
    for (qsizetype i = 0; i < bands.size(); ++i)
        out.append(QStringLiteral("Band %1%2").arg(i + 1).arg(bands[i].isEnabled ? QString() : QStringLiteral(" (off)")));
    return out;
}

void ParametricEQBandSelector::setColors(const QColor& accent, const ThemeTokens& theme)
{
    setTheme(theme);
    // The band's own colour, moved in lightness until it reads on the chrome's fill.
    m_picker->setTextColor(ReadableLink::readableOn(accent, theme.surface, theme.foreground));
}

void ParametricEQBandSelector::sync() { m_picker->setTitles(titles(bands ? bands() : QList<ParametricEQBand>{})); }

} // namespace kavro
