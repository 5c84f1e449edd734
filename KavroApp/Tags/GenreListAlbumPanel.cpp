#include "KavroApp/Tags/GenreListAlbumPanel.h"

#include "KavroApp/AlbumGrid/BrowsePanelAlbumArtwork.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Support/AccessibleLink.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroApp/Tags/GenreListRowChrome.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace kavro {

namespace {

namespace L = GenreListAlbumPanelLayout;

constexpr double kPanelMetadataSpacing = 3;
// Added to the metadata spacing, not used in its place: the year and genre line starts 3 + 12 = 15
// below the artist.
constexpr double kYearGenreTopPadding = 12;
constexpr double kTracksSpacing = 12;
const QString kAbbreviateSettingKey = QStringLiteral("browseVariousArtistsAbbreviateArtistLabel");

// Lines of `text` in `font` broken at `width`, at most `lineLimit`, the last elided when more would
// follow.
struct WrappedText {
    QStringList lines;
    double lineHeight = 0;
    // wrapText() leaves at least one entry, if only an empty one, so a wrapped text is never lower
    // than one line.
    double height() const { return lines.size() * lineHeight; }
};

// Breaks the text line by line until it runs out or the limit is reached. A limit of 0 or less
// never equals the count of stored lines plus one, so it means no limit. The spacing is part of
// each line's height, the last one included: a font height of 20.4 with a spacing of 2 gives lines
// of 23.
WrappedText wrapText(const QString& text, const QFont& font, double width, int lineLimit, double lineSpacing)
{
    WrappedText wrapped;
    const QFontMetricsF metrics(font);
    wrapped.lineHeight = std::ceil(metrics.height() + lineSpacing);
    // Without text or room there is nothing to lay out, but the blank line keeps the height at one
    // line, so what stands below does not move up.
    if (text.isEmpty() || width <= 0) {
        wrapped.lines.append(QString());
        return wrapped;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2 this holds once one line is stored. The second line then takes
        // everything from its start to the end of the text; a rest that fits comes back from
        // elidedText() unchanged, so the ellipsis shows only when something is cut.
        if (wrapped.lines.size() + 1 == lineLimit) {
            // The last allowed line takes the rest of the text, elided.
            wrapped.lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        wrapped.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (wrapped.lines.isEmpty())
        wrapped.lines.append(QString());
    return wrapped;
}

// The text as one line at `width`, elided.
class PlainLine final : public QWidget {
public:
    PlainLine(QFont font, QWidget* parent) : QWidget(parent), m_font(std::move(font))
    {
        // Clicks on the line pass through to the panel beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const QString& text, const QColor& color)
    {
        if (text == m_text && color == m_color)
            return;
        m_text = text;
        m_color = color;
        // The blank text that holds the line's room during loading is trimmed to an empty
        // accessible name.
        setAccessibleName(text.trimmed());
        update();
    }
    // Depends on the font alone, so place() can reserve the line whatever its text or width.
    double lineHeight() const { return std::ceil(QFontMetricsF(m_font).height()); }
    const QString& text() const noexcept { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_color);
        // The text is cut at paint time and kept whole in m_text, so a wider line shows more of it
        // again without a new set().
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QFont m_font;
    QString m_text;
    QColor m_color;
};

// The "No tracks loaded" notice: a warning symbol over a title and a description, centred.
class NotLoadedNotice final : public QWidget {
public:
    explicit NotLoadedNotice(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("genreListAlbumNoTracks"));
        setAccessibleName(QStringLiteral("No tracks loaded"));
        setAccessibleDescription(QStringLiteral("This album could not load tracks from the library index."));
    }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = ThemeStyles::color(m_tokens.foreground, HierarchicalStyle::Secondary);
        const QFont title = ThemeStyles::font(TextStyle::Headline);
        const QFont body = ThemeStyles::font(TextStyle::Body);
        const double titleHeight = QFontMetricsF(title).height();
        const double bodyHeight = QFontMetricsF(body).height();
        constexpr double icon = 28;
        const double total = icon + 10 + titleHeight + 4 + bodyHeight;
        // Icon, title and description are centred as one block. With text heights of 16 each the
        // block is 28 + 10 + 16 + 4 + 16 = 74, so it starts at 23 in a height of 120.
        double y = (height() - total) / 2;
        ThemeAssets::symbolIcon(QStringLiteral("exclamationmark.triangle"), secondary)
            .paint(&painter, QRect(int((width() - icon) / 2), int(y), int(icon), int(icon)));
        y += icon + 10;
        painter.setFont(title);
        painter.setPen(m_tokens.foreground);
        // The accessible name and description are also the painted texts, so what is read out and
        // what is shown stay the same.
        painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignCenter, accessibleName());
        y += titleHeight + 4;
        painter.setFont(body);
        painter.setPen(secondary);
        painter.drawText(QRectF(0, y, width(), bodyHeight), Qt::AlignCenter,
                         QFontMetricsF(body).elidedText(accessibleDescription(), Qt::ElideRight, width()));
    }

private:
    ThemeTokens m_tokens;
};

} // namespace

