// Where the library module's bundled resources live: compiled in as Qt resources under
// ":/kavro/LibraryCore". Stateless look-ups; any thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro::LibraryCoreResourceBundle {

// The resource folder of the module, absent when nothing was compiled in.
std::optional<QString> bundle();

// The path of resource "<name>.<extension>" in the bundle, absent when there is no such resource.
// Names are plain file names; one holding a "/" finds nothing.
std::optional<QString> url(const QString& forResource, const QString& withExtension);

} // namespace kavro::LibraryCoreResourceBundle
