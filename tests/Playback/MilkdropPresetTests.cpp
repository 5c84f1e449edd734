/*
 * Checks how preset text becomes settings, shape and wave slots and joined equation blocks, then
 * applies the same parser to the bundled presets. Parsing does not fail on odd input: unknown
 * lines are skipped, and values that cannot be read or lie out of range turn into fixed ones. The
 * equation blocks stay plain text in the parsed result, and it takes the equation compiler to show
 * that they are valid. The bundled presets are therefore parsed first and then compiled block by
 * block, with one name table per preset.
 */
#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropParser.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kavro;

namespace {

MilkdropParsedPreset parseMilk(const QString& text) { return MilkdropParser::parse(text); }

// Returns a copy. An unknown id records a failure and gives an empty preset, so the caller's later
// checks fail as well instead of the test crashing.
MilkdropPreset bundledPreset(const QString& id)
{
    for (const MilkdropPreset& preset : BundledMilkdropPresets::all()) {
        if (preset.id == id)
            return preset;
    }
    ADD_FAILURE() << "no built-in preset " << id.toStdString();
    return {};
}

} // namespace

TEST(MilkdropParser, AnEmptyOrUnknownTextGivesTheDefaults)
{
    const MilkdropParsedPreset empty = parseMilk("");
    EXPECT_EQ(empty.values, MilkdropPresetValues());
    EXPECT_TRUE(empty.perFrame.isEmpty());
    EXPECT_TRUE(empty.perPixel.isEmpty());
    // There are four slots of each kind, and they exist in the result even when the text does not
    // mention them.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(empty.shapes[i], MilkdropShapeDef());
        EXPECT_EQ(empty.waves[i], MilkdropWaveDef());
    }
    EXPECT_FALSE(empty.shapes[0].enabled);
    EXPECT_FALSE(empty.waves[3].enabled);

    // Lines that change nothing: wrong slots, init equations, comments, names, no "=".
    EXPECT_EQ(parseMilk("[preset00]\nname=Foo\nauthor = Bar\nshapecode_4_enabled=1\nwave_7_per_point1=x=1\n"
                    "per_frame_init_1=q1=0\nper_pixel_x=1\n// zoom=3\nzoom 3\nshape_0_sides=5\nwave_0_r=1\n"
                    "shapecode_01x_enabled=1\n=5\n"),
              empty);
}

