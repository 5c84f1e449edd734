#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"

namespace kavro::BrowseGridLiveScrollPin {

void noteSplitColumnChange() {}

} // namespace kavro::BrowseGridLiveScrollPin
