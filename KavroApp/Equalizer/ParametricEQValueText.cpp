/*
 * Turns numbers into short readouts through fixed printf formats, and runs the typed field's round
 * trip: text is parsed in the field's locale, handed to setValue, then replaced by what value
 * returns.
 */
#include "KavroApp/Equalizer/ParametricEQValueText.h"

#include <cmath>
#include <cstdio>

namespace kavro {

namespace ParametricEQValueText {

namespace {

QString eqPrinted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

} // namespace

QString knobFrequency(double hz)
{
    if (hz < 1000.0)
        return eqPrinted("%.0f Hz", hz);
    const double k = hz / 1000.0;
    // 2000 gives k = 2 and "2K"; 1500 gives k = 1.5 and "1.5K".
    if (k == std::floor(k))
        return eqPrinted("%.0fK", k);
    return eqPrinted("%.1fK", k);
}

QString stripFrequency(double hz)
{
    if (hz < 1000.0)
        return eqPrinted("%.0f", hz);
    return eqPrinted("%.1f k", hz / 1000.0);
}

QString signedGain(double dB) { return eqPrinted("%+.1f dB", dB); }

QString q(double value) { return eqPrinted("%.2f", value); }

} // namespace ParametricEQValueText

ParametricEQNumberField::ParametricEQNumberField(int fractionDigits, QWidget* parent)
    : QLineEdit(parent), m_fractionDigits(fractionDigits)
{
    connect(this, &QLineEdit::editingFinished, this, &ParametricEQNumberField::commit);
}

void ParametricEQNumberField::setNumberLocale(const QLocale& locale)
{
    m_locale = locale;
    refresh();
}

QString ParametricEQNumberField::formatted(double v) const { return m_locale.toString(v, 'f', m_fractionDigits); }

void ParametricEQNumberField::refresh()
{
    // Text being typed is left alone; a focused field nobody has edited still follows the value.
    if (hasFocus() && isModified())
        return;
    if (value)
        setText(formatted(value()));
    setModified(false);
}

void ParametricEQNumberField::commit()
{
    // editingFinished comes with Return and again with the focus loss after it: one write per edit.
    if (!isModified()) {
        setModified(false);
        if (value)
            setText(formatted(value()));
        return;
    }
    bool ok = false;
    const double parsed = m_locale.toDouble(text().trimmed(), &ok);
    // Cleared before setValue, so a refresh the owner makes from inside that call is not held back
    // as if typing were still going on.
    setModified(false);
    if (ok && std::isfinite(parsed) && setValue)
        setValue(parsed);
    // Read back rather than echoed: the field shows what the owner kept, or the old value after a
    // failed parse.
    if (value)
        setText(formatted(value()));
}

} // namespace kavro
