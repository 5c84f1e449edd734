// The messages of the album grid's scroll anchor, viewport, tiles and play entries, of the album
// page and its panels, and of the browse viewports and live-resize gates: one pure formatter per
// event, in the value forms of LiveDebugEvents (integers cut toward zero, "%.1f" durations, "nil"
// for an absent optional). The owners call them inside the log's message callable. Any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace kavro::LiveDebugEvents {

// ---- scroll.anchor
QString anchorHeightLockOn(quint64 session, double absoluteY);
QString anchorHeightLockSkip();
struct AnchorFreeze {
    std::optional<qint64> rowAnchor;
    double rowOffset = 0;
    double y = 0; // the captured origin, also written after abs=
    double position = 0;
    std::optional<QString> key;
    double docHeight = 1;
    double estimatedDocHeight = 0;
    qint64 albums = 0;
    double stride = 0;
    qint64 columns = 0;
    double tile = 0;
    bool yearSections = false;
    quint64 session = 0;
};
QString anchorFreeze(const AnchorFreeze& f);
// Hold and lock reasons are written only for moves of more than 80 points.
bool anchorRestoreIsWritten(const QString& reason, double moved);
QString anchorRestore(const QString& reason, double y, double was, double absoluteY, double position, double maxY);
QString anchorRestoreIdentity(double y, double absoluteY, double position, const std::optional<QString>& key);
QString anchorIdentityRequest(const QString& reason, const QString& key, quint64 token, double targetY);
QString anchorIdentitySkip(const QString& reason);
QString anchorUnfreezeSkip(quint64 staleSession, quint64 liveSession);
struct AnchorUnfreeze {
    double y = 0;
    qint64 liveRestores = 0;
    bool geometryChanged = false;
    bool cliff = false;
    bool widthRemorph = false;
    quint64 session = 0;
    double settleTarget = 0;
};
QString anchorUnfreeze(const AnchorUnfreeze& u);

// ---- the album grid's viewport width and layout
QString viewportIgnoreBogus(double measured, double content, double authoritative);
QString viewportPreferAuthority(double measured, double authoritative, double visible, double pane, double split);
QString viewportLiveSkipTileMorph(double width, double settled, qint64 columns, double tile);
QString layoutFreezeSettle(double tile, qint64 columns, double padding);
QString viewportIgnoreSoftRound(double measured, double soft, double settled);
QString viewportPostLiveHold(double pending, double settled);
QString viewportCooldown(double pending, double settled);
QString viewportFreeze(double pending, double settled, bool armed);
// viewport.liveImmediate, viewport.splitImmediate and viewport.liveGeometry.
QString viewportWidthAndSettled(double width, double settled);
QString viewportFlushSkip();
struct ViewportFlush {
    double width = 0;
    double settled = 0;
    bool keep = false;
    bool adoptLiveOnly = false;
    double pane = 0;
    double visible = 0;
    double split = 0;
    double sidebar = 0;
    double window = 0;
    double content = 0;
    double detail = 0;
    double pending = 0;
    double raw = 0;
};
QString viewportFlush(const ViewportFlush& f);
QString viewportAdoptLive(double width, qint64 columns, double tile, double padding, double preferred);
QString viewportLateFlush(double pending, double settled, double pane, double visible, double content, double live);
QString viewportGhostOverlayLeading(double inset);

// ---- tiles: every message opens with the album
QString tileChrome(const QString& artist, const QString& album, const QString& detail);
QString tileNowPlayingChanged(bool nowPlaying, bool transport, bool showWave, bool showPlay);
QString tileWaveVisibility(bool showWave, bool nowPlaying, bool showPlay, bool artworkHovered);
QString tileHoverClear(const QString& reason, bool showWave);
QString tileHoverEnter(bool showPlay, bool showWave);
QString tileHoverLeaveSchedule(double delaySeconds, bool nowPlaying);
QString tileHoverLeaveSkipped(bool playControlHovered, bool favouriteControlHovered);
QString tileHoverLeaveApplied(double waitedMs, bool showPlay, bool showWave);
QString tileDoubleTapPlay(double sinceFirstMs, bool undoExpand);
QString tileSingleTapAfterWindow(const QString& artist, const QString& album);

// ---- play entries
QString tilePlayButtonTap(const QString& artist, const QString& album);
QString tilePlayBegin(const QString& artist, const QString& album);
QString tilePlayReady(double totalMs, qsizetype tracks, const QString& artist, const QString& album);
QString toolbarPlayStart(const QString& artist, const QString& album, qsizetype followingAlbums);

