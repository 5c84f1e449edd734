#include "LibraryCore/Support/KavroPerf.h"

#include "LibraryCore/Support/KavroSupportLog.h"

#include <algorithm>

namespace kavro {

Q_LOGGING_CATEGORY(kavroPerfLog, "kavro.perf")

namespace KavroPerf {

void info(const QString& message)
{
    qCInfo(kavroPerfLog).noquote() << message;
    if (KavroSupportLog::isActive())
        KavroSupportLog::log(u"Perf", message);
}

QString escapedForLog(QStringView text, qsizetype maxLength)
{
    QString out;
    out.reserve(std::min(text.size(), maxLength) + 1);
    for (const QChar c : text) {
        if (out.size() >= maxLength) {
            out += u'…';
            break;
        }
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(uint(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString measurementMessage(QStringView label, double elapsedMilliseconds)
{
    return label.toString() + QStringLiteral(": ") + QString::asprintf("%.1f", elapsedMilliseconds) + QStringLiteral("ms");
}

void logMeasurement(QStringView label, double elapsedMilliseconds)
{
    info(measurementMessage(label, elapsedMilliseconds));
}

} // namespace KavroPerf

} // namespace kavro
