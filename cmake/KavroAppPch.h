// Precompiled header of the application library and of every program built on it (benches, the
// two flavours, the screenshot tool, the probes): the Qt Gui/Widgets and standard headers each of
// their sources parses. Only headers from outside the tree, so a change in the tree never remakes it.
#pragma once
#ifdef __cplusplus
#include "KavroPch.h"
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QStringView>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#endif
