/*
 * Writes the text of the scroll anchor, viewport, tile, play, album page, resize and grid pin
 * events. The longer messages are chained on a Line, which puts the blanks between fields; the
 * short ones are joined by hand and must place their own. Values pass through fixed, integer and
 * flag from the other event formatters, which in turn call shortestTile here for layout keys. Each
 * function returns a finished QString, and nothing carries over from one call to the next.
 */
#include "KavroApp/Model/LiveDebugGridEvents.h"

#include "KavroApp/Model/LiveDebugEvents.h"

#include <cmath>
#include <QLocale>

namespace kavro::LiveDebugEvents {

namespace {

// Fields after the first: each with the blank that separates it from the one before.
class Line {
public:
    // The start text is the event's leading word or a bare duration. Without one the line is
    // empty, and the first field then begins it with no blank in front.
    explicit Line(QString start = {}) : m_text(std::move(start)) {}
    Line& add(QStringView key, const QString& value)
    {
        // The blank depends on the text so far, not on a count of fields: Line().num(u"width=",
        // 800.7).num(u"settled=", 790) gives "width=800 settled=790". Keys bring their own "=", as
        // nothing is put between key and value.
        if (!m_text.isEmpty())
            m_text += u' ';
        m_text += key;
        m_text += value;
        return *this;
    }
    // For points, where the fraction is noise: it is cut toward zero, not rounded, and a value
    // that is not finite reads "nan". Fields whose fraction matters go through add with fixed
    // instead.
    Line& num(QStringView key, double points) { return add(key, integer(points)); }
    Line& count(QStringView key, qint64 value) { return add(key, QString::number(value)); }
    Line& on(QStringView key, bool value) { return add(key, flag(value)); }
    // Takes text that already has its keys, or needs none, such as the run albumFields returns. It
    // follows the same blank rule as add.
    Line& word(QStringView text)
    {
        if (!m_text.isEmpty())
            m_text += u' ';
        m_text += text;
        return *this;
    }
    // Returns the text by value, so a chain on a temporary Line can end here and the result
    // outlives it.
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The same form as pair in LiveDebugEvents.cpp, which is private to that file; a change to the
// album fields has to be made in both for the lines to stay alike.
QString albumFields(const QString& artist, const QString& album) { return QStringLiteral("artist=") + artist + QStringLiteral(" album=") + album; }
QString millis(double value) { return fixed(value) + QStringLiteral("ms"); }
// An absent value reads "nil", which keeps it apart from a real 0.
QString optionalInteger(std::optional<qint64> value) { return value ? QString::number(*value) : QStringLiteral("nil"); }

Line titled(const ViewportTitle& title)
{
    // Without a title the line stays empty, so whatever field the caller adds next becomes the
    // first one and no empty title= is left behind.
    Line line;
    if (title)
        line.add(u"title=", *title);
    return line;
}

} // namespace

// ---- scroll.anchor

QString anchorHeightLockOn(quint64 session, double absoluteY)
{
    // count takes a signed number, hence the cast; a session number reads unchanged up to 2^63 -
    // 1.
    return Line(QStringLiteral("heightLock.on")).count(u"session=", qint64(session)).num(u"abs=", absoluteY).text();
}

QString anchorHeightLockSkip() { return QStringLiteral("heightLock.skip noScrollView"); }

QString anchorFreeze(const AnchorFreeze& f)
{
    // Precision differs by field: points are cut to whole numbers, the position has one decimal
    // and the stride two. A rowOffset of 30.9 reads 30, and a stride of 212.456 reads 212.46.
    return Line(QStringLiteral("freeze"))
        .add(u"rowAnchor=", optionalInteger(f.rowAnchor))
        .num(u"rowOffset=", f.rowOffset)
        .num(u"y=", f.y)
        .num(u"abs=", f.y)
        .add(u"pos=", fixed(f.position))
        .add(u"key=", f.key.value_or(QStringLiteral("nil")))
        .num(u"docH=", f.docHeight)
        .num(u"estDocH=", f.estimatedDocHeight)
        .count(u"albums=", f.albums)
        .add(u"stride=", fixed(f.stride, 2))
        .count(u"cols=", f.columns)
        .num(u"tile=", f.tile)
        .on(u"year=", f.yearSections)
        .count(u"session=", qint64(f.session))
        .text();
}

// Tells whether a restore is worth a line; anchorRestore does not ask it and formats whatever it
// is given, so the test belongs before that call.
bool anchorRestoreIsWritten(const QString& reason, double moved)
{
    // Built on the first call and then only read. The language guarantees that this first
    // initialisation happens once even when several threads arrive together.
    static const QStringList quiet{QStringLiteral("abs.lock"),     QStringLiteral("abs.hold"),     QStringLiteral("catalog.hold"),
                                   QStringLiteral("catalog.lock"), QStringLiteral("catalog.tick"), QStringLiteral("row.hold")};
    // A quiet reason is written only for a move of more than 80 points either way: "abs.hold" with
    // -80 is left out, with -81 it is written. Any other reason is written even when nothing
    // moved. The match is exact, so a new quiet reason must be listed in full.
    return !quiet.contains(reason) || std::abs(moved) > 80;
}

QString anchorRestore(const QString& reason, double y, double was, double absoluteY, double position, double maxY)
{
    // The reason is part of the start text, so it comes directly after "restore" and ahead of the
    // numbers.
    return Line(QStringLiteral("restore reason=") + reason)
        .num(u"y=", y)
        .num(u"was=", was)
        .num(u"abs=", absoluteY)
        .add(u"pos=", fixed(position))
        .num(u"maxY=", maxY)
        .text();
}

QString anchorRestoreIdentity(double y, double absoluteY, double position, const std::optional<QString>& key)
{
    // The reason is fixed here, and the line ends with the item's key where anchorRestore gives
    // was= and maxY=. A missing key reads "nil".
    return Line(QStringLiteral("restore reason=identity"))
        .num(u"y=", y)
        .num(u"abs=", absoluteY)
        .add(u"pos=", fixed(position))
        .add(u"key=", key.value_or(QStringLiteral("nil")))
        .text();
}

QString anchorIdentityRequest(const QString& reason, const QString& key, quint64 token, double targetY)
{
    return Line(QStringLiteral("identity.request"))
        .add(u"reason=", reason)
        .add(u"key=", key)
        .count(u"token=", qint64(token))
        .num(u"targetY=", targetY)
        .text();
}

QString anchorIdentitySkip(const QString& reason) { return QStringLiteral("identity.skip reason=") + reason + QStringLiteral(" noKey"); }

QString anchorUnfreezeSkip(quint64 staleSession, quint64 liveSession)
{
    // Both sessions are written so that the rejected one can be compared with the one in force.
    return Line(QStringLiteral("unfreeze.skip")).count(u"staleSession=", qint64(staleSession)).count(u"live=", qint64(liveSession)).text();
}

QString anchorUnfreeze(const AnchorUnfreeze& u)
{
    return Line(QStringLiteral("unfreeze"))
        .num(u"y=", u.y)
        .count(u"liveRestores=", u.liveRestores)
        .on(u"geomChanged=", u.geometryChanged)
        .on(u"cliff=", u.cliff)
        .on(u"widthRemorph=", u.widthRemorph)
        .count(u"session=", qint64(u.session))
        .num(u"settleTarget=", u.settleTarget)
        .text();
}

// ---- viewport

QString viewportIgnoreBogus(double measured, double content, double authoritative)
{
    return Line().num(u"measured=", measured).num(u"content=", content).num(u"authoritative=", authoritative).text();
}

QString viewportPreferAuthority(double measured, double authoritative, double visible, double pane, double split)
{
    return Line()
        .num(u"measured=", measured)
        .num(u"authoritative=", authoritative)
        .num(u"visible=", visible)
        .num(u"pane=", pane)
        .num(u"split=", split)
        .text();
}

QString viewportLiveSkipTileMorph(double width, double settled, qint64 columns, double tile)
{
    // freezeAll= is fixed text in this event, not a state that was passed in.
    return Line()
        .num(u"width=", width)
        .num(u"settled=", settled)
        .count(u"cols=", columns)
        .num(u"tile=", tile)
        .on(u"freezeAll=", true)
        .text();
}

QString layoutFreezeSettle(double tile, qint64 columns, double padding)
{
    return Line().num(u"tile=", tile).count(u"cols=", columns).num(u"pad=", padding).text();
}

QString viewportIgnoreSoftRound(double measured, double soft, double settled)
{
    return Line().num(u"measured=", measured).num(u"soft=", soft).num(u"settled=", settled).text();
}

// The settled width appears under live= here, whereas viewportCooldown writes it under settled=; a
// search by key has to allow for both.
QString viewportPostLiveHold(double pending, double settled) { return Line().num(u"pending=", pending).num(u"live=", settled).text(); }

QString viewportCooldown(double pending, double settled) { return Line().num(u"pending=", pending).num(u"settled=", settled).text(); }

QString viewportFreeze(double pending, double settled, bool armed)
{
    // Starts with the cooldown text, so a change to viewportCooldown changes this line too. The
    // second flag changes its name with the first: pending 812.6 and settled 800 unarmed give
    // "pending=812 settled=800 armed=false skippedGeom=true", while an armed freeze ends in
    // "armed=true liveGeom=true".
    return viewportCooldown(pending, settled) + (armed ? QStringLiteral(" armed=true liveGeom=true") : QStringLiteral(" armed=false skippedGeom=true"));
}

// roundViewportSplitImmediate returns this same text, so its fields serve two events.
QString viewportWidthAndSettled(double width, double settled) { return Line().num(u"width=", width).num(u"settled=", settled).text(); }

QString viewportFlushSkip() { return QStringLiteral("liveGateActive"); }

QString viewportFlush(const ViewportFlush& f)
{
    // All the sizes are cut to whole points, so two that differ by less than one can read the
    // same: 799.2 and 799.9 both give 799.
    return Line()
        .num(u"width=", f.width)
        .num(u"settled=", f.settled)
        .on(u"keep=", f.keep)
        .on(u"adoptLiveOnly=", f.adoptLiveOnly)
        .num(u"pane=", f.pane)
        .num(u"visible=", f.visible)
        .num(u"split=", f.split)
        .num(u"sidebar=", f.sidebar)
        .num(u"window=", f.window)
        .num(u"content=", f.content)
        .num(u"detail=", f.detail)
        .num(u"pending=", f.pending)
        .num(u"raw=", f.raw)
        .text();
}

QString viewportAdoptLive(double width, qint64 columns, double tile, double padding, double preferred)
{
    return Line()
        .num(u"width=", width)
        .count(u"cols=", columns)
        .num(u"tile=", tile)
        .num(u"pad=", padding)
        .num(u"preferred=", preferred)
        .text();
}

QString viewportLateFlush(double pending, double settled, double pane, double visible, double content, double live)
{
    return Line()
        .num(u"pending=", pending)
        .num(u"settled=", settled)
        .num(u"pane=", pane)
        .num(u"visible=", visible)
        .num(u"content=", content)
        .num(u"live=", live)
        .text();
}

QString viewportGhostOverlayLeading(double inset)
{
    // Only the inset varies; the words after it are fixed.
    return QStringLiteral("begin raw=") + integer(inset) + QStringLiteral(" (ignored — direct detail surface)");
}

// ---- tiles

QString tileChrome(const QString& artist, const QString& album, const QString& detail) { return albumFields(artist, album) + u' ' + detail; }

QString tileNowPlayingChanged(bool nowPlaying, bool transport, bool showWave, bool showPlay)
{
    return Line().on(u"nowPlaying=", nowPlaying).on(u"transport=", transport).on(u"showWave=", showWave).on(u"showPlay=", showPlay).text();
}

QString tileWaveVisibility(bool showWave, bool nowPlaying, bool showPlay, bool artworkHovered)
{
    return Line().on(u"showWave=", showWave).on(u"nowPlaying=", nowPlaying).on(u"showPlay=", showPlay).on(u"artHover=", artworkHovered).text();
}

QString tileHoverClear(const QString& reason, bool showWave) { return Line().add(u"reason=", reason).on(u"showWave=", showWave).text(); }

QString tileHoverEnter(bool showPlay, bool showWave) { return Line().on(u"showPlay=", showPlay).on(u"showWave=", showWave).text(); }

QString tileHoverLeaveSchedule(double delaySeconds, bool nowPlaying)
{
    // Seconds become milliseconds and are rounded by fixed, where num would cut them: 0.1256 gives
    // delayMs=126, not 125.
    return Line().add(u"delayMs=", fixed(delaySeconds * 1000, 0)).on(u"nowPlaying=", nowPlaying).text();
}

QString tileHoverLeaveSkipped(bool playControlHovered, bool favouriteControlHovered)
{
    return Line().on(u"playCtrl=", playControlHovered).on(u"favCtrl=", favouriteControlHovered).text();
}

QString tileHoverLeaveApplied(double waitedMs, bool showPlay, bool showWave)
{
    // The unit is in the key, so the value carries no "ms"; tileDoubleTapPlay does the same with
    // sinceFirstMs=.
    return Line().add(u"waitedMs=", fixed(waitedMs)).on(u"showPlay=", showPlay).on(u"showWave=", showWave).text();
}

QString tileDoubleTapPlay(double sinceFirstMs, bool undoExpand)
{
    return Line().add(u"sinceFirstMs=", fixed(sinceFirstMs)).on(u"undoExpand=", undoExpand).text();
}

QString tileSingleTapAfterWindow(const QString& artist, const QString& album) { return tileChrome(artist, album, QStringLiteral("afterWindow")); }

// ---- play entries

QString tilePlayButtonTap(const QString& artist, const QString& album) { return QStringLiteral("buttonTap ") + albumFields(artist, album); }
QString tilePlayBegin(const QString& artist, const QString& album) { return QStringLiteral("begin ") + albumFields(artist, album); }

QString tilePlayReady(double totalMs, qsizetype tracks, const QString& artist, const QString& album)
{
    // The album fields go in through word because they already hold two keys; add would put
    // another key in front of them.
    return Line(QStringLiteral("ready")).add(u"totalMs=", fixed(totalMs)).count(u"tracks=", tracks).word(albumFields(artist, album)).text();
}

QString toolbarPlayStart(const QString& artist, const QString& album, qsizetype followingAlbums)
{
    return QStringLiteral("start ") + albumFields(artist, album) + QStringLiteral(" followingAlbums=") + QString::number(followingAlbums);
}

// ---- the album page, from the model

QString albumDetailAccentSeedFromCache(double seedMs, const QString& artist, const QString& album)
{
    // The duration opens the line without a key: 3.4 gives "3.4ms source=cache" and then the album
    // fields.
    return Line(millis(seedMs)).add(u"source=", QStringLiteral("cache")).word(albumFields(artist, album)).text();
}

QString albumDetailAccentSeedComputed(double seedMs, bool artworkFound, bool accent, const QString& artist, const QString& album)
{
    // The source depends on the artwork alone and the accent is reported separately, so
    // "source=sync accent=false" is a possible line: artwork was found but gave no accent.
    return Line(millis(seedMs))
        .add(u"source=", artworkFound ? QStringLiteral("sync") : QStringLiteral("none"))
        .on(u"accent=", accent)
        .word(albumFields(artist, album))
        .text();
}

QString albumDetailTracksFromCache(qsizetype count, const QString& artist, const QString& album)
{
    return Line().add(u"source=", QStringLiteral("cache")).count(u"count=", count).word(albumFields(artist, album)).text();
}

QString albumDetailTracksLoaded(const QString& source, double loadMs, qsizetype count, const QString& artist, const QString& album)
{
    // Unlike albumDetailTracksFromCache, which fixes the source and has no time to report, this
    // takes the source as given and adds how long the load took.
    return Line().add(u"source=", source).add(u"loadMs=", fixed(loadMs)).count(u"count=", count).word(albumFields(artist, album)).text();
}

QString albumDetailApply(double sinceRequestMs, qsizetype tracks, const QString& artist, const QString& album)
{
    // "sync" is a fixed word without a key, standing between the duration and the track count.
    return Line(millis(sinceRequestMs)).word(u"sync").count(u"tracks=", tracks).word(albumFields(artist, album)).text();
}

QString albumDetailMoreByArtistLoaded(double queryMs, qsizetype count, const QString& artist)
{
    return Line(millis(queryMs)).count(u"count=", count).add(u"artist=", artist).text();
}

// ---- the album page and the panels

QString panelRowChange(const QString& sinceApply, const QString& sinceTracks, qint64 oldRow, qint64 newRow,
                       const QString& artist, const QString& album)
{
    // Both times arrive as text and get their unit here, so they must come without one;
    // elapsedText returns that form, including "?" for an absent stamp. The rows are joined by an
    // arrow, as in "row 3→5".
    return QStringLiteral("sinceApply=") + sinceApply + QStringLiteral("ms sinceTracksReady=") + sinceTracks + QStringLiteral("ms row ")
        + QString::number(oldRow) + QChar(0x2192) + QString::number(newRow) + u' ' + albumFields(artist, album);
}

QString panelContentSwap(const QString& sinceApply, const QString& sinceTracksOrPending, const QString& artist,
                         const QString& album, qsizetype tracks, bool loading)
{
    return QStringLiteral("sinceApply=") + sinceApply + QStringLiteral("ms sinceTracksReady=") + sinceTracksOrPending
        + QStringLiteral("ms ") + albumFields(artist, album) + QStringLiteral(" tracks=") + QString::number(tracks)
        + QStringLiteral(" loading=") + flag(loading);
}

QString albumDetailFormatPrepared(double buildMs, qsizetype slots, qsizetype raw, bool merged, const QStringList& formats,
                                  const QString& suffix, const QString& artist, const QString& album)
{
    // The build time has two decimals, so millis, which gives one, is not used. Formats are joined
    // by commas without blanks and so stay one field; an empty list leaves "formats=" with nothing
    // after it.
    return fixed(buildMs, 2) + QStringLiteral("ms prepFormat slots=") + QString::number(slots) + QStringLiteral(" raw=")
        + QString::number(raw) + QStringLiteral(" merged=") + flag(merged) + QStringLiteral(" formats=") + formats.join(u',') + u' '
        + suffix + u' ' + albumFields(artist, album);
}

QString albumDetailAccentReadyCached(const QString& source, const QString& suffix, const QString& artist, const QString& album)
{
    // The time and the accent are fixed text: a cached accent has nothing to measure and is known
    // to be there.
    return QStringLiteral("0.0ms accent=true source=") + source + u' ' + suffix + u' ' + albumFields(artist, album);
}

QString albumDetailArtworkTaskBegin(const QString& suffix, const QString& artist, const QString& album)
{
    // The blank is written whatever the suffix holds, so an empty suffix would leave the line
    // starting with one.
    return suffix + u' ' + albumFields(artist, album);
}

QString albumDetailArtworkCacheHit(const QString& suffix, const QString& artist) { return suffix + QStringLiteral(" artist=") + artist; }

QString albumDetailArtworkEnsured(double ensureMs, const QString& suffix, const QString& artist)
{
    return millis(ensureMs) + u' ' + suffix + QStringLiteral(" artist=") + artist;
}

QString albumDetailAccentReadyExtracted(double extractMs, bool accent, qint64 bytes, const QString& suffix,
                                        const QString& artist, const QString& album)
{
    // The suffix stands between the measured fields and the album fields, the same place it has in
    // the cached form of this event.
    return millis(extractMs) + QStringLiteral(" accent=") + flag(accent) + QStringLiteral(" bytes=") + QString::number(bytes) + u' '
        + suffix + u' ' + albumFields(artist, album);
}

QString albumDetailTrackListReady(qsizetype slots, qsizetype raw, bool merged, qsizetype variantRows, bool staggered,
                                  const QString& suffix, const QString& artist, const QString& album)
{
    // slots= and raw= are separate counts, with merged= beside them to tell how to read a
    // difference. The suffix goes in through word, as it can be a run of several fields like the
    // one albumDetailTimingSuffix returns.
    return Line()
        .count(u"slots=", slots)
        .count(u"raw=", raw)
        .on(u"merged=", merged)
        .count(u"variantRows=", variantRows)
        .on(u"staggered=", staggered)
        .word(suffix)
        .word(albumFields(artist, album))
        .text();
}

QString albumDetailHeroAppear(bool hasThumbnail, const QString& layer, const QString& suffix, const QString& album)
{
    // This line names the album without its artist, so albumFields does not fit and the key is
    // added directly.
    return Line().on(u"hasThumbnail=", hasThumbnail).add(u"layer=", layer).word(suffix).add(u"album=", album).text();
}

// ---- the live-resize gate

QString liveResizeBegin(bool fromWindowFlag, double chromeWidth)
{
    // The source tells which of two signals reported the start of the resize; the width is written
    // in either case.
    return Line().add(u"source=", fromWindowFlag ? QStringLiteral("inLiveResize") : QStringLiteral("notification")).num(u"chrome=", chromeWidth).text();
}

// ---- gridPin

QString shortestTile(double tile)
{
    // Infinity and NaN are answered first, since the steps below would otherwise add ".0" to their
    // names.
    if (!std::isfinite(tile))
        return QStringLiteral("nan");
    // The shortest text that reads back the same value, then a fraction when it has none.
    QString text = QString::number(tile, 'f', QLocale::FloatingPointShortest);
    // A whole tile gets a fraction so that it still reads as a real number: 180 gives "180.0",
    // while 176.25 is left alone. An exponent would also count as complete, because ".0" after it
    // would spoil the number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString gridPinBindReset(const QString& surface, qsizetype items)
{
    return Line(QStringLiteral("bind reset")).add(u"surface=", surface).count(u"items=", items).text();
}

QString gridPinBegin(const GridPinBegin& b)
{
    // An unknown surface reads "?" and an absent anchor "nil", so the fields keep their places.
    // Both layout keys use the exact form: tiles of 180 and 180.5 show as a mismatch here, where
    // layoutKey would write 180 for both.
    return Line(QStringLiteral("begin"))
        .add(u"surface=", b.surface.value_or(QStringLiteral("?")))
        .num(u"y=", b.y)
        .add(u"anchor=", optionalInteger(b.anchor))
        .num(u"offset=", b.offset)
        .num(u"stride=", b.stride)
        .count(u"items=", b.items)
        .count(u"notes=", b.notes)
        .count(u"forgets=", b.forgets)
        .count(u"purges=", b.purges)
        .add(u"declared=", declaredLayoutKey(b.declared))
        .add(u"itemsKey=", declaredLayoutKey(b.itemsKey))
        .text();
}

QString gridPinEnd(const std::optional<QString>& surface, double y)
{
    return Line(QStringLiteral("end")).add(u"surface=", surface.value_or(QStringLiteral("?"))).num(u"y=", y).text();
}

QString gridPinJump(const GridPinJump& j)
{
    // Without a range the field reads "-1…-1", keeping the two-number form of a real one such as
    // "12…47". The dots are the single ellipsis character, not three full stops.
    const QString range = j.indexRange ? QString::number(j.indexRange->first) + QChar(0x2026) + QString::number(j.indexRange->second)
                                       : QStringLiteral("-1") + QChar(0x2026) + QStringLiteral("-1");
    // y= holds two numbers, from and to, so it is put together by hand: 1200.5 and 1340 give
    // "y=1200→1340". The key uses the whole-tile form here, unlike the two in gridPinBegin, so the
    // texts of the two events need not match for the same layout.
    return Line(QStringLiteral("jump"))
        .add(u"y=", integer(j.y) + QChar(0x2192) + integer(j.target))
        .add(u"anchor=", optionalInteger(j.anchor))
        .add(u"exact=", j.exact ? integer(*j.exact) : QStringLiteral("nil"))
        .count(u"items=", j.items)
        .add(u"idx=", range)
        .add(u"key=", layoutKey(j.key))
        .num(u"docH=", j.documentHeight)
        .text();
}

// ---- artist.viewport. and tag.viewport.

QString roundViewportLiveImmediate(const ViewportTitle& title, double width, qint64 columns, double tile,
                                   std::optional<double> heldPadding)
{
    // An absent held padding reads -1, while an absent title leaves its field out altogether.
    return titled(title)
        .num(u"width=", width)
        .count(u"cols=", columns)
        .num(u"tile=", tile)
        .add(u"holdPad=", heldPadding ? integer(*heldPadding) : QStringLiteral("-1"))
        .text();
}

QString roundViewportReject(const ViewportTitle& title, double measured, double detail)
{
    return titled(title).num(u"measured=", measured).num(u"detail=", detail).text();
}

QString roundViewportFreezeSettle(const ViewportTitle& title, double pending, double settled)
{
    return titled(title).num(u"pending=", pending).num(u"settled=", settled).text();
}

QString roundViewportIgnorePadOnly(const ViewportTitle& title, double pending, double settled, bool immediate)
{
    return titled(title).num(u"pending=", pending).num(u"settled=", settled).on(u"immediate=", immediate).text();
}

QString roundViewportCooldown(const ViewportTitle& title, double pending, double settled)
{
    // The text is that of the freeze event, so a field added to roundViewportFreezeSettle appears
    // in both.
    return roundViewportFreezeSettle(title, pending, settled);
}

// Takes no title, unlike the other round viewport events, and passes its widths straight to the
// album grid's formatter.
QString roundViewportSplitImmediate(double width, double settled) { return viewportWidthAndSettled(width, settled); }

QString roundViewportPreferDetail(const ViewportTitle& title, double authority, double detail, double live, double visible,
                                  double content)
{
    // The candidate widths stand side by side, so the line shows what the detail width was weighed
    // against.
    return titled(title)
        .num(u"authority=", authority)
        .num(u"detail=", detail)
        .num(u"live=", live)
        .num(u"visible=", visible)
        .num(u"content=", content)
        .text();
}

QString roundViewportIgnorePadOnlyActivation(const ViewportTitle& title, const QString& reason, double pending, double settled)
{
    // The same pending and settled pair as roundViewportIgnorePadOnly, but with the reason for the
    // activation in place of immediate=.
    return titled(title).add(u"reason=", reason).num(u"pending=", pending).num(u"settled=", settled).text();
}

QString roundViewportActivate(const ViewportTitle& title, const QString& reason, double width, qint64 columns, double tile,
                              double detail)
{
    return titled(title)
        .add(u"reason=", reason)
        .num(u"width=", width)
        .count(u"cols=", columns)
        .num(u"tile=", tile)
        .num(u"detail=", detail)
        .text();
}

QString roundViewportFlush(const ViewportTitle& title, const RoundViewportFlush& f)
{
    // The title, when given, comes before the numbers and is written raw, so a title with blanks
    // runs on until "width=" begins. The column count goes through count as it is already whole,
    // and the authoritative flag is shortened to auth=.
    return titled(title)
        .num(u"width=", f.width)
        .num(u"settled=", f.settled)
        .on(u"keep=", f.keep)
        .count(u"cols=", f.columns)
        .num(u"tile=", f.tile)
        .num(u"pending=", f.pending)
        .num(u"resolved=", f.resolved)
        .num(u"sidebar=", f.sidebar)
        .num(u"content=", f.content)
        .num(u"detail=", f.detail)
        .on(u"auth=", f.authoritative)
        .text();
}

} // namespace kavro::LiveDebugEvents