// ---- the album page, from the model
QString albumDetailAccentSeedFromCache(double seedMs, const QString& artist, const QString& album);
QString albumDetailAccentSeedComputed(double seedMs, bool artworkFound, bool accent, const QString& artist, const QString& album);
QString albumDetailTracksFromCache(qsizetype count, const QString& artist, const QString& album);
// source "prefetch" or "db"
QString albumDetailTracksLoaded(const QString& source, double loadMs, qsizetype count, const QString& artist, const QString& album);
QString albumDetailApply(double sinceRequestMs, qsizetype tracks, const QString& artist, const QString& album);
QString albumDetailMoreByArtistLoaded(double queryMs, qsizetype count, const QString& artist);

// ---- the album page and the expansion panels, from the views (suffix: albumDetailTimingSuffix)
QString panelRowChange(const QString& sinceApply, const QString& sinceTracks, qint64 oldRow, qint64 newRow,
                       const QString& artist, const QString& album);
QString panelContentSwap(const QString& sinceApply, const QString& sinceTracksOrPending, const QString& artist,
                         const QString& album, qsizetype tracks, bool loading);
QString albumDetailFormatPrepared(double buildMs, qsizetype slots, qsizetype raw, bool merged, const QStringList& formats,
                                  const QString& suffix, const QString& artist, const QString& album);
// source "seed" or "cache"
QString albumDetailAccentReadyCached(const QString& source, const QString& suffix, const QString& artist, const QString& album);
QString albumDetailArtworkTaskBegin(const QString& suffix, const QString& artist, const QString& album);
QString albumDetailArtworkCacheHit(const QString& suffix, const QString& artist);
QString albumDetailArtworkEnsured(double ensureMs, const QString& suffix, const QString& artist);
QString albumDetailAccentReadyExtracted(double extractMs, bool accent, qint64 bytes, const QString& suffix,
                                        const QString& artist, const QString& album);
QString albumDetailTrackListReady(qsizetype slots, qsizetype raw, bool merged, qsizetype variantRows, bool staggered,
                                  const QString& suffix, const QString& artist, const QString& album);
QString albumDetailHeroAppear(bool hasThumbnail, const QString& layer, const QString& suffix, const QString& album);

// ---- the window live-resize gate
QString liveResizeBegin(bool fromWindowFlag, double chromeWidth);

// ---- gridPin (the browse grids' live scroll pin); a layout key is (columns, tile)
using PinLayoutKey = std::optional<std::pair<qint64, double>>;
// The tile in the shortest decimal form that reads back the same, always with a fraction.
QString shortestTile(double tile);
QString gridPinBindReset(const QString& surface, qsizetype items);
struct GridPinBegin {
    std::optional<QString> surface;
    double y = 0;
    std::optional<qint64> anchor;
    double offset = 0;
    double stride = 0;
    qsizetype items = 0;
    qint64 notes = 0;
    qint64 forgets = 0;
    qint64 purges = 0;
    PinLayoutKey declared;
    PinLayoutKey itemsKey;
};
QString gridPinBegin(const GridPinBegin& b);
QString gridPinEnd(const std::optional<QString>& surface, double y);
struct GridPinJump {
    double y = 0;
    double target = 0;
    std::optional<qint64> anchor;
    std::optional<double> exact;
    qsizetype items = 0;
    std::optional<std::pair<qint64, qint64>> indexRange; // lowest, highest; absent: -1…-1
    PinLayoutKey key;
    double documentHeight = 0;
};
QString gridPinJump(const GridPinJump& j);

// ---- artist.viewport. and tag.viewport. (the tag grid's messages open with title=)
using ViewportTitle = std::optional<QString>;
QString roundViewportLiveImmediate(const ViewportTitle& title, double width, qint64 columns, double tile,
                                   std::optional<double> heldPadding);
QString roundViewportReject(const ViewportTitle& title, double measured, double detail);
QString roundViewportFreezeSettle(const ViewportTitle& title, double pending, double settled);
QString roundViewportIgnorePadOnly(const ViewportTitle& title, double pending, double settled, bool immediate);
QString roundViewportCooldown(const ViewportTitle& title, double pending, double settled);
QString roundViewportSplitImmediate(double width, double settled);
QString roundViewportPreferDetail(const ViewportTitle& title, double authority, double detail, double live, double visible,
                                  double content);
QString roundViewportIgnorePadOnlyActivation(const ViewportTitle& title, const QString& reason, double pending, double settled);
QString roundViewportActivate(const ViewportTitle& title, const QString& reason, double width, qint64 columns, double tile,
                              double detail);
struct RoundViewportFlush {
    double width = 0;
    double settled = 0;
    bool keep = false;
    qint64 columns = 0;
    double tile = 0;
    double pending = 0;
    double resolved = 0;
    double sidebar = 0;
    double content = 0;
    double detail = 0;
    bool authoritative = false;
};
QString roundViewportFlush(const ViewportTitle& title, const RoundViewportFlush& f);

} // namespace kavro::LiveDebugEvents
