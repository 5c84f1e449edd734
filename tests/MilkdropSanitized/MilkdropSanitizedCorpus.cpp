// Runs a generated corpus of preset and equation texts through the MilkDrop reader, compiler and
// interpreter. Built with UndefinedBehaviorSanitizer set to abort: passing means no report. The
// corpus is seeded, so a failure reproduces; its size is a count of texts, not a time budget.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <QStringList>

#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropCompileError.h"
#include "Playback/Visualizer/MilkDrop/MilkdropEquationCompiler.h"
#include "Playback/Visualizer/MilkDrop/MilkdropLexer.h"
#include "Playback/Visualizer/MilkDrop/MilkdropNumber.h"
#include "Playback/Visualizer/MilkDrop/MilkdropParser.h"
#include "Playback/Visualizer/MilkDrop/MilkdropRuntime.h"

using namespace kavro;

namespace {

std::mt19937 random(20261218);
void reseed(unsigned seed) { random.seed(seed); }

template <typename List>
const auto& pick(const List& list)
{
    return list[std::uniform_int_distribution<qsizetype>(0, qsizetype(std::size(list)) - 1)(random)];
}

int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

const QStringList kNumbers = {"0", "-0", "1", "0.5", ".5", "7.", "1e3", "1e39", "-1e39", "3.4028235e38",
                              "1e-45", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                              "2147483648", "-2147483649", "1.2.3", "2e", "2e+", "1e-50", "4294967296.5"};
const QStringList kNames = {"x", "y", "zoom", "rot", "q1", "q32", "bass", "Time", "_a", "value1", "\u00E9t\u00E9",
                            "sample", "instance", "wave_mode", "a1b2"};
const QStringList kFunctions = {"sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sqrt", "abs", "sign", "min",
                                "max", "pow", "log", "log10", "int", "sqr", "sigmoid", "rand", "if", "above",
                                "below", "equal", "bor", "band", "bnot"};
const int kArity[] = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 3, 2, 2, 2, 2, 2, 1};
const QStringList kSoup = {"+", "-", "*", "/", "%", "(", ")", ",", ";", "=", "==", "!=", "<=", ">=", "<", ">",
                           "//", "\n", "\r\n", "\r", " ", "\t", "\u2028", "e", "E", ".", "\u0301", "\U0001F600",
                           QString(QChar(0xD800)), QString(QChar(0xDC00)), "\u00A0", "[", "0", "9", "if(", "bor("};

// A well-formed expression of bounded depth, so the corpus reaches the interpreter often.
QString expression(int depth)
{
    if (depth <= 0 || below(4) == 0)
        return below(2) ? pick(kNumbers) : pick(kNames);
    switch (below(4)) {
    case 0:
        return "(" + expression(depth - 1) + pick(QStringList{"+", "-", "*", "/", "%"}) + expression(depth - 1) + ")";
    case 1:
        return "-" + expression(depth - 1);
    default: {
        const int fn = below(int(kFunctions.size()));
        QStringList arguments;
        for (int i = 0; i < kArity[fn]; ++i)
            arguments << expression(depth - 1);
        return kFunctions[fn] + "(" + arguments.join(", ") + ")";
    }
    }
}

QString equations()
{
    QString text;
    const int statements = 1 + below(5);
    for (int i = 0; i < statements; ++i) {
        if (below(5) == 0) {
            for (int k = below(8); k >= 0; --k)
                text += below(2) ? pick(kSoup) : below(2) ? pick(kNames) : pick(kNumbers);
        } else {
            text += pick(kNames) + " = " + expression(5) + pick(QStringList{";", "; ", "\n", " "});
        }
    }
    return text;
}

const QStringList kKeys = {"fDecay", "fGammaAdj", "nVideoEchoOrientation", "nWaveMode", "bWaveDots", "zoom", "rot",
                           "wave_r", "mv_x", "fMotionVectorsAlpha", "echo_orient", "wave_mode", "ib_a", "name"};
