// Kavro Support's entry: installs the SupportHooks table that connects the shared code to this
// library. Called once by the support executable before the application object is built.
#pragma once

namespace kavro {
struct SupportHooks;
}

namespace kavro::KavroSupport {

// Installs the table when the running application is the support build; otherwise nothing.
void install();
// The table install() puts in place (tests install it themselves).
const SupportHooks& hooks();

} // namespace kavro::KavroSupport
