/*
 * Reads preset text line by line, splits each line at its first equals sign and sends the value to
 * a place chosen by the key. Plain settings go straight into the result through key tables or
 * field chains, while equation lines are first gathered in maps by number and joined once the
 * whole text is read. The order of the key tests matters, because slot keys and base values share
 * the "wave_" prefix. When a setting or an equation number is repeated, the later line replaces
 * the earlier one.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropParser.h"

#include <algorithm>
#include <QMap>

#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"

namespace kavro {

namespace {

using Lines = QMap<int64_t, QString>; // equation lines by number, ascending

// How one value text sets a field: the number, or 0 when the text is not one.
float number(QStringView value) { return MilkdropNumber::decimal(value).value_or(0.0f); }
// Any non-zero number is true, so "0.5" and "-1" both set the flag; text that is not a number
// reads as 0 and clears it.
bool flag(QStringView value) { return number(value) != 0; }
// The limits apply after the conversion to int, so text that is not a number ends at the low limit
// if 0 lies below it: "abc" for a shape's sides gives 3, and "1e9" gives 64.
int whole(QStringView value, int low, int high) { return std::clamp(MilkdropNumber::truncatedInt(number(value)), low, high); }
int whole(QStringView value) { return MilkdropNumber::truncatedInt(number(value)); }

// Pairs a preset key with a pointer to member, so one constant table can set a field in whichever
// values object it is applied to.
template <typename Field>
struct Key {
    const char16_t* key;
    Field field;
};

using FloatField = float MilkdropPresetValues::*;
using BoolField = bool MilkdropPresetValues::*;
using IntField = int MilkdropPresetValues::*;

// Where a field has two spellings, both rows point to the same member, and whichever spelling
// comes last in the preset text decides the value. Keys here must be lower case, because parse()
// lower-cases a key before the lookup and the comparison is exact. The motion vector counts are
// floats too, so "12.5" keeps its fraction.
constexpr Key<FloatField> kFloatKeys[] = {
    {u"fdecay", &MilkdropPresetValues::decay},
    {u"decay", &MilkdropPresetValues::decay},
    {u"fgammaadj", &MilkdropPresetValues::gamma},
    {u"gamma", &MilkdropPresetValues::gamma},
    {u"fvideoechozoom", &MilkdropPresetValues::echoZoom},
    {u"echo_zoom", &MilkdropPresetValues::echoZoom},
    {u"fvideoechoalpha", &MilkdropPresetValues::echoAlpha},
    {u"echo_alpha", &MilkdropPresetValues::echoAlpha},
    {u"fwavealpha", &MilkdropPresetValues::waveAlpha},
    {u"wave_a", &MilkdropPresetValues::waveAlpha},
    {u"fwavescale", &MilkdropPresetValues::waveScale},
    {u"wave_scale", &MilkdropPresetValues::waveScale},
    {u"fwavesmoothing", &MilkdropPresetValues::waveSmoothing},
    {u"wave_smoothing", &MilkdropPresetValues::waveSmoothing},
    {u"fwaveparam", &MilkdropPresetValues::waveMystery},
    {u"wave_mystery", &MilkdropPresetValues::waveMystery},
    {u"fwarpanimspeed", &MilkdropPresetValues::warpAnimSpeed},
    {u"warpanimspeed", &MilkdropPresetValues::warpAnimSpeed},
    {u"fwarpscale", &MilkdropPresetValues::warpScale},
    {u"warpscale", &MilkdropPresetValues::warpScale},
    {u"zoom", &MilkdropPresetValues::zoom},
    {u"fzoomexponent", &MilkdropPresetValues::zoomexp},
    {u"zoomexp", &MilkdropPresetValues::zoomexp},
    {u"rot", &MilkdropPresetValues::rot},
    {u"cx", &MilkdropPresetValues::cx},
    {u"cy", &MilkdropPresetValues::cy},
    {u"dx", &MilkdropPresetValues::dx},
    {u"dy", &MilkdropPresetValues::dy},
    {u"sx", &MilkdropPresetValues::sx},
    {u"sy", &MilkdropPresetValues::sy},
    {u"warp", &MilkdropPresetValues::warp},
    {u"wave_r", &MilkdropPresetValues::waveR},
    {u"wave_g", &MilkdropPresetValues::waveG},
    {u"wave_b", &MilkdropPresetValues::waveB},
    {u"wave_x", &MilkdropPresetValues::waveX},
    {u"wave_y", &MilkdropPresetValues::waveY},
    {u"ob_size", &MilkdropPresetValues::obSize},
    {u"ob_r", &MilkdropPresetValues::obR},
    {u"ob_g", &MilkdropPresetValues::obG},
    {u"ob_b", &MilkdropPresetValues::obB},
    {u"ob_a", &MilkdropPresetValues::obA},
    {u"ib_size", &MilkdropPresetValues::ibSize},
    {u"ib_r", &MilkdropPresetValues::ibR},
    {u"ib_g", &MilkdropPresetValues::ibG},
    {u"ib_b", &MilkdropPresetValues::ibB},
    {u"ib_a", &MilkdropPresetValues::ibA},
    {u"nmotionvectorsx", &MilkdropPresetValues::mvX},
    {u"mv_x", &MilkdropPresetValues::mvX},
    {u"nmotionvectorsy", &MilkdropPresetValues::mvY},
    {u"mv_y", &MilkdropPresetValues::mvY},
    {u"fmotionvectordx", &MilkdropPresetValues::mvDX},
    {u"mv_dx", &MilkdropPresetValues::mvDX},
    {u"fmotionvectordy", &MilkdropPresetValues::mvDY},
    {u"mv_dy", &MilkdropPresetValues::mvDY},
    {u"fmotionvectorlength", &MilkdropPresetValues::mvL},
    {u"mv_l", &MilkdropPresetValues::mvL},
    {u"fmotionvectorr", &MilkdropPresetValues::mvR},
    {u"mv_r", &MilkdropPresetValues::mvR},
    {u"fmotionvectorg", &MilkdropPresetValues::mvG},
    {u"mv_g", &MilkdropPresetValues::mvG},
    {u"fmotionvectorb", &MilkdropPresetValues::mvB},
    {u"mv_b", &MilkdropPresetValues::mvB},
    {u"fmotionvectorsalpha", &MilkdropPresetValues::mvA},
    {u"mv_a", &MilkdropPresetValues::mvA},
};

// These go through flag(), so the stored value is only whether the number differs from zero.
constexpr Key<BoolField> kBoolKeys[] = {
    {u"badditivewaves", &MilkdropPresetValues::waveAdditive},
    {u"wave_additive", &MilkdropPresetValues::waveAdditive},
    {u"bwavedots", &MilkdropPresetValues::waveDots},
    {u"wave_usedots", &MilkdropPresetValues::waveDots},
    {u"bwavethick", &MilkdropPresetValues::waveThick},
    {u"wave_thick", &MilkdropPresetValues::waveThick},
    {u"bmaximizewavecolor", &MilkdropPresetValues::waveBrighten},
    {u"wave_brighten", &MilkdropPresetValues::waveBrighten},
    {u"btexwrap", &MilkdropPresetValues::wrap},
    {u"wrap", &MilkdropPresetValues::wrap},
    {u"bdarkencenter", &MilkdropPresetValues::darkenCenter},
    {u"darken_center", &MilkdropPresetValues::darkenCenter},
    {u"bbrighten", &MilkdropPresetValues::brighten},
    {u"brighten", &MilkdropPresetValues::brighten},
    {u"bdarken", &MilkdropPresetValues::darken},
    {u"darken", &MilkdropPresetValues::darken},
    {u"bsolarize", &MilkdropPresetValues::solarize},
    {u"solarize", &MilkdropPresetValues::solarize},
    {u"binvert", &MilkdropPresetValues::invert},
    {u"invert", &MilkdropPresetValues::invert},
};

// Converted with the unclamped whole(): a fraction is cut off, so "6.9" gives 6, and no range is
// enforced on the mode here. Code using these two fields has to cope with any int.
constexpr Key<IntField> kIntKeys[] = {
    {u"nvideoechoorientation", &MilkdropPresetValues::echoOrient},
    {u"echo_orient", &MilkdropPresetValues::echoOrient},
    {u"nwavemode", &MilkdropPresetValues::waveMode},
    {u"wave_mode", &MilkdropPresetValues::waveMode},
};

// Field appears only in the return type, so callers must name it explicitly. The result points
// into the constant table and stays valid; null means the key is not in this table, which lets
// setBaseValue try the next one.
template <typename Field>
const Field* find(const auto& table, QStringView key)
{
    for (const auto& entry : table) {
        if (key == QStringView(entry.key))
            return &entry.field;
    }
    return nullptr;
}

// Tries the float, bool and int tables in turn. No key is in more than one of them, so the order
// does not affect the result, and a key found in none leaves the values unchanged.
void setBaseValue(MilkdropPresetValues& values, QStringView key, QStringView value)
{
    if (const FloatField* field = find<FloatField>(kFloatKeys, key))
        values.*(*field) = number(value);
    else if (const BoolField* field = find<BoolField>(kBoolKeys, key))
        values.*(*field) = flag(value);
    else if (const IntField* field = find<IntField>(kIntKeys, key))
        values.*(*field) = whole(value);
}

// Takes the part of the key after the slot number, already lower-cased. Only the side and instance
// counts are limited: "num_inst=100" gives 24 and "num_inst=0" gives 1. An unknown field is
// ignored, and a field that never appears keeps its default from MilkdropShapeDef.
void setShapeField(MilkdropShapeDef& shape, QStringView field, QStringView value)
{
    if (field == u"enabled") shape.enabled = flag(value);
    else if (field == u"sides") shape.sides = whole(value, 3, 64);
    else if (field == u"additive") shape.additive = flag(value);
    else if (field == u"thickoutline") shape.thickOutline = flag(value);
    else if (field == u"x") shape.x = number(value);
    else if (field == u"y") shape.y = number(value);
    else if (field == u"rad") shape.rad = number(value);
    else if (field == u"ang") shape.ang = number(value);
    else if (field == u"r") shape.r = number(value);
    else if (field == u"g") shape.g = number(value);
    else if (field == u"b") shape.b = number(value);
    else if (field == u"a") shape.a = number(value);
    else if (field == u"r2") shape.r2 = number(value);
    else if (field == u"g2") shape.g2 = number(value);
    else if (field == u"b2") shape.b2 = number(value);
    else if (field == u"a2") shape.a2 = number(value);
    else if (field == u"border_r") shape.borderR = number(value);
    else if (field == u"border_g") shape.borderG = number(value);
    else if (field == u"border_b") shape.borderB = number(value);
    else if (field == u"border_a") shape.borderA = number(value);
    else if (field == u"num_inst" || field == u"instances") shape.numInst = whole(value, 1, 24);
}

// Works like setShapeField for a wave slot. The sample count is held to 8...512 and the separation
// has only a lower limit of 0, so "samples=1000" gives 512 and "sep=-5" gives 0.
void setWaveField(MilkdropWaveDef& wave, QStringView field, QStringView value)
{
    if (field == u"enabled") wave.enabled = flag(value);
    else if (field == u"samples") wave.samples = whole(value, 8, 512);
    else if (field == u"sep") wave.sep = std::max(whole(value), 0);
    else if (field == u"bspectrum") wave.spectrum = flag(value);
    else if (field == u"busedots") wave.dots = flag(value);
    else if (field == u"bdrawthick") wave.thick = flag(value);
    else if (field == u"badditive") wave.additive = flag(value);
    else if (field == u"scaling") wave.scaling = number(value);
    else if (field == u"smoothing") wave.smoothing = number(value);
    else if (field == u"r") wave.r = number(value);
    else if (field == u"g") wave.g = number(value);
    else if (field == u"b") wave.b = number(value);
    else if (field == u"a") wave.a = number(value);
}

// "PREFIX_N_FIELD" with N a slot 0...3: the slot and FIELD, or none when the key is not of that kind.
struct SlotKey {
    // A negative slot marks "not a slot key"; callers test it before using the number as an array
    // index.
    int slot = -1;
    QStringView field;
};

// For "shapecode_2_rad" and the prefix "shapecode_", the rest is "2_rad", giving slot 2 and field
// "rad". The field is a view into key, so the key string must outlive the result. A key such as
// "wave_r" has no second underscore and gives none, as does "wave_usedots" for want of a number.
SlotKey slotKey(QStringView key, QStringView prefix)
{
    if (!key.startsWith(prefix))
        return {};
    const QStringView rest = key.mid(prefix.size());
    const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return {};
    const std::optional<int64_t> slot = MilkdropNumber::integer(rest.left(underscore));
    // The range test comes before the narrowing to int and guards the four-element arrays the slot
    // will index.
    if (!slot || *slot < 0 || *slot > 3)
        return {};
    return {int(*slot), rest.mid(underscore + 1)};
}

// The equation number after "per_frame" or "per_point": one optional underscore skipped; nothing,
// or anything that is not an integer, is line 0.
int64_t equationNumber(QStringView rest)
{
    // Both "_12" and "12" give 12, so "per_frame_12" and "per_frame12" name the same line.
    if (rest.startsWith(QLatin1Char('_')))
        rest = rest.mid(1);
    return MilkdropNumber::integer(rest).value_or(0);
}

QString joined(const Lines& lines)
{
    QString text;
    for (auto line = lines.cbegin(); line != lines.cend(); ++line) {
        if (line != lines.cbegin())
            text += QLatin1Char(';');
        text += line.value();
    }
    return text;
}

// A carriage return and line feed pair counts as two breaks; the empty line this leaves between
// them is skipped by parse().
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringView trimmed(QStringView text)
{
    // The lines hold no line breaks, so whitespace left here is horizontal.
    return text.trimmed();
}

} // namespace

MilkdropParsedPreset MilkdropParser::parse(QStringView source)
{
    MilkdropParsedPreset result;
    // Equation lines wait here until the whole text is read, because they may appear in any order
    // and must be joined by number.
    Lines perFrame, perPixel;
    std::array<Lines, 4> shapeFrame, waveFrame, wavePoint;

    qsizetype start = 0;
    // The bound is inclusive so that the pass at start == size handles an empty remainder; start
    // then moves beyond the size, which ends the loop.
    while (start <= source.size()) {
        qsizetype end = start;
        while (end < source.size() && !isLineBreak(source[end]))
            ++end;
        const QStringView line = trimmed(source.mid(start, end - start));
        start = end + 1;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only a line that begins with "//" is a comment here. The same marks further along stay
        // in the value, where an equation passes them on to the lexer.
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.startsWith(u"//") || equals < 0)
            continue;
        // Owns the lower-cased text that the slot fields below view, so it has to live to the end
        // of the loop body. The value keeps its case.
        const QString key = trimmed(line.left(equals)).toString().toLower();
        // Everything after the first equals sign belongs to the value, so "per_frame_1=q1=time"
        // yields "q1=time".
        const QStringView value = trimmed(line.mid(equals + 1));

        // Ten is the length of "per_frame_". If the remainder is not an integer the line is
        // dropped, and the continue keeps it away from the later tests.
        if (key.startsWith(u"per_frame_")) {
            if (const auto n = MilkdropNumber::integer(QStringView(key).mid(10)))
                perFrame.insert(*n, value.toString());
            continue;
        }
        if (key.startsWith(u"per_pixel_")) {
            if (const auto n = MilkdropNumber::integer(QStringView(key).mid(10)))
                perPixel.insert(*n, value.toString());
            continue;
        }
        // "shapecode_" and "shape_" differ at the sixth character, so a key can match only one of
        // them. With a slot outside 0...3 the key falls through to setBaseValue, which does not
        // know it.
        if (const SlotKey shape = slotKey(key, u"shapecode_"); shape.slot >= 0) {
            setShapeField(result.shapes[size_t(shape.slot)], shape.field, value);
            continue;
        }
        if (const SlotKey wave = slotKey(key, u"wavecode_"); wave.slot >= 0) {
            setWaveField(result.waves[size_t(wave.slot)], wave.field, value);
            continue;
        }
        if (const SlotKey shape = slotKey(key, u"shape_"); shape.slot >= 0 && shape.field.startsWith(u"per_frame")) {
            shapeFrame[size_t(shape.slot)].insert(equationNumber(shape.field.mid(9)), value.toString());
            continue;
        }
        // Base keys such as "wave_mode" and "wave_r" share this prefix but yield no slot, so they
        // go on to setBaseValue. There is deliberately no unconditional continue here: a slot key
        // with another field also falls through and matches no table entry.
        if (const SlotKey wave = slotKey(key, u"wave_"); wave.slot >= 0) {
            if (wave.field.startsWith(u"per_frame")) {
                waveFrame[size_t(wave.slot)].insert(equationNumber(wave.field.mid(9)), value.toString());
                continue;
            }
            if (wave.field.startsWith(u"per_point")) {
                wavePoint[size_t(wave.slot)].insert(equationNumber(wave.field.mid(9)), value.toString());
                continue;
            }
        }
        setBaseValue(result.values, key, value);
    }

    result.perFrame = joined(perFrame);
    result.perPixel = joined(perPixel);
    // Fills only the equation texts; the other slot fields were set directly while reading.
    for (size_t i = 0; i < 4; ++i) {
        result.shapes[i].perFrame = joined(shapeFrame[i]);
        result.waves[i].perFrame = joined(waveFrame[i]);
        result.waves[i].perPoint = joined(wavePoint[i]);
    }
    return result;
}

} // namespace kavro