const QStringList kSlotFields = {"enabled", "sides", "num_inst", "instances", "additive", "thickOutline", "rad",
                                 "samples", "sep", "bSpectrum", "scaling", "r", "border_a"};

QString presetLine()
{
    const QString n = QString::number(below(7) - 1);
    const QString value = below(3) ? pick(kNumbers) : equations();
    switch (below(8)) {
    case 0:
        return "per_frame_" + pick(kNumbers) + "=" + value;
    case 1:
        return "per_pixel_" + QString::number(below(20)) + "=" + value;
    case 2:
        return "shapecode_" + n + "_" + pick(kSlotFields) + "=" + value;
    case 3:
        return "wavecode_" + n + "_" + pick(kSlotFields) + "=" + value;
    case 4:
        return "shape_" + n + "_per_frame" + pick(QStringList{"", "_", "1", "_2", "x", "99999999999999999999"}) + "=" + value;
    case 5:
        return "wave_" + n + pick(QStringList{"_per_point", "_per_frame"}) + pick(QStringList{"", "3", "_-1"}) + "=" + value;
    case 6:
        return pick(QStringList{"[preset01]", "//" + value, "no equals", "", "=" + value, "  \t"});
    default:
        return pick(kKeys) + pick(QStringList{"=", " = ", "\t=\t"}) + value;
    }
}

QString mutated(QString text)
{
    for (int k = below(6); k > 0; --k) {
        const qsizetype at = text.isEmpty() ? 0 : below(int(text.size()));
        if (below(2))
            text.remove(at, 1 + below(4));
        else
            text.insert(at, pick(kSoup));
    }
    return text;
}

std::size_t executed = 0, rejected = 0;

// Compiles every block with one table, as a runtime does, and runs each program once on a table
// of extreme values (sometimes shorter than the slots it names).
void compileAndRun(const MilkdropParsedPreset& parsed)
{
    QStringList blocks = {parsed.perFrame, parsed.perPixel};
    for (std::size_t i = 0; i < 4; ++i)
        blocks << parsed.shapes[i].perFrame << parsed.waves[i].perFrame << parsed.waves[i].perPoint;
    MilkdropEquationCompiler compiler({{"bass", 0}, {"x", 10}, {"zoom", 58}});
    QList<MilkdropProgram> programs;
    try {
        for (const QString& block : std::as_const(blocks))
            programs << compiler.compile(block);
    } catch (const MilkdropCompileError& error) {
        ++rejected;
        (void)error.userFacingDescription();
        return;
    }
    const float extremes[] = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 0x1p63f};
    QList<float> vars(below(3) == 0 ? below(8) : compiler.nextSlot + 8);
    for (float& v : vars)
        v = pick(extremes);
    for (const MilkdropProgram& program : std::as_const(programs)) {
        MilkdropEquationCompiler::execute(program, vars);
        ++executed;
    }
}

std::size_t evaluated = 0;

// Every shape and wave slot switched on, some of their fields at extreme values, so the runtime's
// shape and custom-wave paths run too.
QString withSlotsOn(QString text)
{
    for (int k = 0; k < 4; ++k) {
        text += QStringLiteral("\nshapecode_%1_enabled=1\nwavecode_%1_enabled=1").arg(k);
        for (int f = below(4); f > 0; --f)
            text += QStringLiteral("\n%1code_%2_%3=%4")
                        .arg(below(2) ? QStringLiteral("wave") : QStringLiteral("shape"))
                        .arg(k)
                        .arg(pick(kSlotFields), pick(kNumbers));
    }
    return text;
}