TEST(MilkdropParser, ConvertsEachKindOfValue)
{
    using Check = std::function<bool(const MilkdropParsedPreset&)>;
    // The fields differ in type and place, so each row carries its own check instead of an
    // expected value.
    struct Case {
        const char* text;
        Check holds;
    };
    // Keys are matched without regard to case and blanks around the line are dropped. A value that
    // is not a number as a whole reads as 0 and does not fall back to the default, so a trailing
    // comment spoils it. Flags are true for any non-zero number, including 0.3 and -1. Integer
    // fields are cut toward zero and then limited: sides to 3..64, instances to 1..24, samples to
    // 8..512, and sep to 0 or more. Where two spellings name one field, the later line wins.
    const Case cases[] = {
        {"ZOOM = 1.2", [](auto& p) { return p.values.zoom == 1.2f; }},
        {"\t zoom=1.2 \t", [](auto& p) { return p.values.zoom == 1.2f; }},
        {"zoom=1.2 // faster", [](auto& p) { return p.values.zoom == 0; }},
        {"zoom=abc", [](auto& p) { return p.values.zoom == 0; }},
        {"fDecay=0.5\ndecay=0.25", [](auto& p) { return p.values.decay == 0.25f; }},
        {"bWaveDots=0.3", [](auto& p) { return p.values.waveDots; }},
        {"bAdditiveWaves=0", [](auto& p) { return !p.values.waveAdditive; }},
        {"bDarkenCenter=-1", [](auto& p) { return p.values.darkenCenter; }},
        {"nWaveMode=2.9", [](auto& p) { return p.values.waveMode == 2; }},
        {"nWaveMode=-1.5", [](auto& p) { return p.values.waveMode == -1; }},
        // Integer fields that no integer holds: a fixed 0, then the field's clamp.
        {"nWaveMode=1e39", [](auto& p) { return p.values.waveMode == 0; }},
        {"echo_orient=-1e30", [](auto& p) { return p.values.echoOrient == 0; }},
        {"nWaveMode=5e9", [](auto& p) { return p.values.waveMode == std::numeric_limits<int>::max(); }},
        {"shapecode_0_sides=2", [](auto& p) { return p.shapes[0].sides == 3; }},
        {"shapecode_0_sides=100", [](auto& p) { return p.shapes[0].sides == 64; }},
        {"shapecode_0_sides=1e39", [](auto& p) { return p.shapes[0].sides == 3; }},
        {"shapecode_1_num_inst=0", [](auto& p) { return p.shapes[1].numInst == 1; }},
        {"shapecode_1_instances=30", [](auto& p) { return p.shapes[1].numInst == 24; }},
        {"shapecode_3_thickOutline=1\nshapecode_3_border_g=0.25", [](auto& p) {
             // Slot 2 is checked as well, to show that the number in the key reaches one slot and
             // does not leak into its neighbour.
             return p.shapes[3].thickOutline && p.shapes[3].borderG == 0.25f && !p.shapes[2].thickOutline;
         }},
        {"wavecode_2_samples=4000", [](auto& p) { return p.waves[2].samples == 512; }},
        {"wavecode_2_samples=3", [](auto& p) { return p.waves[2].samples == 8; }},
        {"wavecode_3_sep=-5", [](auto& p) { return p.waves[3].sep == 0; }},
        {"wavecode_1_bSpectrum=1\nwavecode_1_bAdditive=0", [](auto& p) {
             // Both flags are set against the same slot, one on and one off, so a swapped or
             // ignored key shows up.
             return p.waves[1].spectrum && !p.waves[1].additive;
         }},
        {"wave_r=0.25\nwave_mode=3", [](auto& p) { return p.values.waveR == 0.25f && p.values.waveMode == 3; }},
        {"mv_a=0.5\nfMotionVectorsAlpha=0.75", [](auto& p) { return p.values.mvA == 0.75f; }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(parseMilk(QString::fromUtf8(c.text)))) << c.text;
}

TEST(MilkdropParser, JoinsEquationLinesByNumber)
{
    // The lines arrive out of order on purpose. Sorting the numbers as text would put 10 straight
    // after 1, ahead of 2. A key without a number sorts before the numbered ones, and the
    // underscore before the number is optional, so per_point_3 and per_point1 belong to the same
    // block.
    const MilkdropParsedPreset p = parseMilk("per_frame_2=b=2\nper_frame_1=a=1\nper_frame_10=c = 3\n"
                                         "per_pixel_1=zoom = zoom*1.1\n"
                                         "shape_2_per_frame=x=1\nshape_2_per_frame2=y=2\n"
                                         "wave_1_per_point_3=y=0\nwave_1_per_point1=x=1\nwave_1_per_frame1=r=1\n"
                                         "wave_1_per_point1=x=2");
    // A semicolon is put between lines and not after the last one, and the text of each line is
    // kept as written, inner blanks included.
    EXPECT_EQ(p.perFrame, "a=1;b=2;c = 3");
    EXPECT_EQ(p.perPixel, "zoom = zoom*1.1");
    EXPECT_EQ(p.shapes[2].perFrame, "x=1;y=2");
    EXPECT_EQ(p.waves[1].perPoint, "x=2;y=0"); // a later line 1 replaces the earlier
    EXPECT_EQ(p.waves[1].perFrame, "r=1");
    EXPECT_TRUE(p.shapes[0].perFrame.isEmpty());
}

TEST(MilkdropParser, ReadsEveryKindOfLineBreakAndAllSectionsAsOne)
{
    // Every break here has a setting after it. If one kind were not recognised, two lines would
    // merge, the first value would no longer be a number, and at least one check below would fail.
    const MilkdropParsedPreset p = parseMilk(QStringLiteral("[preset00]\r\nzoom=1.5\rrot=0.5\u2028cx=0.25\u0085"
                                                       "[preset01]\vzoom=2\fcy=0.75\u2029dx=0.1\n\nwarp=0.3"));
    // The second section header does not start afresh: its zoom replaces the first one, while rot
    // and cx from the first section stay.
    EXPECT_EQ(p.values.zoom, 2.0f);
    EXPECT_EQ(p.values.rot, 0.5f);
    EXPECT_EQ(p.values.cx, 0.25f);
    EXPECT_EQ(p.values.cy, 0.75f);
    EXPECT_EQ(p.values.dx, 0.1f);
    EXPECT_EQ(p.values.warp, 0.3f);
}

TEST(MilkdropPresets, DeepZoomReadsAsWritten)
{
    const MilkdropPreset preset = bundledPreset("deep-zoom");
    EXPECT_EQ(preset.displayTitle(), QStringLiteral("Deep Zoom \u2014 Kavro"));
    // There is no newline at the end, so 44 of them mean 45 lines.
    EXPECT_EQ(preset.source.count('\n'), 44);
    EXPECT_FALSE(preset.source.endsWith('\n'));
    EXPECT_TRUE(preset.source.startsWith("[preset00]\nfDecay=0.988\n"));

    const MilkdropParsedPreset p = MilkdropParser::parse(preset.source);
    // Starting from the defaults makes this a check of the whole struct: a field not assigned
    // below must still hold its default after parsing.
    MilkdropPresetValues values;
    values.decay = 0.988f;
    values.gamma = 1.22f;
    values.echoZoom = 1.14f;
    values.echoAlpha = 0.52f;
    values.echoOrient = 2;
    values.waveMode = 1;
    values.waveAdditive = true;
    values.waveThick = false;
    values.waveAlpha = 0.4f;
    values.waveScale = 1.8f;
    values.zoom = 1.055f;
    values.warp = 0.05f;
    values.waveR = 0.4f;
    values.waveG = 0.75f;
    values.waveB = 1;
    // The comparison is exact, so the parser has to give the same float as the compiler does for
    // the literal 0.988f.
    EXPECT_EQ(p.values, values);

    MilkdropShapeDef shape;
    // The joined text below has doubled semicolons because the source lines already end in one and
    // joining adds another. The equation compiler skips the empty statement between them.
    shape.enabled = true;
    shape.sides = 4;
    shape.additive = true;
    shape.numInst = 7;
    shape.rad = 0.18f;
    shape.a = 0.16f;
    shape.r = 0.45f;
    shape.g = 0.8f;
    shape.b = 1;
    shape.borderA = 0.35f;
    shape.borderR = 0.6f;
    shape.borderG = 0.9f;
    shape.borderB = 1;
    shape.thickOutline = true;
    shape.perFrame = "ang = time*0.08 + instance*0.12;;rad = 0.06 + 0.07*instance + 0.05*bass_att;;"
                     "a = 0.22 - 0.02*instance;";
    EXPECT_EQ(p.shapes[0], shape);

    MilkdropWaveDef wave;
    wave.enabled = true;
    wave.samples = 200;
    wave.additive = true;
    wave.a = 0.45f;
    wave.r = 0.5f;
    wave.g = 0.85f;
    wave.b = 1;
    wave.perPoint = "x = 0.5 + (0.35 + value1*0.1)*cos(sample*6.283 + time*0.2);;"
                    "y = 0.5 + (0.35 + value1*0.1)*sin(sample*6.283 + time*0.2);";
    EXPECT_EQ(p.waves[0], wave);
    EXPECT_EQ(p.perFrame, "zoom = 1.05 + 0.05*bass_att;;rot = 0.004*sin(time*0.08);");
    EXPECT_EQ(p.perPixel, "zoom = zoom + pow(rad,2)*0.07;");
    // Slots the preset does not mention must be left as they were, not merely disabled.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(p.shapes[i], MilkdropShapeDef());
        EXPECT_EQ(p.waves[i], MilkdropWaveDef());
    }
}

