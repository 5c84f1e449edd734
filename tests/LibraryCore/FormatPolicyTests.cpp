/*
 * Checks which file extensions count as supported: case is ignored, but a leading dot, a trailing
 * space or an empty string is refused.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Indexing/FormatPolicy.h"

namespace kavro {
namespace {

TEST(FormatPolicy, SupportedExtensionsCompareLowerCased)
{
    struct Case {
        const char* extension;
        bool supported;
    };
    const Case cases[] = {
        {"mp3", true},  {"MP3", true},  {"Flac", true}, {"m4a", true},  {"aac", true},  {"alac", true},
        {"wav", true},  {"aiff", true}, {"AIF", true},  {"caf", true},  {"ogg", true},  {"m4b", false},
        {"mp4", false}, {"opus", false}, {"", false},   {".mp3", false}, {"mp3 ", false}, {"wma", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPolicy::isSupportedExtension(QString::fromUtf8(c.extension)), c.supported) << c.extension;
    // The table holds ten distinct supported extensions once case is ignored, so adding an
    // eleventh to the policy fails here.
    EXPECT_EQ(FormatPolicy::supportedExtensions().size(), 10);
    // Built once: every call hands out the same set.
    EXPECT_EQ(&FormatPolicy::supportedExtensions(), &FormatPolicy::supportedExtensions());
}

} // namespace
} // namespace kavro
