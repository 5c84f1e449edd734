// Runs tools/visualizer-reference.py (numpy, /usr/bin/python3): the analyser's and the drive's
// numbers computed apart from our code.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>

namespace kavro::test {

inline QJsonObject visualizerReference(const QJsonObject& request)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KAVRO_SOURCE_DIR "/tools/visualizer-reference.py")});
    EXPECT_TRUE(python.waitForStarted(10000));
    python.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

inline QJsonArray toJson(const QList<float>& values)
{
    QJsonArray array;
    for (float v : values)
        array.append(double(v));
    return array;
}

// Every value within tolerance of the reference, first difference reported.
inline void expectLineNear(const QList<float>& actual, const QJsonArray& expected, double tolerance, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i].toDouble(), tolerance) << what << " at " << i;
}

} // namespace kavro::test
