// How GoogleTest prints a QString in a failure message: quoted UTF-8.
#pragma once

#include <ostream>
#include <QString>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
