/*
 * Feeds audio states to the preset runtime and checks the frame it returns: mesh, main wave,
 * custom waves, shapes, motion vectors and particles. Construction parses the preset and compiles
 * its blocks, and each evaluate call then runs them for one frame. A runtime remembers things
 * between calls, namely the previous mesh, the smoothed waveform and the preset's own variables,
 * so most cases build a new one and the tests about memory call the same one repeatedly. Preset
 * positions run from 0 to 1 with y pointing down, while the drawn points run from -1 to 1 with y
 * pointing up, which explains the recurring 2x - 1 and 1 - 2y in the expected values.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropRuntime.h"

#include <cmath>
#include <gtest/gtest.h>

#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropCompileError.h"

using namespace kavro;

namespace {

MilkdropPreset runtimeTestPreset(const QString& source)
{
    return {QStringLiteral("test"), QStringLiteral("Test"), QString(), source, false};
}

// Presets here start with no warp, so the mesh alone shows zoom, rotation and the rest.
MilkdropRuntime runtimeWithLines(const QString& lines)
{
    // The caller's lines come after these, and the later of two equal keys wins, so a test that
    // wants warp can simply set it again.
    return MilkdropRuntime(runtimeTestPreset(QStringLiteral("[preset00]\nwarp=0\n") + lines));
}

// By default the sound is 576 silent samples with an empty spectrum. The empty spectrum matters:
// it switches the particles off, so a test that wants them has to pass one.
VisualizerAudioState runtimeAudio(QList<float> waveform = QList<float>(576, 0.0f), QList<float> spectrum = {})
{
    VisualizerAudioState state;
    state.waveform = std::move(waveform);
    state.spectrum = std::move(spectrum);
    return state;
}

MilkdropPreset bundledForRuntime(const QString& id)
{
    for (const MilkdropPreset& p : BundledMilkdropPresets::all())
        if (p.id == id)
            return p;
    // Keeps the test running with an empty preset, so the failure above names the missing id.
    ADD_FAILURE() << "no built-in preset " << id.toStdString();
    return {};
}

// A NaN or an infinity in either coordinate fails it. It is a plain function so that std::all_of
// can take it directly.
bool runtimePointFinite(VisualizerPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

TEST(MilkdropRuntime, MeshIsAUniformGridWhoseUvsFollowZoomRotationAndTranslation)
{
    struct Case { const char* lines; VisualizerPoint topLeftUV; };
    const float half = 0.5f;
    // The top-left vertex starts at uv (0, 0), which is (-0.5, -0.5) from the centre. A zoom of 2
    // makes that (-1, -1) and so uv (-0.5, -0.5). A quarter turn then takes (-1, -1) to (1, -1),
    // which is uv (1.5, -0.5). The shift by dx and dy is added at the end, and sx stretches the x
    // distance alone.
    const Case cases[] = {
        {"", {0, 0}},
        {"zoom=2", {-half, -half}},                // zoom multiplies the distance from the centre
        {"zoom=2\nrot=1.5707963", {1.5f, -half}}, // then rotates counter-clockwise
        {"dx=0.1\ndy=-0.2", {0.1f, -0.2f}},
        {"sx=2", {-half, 0}},
        {"cx=0\ncy=0\nzoom=3", {0, 0}},            // the top-left corner is the centre itself
    };
    for (const Case& c : cases) {
        // A new runtime for each case keeps the smoothing with an earlier mesh out of the numbers.
        MilkdropRuntime r = runtimeWithLines(QString::fromLatin1(c.lines));
        const VisualizerMeshFrame frame = r.evaluate(runtimeAudio(), 0);
        ASSERT_EQ(frame.columns, 80);
        ASSERT_EQ(frame.rows, 60);
        ASSERT_EQ(frame.positions.size(), 4800);
        ASSERT_EQ(frame.uvs.size(), 4800);
        EXPECT_NEAR(frame.uvs[0].x, c.topLeftUV.x, 1e-5f) << c.lines;
        EXPECT_NEAR(frame.uvs[0].y, c.topLeftUV.y, 1e-5f) << c.lines;
    }
    const VisualizerMeshFrame frame = runtimeWithLines({}).evaluate(runtimeAudio(), 0);
    EXPECT_EQ(frame.positions[0], (VisualizerPoint{-1, 1}));
    EXPECT_EQ(frame.positions[79], (VisualizerPoint{1, 1}));
    // Vertices are stored row by row, so index 80 starts the second row. Sixty rows span a height
    // of 2 with 59 gaps between them.
    EXPECT_EQ(frame.positions[80], (VisualizerPoint{-1, 1 - 2.0f / 59}));
    EXPECT_EQ(frame.positions[4799], (VisualizerPoint{1, -1}));
}

TEST(MilkdropRuntime, OutOfRangeMeshSettingsActAsTheirFloors)
{
    // Each pair must give the same uvs: the first value is below the floor the second names.
    struct Case { const char* below; const char* atFloor; };
    // The exponent pair sets zoom to 1.5 because a zoom of 1 gives the same result under any
    // exponent, and the warp pair turns warp back on because its scale has no effect without it.
    const Case cases[] = {
        {"zoom=0", "zoom=0.02"},
        {"zoom=-3", "zoom=0.02"},
        {"zoom=1.5\nfZoomExponent=0.001", "zoom=1.5\nfZoomExponent=0.01"},
        {"warp=1\nfWarpScale=0.01", "warp=1\nfWarpScale=0.15"},
    };
    VisualizerAudioState moving = runtimeAudio();
    // A time other than 0 keeps the warp pair from being compared at a special starting moment.
    moving.time = 3.7f;
    for (const Case& c : cases) {
        const VisualizerMeshFrame a = runtimeWithLines(QString::fromLatin1(c.below)).evaluate(moving, 0);
        const VisualizerMeshFrame b = runtimeWithLines(QString::fromLatin1(c.atFloor)).evaluate(moving, 0);
        // Both sides go through the same arithmetic once the floor applies, so the uvs can be
        // compared exactly.
        EXPECT_EQ(a.uvs, b.uvs) << c.below;
    }
}

TEST(MilkdropRuntime, PerVertexEquationsShapeTheMeshButNeverTheFrameValues)
{
    // Three presets with the same frame zoom of 1.2: one without per-vertex code, one that adds x
    // to the zoom, and one that only overwrites the radius.
    MilkdropRuntime plain = runtimeWithLines(QStringLiteral("per_frame_1=zoom = 1.2"));
    MilkdropRuntime perVertex = runtimeWithLines(QStringLiteral("per_frame_1=zoom = 1.2\nper_pixel_1=zoom = zoom + x"));
    MilkdropRuntime radius = runtimeWithLines(QStringLiteral("per_frame_1=zoom = 1.2\nper_pixel_1=rad = 5"));
    const VisualizerMeshFrame a = plain.evaluate(runtimeAudio(), 0);
    const VisualizerMeshFrame b = perVertex.evaluate(runtimeAudio(), 0);
    const VisualizerMeshFrame c = radius.evaluate(runtimeAudio(), 0);
    // The per-vertex block writes zoom at every vertex, yet the frame still reports the value from
    // the per-frame block.
    EXPECT_FLOAT_EQ(b.values.zoom, 1.2f);
    EXPECT_EQ(a.uvs[0], b.uvs[0]);   // x = 0 in the first column
    EXPECT_NE(a.uvs[79], b.uvs[79]); // x = 1 in the last
    EXPECT_EQ(a.uvs, c.uvs);         // the zoom exponent keeps the radius it was given
}

TEST(MilkdropRuntime, MeshIsSmoothedWithThePreviousFrameExceptAfterAReset)
{
    // zoom follows the frame counter: 2 on the first frame, 3 on the second.
    MilkdropRuntime r = runtimeWithLines(QStringLiteral("per_frame_1=zoom = 1 + frame"));
    VisualizerAudioState state = runtimeAudio();
    const auto uvOf = [](float zoom) { return 0.5f - 0.5f * zoom; }; // the top-left vertex
    state.frame = 1;
    EXPECT_NEAR(r.evaluate(state, 0).uvs[0].x, uvOf(2), 1e-5f);
    state.frame = 2;
    // The new mesh counts for 0.68 and the old one for 0.32. With uvOf(2) = -0.5 and uvOf(3) = -1
    // the expected value is -0.16 - 0.68 = -0.84.
    EXPECT_NEAR(r.evaluate(state, 0).uvs[0].x, 0.32f * uvOf(2) + 0.68f * uvOf(3), 1e-5f);
    r.reset();
    // The state still says frame 2, so zoom is 3 again. Without the old mesh to blend in, the
    // value is the full -1.
    EXPECT_NEAR(r.evaluate(state, 0).uvs[0].x, uvOf(3), 1e-5f);
}

TEST(MilkdropRuntime, FrameValuesComeFromThePerFrameResultWithTheirClampsAndGuards)
{
    // One preset collects the cases: values beyond their range, values with no integer form, names
    // the equations may set without effect, and a variable that adds to itself. The plain settings
    // at the end supply the starting values.
    MilkdropRuntime r = runtimeWithLines(QStringLiteral(
        "per_frame_1=wave_r = 2; wave_g = -1; ob_size = -0.5; ib_r = 7; mv_a = 3; ob_a = ob_a + 0.25;\n"
        "per_frame_2=zoom = zoom + 1; wave_brighten = 0; wave_mode = pow(10, 100); echo_orient = pow(-1, 0.5);\n"
        "per_frame_3=warpanimspeed = 9; sx = 4; darken_center = 2\n"
        "zoom=1.1\nwave_b=0.5\nbMaximizeWaveColor=1"));
    // Two frames are needed to tell a variable that is reset for each frame from one that keeps
    // its last value.
    const VisualizerMeshFrame first = r.evaluate(runtimeAudio(), 0);
    const VisualizerMeshFrame second = r.evaluate(runtimeAudio(), 0);
    const MilkdropPresetValues& v = second.values;
    EXPECT_FLOAT_EQ(v.waveR, 1);
    EXPECT_FLOAT_EQ(v.waveG, 0);
    EXPECT_FLOAT_EQ(v.obSize, 0);
    EXPECT_FLOAT_EQ(v.ibR, 1);
    EXPECT_FLOAT_EQ(v.mvA, 3);                 // alphas are not clamped
    EXPECT_EQ(v.waveMode, 0);                  // infinity has no integer
    EXPECT_EQ(v.echoOrient, 0);                // nor NaN
    EXPECT_TRUE(v.darkenCenter);
    EXPECT_TRUE(v.waveBrighten);               // only the preset's own flag counts
    EXPECT_FLOAT_EQ(v.warpAnimSpeed, 1);       // taken from the preset, not the equations
    EXPECT_FLOAT_EQ(v.sx, 1);
    // zoom is rewritten from the preset every frame; ob_a carries over and accumulates.
    EXPECT_FLOAT_EQ(first.values.zoom, 2.1f);
    // Were zoom carried over as ob_a is, the second frame would give 3.1.
    EXPECT_FLOAT_EQ(v.zoom, 2.1f);
    EXPECT_FLOAT_EQ(first.values.obA, 0.25f);
    EXPECT_FLOAT_EQ(v.obA, 0.5f);
    // The wave colour is brightened to its largest component: (1, 0, 0.5) stays as it is.
    EXPECT_FLOAT_EQ(second.waveColor.r, 1);
    EXPECT_FLOAT_EQ(second.waveColor.b, 0.5f);
}

TEST(MilkdropRuntime, ResetRestartsPresetVariablesAndTheWaveSmoothing)
{
    // `counter` belongs to the preset and is not reported in the frame, so it is copied to rot,
    // where the test can read it. It starts at 0 and therefore counts the frames.
    MilkdropRuntime r = runtimeWithLines(QStringLiteral("per_frame_1=counter = counter + 1; rot = counter\n"
                                               "nWaveMode=2\nfWaveSmoothing=0.5\nfWaveScale=1"));
    EXPECT_FLOAT_EQ(r.evaluate(runtimeAudio(QList<float>(8, 0.4f)), 0).values.rot, 1);
    // Smoothed: half the stored 0.4 and half the new 0; the wave's y is 0.5 x scale x sample.
    const VisualizerMeshFrame second = r.evaluate(runtimeAudio(QList<float>(8, 0.0f)), 0);
    EXPECT_FLOAT_EQ(second.values.rot, 2);
    EXPECT_NEAR(second.wavePoints[0].y, 0.5f * 0.2f, 1e-6f);
    r.reset();
    const VisualizerMeshFrame afterReset = r.evaluate(runtimeAudio(QList<float>(8, 0.0f)), 0);
    // The counter is back at 0 before this frame, so it shows 1 and not 3.
    EXPECT_FLOAT_EQ(afterReset.values.rot, 1);
    // The waveform history is gone too. Any trace of the earlier 0.4 would lift this point above
    // 0.
    EXPECT_NEAR(afterReset.wavePoints[0].y, 0, 1e-6f);
}

TEST(MilkdropRuntime, MainWavePointCountsByModeAndSampleCount)
{
    struct Case { int mode; int samples; qsizetype spectrum; qsizetype points; };
    // Densifying puts one point between each pair of neighbours, so n points become 2n - 1: 64
    // give 127, 128 give 255, and the 578 of a closed mode 0 wave give 1155. Lines of three points
    // or fewer stay as they are, while the four points of mode 4 already become 7.
    const Case cases[] = {
        {0, 576, 0, 1155}, {1, 576, 0, 1155}, {4, 576, 0, 1151}, {2, 576, 0, 1151}, {7, 576, 0, 1153},
        {8, 576, 576, 255}, // 128 spectrum points, open
        {8, 576, 0, 15},    // an empty spectrum reads as 8 silent points
        {0, 1, 0, 3},       // two points from the one sample plus the first again: too few to densify
        {1, 1, 0, 3},       {2, 1, 0, 2}, {3, 1, 0, 2}, {5, 1, 0, 2}, {6, 1, 0, 2}, {7, 1, 0, 2},
        {4, 1, 0, 7},       // mode 4 always has two halves of at least 2
        {6, 0, 0, 127},     // no waveform: 64 zeros
        {-3, 576, 0, 1153}, // the tilted line, closed like every mode below 2
    };
    for (const Case& c : cases) {
        MilkdropRuntime r = runtimeWithLines(QStringLiteral("nWaveMode=%1").arg(c.mode));
        const VisualizerMeshFrame frame =
            r.evaluate(runtimeAudio(QList<float>(c.samples, 0.1f), QList<float>(c.spectrum, 0.5f)), 0);
        EXPECT_EQ(frame.wavePoints.size(), c.points) << "mode " << c.mode << ", " << c.samples << " samples";
    }
}

TEST(MilkdropRuntime, MainWaveScaleFloorAndAlphaRange)
{
    // Mode 2: y = wave_y's centre + 0.5 x scale x sample; a scale below 0.12 counts as 0.12.
    const auto firstY = [](const char* lines, float treb, float* alpha) {
        MilkdropRuntime r = runtimeWithLines(QStringLiteral("nWaveMode=2\n") + QString::fromLatin1(lines));
        VisualizerAudioState state = runtimeAudio(QList<float>(16, 1.0f));
        state.treb = treb;
        const VisualizerMeshFrame frame = r.evaluate(state, 0);
        *alpha = frame.waveColor.a;
        return frame.wavePoints[0].y;
    };
    float alpha = 0;
    // An unlimited scale of 0.01 would give a height of 0.005, and the floor makes it 0.06. The
    // alpha of 0 comes out as 0.05, so the main wave does not vanish entirely.
    EXPECT_NEAR(firstY("fWaveScale=0.01\nfWaveAlpha=0", 0, &alpha), 0.5f * 0.12f, 1e-6f);
    EXPECT_FLOAT_EQ(alpha, 0.05f);
    // The extreme treble drives alpha to its upper limit of 1.45, while the height depends on the
    // scale alone.
    EXPECT_NEAR(firstY("fWaveScale=2\nfWaveAlpha=1", 100, &alpha), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(alpha, 1.45f);
    firstY("fWaveAlpha=0.5", 1, &alpha);
    // Treble raises alpha: at a level of 1, the preset's 0.5 becomes 0.62.
    EXPECT_FLOAT_EQ(alpha, 0.62f);
}

TEST(MilkdropRuntime, ShapesByInstanceWithAlphaThresholdAndClamps)
{
    struct Case { const char* equations; qsizetype count; int sides; float alpha; };
    // An instance is drawn only if its alpha is above 0.02, so exactly 0.02 draws none and 0.021
    // draws all three. The test is made for each instance, as the last row shows, where instance 1
    // alone is left out. Alpha stops at 1.4. Sides are cut to a whole number and then held within
    // 3..64, so 2.9 becomes 2 and then 3.
    const Case cases[] = {
        {"a = 0.02", 0, 0, 0},
        {"a = 0.021", 3, 4, 0.021f},
        {"a = 3", 3, 4, 1.4f},
        {"a = 1; sides = 2.9", 3, 3, 1},
        {"a = 1; sides = 100", 3, 64, 1},
        {"a = 1; sides = pow(10, 100)", 3, 3, 1}, // no integer: read as 0, then clamped
        {"a = if(equal(instance, 1), 0, 1)", 2, 4, 1},
    };
    for (const Case& c : cases) {
        MilkdropRuntime r = runtimeWithLines(QStringLiteral("shapecode_0_enabled=1\nshapecode_0_num_inst=3\n"
                                                   "shape_0_per_frame1=%1").arg(QString::fromLatin1(c.equations)));
        const VisualizerMeshFrame frame = r.evaluate(runtimeAudio(), 0);
        ASSERT_EQ(frame.shapes.size(), c.count) << c.equations;
        // With no shapes in the frame there is no first one to inspect.
        if (c.count == 0)
            continue;
        EXPECT_EQ(frame.shapes[0].sides, c.sides) << c.equations;
        EXPECT_FLOAT_EQ(frame.shapes[0].color.a, c.alpha) << c.equations;
    }

    MilkdropRuntime r = runtimeWithLines(QStringLiteral(
        "shapecode_0_enabled=1\nshapecode_0_num_inst=2\nshapecode_0_x=0.25\nshapecode_0_y=0.75\n"
        "shapecode_0_rad=0.001\nshapecode_0_a=1\nshapecode_0_r2=2\nshapecode_0_a2=5\nshapecode_0_thickOutline=1\n"
        "shape_0_per_frame1=additive = instance; ang = num_inst\n"
        "shapecode_2_enabled=1\nshapecode_2_a=1\nshapecode_2_additive=1\n"));
    const VisualizerMeshFrame frame = r.evaluate(runtimeAudio(), 0);
    ASSERT_EQ(frame.shapes.size(), 3); // slot 0's two instances, then slot 2
    const VisualizerShape& s = frame.shapes[0];
    // Preset x = 0.25 becomes 2 x 0.25 - 1 = -0.5, and y = 0.75 becomes 1 - 2 x 0.75 = -0.5,
    // flipped because the drawn y axis points up.
    EXPECT_EQ(s.center, (VisualizerPoint{-0.5f, -0.5f}));
    // The preset asks for 0.001, and the radius does not go below 0.01.
    EXPECT_FLOAT_EQ(s.radius, 0.01f);
    EXPECT_FLOAT_EQ(s.angle, 2);
    // r2 = 2 is limited to 1 and a2 = 5 to 1.4. Green and blue are the defaults of the second
    // colour.
    EXPECT_EQ(s.innerColor, (VisualizerColor{1, 1, 0, 1.4f}));
    EXPECT_TRUE(s.thickOutline);
    // `additive` was set to the instance number, so it is off for instance 0 and on for instance
    // 1. Slot 2 has no equations and takes the flag from its setting.
    EXPECT_FALSE(s.additive);
    EXPECT_TRUE(frame.shapes[1].additive);
    EXPECT_TRUE(frame.shapes[2].additive);
}

TEST(MilkdropRuntime, CustomWavesClampTheirSampleCountAndKeepTheirPerFrameColour)
{
    // A count of -1 marks a wave that must not be drawn at all.
    struct Case { const char* perFrame; qsizetype points; };
    const Case cases[] = {
        {"samples = 4", 15},          // 8 samples, densified as an open line
        {"samples = 1000", 1023},     // 512
        {"samples = pow(-1, 0.5)", 15}, // NaN: read as 0, clamped to 8
        {"a = 0.02", -1},             // draws nothing
    };
    for (const Case& c : cases) {
        MilkdropRuntime r = runtimeWithLines(QStringLiteral("wavecode_1_enabled=1\nwave_1_per_frame1=%1")
                                        .arg(QString::fromLatin1(c.perFrame)));
        const VisualizerMeshFrame frame = r.evaluate(runtimeAudio(), 0);
        // A wave below the alpha threshold leaves no empty stroke behind: the list itself is
        // empty.
        if (c.points < 0) {
            EXPECT_TRUE(frame.customWaves.isEmpty()) << c.perFrame;
            continue;
        }
        ASSERT_EQ(frame.customWaves.size(), 1) << c.perFrame;
        EXPECT_EQ(frame.customWaves[0].points.size(), c.points) << c.perFrame;
    }

    // Without per-point equations a point is (x, 0.5 + 0.22 x scaling x value1) in preset space;
    // colours set per point never reach the stroke, the per-frame ones do.
    MilkdropRuntime r = runtimeWithLines(QStringLiteral(
        "wavecode_0_enabled=1\nwavecode_0_samples=8\nwavecode_0_scaling=2\nwavecode_0_bSpectrum=1\n"
        "wave_0_per_frame1=g = 0.25; a = 7\n"
        "wavecode_3_enabled=1\nwavecode_3_samples=8\nwave_3_per_point1=r = 0; y = value2\nwavecode_3_sep=2\n"
        "wavecode_2_enabled=1\nwavecode_2_samples=8\nwave_2_per_point1=y = value2\nwavecode_2_sep=99999999999\n"));
    QList<float> spectrum(8, 0.0f);
    // A single peak at index 3 identifies the source: slot 0 asked for the spectrum, so its point
    // 3 has to rise while the waveform ramp is ignored.
    spectrum[3] = 1;
    const QList<float> ramp{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const VisualizerMeshFrame frame = r.evaluate(runtimeAudio(ramp, spectrum), 0);
    // Strokes come in slot order, whatever the order of the lines: index 0 is slot 0, index 1 is
    // slot 2 and index 2 is slot 3.
    ASSERT_EQ(frame.customWaves.size(), 3);
    const VisualizerStroke& spectral = frame.customWaves[0];
    // Original point k sits at index 2k once the line is densified, so point 3 is found at 6. Its
    // preset height is 0.5 + 0.44 = 0.94, which is drawn at 1 - 1.88 = -0.88.
    EXPECT_NEAR(spectral.points[6].y, 1 - 2 * (0.5f + 0.22f * 2), 1e-6f); // point 3, after densifying
    EXPECT_NEAR(spectral.points[6].x, 2 * 3.0f / 7 - 1, 1e-6f);
    // The per-frame alpha of 7 is limited to 1.4, and red and blue keep their defaults.
    EXPECT_EQ(spectral.color, (VisualizerColor{1, 0.25f, 1, 1.4f}));
    EXPECT_TRUE(spectral.additive);
    // value2 is the sample sep places on, stopping at the last one (however large sep is).
    EXPECT_NEAR(frame.customWaves[1].points[0].y, 1 - 2 * 0.7f, 1e-6f);
    const VisualizerStroke& perPoint = frame.customWaves[2];
    // The per-point block sets r to 0, but the stroke has one colour and takes it from before the
    // points are computed.
    EXPECT_FLOAT_EQ(perPoint.color.r, 1);
    // With sep = 2 the first point reads the ramp at index 2, which is 0.2.
    EXPECT_NEAR(perPoint.points[0].y, 1 - 2 * 0.2f, 1e-6f);
}

TEST(MilkdropRuntime, MotionVectorGridRoundsClipsAndTicks)
{
    struct Case { const char* lines; qsizetype points; };
    // Each vector adds two points, its start and its end, so the count is columns x rows x 2. The
    // column count 2.5 is rounded to 3, giving 3 x 2 x 2 = 12. In the third row the four columns
    // sit at 0.125, 0.375, 0.625 and 0.875 plus the shift of 0.6, and the two beyond 1 are
    // dropped, which leaves 2 x 2 x 2 = 8.
    const Case cases[] = {
        {"mv_a=0.02", 0},
        {"mv_a=1\nmv_x=2.5\nmv_y=2", 12},            // 3 x 2 grid
        {"mv_a=1\nmv_x=4\nmv_y=2\nmv_dx=0.6", 8},    // u = 0.725 and 0.975 stay, 1.225 and 1.475 go
        {"mv_a=1\nmv_x=1000\nmv_y=-5", 2 * 48 * 2},  // clamped to 48 x 2
        {"mv_a=1\nmv_x=pow\nmv_y=3", 2 * 2 * 3},     // not a number: 0, clamped to 2
    };
    for (const Case& c : cases) {
        MilkdropRuntime r = runtimeWithLines(QString::fromLatin1(c.lines));
        EXPECT_EQ(r.evaluate(runtimeAudio(), 0).motionVectorPoints.size(), c.points) << c.lines;
    }
    // Without motion each vector is a short upward tick of 0.025 x length.
    MilkdropRuntime still = runtimeWithLines(QStringLiteral("mv_a=1\nmv_x=4\nmv_y=2\nmv_dx=0.6\nmv_l=2"));
    const QList<VisualizerPoint> vectors = still.evaluate(runtimeAudio(), 0).motionVectorPoints;
    // The first vector starts at the shifted first column, 0.125 + 0.6 = 0.725, and in the upper
    // of two rows, at 0.25.
    EXPECT_NEAR(vectors[0].x, 2 * 0.725f - 1, 1e-5f);
    EXPECT_NEAR(vectors[0].y, 1 - 2 * 0.25f, 1e-5f);
    // The length setting of 2 is expected to act as 1.8, which makes the tick 0.045 high.
    EXPECT_NEAR(vectors[1].y - vectors[0].y, 0.025f * 1.8f, 1e-5f);
    EXPECT_FLOAT_EQ(vectors[1].x, vectors[0].x);
}

TEST(MilkdropRuntime, ParticlesRingTheCentreOnlyWithASpectrum)
{
    MilkdropRuntime r = runtimeWithLines({});
    // The same runtime is used again below, so an empty result in one frame does not keep
    // particles out of a later one.
    EXPECT_TRUE(r.evaluate(runtimeAudio(), 0).particles.isEmpty());
    VisualizerAudioState state = runtimeAudio(QList<float>(576, 0.0f), QList<float>(576, 0.5f));
    state.time = 2;
    state.treb = 1;
    const VisualizerMeshFrame frame = r.evaluate(state, 0);
    ASSERT_EQ(frame.particles.size(), 96);
    const VisualizerParticle& first = frame.particles[0];
    // For a flat spectrum of 0.5 at time 2 the first particle's angle is 2 x 0.355 = 0.71 and its
    // radius is 0.36 + 0.12 = 0.48.
    const float angle = 2 * (0.35f * 0.5f + 0.18f);
    const float radius = 0.72f * 0.5f + 0.12f;
    EXPECT_NEAR(first.position.x, std::cos(angle) * radius, 1e-5f);
    // y uses a different factor and a shifted angle, so the particles follow a skewed oval and not
    // a circle.
    EXPECT_NEAR(first.position.y, 0.86f * std::sin(0.97f * angle + 0.4f) * radius, 1e-5f);
    EXPECT_FLOAT_EQ(first.size, 2 + 7.5f * 0.5f + 2.2f);
    // Particle alpha scales with that of the main wave, so a fainter wave dims the particles as
    // well.
    EXPECT_FLOAT_EQ(first.color.a, frame.waveColor.a * (0.18f + 0.55f * 0.5f));
    EXPECT_EQ(frame.spectrumBars.size(), 96);
}

TEST(MilkdropRuntime, ACompileErrorInAnyBlockStopsConstruction)
{
    // One faulty text for each kind of block. The shape and the wave are never enabled, and
    // construction must still throw, so a disabled slot is compiled too.
    const char* texts[] = {"per_frame_1=zoom = foo(1)", "per_pixel_1=zoom = (1", "shape_3_per_frame1=a 1",
                           "wave_2_per_point1=y = sigmoid(1, 2)"};
    for (const char* text : texts)
        EXPECT_THROW(runtimeWithLines(QString::fromLatin1(text)), MilkdropCompileError) << text;
}

TEST(MilkdropRuntime, DeepZoomEvaluatesToAFiniteFullFrame)
{
    MilkdropRuntime r(bundledForRuntime(QStringLiteral("deep-zoom")));
    QList<float> wave, spectrum;
    // The sine gives a lively waveform that stays within 0.7, and the spectrum falls steadily from
    // 1 to 1/576, so no value is zero.
    for (int k = 0; k < 576; ++k) {
        wave.append(0.7f * std::sin(float(k) * 0.1f));
        spectrum.append(float(576 - k) / 576);
    }
    VisualizerAudioState state = runtimeAudio(wave, spectrum);
    VisualizerMeshFrame frame;
    // The first frame has nothing to be smoothed with, so further frames are needed to bring the
    // mesh and waveform history into play.
    for (int i = 0; i < 3; ++i) {
        state.time = float(i) / 60;
        state.bassAtt = 1.2f;
        frame = r.evaluate(state, 0);
    }
    EXPECT_EQ(frame.uvs.size(), 4800);
    EXPECT_TRUE(std::all_of(frame.uvs.cbegin(), frame.uvs.cend(), runtimePointFinite));
    EXPECT_EQ(frame.values.waveMode, 1);
    // Comes from the preset's per-frame line with bass_att = 1.2, that is 1.11, and not from its
    // zoom setting of 1.055.
    EXPECT_FLOAT_EQ(frame.values.zoom, 1.05f + 0.05f * 1.2f);
    EXPECT_EQ(frame.wavePoints.size(), 1155);
    // All seven instances are drawn: the faintest, number 6, has alpha 0.22 - 0.12 = 0.1, well
    // above the threshold.
    ASSERT_EQ(frame.shapes.size(), 7);
    EXPECT_TRUE(frame.shapes[0].thickOutline);
    // The shape's own equation with instance = 6 gives 0.06 + 0.42 + 0.06 = 0.54.
    EXPECT_NEAR(frame.shapes[6].radius, 0.06f + 0.07f * 6 + 0.05f * 1.2f, 1e-5f);
    ASSERT_EQ(frame.customWaves.size(), 1);
    // The preset's 200 samples are densified as an open line, 2 x 200 - 1.
    EXPECT_EQ(frame.customWaves[0].points.size(), 399);
    EXPECT_TRUE(std::all_of(frame.customWaves[0].points.cbegin(), frame.customWaves[0].points.cend(), runtimePointFinite));
    EXPECT_EQ(frame.particles.size(), 96);
}
