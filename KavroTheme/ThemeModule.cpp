// The theme layer; tokens and presets arrive with the theme work.
namespace kavro::Theme {
int moduleVersion() { return 1; }
}
