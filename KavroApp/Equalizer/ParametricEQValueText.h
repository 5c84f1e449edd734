// The equaliser panels' value texts and their typed number field. Main thread.
#pragma once

#include <functional>
#include <QLineEdit>
#include <QLocale>
#include <QString>

namespace kavro {

namespace ParametricEQValueText {

// A knob's readout: "440 Hz" below 1 kHz, else "1K", "1.5K", "12.5K", "30K".
QString knobFrequency(double hz);
// A gain strip's heading: "63", "1000" below 1 kHz, else "1.0 k", "12.5 k".
QString stripFrequency(double hz);
// "%+.1f dB": "+3.0 dB", "-12.5 dB".
QString signedGain(double dB);
// "%.2f".
QString q(double value);

} // namespace ParametricEQValueText

// A single-line field showing a number in the user's locale with fixed fraction digits. It commits
// once per edit, on Return or focus loss; text that does not parse writes nothing and the field shows
// the current value again. The value shown follows every outside change while it is not edited.
class ParametricEQNumberField final : public QLineEdit {
    Q_OBJECT
public:
    explicit ParametricEQNumberField(int fractionDigits, QWidget* parent = nullptr);

    std::function<double()> value;
    std::function<void(double)> setValue;

    // The system locale unless given one.
    void setNumberLocale(const QLocale& locale);
    QLocale numberLocale() const { return m_locale; }
    QString formatted(double v) const;
    // Shows the bound value unless the user is typing in the field.
    void refresh();

private:
    void commit();

    int m_fractionDigits;
    QLocale m_locale = QLocale::system();
};

} // namespace kavro
