// ImageMagick's identify: an independent reader of the images we write.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace kavro::test {

// What `identify -format FORMAT path` prints, trimmed (default: width, height and JPEG quality).
inline QString identifyImage(const QString& path, const QString& format = QStringLiteral("%w %h %Q"))
{
    QProcess process;
    process.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, path});
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace kavro::test
