// The playback layer; its engine arrives with the playback work.
namespace kavro::Playback {
int moduleVersion() { return 1; }
}