TEST(MilkdropPresets, TheTwelveBuiltInsCarryTheirLookAndCompile)
{
    // One row for each bundled preset, in the order of the bundled list, since row and preset are
    // paired by index. The sample count belongs to wave slot 0.
    struct Look {
        const char* id;
        const char* name;
        float decay, gamma;
        int waveMode;
        int customWaves; // enabled slots
        int firstWaveSamples;
    };
    const Look looks[] = {
        {"aurora-veil", "Aurora Veil", 0.975f, 1.42f, 0, 1, 360},
        {"pulse-engine", "Pulse Engine", 0.94f, 1.65f, 6, 1, 256},
        {"neon-orbit", "Neon Orbit", 0.978f, 1.38f, 7, 1, 280},
        {"deep-zoom", "Deep Zoom", 0.988f, 1.22f, 1, 1, 200},
        {"bass-flower", "Bass Flower", 0.958f, 1.52f, 0, 1, 240},
        {"glass-tunnel", "Glass Tunnel", 0.97f, 1.4f, 4, 2, 180},
        {"ink-storm", "Ink Storm", 0.93f, 1.75f, 6, 1, 220},
        {"soft-plasma", "Soft Plasma", 0.984f, 1.28f, 2, 1, 320},
        {"hyperdrive", "Hyperdrive", 0.955f, 1.62f, 8, 1, 128},
        {"tidal-warp", "Tidal Warp", 0.976f, 1.36f, 6, 2, 360},
        {"chromatic-heart", "Chromatic Heart", 0.968f, 1.48f, 5, 1, 256},
        {"afterglow", "Afterglow", 0.991f, 1.18f, 2, 1, 400},
    };
    const QList<MilkdropPreset> presets = BundledMilkdropPresets::all();
    // Has to stop the test on a mismatch, because the loop reads `looks` with the index of the
    // preset.
    ASSERT_EQ(presets.size(), std::size(looks));
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const MilkdropPreset& preset = presets[i];
        const Look& look = looks[i];
        // Adds the preset's id to any failure message in this pass of the loop.
        SCOPED_TRACE(look.id);
        EXPECT_EQ(preset.id, look.id);
        EXPECT_EQ(preset.name, look.name);
        EXPECT_EQ(preset.author, "Kavro");
        EXPECT_TRUE(preset.isBundled);
        EXPECT_TRUE(preset.source.startsWith("[preset00]\n"));

        const MilkdropParsedPreset p = MilkdropParser::parse(preset.source);
        EXPECT_EQ(p.values.decay, look.decay);
        EXPECT_EQ(p.values.gamma, look.gamma);
        EXPECT_EQ(p.values.waveMode, look.waveMode);
        // Counts the enabled slots, so a preset that enables one wave too many is caught even if
        // slot 0 looks right.
        EXPECT_EQ(std::count_if(p.waves.begin(), p.waves.end(), [](auto& w) { return w.enabled; }), look.customWaves);
        EXPECT_EQ(p.waves[0].samples, look.firstWaveSamples);
        EXPECT_FALSE(p.perFrame.isEmpty());

        // Every block compiles with one shared table, and every name it reads is one that some block
        // writes or the runtime provides: a typo would read a silent 0.
        MilkdropEquationCompiler compiler;
        // Together with the loop below this gathers 14 blocks: two for the whole preset and three
        // for each of the four slots. Unused ones are empty and compile to nothing.
        QStringList texts = {p.perFrame, p.perPixel};
        for (size_t k = 0; k < 4; ++k)
            texts << p.shapes[k].perFrame << p.waves[k].perFrame << p.waves[k].perPoint;
        for (const QString& text : texts)
            EXPECT_NO_THROW(compiler.compile(text)) << text.toStdString();
        // The check is stricter than it may seem: a name has to be in this list even if a block
        // assigns it before use. A bundled preset that introduces a helper variable therefore
        // needs an entry here.
        const QStringList provided = {"bass", "mid", "treb", "bass_att", "mid_att", "treb_att", "time", "frame",
                                      "x", "y", "rad", "ang", "instance", "num_inst", "sample", "value1", "value2",
                                      "zoom", "rot", "warp", "cx", "cy", "dx", "dy", "r", "g", "b", "a",
                                      "wave_r", "wave_g", "wave_b"};
        // The compiler's table gains names that are read as well as names that are written, so
        // after all the blocks it holds the preset's full vocabulary.
        for (auto slot = compiler.nameSlots.cbegin(); slot != compiler.nameSlots.cend(); ++slot)
            EXPECT_TRUE(provided.contains(slot.key())) << "unknown name " << slot.key().toStdString();
    }
    // Without an author the title is the name alone, with no dash after it.
    EXPECT_EQ(MilkdropPreset({"x", "Glow", "", "", false}).displayTitle(), "Glow");
}
