#include "LibraryCore/Support/KavroPerf.h"

#include "LibraryCore/Support/KavroSupportLog.h"

namespace kavro {

Q_LOGGING_CATEGORY(kavroPerfLog, "kavro.perf")

namespace KavroPerf {

void info(const QString& message)
{
    qCInfo(kavroPerfLog).noquote() << message;
    if (KavroSupportLog::isActive())
        KavroSupportLog::log(u"Perf", message);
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
