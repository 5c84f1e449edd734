// Runs this test binary again as a child process that runs only one disabled suite: for what has
// to happen in a process of its own (a launch, a kill, the process's end).
#pragma once

#include <utility>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>

namespace kavro::test {

inline void startTestChild(QProcess& child, const QString& suite, const QList<std::pair<QString, QString>>& environment)
{
    QProcessEnvironment added = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        added.insert(name, value);
    child.setProcessEnvironment(added);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=%1.*").arg(suite)});
}

} // namespace kavro::test
