// Precompiled header of the large test programs (built at -O0, so the libraries' headers cannot
// serve): GoogleTest, Qt Test and the Qt headers most tests include. Only headers from outside the
// tree, so a change in the tree never remakes it.
#pragma once
#ifdef __cplusplus
#ifdef QT_WIDGETS_LIB
#include "KavroAppPch.h"
#else
#include "KavroPch.h"
#endif
#include <cmath>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#ifdef QT_TESTLIB_LIB
#include <QSignalSpy>
#include <QTest>
#endif
#endif
