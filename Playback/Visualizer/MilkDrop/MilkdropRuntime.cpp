/*
 * Evaluates one preset against the audio of one frame and returns the mesh, lines, shapes and
 * particles to draw. The constructor compiles the preset's equation blocks against one slot table.
 * On each call, evaluate loads audio and preset values into m_vars, runs the per-frame block
 * there, and derives the outputs from the result. Blocks that run per vertex, shape instance,
 * custom wave or wave point work on copies in m_local and m_point, so their writes never reach
 * m_vars. The variables, the previous texture coordinates and the smoothed waves carry over
 * between calls, so frames must be evaluated in order until reset clears them.
 */
#include "Playback/Visualizer/MilkDrop/MilkdropRuntime.h"

#include <algorithm>
#include <cmath>

#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"
#include "Playback/Visualizer/MilkDrop/MilkdropParser.h"

namespace kavro {

namespace {

// The built-in variables: a name's slot is its place in this list (q1 ... q32 follow at 92).
enum Slot : int {
    sBass, sMid, sTreb, sBassAtt, sMidAtt, sTrebAtt, sTime, sFrame, sFps, sProgress,
    sX, sY, sRad, sAng,
    sR, sG, sB, sA, sR2, sG2, sB2, sA2, sBorderR, sBorderG, sBorderB, sBorderA, sSides, sAdditive,
    sInstance, sNumInst,
    sSample, sValue1, sValue2, sSamples, sScaling, sSmoothing,
    sDecay, sGamma, sEchoZoom, sEchoAlpha, sEchoOrient, sWaveMode, sWaveAdditive, sWaveUsedots,
    sWaveThick, sWaveBrighten, sWrap, sDarkenCenter, sBrighten, sDarken, sSolarize, sInvert, sWaveA,
    sWaveScale, sWaveSmoothing, sWaveMystery, sWarpAnimSpeed, sWarpScale, sZoom, sZoomExp, sRot, sCx,
    sCy, sDx, sDy, sSx, sSy, sWarp, sWaveR, sWaveG, sWaveB, sWaveX, sWaveY, sObSize, sObR, sObG, sObB,
    sObA, sIbSize, sIbR, sIbG, sIbB, sIbA, sMvX, sMvY, sMvDx, sMvDy, sMvL, sMvR, sMvG, sMvB, sMvA,
    sQ1,
    sSeedCount = sQ1 + 32,
};
// Fixes the positions of three entries, so adding or removing a name before them fails to compile.
// It does not notice two entries that changed places.
static_assert(sDecay == 36 && sQ1 == 92 && sSeedCount == 124);

// Must stay in the order of Slot, because seedNames pairs the two by index. A surplus name breaks
// the array bound, but a missing one would shift the later names and leave a null pointer at the
// end.
constexpr const char* kSeedNames[sQ1] = {
    "bass", "mid", "treb", "bass_att", "mid_att", "treb_att", "time", "frame", "fps", "progress",
    "x", "y", "rad", "ang",
    "r", "g", "b", "a", "r2", "g2", "b2", "a2", "border_r", "border_g", "border_b", "border_a", "sides",
    "additive", "instance", "num_inst",
    "sample", "value1", "value2", "samples", "scaling", "smoothing",
    "decay", "gamma", "echo_zoom", "echo_alpha", "echo_orient", "wave_mode", "wave_additive",
    "wave_usedots", "wave_thick", "wave_brighten", "wrap", "darken_center", "brighten", "darken",
    "solarize", "invert", "wave_a", "wave_scale", "wave_smoothing", "wave_mystery", "warpanimspeed",
    "warpscale", "zoom", "zoomexp", "rot", "cx", "cy", "dx", "dy", "sx", "sy", "warp", "wave_r",
    "wave_g", "wave_b", "wave_x", "wave_y", "ob_size", "ob_r", "ob_g", "ob_b", "ob_a", "ib_size", "ib_r",
    "ib_g", "ib_b", "ib_a", "mv_x", "mv_y", "mv_dx", "mv_dy", "mv_l", "mv_r", "mv_g", "mv_b", "mv_a",
};

constexpr float kPi = VisualizerGeometry::kPi;
constexpr int kMeshSize = MilkdropRuntime::meshColumns * MilkdropRuntime::meshRows;

float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

float flag(bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

// Preset space (y down, 0 ... 1) to clip space (y up, -1 ... 1).
VisualizerPoint toClip(float x, float y) noexcept
{
    // For example (0, 0) becomes (-1, 1) and (0.5, 0.5) becomes (0, 0). Nothing is clamped, so
    // points outside 0 ... 1 land outside the visible square.
    return {2 * x - 1, 1 - 2 * y};
}

// The temporal smoothing the main wave and the custom waves share: a new length restarts it.
void smoothInto(QList<float>& stored, const QList<float>& samples, float amount)
{
    // On the first frame and after a reset the store is empty, so the samples are taken over
    // unsmoothed.
    if (stored.size() != samples.size()) {
        stored = samples;
        return;
    }
    // The cap of 0.98 lets at least 2% of each new sample through, so the wave cannot freeze. An
    // amount of 0.9 keeps 90% of the stored value and adds 10% of the new one.
    const float a = std::clamp(amount, 0.0f, 0.98f);
    // After the assignment above, the store can still share its data with the caller's list;
    // data() detaches it first, so the caller's samples stay unchanged.
    float* s = stored.data();
    for (qsizetype k = 0; k < samples.size(); ++k)
        s[k] = a * s[k] + (1 - a) * samples[k];
}

} // namespace

// Parses and compiles once; evaluate then only runs the finished programs. The tables can be sized
// only after the last block has been compiled.
MilkdropRuntime::MilkdropRuntime(MilkdropPreset preset) : m_preset(std::move(preset))
{
    const MilkdropParsedPreset parsed = MilkdropParser::parse(m_preset.source);
    m_base = parsed.values;
    m_shapeDefs = parsed.shapes;
    m_waveDefs = parsed.waves;

    // One compiler state for every block, so a name has one slot in all of them.
    MilkdropEquationCompiler compiler(seedNames());
    m_perFrame = compiler.compile(parsed.perFrame);
    m_perPixel = compiler.compile(parsed.perPixel);
    for (size_t i = 0; i < m_shapeDefs.size(); ++i)
        m_shapePrograms[i] = compiler.compile(m_shapeDefs[i].perFrame);
    for (size_t i = 0; i < m_waveDefs.size(); ++i) {
        m_customWaveFramePrograms[i] = compiler.compile(m_waveDefs[i].perFrame);
        m_customWavePointPrograms[i] = compiler.compile(m_waveDefs[i].perPoint);
    }
    // Collects each slot the per-vertex block assigns, once. buildMesh restores exactly these
    // after each vertex, so a slot missing here would leak its value into the next vertex.
    for (const MilkdropOp& op : m_perPixel.ops) {
        if (op.kind == MilkdropOp::Kind::storeVar && !m_perPixelWrites.contains(op.slot))
            m_perPixelWrites.append(op.slot);
    }
    // Read after all blocks are compiled, so that names first met in the last block are included.
    m_nameMap = compiler.nameSlots;
    // The Slot constants index this table without a bounds check, so it must cover all 124 seeded
    // slots as well as the preset's own variables. With nextSlot at 124 it holds 132 floats.
    m_vars = QList<float>(std::max(compiler.nextSlot + 8, 64), 0.0f);
    writeBase(m_vars);
    // Scratch tables of their own (not sharing m_vars), so taking their data never detaches.
    m_local = QList<float>(m_vars.size(), 0.0f);
    m_point = QList<float>(m_vars.size(), 0.0f);
}

QHash<QString, int> MilkdropRuntime::seedNames()
{
    QHash<QString, int> names;
    names.reserve(sSeedCount);
    for (int i = 0; i < sQ1; ++i)
        names.insert(QString::fromLatin1(kSeedNames[i]), i);
    // q1 gets slot 92 and q32 slot 123, the last seeded one.
    for (int q = 1; q <= 32; ++q)
        names.insert(QStringLiteral("q%1").arg(q), sQ1 + q - 1);
    return names;
}

// Returns to the state after construction but keeps the compiled programs and the slot map. The
// scratch tables need no clearing, since they are overwritten from m_vars before each use.
void MilkdropRuntime::reset()
{
    m_frameCount = 0;
    m_smoothedWave.clear();
    m_delayedWave.clear();
    m_prevUVs.clear();
    for (QList<float>& smoothed : m_customWaveSmoothed)
        smoothed.clear();
    // Also wipes the values that the preset's own variables built up over earlier frames. The
    // preset values must be written again afterwards, because evaluate renews only part of them.
    m_vars.fill(0.0f);
    writeBase(m_vars);
}

// Runs only at construction and on reset. A slot written here but not in writeBaseDynamics keeps
// what the equations left in it: "ob_size = ob_size + 0.01" grows from frame to frame, while the
// same line for zoom starts from the preset's zoom each time.
void MilkdropRuntime::writeBase(QList<float>& table) const
{
    const MilkdropPresetValues& b = m_base;
    float* v = table.data();
    v[sDecay] = b.decay;
    v[sGamma] = b.gamma;
    v[sEchoZoom] = b.echoZoom;
    v[sEchoAlpha] = b.echoAlpha;
    v[sEchoOrient] = float(b.echoOrient);
    v[sWaveMode] = float(b.waveMode);
    v[sWaveAdditive] = flag(b.waveAdditive);
    v[sWaveUsedots] = flag(b.waveDots);
    v[sWaveThick] = flag(b.waveThick);
    v[sWaveBrighten] = flag(b.waveBrighten);
    v[sWrap] = flag(b.wrap);
    v[sDarkenCenter] = flag(b.darkenCenter);
    v[sBrighten] = flag(b.brighten);
    v[sDarken] = flag(b.darken);
    v[sSolarize] = flag(b.solarize);
    v[sInvert] = flag(b.invert);
    v[sWaveSmoothing] = b.waveSmoothing;
    v[sWaveMystery] = b.waveMystery;
    v[sZoomExp] = b.zoomexp;
    v[sObSize] = b.obSize;
    v[sObR] = b.obR;
    v[sObG] = b.obG;
    v[sObB] = b.obB;
    v[sObA] = b.obA;
    v[sIbSize] = b.ibSize;
    v[sIbR] = b.ibR;
    v[sIbG] = b.ibG;
    v[sIbB] = b.ibB;
    v[sIbA] = b.ibA;
    v[sMvX] = b.mvX;
    v[sMvY] = b.mvY;
    v[sMvDx] = b.mvDX;
    v[sMvDy] = b.mvDY;
    v[sMvL] = b.mvL;
    v[sMvR] = b.mvR;
    v[sMvG] = b.mvG;
    v[sMvB] = b.mvB;
    v[sMvA] = b.mvA;
    writeBaseDynamics(table);
}

// Runs before the per-frame block of each frame, so changes the equations make to these slots last
// for one frame. Moving a slot between this method and writeBase changes whether its value
// accumulates.
void MilkdropRuntime::writeBaseDynamics(QList<float>& table) const
{
    const MilkdropPresetValues& b = m_base;
    float* v = table.data();
    v[sDecay] = b.decay;
    v[sZoom] = b.zoom;
    v[sRot] = b.rot;
    v[sCx] = b.cx;
    v[sCy] = b.cy;
    v[sDx] = b.dx;
    v[sDy] = b.dy;
    v[sSx] = b.sx;
    v[sSy] = b.sy;
    v[sWarp] = b.warp;
    v[sWaveR] = b.waveR;
    v[sWaveG] = b.waveG;
    v[sWaveB] = b.waveB;
    v[sWaveA] = b.waveAlpha;
    v[sWaveX] = b.waveX;
    v[sWaveY] = b.waveY;
    v[sWaveScale] = b.waveScale;
    v[sWaveMode] = float(b.waveMode);
    v[sGamma] = b.gamma;
    v[sEchoZoom] = b.echoZoom;
    v[sEchoAlpha] = b.echoAlpha;
    v[sWarpAnimSpeed] = b.warpAnimSpeed;
    v[sWarpScale] = b.warpScale;
    v[sWrap] = flag(b.wrap);
}

float* MilkdropRuntime::copyVarsInto(QList<float>& scratch) const
{
    // Copies into the existing elements without growing the list, so scratch must be at least as
    // long as m_vars. The constructor sizes both scratch tables that way.
    float* out = scratch.data();
    std::copy(m_vars.cbegin(), m_vars.cend(), out);
    return out;
}

// The order matters: inputs first, then the per-frame block, then the outputs that read its
// results. Call it once per displayed frame, because each call also advances the smoothing.
VisualizerMeshFrame MilkdropRuntime::evaluate(const VisualizerAudioState& audio, float progress)
{
    m_frameCount += 1;
    float* v = m_vars.data();
    v[sBass] = audio.bass;
    v[sMid] = audio.mid;
    v[sTreb] = audio.treb;
    v[sBassAtt] = audio.bassAtt;
    v[sMidAtt] = audio.midAtt;
    v[sTrebAtt] = audio.trebAtt;
    v[sTime] = audio.time;
    // The equations see the caller's frame number, not m_frameCount.
    v[sFrame] = audio.frame;
    v[sFps] = audio.fps;
    v[sProgress] = progress;
    // Must come before the per-frame block, or it would overwrite what the equations have just
    // set.
    writeBaseDynamics(m_vars);
    MilkdropEquationCompiler::execute(m_perFrame, m_vars);

    VisualizerMeshFrame frame;
    buildMesh(frame.positions, frame.uvs);
    frame.columns = meshColumns;
    frame.rows = meshRows;
    frame.values = frameValues();

    // Made before the particles, which take their tint from the wave's final colour. The motion
    // vectors likewise need the texture coordinates buildMesh has filled in.
    WaveResult wave = makeWave(audio, frame.values);
    frame.motionVectorPoints = makeMotionVectors(frame.uvs, meshColumns, meshRows, frame.values);
    frame.shapes = makeShapes();
    frame.customWaves = makeCustomWaves(audio);
    frame.particles = makeParticles(audio, wave.color);

    const int mode = frame.values.waveMode;
    // The flag is true for the modes that run around a centre (0, 1 and 7) and false for traces
    // such as 2 to 5 and 8.
    frame.wavePoints = VisualizerGeometry::densify(wave.points, mode < 2 || mode == 7);
    frame.waveColor = wave.color;
    frame.waveAdditive = frame.values.waveAdditive;
    frame.waveThick = frame.values.waveThick;
    frame.waveDots = frame.values.waveDots;
    // first() must not be asked for more elements than the list has, hence the minimum; a shorter
    // spectrum is passed on whole.
    frame.spectrumBars = audio.spectrum.first(std::min<qsizetype>(96, audio.spectrum.size()));
    return frame;
}

// Computes for each grid vertex its place on screen and the texture coordinate it reads from,
// applying zoom, warp, rotation, shift and stretch in that order. It appends, so both lists must
// arrive empty.
void MilkdropRuntime::buildMesh(QList<VisualizerPoint>& positions, QList<VisualizerPoint>& uvs)
{
    const float* v = m_vars.constData();
    const float T = v[sTime] * v[sWarpAnimSpeed];
    const float W = std::max(v[sWarpScale], 0.15f);
    // rad and ang are measured from the per-frame centre. A per-vertex equation that moves cx or
    // cy shifts the centre of zoom and rotation below, but not these two inputs.
    const float cx0 = v[sCx];
    const float cy0 = v[sCy];
    const bool perPixel = !m_perPixel.isEmpty();
    // Each vertex runs on its own copy of the table. Copying 130-odd floats 4800 times a frame is
    // most of the work, so the copy is made once and only the slots the block writes are put back
    // after each vertex: every vertex still starts from the per-frame values.
    float* local = copyVarsInto(m_local);
    const std::span<float> localSpan(local, size_t(m_local.size()));
    // NaN equals nothing, so the first vertex always computes its sine and cosine. Later vertices
    // reuse them while the rotation stays the same.
    float rotSeen = std::nanf("");
    float cosRot = 1, sinRot = 0;

    positions.reserve(kMeshSize);
    uvs.reserve(kMeshSize);
    for (int j = 0; j < meshRows; ++j) {
        // Dividing by the count minus one puts the last row exactly on 1, so the mesh reaches both
        // edges.
        const float vy = float(j) / float(meshRows - 1);
        for (int i = 0; i < meshColumns; ++i) {
            const float ux = float(i) / float(meshColumns - 1);
            // The factor is the square root of 2: with the centre at (0.5, 0.5) a corner lies
            // 0.7071 away, which gives a rad of 1.
            const float rad = std::sqrt((ux - cx0) * (ux - cx0) + (vy - cy0) * (vy - cy0)) * 1.4142135f;
            // Without per-vertex equations every vertex reads the per-frame values as they are.
            const float* l = v;
            if (perPixel) {
                // These four are set anew for each vertex, after the restore at the end of the
                // previous one, so a block may overwrite them freely.
                local[sX] = ux;
                local[sY] = vy;
                local[sRad] = rad;
                local[sAng] = std::atan2(vy - cy0, ux - cx0);
                MilkdropEquationCompiler::execute(m_perPixel, localSpan);
                l = local;
            }
            // Zoom and its exponent are kept above 0 because both serve as bases of pow, where a
            // negative base with a fractional exponent gives NaN.
            const float zoom = std::max(l[sZoom], 0.02f);
            // The exponent makes zoom depend on distance. With zoom 1.21 and zoomexp 2 the factor
            // is 1.1 at the centre (rad 0, power 0.5), 1.21 at rad 0.5 and 1.4641 at rad 1 (power
            // 2).
            const float zoomExp = std::max(l[sZoomExp], 0.01f);
            const float warp = l[sWarp];
            const float cx = l[sCx];
            const float cy = l[sCy];
            // An exponent of exactly 1 gives zoom itself: skip the two powers.
            const float z = zoomExp == 1.0f ? zoom : std::pow(zoom, std::pow(zoomExp, 2 * rad - 1));
            float X = (ux - cx) * z;
            float Y = (vy - cy) * z;
            // Each of the four steps uses the coordinate the step before has already moved, so
            // reordering them changes the picture. Together they shift either axis by at most
            // 0.075 times warp.
            X += warp * 0.05f * std::sin(0.333f * T + 8 * W * Y);
            Y += warp * 0.05f * std::cos(0.375f * T + 8 * W * X);
            X += warp * 0.025f * std::cos(0.98f * T + 4 * W * Y);
            Y += warp * 0.025f * std::sin(1.07f * T + 4 * W * X);
            // Written as a negated equality so that a NaN rotation, which never matches, is simply
            // recomputed.
            if (!(l[sRot] == rotSeen)) {
                rotSeen = l[sRot];
                cosRot = std::cos(rotSeen);
                sinRot = std::sin(rotSeen);
            }
            const float Xr = cosRot * X - sinRot * Y;
            const float Yr = sinRot * X + cosRot * Y;
            // Moves the point back from the centre, adds the shift, then stretches around 0.5.
            // With zoom 1, no rotation, warp or shift and a stretch of 1, the result is (ux, vy)
            // itself; a stretch of 2 turns 0.75 into 1.
            uvs.append({l[sSx] * (l[sDx] + cx + Xr - 0.5f) + 0.5f, l[sSy] * (l[sDy] + cy + Yr - 0.5f) + 0.5f});
            positions.append(toClip(ux, vy));
            // Without this, "zoom = zoom * 1.01" would compound from vertex to vertex and reach
            // about 2.7 times its value after 100 of them.
            if (perPixel) {
                for (const int slot : m_perPixelWrites)
                    local[slot] = v[slot];
            }
        }
    }

    // Eases the mesh over time: a coordinate that jumps from 0 to 1 reads 0.68 in the first frame
    // and 0.8976 in the second. The size test skips this on the first frame and after a reset.
    if (!uvs.isEmpty() && m_prevUVs.size() == uvs.size()) {
        VisualizerPoint* out = uvs.data();
        for (qsizetype k = 0; k < uvs.size(); ++k)
            out[k] = m_prevUVs[k] * 0.32f + out[k] * 0.68f;
    }
    // Stores the blended coordinates, not the raw ones, so older frames keep fading out instead of
    // dropping away after one step.
    m_prevUVs = uvs;
}

// Reads the table as the per-frame block left it. Per-vertex writes are not seen here, since they
// stay in the scratch copy.
MilkdropPresetValues MilkdropRuntime::frameValues() const
{
    const float* v = m_vars.constData();
    MilkdropPresetValues f;
    f.decay = v[sDecay];
    f.gamma = v[sGamma];
    f.echoZoom = v[sEchoZoom];
    f.echoAlpha = v[sEchoAlpha];
    // Equations can leave any float here; one that has no integer reads as 0.
    f.echoOrient = MilkdropNumber::truncatedInt(v[sEchoOrient]);
    f.waveMode = MilkdropNumber::truncatedInt(v[sWaveMode]);
    // Switches count as on for any value other than 0, so 0.5 and -1 turn them on too.
    f.waveAdditive = v[sWaveAdditive] != 0;
    f.waveDots = v[sWaveUsedots] != 0;
    f.waveThick = v[sWaveThick] != 0;
    f.waveBrighten = m_base.waveBrighten;
    f.wrap = v[sWrap] != 0;
    f.darkenCenter = v[sDarkenCenter] != 0;
    f.brighten = v[sBrighten] != 0;
    f.darken = v[sDarken] != 0;
    f.solarize = v[sSolarize] != 0;
    f.invert = v[sInvert] != 0;
    f.waveAlpha = v[sWaveA];
    f.waveScale = v[sWaveScale];
    f.waveSmoothing = v[sWaveSmoothing];
    f.waveMystery = v[sWaveMystery];
    // These five report the preset's own values. buildMesh takes the equations' versions straight
    // from the table, so the mesh does follow changes made to them.
    f.warpAnimSpeed = m_base.warpAnimSpeed;
    f.warpScale = m_base.warpScale;
    f.zoomexp = m_base.zoomexp;
    f.sx = m_base.sx;
    f.sy = m_base.sy;
    f.zoom = v[sZoom];
    f.rot = v[sRot];
    f.cx = v[sCx];
    f.cy = v[sCy];
    f.dx = v[sDx];
    f.dy = v[sDy];
    f.warp = v[sWarp];
    // Colour channels are limited to 0 ... 1 here, while the alpha values are passed on as they
    // are; makeWave and makeMotionVectors apply their own limits to them.
    f.waveR = clamp01(v[sWaveR]);
    f.waveG = clamp01(v[sWaveG]);
    f.waveB = clamp01(v[sWaveB]);
    f.waveX = v[sWaveX];
    f.waveY = v[sWaveY];
    f.obSize = std::max(v[sObSize], 0.0f);
    f.ibSize = std::max(v[sIbSize], 0.0f);
    f.obR = clamp01(v[sObR]);
    f.obG = clamp01(v[sObG]);
    f.obB = clamp01(v[sObB]);
    f.ibR = clamp01(v[sIbR]);
    f.ibG = clamp01(v[sIbG]);
    f.ibB = clamp01(v[sIbB]);
    f.mvR = clamp01(v[sMvR]);
    f.mvG = clamp01(v[sMvG]);
    f.mvB = clamp01(v[sMvB]);
    f.obA = v[sObA];
    f.ibA = v[sIbA];
    f.mvA = v[sMvA];
    f.mvX = v[sMvX];
    f.mvY = v[sMvY];
    f.mvDX = v[sMvDx];
    f.mvDY = v[sMvDy];
    f.mvL = v[sMvL];
    return f;
}

// Returns a reference to the stored wave, which the next call changes.
const QList<float>& MilkdropRuntime::smoothedSamples(const QList<float>& samples, float amount)
{
    smoothInto(m_smoothedWave, samples, amount);
    return m_smoothedWave;
}

const QList<float>& MilkdropRuntime::smoothCustomWave(int index, const QList<float>& samples, float amount)
{
    smoothInto(m_customWaveSmoothed[size_t(index)], samples, amount);
    return m_customWaveSmoothed[size_t(index)];
}

MilkdropRuntime::WaveResult MilkdropRuntime::makeWave(const VisualizerAudioState& audio,
                                                      const MilkdropPresetValues& values)
{
    // Silence of 64 samples stands in for an empty waveform, so m is at least 1 and the modulo
    // below never divides by zero. The copy keeps this frame's samples for m_delayedWave.
    const QList<float> s = smoothedSamples(audio.waveform.isEmpty() ? QList<float>(64, 0.0f) : audio.waveform,
                                           values.waveSmoothing);
    const qsizetype m = s.size();
    // At least 2 points, because several modes divide by count - 1. With a single sample, at()
    // wraps round and reads it twice.
    const int count = int(std::max<qsizetype>(m, 2));
    const float scale = values.waveScale < 0.12f ? 0.12f : values.waveScale;
    const float myst = std::clamp(values.waveMystery, -1.0f, 1.0f);
    const VisualizerPoint centre = toClip(values.waveX, values.waveY);
    const auto at = [&](qsizetype k) { return s[k % m]; };

    WaveResult result;
    QList<VisualizerPoint>& points = result.points;
    points.reserve(2 * count);
    switch (values.waveMode) {
    case 0:
    case 1: {
        const bool circle = values.waveMode == 0;
        for (int k = 0; k < count; ++k) {
            // The mystery value turns the start of the ring: 1 rotates it by half a turn.
            const float angle = myst * kPi + 2 * kPi * float(k) / float(count);
            const float r = circle ? 0.32f * scale + 0.1f * audio.bassAtt + 0.26f * scale * at(k)
                                   : 0.24f * scale + 0.1f * audio.bassAtt + 0.36f * scale * at(k);
            points.append(centre + VisualizerPoint{std::cos(angle), std::sin(angle)} * r);
        }
        // Repeats the first point at the end so that the ring closes.
        points.append(points.first());
        break;
    }
    case 2:
    case 3: {
        const float gain = values.waveMode == 2 ? 0.5f : 0.32f;
        // Spreads the samples over the full width, from -1 at the first to exactly 1 at the last.
        for (int k = 0; k < count; ++k)
            points.append({2 * float(k) / float(count - 1) - 1, centre.y + 0.32f * myst + gain * scale * at(k)});
        break;
    }
    case 4: {
        // Splits the samples into an upper trace and a lower one. With 64 samples the upper runs
        // left to right over 0 to 31 and the lower right to left over 63 down to 32, so both form
        // one continuous path.
        const int h = m > 3 ? count / 2 : 2;
        const float d = float(std::max(h, 2) - 1);
        for (int k = 0; k < h; ++k)
            points.append({2 * float(k) / d - 1, centre.y + 0.3f + 0.28f * scale * at(k)});
        // The index limit matters for very short waves: with 3 samples h is 2, so h + k reaches 3
        // and is held at 2.
        for (int k = h - 1; k >= 0; --k)
            points.append({2 * float(k) / d - 1, centre.y - 0.3f + 0.28f * scale * s[std::min<qsizetype>(h + k, m - 1)]});
        break;
    }
    case 5: {
        // Plots this frame's wave across against the previous frame's wave upwards. If there is no
        // earlier wave of the same length, it is plotted against itself, which gives a diagonal
        // line.
        const QList<float>& other = m_delayedWave.size() == m ? m_delayedWave : s;
        for (int k = 0; k < count; ++k)
            points.append({centre.x + 0.9f * scale * at(k), centre.y + 0.9f * scale * other[k % other.size()]});
        break;
    }
    case 7:
        for (int k = 0; k < count; ++k) {
            const float angle = 2 * myst * kPi + 2 * kPi * float(k) / float(count);
            // The absolute value makes the samples push outwards only, so the radius never falls
            // below its resting size.
            const float r = 0.08f * audio.bassAtt + scale * (0.58f * std::fabs(at(k)) + 0.16f);
            points.append(centre + VisualizerPoint{r * std::cos(angle), 0.92f * r * std::sin(angle)});
        }
        break;
    case 8: {
        // An empty spectrum reads as silence: a flat line at the bottom.
        const QList<float>& spectrum = audio.spectrum;
        // Between 8 and 128 points. A spectrum shorter than 8 is repeated by the modulo below, and
        // one longer than 128 is cut off.
        const int n = int(std::min<qsizetype>(std::max<qsizetype>(spectrum.size(), 8), 128));
        for (int k = 0; k < n; ++k) {
            const float value = spectrum.isEmpty() ? 0.0f : spectrum[k % spectrum.size()];
            points.append({2 * float(k) / float(n - 1) - 1, 0.2f * myst - 0.82f + 1.45f * scale * value});
        }
        break;
    }
    // Also catches mode numbers without a case of their own. The line passes through the centre,
    // tilted by the mystery value: 0 is horizontal and 1 vertical, with the samples displacing it
    // at right angles.
    default: {
        const float a = myst * kPi / 2;
        const VisualizerPoint along{std::cos(a), std::sin(a)};
        const VisualizerPoint across{-std::sin(a), std::cos(a)};
        for (int k = 0; k < count; ++k) {
            const float J = 1.85f * float(k) / float(count - 1) - 0.925f;
            const float H = 0.42f * scale * at(k);
            points.append(centre + along * J + across * H);
        }
        break;
    }
    }
    // Must follow the switch, since mode 5 still needs the previous frame's wave there.
    m_delayedWave = s;

    VisualizerColor& color = result.color;
    color = {values.waveR, values.waveG, values.waveB, 0};
    // Dividing by the strongest channel raises it to 1 and keeps the hue: (0.2, 0.4, 0.1) becomes
    // (0.5, 1, 0.25). The threshold keeps black from dividing by zero.
    const float brightest = std::max({color.r, color.g, color.b});
    if (values.waveBrighten && brightest > 0.001f) {
        color.r /= brightest;
        color.g /= brightest;
        color.b /= brightest;
    }
    // Treble brightens the line: alpha 0.8 with treble 1 gives 0.92. The lower limit keeps it
    // faintly visible even at alpha 0.
    color.a = std::clamp(values.waveAlpha + 0.12f * audio.treb, 0.05f, 1.45f);
    return result;
}

QList<VisualizerShape> MilkdropRuntime::makeShapes()
{
    QList<VisualizerShape> shapes;
    // The span stays valid through the loops because copyVarsInto refills the same storage.
    const std::span<float> local(m_local.data(), size_t(m_local.size()));
    for (size_t slot = 0; slot < m_shapeDefs.size(); ++slot) {
        const MilkdropShapeDef& def = m_shapeDefs[slot];
        if (!def.enabled)
            continue;
        const int n = std::clamp(def.numInst, 1, 24);
        for (int k = 0; k < n; ++k) {
            // Every instance starts from the per-frame values, so what one instance computes is
            // not seen by the next. Equations tell instances apart by the instance slot set below.
            float* l = copyVarsInto(m_local);
            l[sX] = def.x;
            l[sY] = def.y;
            l[sRad] = def.rad;
            l[sAng] = def.ang;
            l[sR] = def.r;
            l[sG] = def.g;
            l[sB] = def.b;
            l[sA] = def.a;
            l[sR2] = def.r2;
            l[sG2] = def.g2;
            l[sB2] = def.b2;
            l[sA2] = def.a2;
            l[sBorderR] = def.borderR;
            l[sBorderG] = def.borderG;
            l[sBorderB] = def.borderB;
            l[sBorderA] = def.borderA;
            l[sSides] = float(def.sides);
            l[sAdditive] = flag(def.additive);
            l[sInstance] = float(k);
            l[sNumInst] = float(n);
            MilkdropEquationCompiler::execute(m_shapePrograms[slot], local);
            // Not above 0.02 (NaN included): the instance draws nothing.
            if (!(l[sA] > 0.02f))
                continue;
            VisualizerShape shape;
            // A side count without an integer reads as 0 and so becomes a triangle.
            shape.sides = std::clamp(MilkdropNumber::truncatedInt(l[sSides]), 3, 64);
            shape.center = toClip(l[sX], l[sY]);
            shape.radius = std::max(l[sRad], 0.01f);
            shape.angle = l[sAng];
            shape.color = {clamp01(l[sR]), clamp01(l[sG]), clamp01(l[sB]), std::min(l[sA], 1.4f)};
            shape.innerColor = {clamp01(l[sR2]), clamp01(l[sG2]), clamp01(l[sB2]), std::clamp(l[sA2], 0.0f, 1.4f)};
            shape.borderColor = {clamp01(l[sBorderR]), clamp01(l[sBorderG]), clamp01(l[sBorderB]),
                                 std::clamp(l[sBorderA], 0.0f, 1.4f)};
            shape.thickOutline = def.thickOutline;
            // Equations can switch additive drawing on, but not off when the definition asks for
            // it.
            shape.additive = l[sAdditive] != 0 || def.additive;
            shapes.append(shape);
        }
    }
    return shapes;
}

QList<VisualizerStroke> MilkdropRuntime::makeCustomWaves(const VisualizerAudioState& audio)
{
    QList<VisualizerStroke> strokes;
    const std::span<float> local(m_local.data(), size_t(m_local.size()));
    const std::span<float> point(m_point.data(), size_t(m_point.size()));
    for (size_t slot = 0; slot < m_waveDefs.size(); ++slot) {
        const MilkdropWaveDef& def = m_waveDefs[slot];
        if (!def.enabled)
            continue;
        // Holds the wave's per-frame results. It must stay unchanged during the point loop, which
        // copies from it for each point.
        float* l = copyVarsInto(m_local);
        l[sR] = def.r;
        l[sG] = def.g;
        l[sB] = def.b;
        l[sA] = def.a;
        l[sSamples] = float(def.samples);
        l[sScaling] = def.scaling;
        l[sSmoothing] = def.smoothing;
        MilkdropEquationCompiler::execute(m_customWaveFramePrograms[slot], local);
        const float a = l[sA];
        if (!(a > 0.02f))
            continue;
        // The minimum of 8 also keeps the division by count - 1 valid.
        const int count = std::clamp(MilkdropNumber::truncatedInt(l[sSamples]), 8, 512);
        const float scaling = l[sScaling] < 0.05f ? 0.05f : l[sScaling];
        const QList<float>& source = def.spectrum ? audio.spectrum : audio.waveform;
        // A changed sample count changes the length of the list and therefore restarts this wave's
        // smoothing.
        const QList<float> F = smoothCustomWave(int(slot), VisualizerGeometry::resample(source, count), def.smoothing);

        const MilkdropProgram& perPoint = m_customWavePointPrograms[slot];
        const bool runPerPoint = !perPoint.ops.isEmpty();
        QList<VisualizerPoint> points;
        points.reserve(count);
        for (int j = 0; j < count; ++j) {
            const float x = float(j) / float(count - 1);
            // value2 is the sample sep places further on, held at the last one: with 64 samples
            // and sep 10, point 60 reads sample 63.
            const float value1 = F[j];
            // sep may be as large as an int gets: compare before adding.
            const float value2 = F[def.sep >= count - 1 - j ? count - 1 : j + def.sep];
            const float y = 0.5f + 0.22f * scaling * value1;
            if (!runPerPoint) {
                points.append(toClip(x, y));
                continue;
            }
            float* p = point.data();
            // Each point starts from the wave's per-frame table, so values set at one point do not
            // carry over to the next.
            std::copy(l, l + m_local.size(), p);
            p[sSample] = x;
            p[sValue1] = value1;
            p[sValue2] = value2;
            p[sX] = x;
            p[sY] = y;
            MilkdropEquationCompiler::execute(perPoint, point);
            points.append(toClip(p[sX], p[sY]));
        }
        VisualizerStroke stroke;
        stroke.points = VisualizerGeometry::densify(points, false);
        // The colour comes from the per-frame table, so one stroke has one colour and colour
        // changes made by the per-point block have no effect on it.
        stroke.color = {clamp01(l[sR]), clamp01(l[sG]), clamp01(l[sB]), std::min(std::max(a, 0.04f), 1.4f)};
        stroke.additive = def.additive;
        stroke.thick = def.thick;
        stroke.dots = def.dots;
        strokes.append(stroke);
    }
    return strokes;
}

// Returns a flat list of line segments, start and end point in turn, showing where the warped mesh
// moves the image on a regular grid.
QList<VisualizerPoint> MilkdropRuntime::makeMotionVectors(const QList<VisualizerPoint>& uvs, int columns, int rows,
                                                          const MilkdropPresetValues& values)
{
    QList<VisualizerPoint> out;
    // The size test makes sure the coordinates form a complete grid before they are sampled.
    if (!(values.mvA > 0.02f) || columns <= 1 || rows <= 1 || uvs.size() != qsizetype(columns) * rows)
        return out;
    // Rounded half away from zero; a value without an integer reads as 0 and clamps to the minimum.
    const int nx = int(std::clamp<int64_t>(MilkdropNumber::truncated(std::round(values.mvX)), 2, 48));
    const int ny = int(std::clamp<int64_t>(MilkdropNumber::truncated(std::round(values.mvY)), 2, 36));
    const float L = std::clamp(values.mvL, 0.04f, 1.8f);
    out.reserve(2 * nx * ny);
    for (int i = 0; i < ny; ++i) {
        // Places the arrows at cell centres: with 2 rows and no offset, at 0.25 and 0.75.
        const float t = (float(i) + 0.5f) / float(ny) + values.mvDY;
        for (int j = 0; j < nx; ++j) {
            const float u = values.mvDX + (float(j) + 0.5f) / float(nx);
            // An offset can push arrows off the screen; those are dropped rather than wrapped. The
            // negated form drops NaN as well.
            if (!(u >= 0 && u <= 1 && t >= 0 && t <= 1))
                continue;
            const VisualizerPoint w = VisualizerGeometry::sampleUV(uvs, columns, rows, u, t);
            const VisualizerPoint start = toClip(u, t);
            // The factor 2 converts to clip space, which is 2 wide, and the vertical difference is
            // reversed because y points up there. With L at 1, a shift from 0.5 to 0.55 gives 0.1.
            const VisualizerPoint d{2 * L * (w.x - u), 2 * L * (t - w.y)};
            out.append(start);
            // A vector too short to see is replaced by a small upright tick, so still areas show
            // the grid too.
            out.append(std::hypot(d.x, d.y) < 0.01f ? start + VisualizerPoint{0, 0.025f * L} : start + d);
        }
    }
    return out;
}

QList<VisualizerParticle> MilkdropRuntime::makeParticles(const VisualizerAudioState& audio, VisualizerColor color)
{
    QList<VisualizerParticle> particles;
    const QList<float>& spectrum = audio.spectrum;
    if (spectrum.isEmpty())
        return particles;
    const qsizetype L = spectrum.size();
    particles.reserve(96);
    for (int i = 0; i < 96; ++i) {
        // Spreads the 96 particles evenly over the spectrum: with 512 bands particle 1 reads band
        // 5 and particle 95 band 506. Multiplying before dividing keeps the steps even.
        const float g = spectrum[(L * i / 96) % L];
        // Louder bands turn faster, since the level is part of the factor on time.
        const float angle = 2 * kPi * float(i) / 96 + audio.time * (0.35f * g + 0.18f);
        const float r = 0.08f * audio.bassAtt + 0.72f * g + 0.12f;
        // Every other particle sits at 72% of the distance, which forms an inner and an outer
        // group.
        const float f = i % 2 == 0 ? 1.0f : 0.72f;
        // A silent band still shows at 45% of the wave's colour and 18% of its alpha; a level of 1
        // gives 100% and 73%.
        const float lit = 0.45f + 0.55f * g;
        particles.append({{f * std::cos(angle) * r, 0.86f * std::sin(0.97f * angle + 0.4f) * r},
                          {color.r * lit, color.g * lit, color.b * lit, color.a * (0.18f + 0.55f * g)},
                          2 * audio.treb + 7.5f * g + 2.2f});
    }
    return particles;
}

} // namespace kavro
