#pragma once

#include <memory>
#include <QObject>

namespace kavro::test {

// An object of a class compiled without RTTI, as QtWebEngine's are: the screen reader's factories
// are handed every object, these too, and a dynamic_cast on one crashes.
std::unique_ptr<QObject> makeObjectWithoutRtti();

} // namespace kavro::test