// Builds a runtime for the text and evaluates it, twice so the smoothing paths run, on an audio
// state that is ordinary, empty, one sample long or full of extreme values.
void evaluateOnce(const QString& text)
{
    std::optional<MilkdropRuntime> runtime;
    try {
        runtime.emplace(MilkdropPreset{"corpus", "Corpus", {}, text, false});
    } catch (const MilkdropCompileError&) {
        return;
    }
    const float extremes[] = {0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 0x1p63f};
    VisualizerAudioState audio;
    switch (below(4)) {
    case 0:
        audio.waveform = {};
        audio.spectrum = {};
        break;
    case 1:
        audio.waveform = {pick(extremes)};
        audio.spectrum = {pick(extremes)};
        break;
    default:
        audio.waveform = audio.spectrum = {};
        for (int k = 0; k < 576; ++k) {
            audio.waveform << (below(20) ? std::sin(float(k) * 0.1f) : pick(extremes));
            audio.spectrum << (below(20) ? float(k) / 576 : pick(extremes));
        }
    }
    for (float* level : {&audio.bass, &audio.mid, &audio.treb, &audio.bassAtt, &audio.time, &audio.fps})
        *level = below(4) ? float(below(3)) : pick(extremes);
    for (int frame = 0; frame < 2; ++frame)
        (void)runtime->evaluate(audio, pick(extremes));
    ++evaluated;
}

// The equation texts: lexed, compiled and run.
void equationCorpus()
{
    for (int i = 0; i < 4000; ++i) {
        const QString text = equations();
        for (const MilkdropToken& token : MilkdropLexer::tokenize(text))
            (void)token.rendered();
        MilkdropParsedPreset parsed;
        parsed.perFrame = text;
        compileAndRun(parsed);
    }
}

// Preset texts first..last-1 of the corpus (the bundled ones first, then mutated and generated
// ones): read, compiled, run and evaluated by a runtime.
void presetCorpus(int first, int last)
{
    const QList<MilkdropPreset> bundled = BundledMilkdropPresets::all();
    for (int i = first; i < last; ++i) {
        QString text;
        if (i < bundled.size()) {
            text = bundled[i].source;
        } else if (below(3) == 0) {
            text = mutated(pick(bundled).source);
        } else {
            for (int k = below(40); k >= 0; --k)
                text += presetLine() + pick(QStringList{"\n", "\r\n", "\r", "\u2028", "\u0085", "\v"});
        }
        compileAndRun(MilkdropParser::parse(text));
        evaluateOnce(below(2) ? text : withSlotsOn(text));
    }
}

} // namespace

// Usage: MilkdropSanitizedCorpus [PART] (every part when none is named; CTest runs each alone, so
// each stays short). Each part seeds the generator afresh, so a failure reproduces on its own.
int main(int argc, char** argv)
{
    // The preset texts go in four parts of 375, the first holding the bundled ones.
    constexpr int presetParts = 4, presetsPerPart = 375;
    QStringList names{QStringLiteral("equations")};
    for (int k = 1; k <= presetParts; ++k)
        names << QStringLiteral("presets-%1").arg(k);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!only.isEmpty() && !names.contains(only)) {
        std::fprintf(stderr, "usage: MilkdropSanitizedCorpus [%s]\n", qPrintable(names.join(u'|')));
        return 2;
    }
    // The conversions themselves, on the values that have no integer.
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 0x1p63f, -0x1p63f, 0x1p62f, 3e9f, -3e9f})
        (void)(MilkdropNumber::truncated(v) + MilkdropNumber::truncatedInt(v));
    for (int k = 0; k < names.size(); ++k) {
        if (!only.isEmpty() && only != names[k])
            continue;
        reseed(20261218 + k);
        if (k == 0)
            equationCorpus();
        else
            presetCorpus((k - 1) * presetsPerPart, k * presetsPerPart);
    }

    std::printf("corpus: %zu programs run, %zu texts rejected by the compiler, %zu runtimes evaluated\n", executed,
                rejected, evaluated);
    // The corpus must reach every path, or it proves little: the whole run, or its part's share of it.
    const bool whole = only.isEmpty(), equations = only == names[0];
    const bool reached = whole ? executed > 1000 && rejected > 100 && evaluated > 100
                         : equations ? executed > 1000 && rejected > 100
                                     : executed > 250 && rejected > 25 && evaluated > 25;
    return reached ? 0 : 1;
}