// A link of the metadata: its text in the given font and colour, wrapped to a line limit (shrunk to
// 0.82 of its size before it is cut), the pointing hand while hovered, the action on a click.
class GenreListAlbumPanel::FacetLink final : public QWidget {
public:
    FacetLink(QFont font, int lineLimit, bool titleLineSpacing, QWidget* parent)
        : QWidget(parent), m_font(std::move(font)), m_lineLimit(lineLimit), m_lineSpacing(titleLineSpacing ? 2 : 0)
    {
        // The Tab key can bring the focus here, while a click runs the action without taking the
        // focus.
        setFocusPolicy(Qt::TabFocus);
        answersSpace(this);
        pointerHandContinuousHover(this);
    }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        update();
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    void setAction(std::function<void()> action)
    {
        m_action = std::move(action);
        // The accessible link calls through m_action when it is triggered, so it runs the action
        // set at that moment and does nothing for an empty one.
        AccessibleLink::install(this, [this] {
            if (m_action)
                m_action();
        });
    }
    const QString& text() const noexcept { return m_text; }
    // The font that fits the text in its line limit at `width` (the full one, else the shrunk one).
    QFont fittingFont(double width) const
    {
        // A limit below 1 means any number of lines, so nothing has to shrink. Otherwise a text
        // too long at full size gets the smaller font, and heightFor() and paintEvent() both ask
        // here, so the measured and painted lines agree. If the smaller font is still too large,
        // wrapText() cuts the text.
        if (m_lineLimit < 1 || fits(m_font, width))
            return m_font;
        QFont shrunk = m_font;
        // QFontInfo gives a pixel size even for a font set in points. A size of 22 becomes 18.04,
        // rounded to 18; the lower bound of 1 is there because Qt refuses a pixel size of zero.
        shrunk.setPixelSize(std::max(1, qRound(QFontInfo(m_font).pixelSize() * 0.82)));
        return shrunk;
    }
    double heightFor(double width) const
    {
        // Measured once per width and text: the column asks for heights often.
        if (width != m_measuredWidth || m_measuredText != m_text) {
            // Width and text are enough as the key, because the font, line limit and spacing stay
            // as they were set at construction. A new member that changes the wrapping has to join
            // the key, or old heights would be returned.
            m_measuredWidth = width;
            m_measuredText = m_text;
            m_measuredHeight = wrapText(m_text, fittingFont(width), width, m_lineLimit, m_lineSpacing).height();
        }
        return m_measuredHeight;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = fittingFont(width());
        const WrappedText wrapped = wrapText(m_text, font, width(), m_lineLimit, m_lineSpacing);
        painter.setFont(font);
        painter.setPen(m_color);
        for (int i = 0; i < wrapped.lines.size(); ++i)
            painter.drawText(QRectF(0, i * wrapped.lineHeight, width(), wrapped.lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, wrapped.lines[i]);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the link and released outside it does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Without an action the key goes to the base class like other keys, so a parent can still
        // handle it.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_action)
            m_action();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Counting with the link's own limit would pass for every text, since wrapText() stops there.
    // The high bound lets the surplus lines be counted: a title that needs three lines fails its
    // limit of 2.
    bool fits(const QFont& font, double width) const
    {
        // Laid out without a limit, the text takes no more lines than allowed.
        return wrapText(m_text, font, width, 1000, m_lineSpacing).lines.size() <= m_lineLimit;
    }

    QFont m_font;
    int m_lineLimit;
    double m_lineSpacing;
    QString m_text;
    QColor m_color;
    std::function<void()> m_action;
    mutable double m_measuredWidth = -1;
    mutable QString m_measuredText;
    mutable double m_measuredHeight = 0;
};

// ---- Texts ----

std::optional<QString> GenreListAlbumPanelText::yearGenreLine(const AlbumSummary& album, const QList<Track>& tracks)
{
    // The year 1999 with the genre Jazz gives both, joined by a dash; one alone stands without the
    // dash, and with neither there is no line.
    const auto format = [](std::optional<qint64> year, const std::optional<QString>& genre) -> std::optional<QString> {
        if (year)
            return genre ? QString::number(*year) + QStringLiteral(" \u2013 ") + *genre : QString::number(*year);
        return genre;
    };
    std::optional<QString> genre = album.representativeGenre;
    // An empty genre counts as none; kept, it would end the line in a bare dash and stop the
    // search through the tracks.
    if (genre && genre->isEmpty())
        genre.reset();
    // One value from the album is enough to settle the line: an album with a year but no genre
    // shows the year alone, even when its tracks have a genre.
    if (album.year || genre)
        return format(album.year, genre);
    std::optional<qint64> trackYear;
    std::optional<QString> trackGenre;
    // Year and genre are searched for separately, each taking its first find, so they can come
    // from different tracks: the year from the first track and the genre from the third.
    for (const Track& track : tracks) {
        if (!trackYear && track.year)
            trackYear = qint64(*track.year);
        if (!trackGenre && track.genre && !track.genre->isEmpty())
            trackGenre = track.genre;
    }
    return format(trackYear, trackGenre);
}

QString GenreListAlbumPanelText::tracksSummaryLine(const AlbumSummary& album, const QList<Track>& tracks)
{
    // Before tracks arrive the album's own count stands in, raised to at least 1, with a duration
    // of zero.
    if (tracks.isEmpty())
        return TrackListHelpers::albumTracksSummary(std::max<qint64>(album.trackCount, 1), 0);
    // A negative duration counts as zero, so it cannot take time off the other tracks: 200, -1 and
    // 100 add up to 300.
    double seconds = 0;
    for (const Track& track : tracks)
        seconds += std::max(track.durationSeconds, 0.0);
    return TrackListHelpers::albumTracksSummary(tracks.size(), seconds);
}

QString GenreListAlbumPanelText::artistLine(const AlbumSummary& album, bool abbreviateVariousArtists)
{
    // The line is made from the album's three artist values first; the abbreviation setting then
    // works on that finished line.
    const QString line = VariousArtistsAlbumFormatting::enrichedBrowseArtistLine(
        album.artist, album.representativeCompiledBy, album.representativeAlbumArtist);
    return VariousArtistsAlbumFormatting::displayedArtistLine(line, abbreviateVariousArtists);
}

// ---- The panel ----

struct GenreListAlbumPanel::Placement {
    L::Metrics metrics;
    QRectF art, title, artist, yearGenre, summary, shuffle, tracks;
    double height = 0;
};

GenreListAlbumPanel::GenreListAlbumPanel(GenreListAlbumPanelServices services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("genreListAlbumPanel"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title = new FacetLink(ThemeStyles::font(kTitlePointSize, QFont::Bold), 2, true, this);
    m_title->setObjectName(QStringLiteral("genreListAlbumTitle"));
    m_artist = new FacetLink(ThemeStyles::font(TextStyle::Title), 1, false, this);
    m_artist->setObjectName(QStringLiteral("genreListAlbumArtist"));
    m_yearGenre = new PlainLine(ThemeStyles::font(TextStyle::Body), this);
    m_summary = new PlainLine(ThemeStyles::font(TextStyle::Body), this);
    m_shuffle = new ShuffleAllButton(this);
    m_shuffle->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    m_shuffle->setEnabled(false);
    // The actions are set once and look into m_inputs when they run, so setInputs() does not have
    // to set them again for another album.
    m_title->setAction([this] {
        if (m_services.model)
            m_services.model->openAlbumDetail(ArtworkKey::from(m_inputs.album));
    });
    m_artist->setAction([this] {
        if (m_services.model)
            m_services.model->openArtistDetailFromBrowseFacet(m_inputs.album.artist, std::nullopt);
    });
    m_shuffle->setAction([this] {
        // The button is disabled while there are no tracks, but the action checks again, and also
        // covers a panel without an engine.
        if (m_services.engine && !m_inputs.tracks.isEmpty())
            m_services.engine->shuffleAlbumTracks(m_inputs.tracks, 0);
    });
}

GenreListAlbumPanel::~GenreListAlbumPanel() = default;

QWidget& GenreListAlbumPanel::titleLink() const noexcept { return *m_title; }
QWidget& GenreListAlbumPanel::artistLink() const noexcept { return *m_artist; }

int GenreListAlbumPanel::metricsTrackCount() const
{
    // The album's count lets the arrangement be chosen before the tracks are there. Once they are,
    // their real number decides, which can change the metrics if the two differ.
    return m_inputs.tracks.isEmpty() ? int(m_inputs.album.trackCount) : int(m_inputs.tracks.size());
}

L::Metrics GenreListAlbumPanel::metrics() const { return L::metrics(width(), metricsTrackCount()); }

std::optional<QString> GenreListAlbumPanel::yearGenreText() const
{
    return GenreListAlbumPanelText::yearGenreLine(m_inputs.album, m_inputs.tracks);
}

QString GenreListAlbumPanel::summaryText() const
{
    return GenreListAlbumPanelText::tracksSummaryLine(m_inputs.album, m_inputs.tracks);
}

void GenreListAlbumPanel::setInputs(Inputs inputs)
{
    // The flag lets the first call through even when its inputs equal the default ones; otherwise
    // the texts and the track area would not be set up for them.
    if (m_hasInputs && inputs == m_inputs)
        return;
    m_hasInputs = true;
    // Has to be compared before the move below replaces the old album.
    const bool newAlbum = inputs.album != m_inputs.album;
    m_inputs = std::move(inputs);
    refreshTexts();
    // The cover is bound to its album, so another album deletes it and arrange() makes a new one.
    // For the same album it stays and just receives the tracks.
    if (newAlbum && m_artwork) {
        delete m_artwork;
        m_artwork = nullptr;
    }
    if (m_artwork)
        m_artwork->setTracks(m_inputs.tracks);
    // Comes before arrange(), because place() measures the area chosen here and arrange()
    // positions the widget made here. The last call then tells the parent's layout that the height
    // may differ.
    refreshTrackArea();
    arrange();
    updateGeometry();
}

void GenreListAlbumPanel::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_title->setColor(tokens.foreground);
    m_artist->setColor(tokens.accent);
    refreshTexts();
    // The cover, track list and notice exist only at times. Those present get the tokens now, and
    // one made later takes them from m_tokens when it is created.
    if (m_artwork)
        m_artwork->setTokens(tokens);
    if (m_trackList)
        m_trackList->setTokens(tokens);
    if (m_notLoaded)
        static_cast<NotLoadedNotice*>(m_notLoaded)->setTokens(tokens);
    m_shuffle->setTokens(tokens);
    m_shuffle->setAccentColor(std::nullopt);
    update();
}

void GenreListAlbumPanel::refreshTexts()
{
    // Without a settings store, or with no value stored, the name is not abbreviated.
    const bool abbreviate =
        m_services.settings && m_services.settings->boolValue(kAbbreviateSettingKey).value_or(false);
    m_title->setText(m_inputs.album.album);
    m_artist->setText(GenreListAlbumPanelText::artistLine(m_inputs.album, abbreviate));
    const QColor secondary = ThemeStyles::color(m_tokens.foreground, HierarchicalStyle::Secondary);
    // Without a text while tracks load, a blank line holds the room the line will take.
    static_cast<PlainLine*>(m_yearGenre)->set(yearGenreText().value_or(QStringLiteral(" ")), secondary);
    static_cast<PlainLine*>(m_summary)->set(summaryText(), secondary);
    m_shuffle->setEnabled(!m_inputs.tracks.isEmpty());
}

void GenreListAlbumPanel::refreshArtwork()
{
    delete m_artwork;
    m_artwork = nullptr;
    BrowsePanelAlbumArtwork::Inputs inputs;
    inputs.album = m_inputs.album;
    inputs.tracks = m_inputs.tracks;
    // The size is fixed in the cover's inputs at creation, which is why arrange() compares it with
    // the new metrics and comes back here when they differ. A width of at least 1 is used for the
    // metrics.
    inputs.artSize = L::metrics(std::max(width(), 1), metricsTrackCount()).artSize;
    inputs.playButtonDiameter = kPlayButtonDiameter;
    inputs.showsLiftChrome = false;
    // The play callback holds a guarded pointer to the engine, so it does nothing once the engine
    // is gone.
    const QPointer<PlaybackEngine> engine = m_services.engine;
    ArtworkBrowseLoader* loader = BrowseArtworkPolicy::isBrowseArtworkDisabled() ? nullptr : m_services.artworkLoader;
    m_artwork = new BrowsePanelAlbumArtwork(
        loader, m_services.artworkEnvironment, *m_services.scheduler,
        [engine](const QList<Track>& tracks) {
            if (engine && !tracks.isEmpty())
                engine->playAlbumTracks(tracks, 0, true);
        },
        inputs, this);
    m_artwork->setObjectName(QStringLiteral("genreListAlbumCover"));
    if (m_services.model) {
        const QPointer<BrowsePanelAlbumArtwork> cover = m_artwork;
        AlbumContextMenu::attach(m_artwork, *m_services.model, m_services.engine, [cover] {
            return AlbumContextMenu::Inputs{cover->inputs().album, cover->inputs().tracks};
        });
    }
    if (m_tokens.background.isValid())
        m_artwork->setTokens(m_tokens);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly. The track list, skeleton and notice below need the same.
    m_artwork->show();
}

void GenreListAlbumPanel::refreshTrackArea()
{
    // The order of the tests is the rule: tracks win over a running load, and a load wins over the
    // resolved flag. The notice therefore needs a finished load with no tracks, and an album whose
    // load has not begun shows no area at all.
    TrackArea area = TrackArea::none;
    if (!m_inputs.tracks.isEmpty())
        area = TrackArea::tracks;
    else if (m_inputs.tracksLoading)
        area = TrackArea::skeleton;
    else if (m_inputs.tracksResolved)
        area = TrackArea::notLoaded;
    m_trackArea = area;
    const L::Metrics m = L::metrics(width(), metricsTrackCount());

    if (area == TrackArea::tracks) {
        // An existing list is kept and given new inputs; it is deleted only when the area changes
        // to something else.
        if (!m_trackList) {
            m_trackList = new TrackListView(*m_services.model, m_services.engine, *m_services.scheduler, this);
            m_trackList->setObjectName(QStringLiteral("genreListAlbumTracks"));
            if (m_tokens.background.isValid())
                m_trackList->setTokens(m_tokens);
            m_trackList->show();
        }
        TrackListView::Inputs inputs;
        inputs.tracks = m_inputs.tracks;
        inputs.columnCount = std::max(m.columnCount, 1);
        inputs.highlightsCurrentTrack = true;
        inputs.rowDensity = TrackRowDensity::readable;
        inputs.titleDisplayMode = TrackRowTitleDisplay::forAlbumScope(m_inputs.album.artist, m_inputs.tracks);
        inputs.compilationBrowseHeadliner = m_inputs.album.artist;
        inputs.chromeStyle = TrackRowChromeStyle::standard;
        inputs.showRatingControls = true;
        // The threshold itself still counts as small: a list of exactly that many tracks does not
        // use the lazy stack.
        inputs.useLazyStack = m_inputs.tracks.size() > kLazyTrackThreshold;
        inputs.onPlayTrack = [this](const Track& track) { play(track); };
        m_trackList->setInputs(std::move(inputs));
    } else if (m_trackList) {
        delete m_trackList;
        m_trackList = nullptr;
    }

    if (area == TrackArea::skeleton) {
        // The rows stand in for the album's count, capped by the arrangement the width gives.
        const int rows = L::skeletonRowCount(int(m_inputs.album.trackCount), width() - 48 >= L::kLargeLayoutWidth);
        const GenreListAlbumTrackSkeletonSpec spec{rows, m.columnCount, TrackRowDensity::readable, false};
        if (!m_trackSkeleton) {
            m_trackSkeleton = m_services.ticker ? new GenreListAlbumTrackSkeleton(*m_services.ticker, spec, this)
                                                : new GenreListAlbumTrackSkeleton(spec, this);
            m_trackSkeleton->show();
        }
        m_trackSkeleton->setSpec(spec);
    } else if (m_trackSkeleton) {
        delete m_trackSkeleton;
        m_trackSkeleton = nullptr;
    }

    if (area == TrackArea::notLoaded) {
        if (!m_notLoaded) {
            auto* notice = new NotLoadedNotice(this);
            notice->setTokens(m_tokens);
            notice->show();
            m_notLoaded = notice;
        }
    } else if (m_notLoaded) {
        delete m_notLoaded;
        m_notLoaded = nullptr;
    }
}

void GenreListAlbumPanel::play(const Track& track)
{
    // The engine is given the whole list and a start position, so the track is looked up by its
    // id: the third track starts at index 2 and the album goes on from there. A track that is no
    // longer in the current inputs plays nothing.
    const auto found = std::find_if(m_inputs.tracks.cbegin(), m_inputs.tracks.cend(),
                                    [&](const Track& loaded) { return loaded.id == track.id; });
    if (found == m_inputs.tracks.cend() || !m_services.engine)
        return;
    m_services.engine->playAlbumTracks(m_inputs.tracks, int(found - m_inputs.tracks.cbegin()), true);
}

// Works out the rectangles for a width that may differ from the panel's own, and moves no widget.
// It reads the inputs and m_trackArea, so both have to be up to date before it is called.
GenreListAlbumPanel::Placement GenreListAlbumPanel::place(double width) const
{
    Placement p;
    p.metrics = L::metrics(width, metricsTrackCount());
    const L::Metrics& m = p.metrics;
    const double art = m.artSize;
    const double left = L::kSidePadding;
    const double top = L::kOuterVerticalPadding + L::kTopPadding;
    const auto* yearGenre = static_cast<const PlainLine*>(m_yearGenre);
    // While tracks load, the line keeps its room even without a text, so the parts below do not
    // jump if the tracks bring a year or genre.
    const bool showsYearGenre = yearGenreText().has_value()
        || (m_inputs.tracksLoading && m_inputs.tracks.isEmpty() && m_inputs.album.trackCount >= 1);

    // The metadata stack at (x, y) in `w`: title, artist, then the year and genre line.
    const auto placeMetadata = [&](double x, double y, double w) {
        const double titleHeight = m_title->heightFor(w);
        p.title = QRectF(x, y, w, titleHeight);
        y += titleHeight + kPanelMetadataSpacing;
        const double artistHeight = m_artist->heightFor(w);
        p.artist = QRectF(x, y, w, artistHeight);
        y += artistHeight;
        if (showsYearGenre) {
            y += kPanelMetadataSpacing + kYearGenreTopPadding;
            p.yearGenre = QRectF(x, y, w, yearGenre->lineHeight());
            y += yearGenre->lineHeight();
        } else {
            p.yearGenre = QRectF();
        }
        return y;
    };
    // The track section at (x, y) in `w` with its columns: the header, then the area below it.
    const auto placeTracks = [&](double x, double y, double w, int columns) {
        const QSize shuffle = m_shuffle->sizeHint();
        const double summaryHeight = static_cast<const PlainLine*>(m_summary)->lineHeight();
        // The taller of button and summary sets the header's height, and both are centred in it: a
        // button of 28 beside a line of 17 puts the summary 5.5 lower. The summary ends 8 before
        // the button, with its width held at zero or more.
        const double headerHeight = std::max<double>(shuffle.height(), summaryHeight);
        p.shuffle = QRectF(x + w - shuffle.width(), y + (headerHeight - shuffle.height()) / 2, shuffle.width(),
                           shuffle.height());
        p.summary = QRectF(x, y + (headerHeight - summaryHeight) / 2, std::max(0.0, p.shuffle.left() - 8 - x),
                           summaryHeight);
        y += headerHeight;
        double areaHeight = 0;
        switch (m_trackArea) {
        case TrackArea::tracks: {
            // As the list measures itself: its longest column and one blank row under it.
            const QList<QList<Track>> split = TrackListView::splitTracks(m_inputs.tracks, std::max(columns, 1));
            qsizetype longest = 0;
            for (const QList<Track>& column : split)
                longest = std::max(longest, column.size());
            const double rowHeight = TrackRowMetrics::of(TrackRowDensity::readable).rowHeight;
            // If the longest column holds 6 tracks and a row is 30 high, the area is 7 * 30 = 210.
            areaHeight = longest > 0 ? std::ceil((longest + 1) * rowHeight) : 0;
            break;
        }
        case TrackArea::skeleton: {
            // Uses the width asked for, not the panel's current one, since heightForWidth() may
            // try a width the panel has not taken.
            const int rows = L::skeletonRowCount(int(m_inputs.album.trackCount), width - 48 >= L::kLargeLayoutWidth);
            areaHeight = GenreListAlbumTrackSkeleton::geometry({rows, columns, TrackRowDensity::readable, false}, w).height;
            break;
        }
        case TrackArea::notLoaded: areaHeight = kNotLoadedMinHeight; break;
        case TrackArea::none: break;
        }
        // With no area the section ends at the header, without a gap under it.
        if (m_trackArea != TrackArea::none)
            y += kTracksSpacing;
        p.tracks = QRectF(x, y, w, areaHeight);
        return y + areaHeight;
    };

    double bottom = top;
    if (m.usesLargeLayout) {
        p.art = QRectF(left, top, art, art);
        const double textLeft = left + art + L::kLargeArtworkSpacing;
        const double textWidth = std::max(0.0, m.layoutWidth - art - L::kLargeArtworkSpacing);
        double y = placeMetadata(textLeft, top, textWidth);
        y = placeTracks(textLeft, y + L::kSectionSpacing, textWidth, std::max(m.columnCount, 1));
        // Metadata and tracks share the column beside the cover, so the taller side decides: with
        // few tracks it is the cover.
        bottom = std::max(top + art, y);
    } else if (m.usesMediumLayout) {
        p.art = QRectF(left, top, art, art);
        const double textLeft = left + art + L::kMediumArtworkSpacing;
        const double metadataBottom =
            placeMetadata(textLeft, top, std::max(0.0, m.layoutWidth - art - L::kMediumArtworkSpacing));
        // The tracks take the full width in one column here, so they have to start below both the
        // cover and the metadata, whichever reaches lower.
        const double y = std::max(top + art, metadataBottom) + L::kSectionSpacing;
        bottom = placeTracks(left, y, m.layoutWidth, 1);
    } else {
        // The cover is centred above the texts: in a layout width of 300, a cover of 200 starts 50
        // in from the left padding.
        p.art = QRectF(left + (m.layoutWidth - art) / 2, top, art, art);
        double y = placeMetadata(left, top + art + L::kSectionSpacing, m.layoutWidth);
        bottom = placeTracks(left, y + L::kSectionSpacing, m.layoutWidth, 1);
    }
    // Rounded up because heightForWidth() cuts to an integer: 412.3 has to become 413, or the
    // bottom would lose a part of a pixel.
    p.height = std::ceil(bottom + L::kBottomPadding + L::kOuterVerticalPadding);
    return p;
}

int GenreListAlbumPanel::heightForWidth(int width) const { return int(place(width).height); }

QSize GenreListAlbumPanel::sizeHint() const
{
    // Before the panel has a width, 700 is assumed, so the hint still carries a height that fits
    // its width.
    const int w = width() > 0 ? width() : 700;
    return {w, heightForWidth(w)};
}

void GenreListAlbumPanel::arrange()
{
    const Placement p = place(width());
    m_artRect = p.art;
    // The cover is made once the panel has its width, and again only when its size changes.
    if (width() > 0 && (!m_artwork || !qFuzzyCompare(m_artwork->inputs().artSize, p.metrics.artSize)))
        refreshArtwork();
    if (m_artwork) {
        // The cover's widget is larger than its art: with a margin of 6, art of 200 gets a widget
        // of 212, placed 6 further up and left.
        const double margin = BrowsePanelAlbumArtwork::outerMargin(false);
        m_artwork->setGeometry(p.art.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    }
    m_title->setGeometry(p.title.toAlignedRect());
    m_artist->setGeometry(p.artist.toAlignedRect());
    // place() leaves this rectangle empty when there is neither a text nor a running load, and the
    // line is then hidden.
    m_yearGenre->setVisible(!p.yearGenre.isEmpty());
    m_yearGenre->setGeometry(p.yearGenre.toAlignedRect());
    m_summary->setGeometry(p.summary.toAlignedRect());
    m_shuffle->setGeometry(p.shuffle.toAlignedRect());
    // The rectangle stays right through the refresh below, because that works out its columns from
    // the same width and track count and keeps the same kind of area.
    const QRect tracks = p.tracks.toAlignedRect();
    if (m_trackList) {
        // The columns follow the arrangement.
        if (m_trackList->inputs().columnCount != std::max(p.metrics.columnCount, 1))
            refreshTrackArea();
        m_trackList->setGeometry(tracks);
    }
    if (m_trackSkeleton) {
        // Only the columns are renewed; the row count is the one refreshTrackArea() set last.
        m_trackSkeleton->setSpec({m_trackSkeleton->spec().rowCount, p.metrics.columnCount, TrackRowDensity::readable, false});
        m_trackSkeleton->setGeometry(tracks);
    }
    if (m_notLoaded)
        m_notLoaded->setGeometry(tracks);
}

void GenreListAlbumPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Has to run before arrange(), which reuses the skeleton's row count as it stands. The track
    // list needs no such step, since arrange() checks its columns itself.
    if (m_trackSkeleton)
        refreshTrackArea(); // its row cap depends on the width
    arrange();
}

void GenreListAlbumPanel::resumeChildUpdates()
{
    // A child made while the panel's updates were off (a cover or track list made while the list
    // comes in) inherits that state, and Qt does not always hand it back when the panel's updates
    // return: the cover then never paints. Only a child nobody turned off on purpose is resumed.
    for (QObject* object : children())
        if (auto* child = qobject_cast<QWidget*>(object);
            child && !child->isWindow() && !child->updatesEnabled() && !child->testAttribute(Qt::WA_ForceUpdatesDisabled))
            child->setUpdatesEnabled(true);
}

void GenreListAlbumPanel::paintEvent(QPaintEvent*)
{
    // Painted, the panel's own updates are on: its children's must be too.
    resumeChildUpdates();
    QPainter painter(this);
    // Without a valid background colour no tokens have been set, so there is nothing to paint the
    // card with.
    if (!m_tokens.background.isValid())
        return;
    // The card leaves out the outer padding that place() counts at the top and the bottom, which
    // forms the gap between neighbouring panels.
    GenreListRowChrome::paintPanelCard(
        painter, QRectF(0, L::kOuterVerticalPadding, width(), height() - 2 * L::kOuterVerticalPadding), m_tokens);
}

} // namespace kavro
