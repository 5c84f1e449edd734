/*
 * Chooses a mood and up to three vibes for a track from its tempo, energy, valence and genre
 * family. An unreliable tempo is dropped first; then the family picks one rule function. Each
 * function tries its rules from top to bottom and returns at the first match, so the order of the
 * rules is part of the result. When none matches, a shared fallback answers with a chill mood.
 * Some families also test half or double the measured tempo, since a beat can be counted at either
 * rate.
 */
#include "LibraryCore/Analysis/AnalysisMoodClassifier.h"

#include <cmath>
#include <functional>

namespace kavro {

// Returns the measured tempo first, then at most one alternative, since the halving and doubling
// ranges of a family do not overlap. Hip hop at 140 gives 140 and 70; at 75 with energy 0.5 it
// gives 75 and 150. Doubling also needs enough energy, so a quiet slow track stays slow.
QList<double> MoodTempoContext::effectiveTempos(double d, double e, GenreMoodFamily family)
{
    QList<double> raw{d};
    switch (family) {
    case GenreMoodFamily::latin:
    case GenreMoodFamily::hipHop:
        if (d >= 128)
            raw.append(d * 0.5);
        if (d <= 82 && e >= 0.34)
            raw.append(d * 2);
        break;
    case GenreMoodFamily::trance:
        if (d >= 66 && d <= 84 && e >= 0.32)
            raw.append(d * 2);
        break;
    case GenreMoodFamily::techno:
        if (d <= 86 && e >= 0.38)
            raw.append(d * 2);
        break;
    case GenreMoodFamily::electronic:
        if (d >= 168)
            raw.append(d * 0.5);
        if (d <= 88 && e >= 0.48)
            raw.append(d * 2);
        break;
    // The remaining families use the measured tempo alone.
    default:
        break;
    }
    QList<double> out;
    QList<long long> tenths;
    for (double value : raw) {
        // Values are compared and returned in tenths, so 127.96 comes out as 128.0 and can pass a
        // limit of 128. The range checks above used the unrounded reading.
        const long long tenth = std::llround(value * 10);
        if (tenths.contains(tenth))
            continue;
        tenths.append(tenth);
        out.append(double(tenth) / 10.0);
    }
    return out;
}

namespace {

using V = AnalysisVibe;
using M = AnalysisMood;

// The order of the list matters, because a vibe in fourth place is lost. Trance can build groovy,
// upbeat, epic and aggressive; aggressive is then cut.
MoodClassification result(M mood, const QList<V>& built)
{
    // Only the first three built are looked at; repeats among them are dropped.
    QList<V> vibes;
    for (qsizetype i = 0; i < built.size() && i < 3; ++i)
        if (!vibes.contains(built[i]))
            vibes.append(built[i]);
    return {mood, vibes};
}

struct Inputs {
    std::optional<double> tempo;
    double energy;
    double valence;
    bool reliable;
    GenreMoodFamily family;

    // Tests the measured tempo as it is, without rounding or alternatives. With no tempo the test
    // fails, so such rules are skipped.
    bool tempoIs(const std::function<bool(double)>& test) const { return tempo && test(*tempo); }
    // True if the measured tempo or its alternative passes. Two separate calls may be satisfied by
    // different values.
    bool someE(const std::function<bool(double)>& test) const
    {
        if (!tempo)
            return false;
        for (double e : MoodTempoContext::effectiveTempos(*tempo, energy, family))
            if (test(e))
                return true;
        return false;
    }
};

bool within(double x, double low, double high) { return x >= low && x <= high; }

// Chill always comes first and groovy last, so groovy is cut when two others were added. Valence
// 0.3, energy 0.3 and a reliable tempo of 125 give chill, upbeat and dreamy.
MoodClassification fallback(const Inputs& in)
{
    QList<V> vibes{V::chill};
    if (in.valence > 0.25)
        vibes.append(V::upbeat);
    if (in.valence < -0.15)
        vibes.append(V::dark);
    if (in.energy < 0.35)
        vibes.append(V::dreamy);
    if (in.reliable && in.tempo && *in.tempo > 120)
        vibes.append(V::groovy);
    return result(M::chill, vibes);
}

// Works on its own copy of the list and returns it, so calls can be nested to add several optional
// vibes in order.
QList<V> plus(QList<V> vibes, bool condition, V extra)
{
    if (condition)
        vibes.append(extra);
    return vibes;
}

MoodClassification latin(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    // Sees the doubled tempo too: a reading of 75 at energy 0.6 also counts as 150, which gives a
    // workout with groovy added.
    if (in.someE([](double t) { return t >= 115; }) && e >= 0.58)
        return result(M::workout, plus({V::aggressive, V::upbeat}, in.someE([](double t) { return t >= 125; }), V::groovy));
    if (in.someE([](double t) { return within(t, 68, 118); }) && e >= 0.32)
        return result(M::party, plus({V::groovy, V::upbeat}, v > 0.05, V::epic));
    if (e > 0.55 && v > -0.08)
        return result(M::party, {V::upbeat, V::groovy});
    // A halved tempo can match here: 150 at energy 0.2 also counts as 75 and becomes meditation.
    if (in.someE([](double t) { return t <= 80; }) && e < 0.3)
        return result(M::meditation, {V::meditative, V::dreamy});
    return fallback(in);
}

MoodClassification hipHop(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    if (in.someE([](double t) { return t >= 130; }) && e >= 0.52)
        return result(M::workout, plus({V::aggressive, V::upbeat}, in.someE([](double t) { return t >= 140; }), V::groovy));
    // Catches fast readings that lack the energy for a workout: 140 at energy 0.45 fails the rule
    // above, but its half, 70, fits this range.
    if (in.someE([](double t) { return within(t, 62, 108); }) && e >= 0.34)
        return result(M::party, plus({V::groovy, V::upbeat}, v > -0.05, V::epic));
    if (e > 0.56 && v > -0.1)
        return result(M::party, {V::upbeat, V::groovy});
    if (e < 0.28 && v < 0.05)
        return result(M::melancholic, {V::dark, V::dreamy});
    return fallback(in);
}

MoodClassification rockMetal(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    // Must stay ahead of the next rule, which overlaps it. At tempo 90 and energy 0.4, valence
    // 0.05 stops here with dark alone, while valence 0.12 goes on to the next rule and gets dark
    // and dreamy.
    if (in.tempoIs([](double t) { return t < 100; }) && e >= 0.28 && v < 0.1)
        return result(M::melancholic, {V::dark});
    if (in.tempoIs([](double t) { return t < 95; }) && e < 0.48 && v < 0.15)
        return result(M::melancholic, {V::dark, V::dreamy});
    if (in.tempoIs([](double t) { return t >= 128; }) && e >= 0.55)
        return result(M::workout, plus({V::aggressive, V::upbeat}, in.tempoIs([](double t) { return t >= 140; }), V::groovy));
    if (e > 0.66 && v > 0.02)
        return result(M::party, {V::upbeat, V::aggressive});
    if (e < 0.28 && v < 0.12)
        return result(M::meditation, {V::meditative, V::dreamy});
    return fallback(in);
}

MoodClassification classicalAmbient(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    if (e < 0.3)
        return result(M::meditation, {V::meditative, V::dreamy});
    // Needs a known tempo. Without one, energy from 0.3 up to 0.55 goes to the fallback.
    if (e < 0.48 && in.tempoIs([](double t) { return t < 110; }))
        return result(M::focus, plus({V::cozy, V::dreamy}, v > 0.1, V::romantic));
    if (e >= 0.58 && in.tempoIs([](double t) { return t >= 120; }))
        return result(M::party, {V::upbeat, V::epic});
    // Takes what the party rule above left: energetic pieces that are slower than 120, have no
    // tempo or stay below energy 0.58.
    if (e >= 0.55)
        return result(M::chill, {V::chill, V::dreamy});
    return fallback(in);
}

MoodClassification electronic(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    if (e < 0.28)
        return result(M::meditation, {V::meditative, V::dreamy});
    if (in.tempoIs([](double t) { return t >= 160; }) && e >= 0.58)
        return result(M::workout, {V::aggressive, V::groovy, V::upbeat});
    // Comes before the party rule, which shares part of its range: 124 is focus at energy 0.55 and
    // party at 0.6.
    if (in.someE([](double t) { return within(t, 118, 132); }) && within(e, 0.3, 0.58))
        return result(M::focus, plus({V::cozy}, v > 0.05, V::romantic));
    if (in.someE([](double t) { return t >= 140; }) && e >= 0.58)
        return result(M::workout, {V::aggressive, V::groovy, V::upbeat});
    if (in.someE([](double t) { return t >= 118; }) && e >= 0.5)
        return result(M::party, plus({V::groovy, V::upbeat}, v > 0.12, V::epic));
    if (e > 0.62 && v > 0.12)
        return result(M::party, {V::upbeat, V::epic});
    return fallback(in);
}

MoodClassification trance(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    if (e < 0.26)
        return result(M::meditation, {V::meditative, V::dreamy});
    if (in.someE([](double t) { return t >= 158; }) && e >= 0.68)
        return result(M::workout, {V::aggressive, V::groovy, V::upbeat});
    // Tempos from 132 to 138 also fit the next rule, but stop here when energy is at least 0.4. A
    // reading of 70 at energy 0.5 gets here through its double, 140.
    if (in.someE([](double t) { return within(t, 132, 158); }) && e >= 0.4)
        return result(M::party, plus(plus({V::groovy, V::upbeat}, v > -0.05, V::epic), e >= 0.58, V::aggressive));
    if (in.someE([](double t) { return within(t, 118, 138); }) && e >= 0.46)
        return result(M::party, plus({V::groovy, V::upbeat}, v > 0.1, V::epic));
    // Reached at 118 to 128 only when energy is below the 0.46 of the rule above: 125 is focus at
    // 0.4 and party at 0.5.
    if (in.someE([](double t) { return within(t, 112, 128); }) && within(e, 0.28, 0.52))
        return result(M::focus, {V::cozy, V::dreamy});
    if (e > 0.58 && v > -0.08)
        return result(M::party, {V::upbeat, V::groovy});
    return fallback(in);
}

MoodClassification techno(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    if (e < 0.26)
        return result(M::meditation, {V::meditative, V::dreamy});
    if (in.someE([](double t) { return t >= 128; }) && e >= 0.66)
        return result(M::workout, {V::aggressive, V::groovy, V::upbeat});
    // Focus wins where it overlaps with party: 125 at energy 0.5 stops here, while 125 at 0.6 or
    // 135 at 0.5 becomes party.
    if (in.someE([](double t) { return within(t, 112, 132); }) && within(e, 0.26, 0.54))
        return result(M::focus, plus({V::cozy, V::groovy}, v > 0.05, V::dreamy));
    if (in.someE([](double t) { return within(t, 118, 140); }) && e >= 0.44)
        return result(M::party, plus({V::groovy, V::upbeat}, e >= 0.58, V::aggressive));
    if (e > 0.56 && v > -0.1)
        return result(M::party, {V::groovy, V::upbeat});
    return fallback(in);
}

MoodClassification jazzSoul(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    // This wide range is tested first, so 100 at energy 0.28 and valence 0 is focus, although it
    // would also fit the melancholic rule below.
    if (in.tempoIs([](double t) { return within(t, 68, 140); }) && within(e, 0.24, 0.58))
        return result(M::focus, plus(plus({V::cozy}, v > 0.08, V::romantic), v > 0.18, V::upbeat));
    if (e > 0.6 && v > 0.1)
        return result(M::party, {V::groovy, V::upbeat});
    if (e < 0.3 && v < 0.08)
        return result(M::melancholic, {V::dark, V::dreamy});
    return fallback(in);
}

MoodClassification westernPop(const Inputs& in)
{
    const double e = in.energy, v = in.valence;
    // The check for a tempo must come first, because the next line reads its value. Any known
    // tempo is enough here; 125 or more only adds groovy.
    if (in.tempo && e > 0.7)
        return result(M::workout, plus({V::aggressive, V::upbeat}, *in.tempo >= 125, V::groovy));
    if (in.tempoIs([](double t) { return t >= 118; }) && e >= 0.55)
        return result(M::party, plus({V::groovy, V::upbeat}, v > 0.2, V::epic));
    if (in.tempoIs([](double t) { return within(t, 85, 115); }) && within(e, 0.28, 0.62) && v > -0.12)
        return result(M::focus, plus({V::cozy}, v > 0.15, V::romantic));
    if (in.tempoIs([](double t) { return t < 78; }) && e < 0.28)
        return result(M::meditation, {V::meditative, V::dreamy});
    if (in.tempoIs([](double t) { return t < 95; }) && e < 0.42 && v < -0.02)
        return result(M::melancholic, {V::dark});
    // Only tracks without a tempo match here, since the first rule has already taken those with
    // one at this energy.
    if (e > 0.72 && v > 0.2)
        return result(M::party, {V::upbeat, V::epic});
    if (e < 0.24 && v < 0.1)
        return result(M::meditation, {V::meditative, V::dreamy});
    return fallback(in);
}

} // namespace

// Takes the tempo as given and does not check it against the reliability flag, which is read only
// by the fallback.
MoodClassification AnalysisMoodClassifier::classifyFamily(std::optional<double> tempo, double energy, double valence,
                                                          bool reliableBPM, GenreMoodFamily family)
{
    const Inputs in{tempo, energy, valence, reliableBPM, family};
    switch (family) {
    case GenreMoodFamily::latin: return latin(in);
    case GenreMoodFamily::hipHop: return hipHop(in);
    case GenreMoodFamily::rockMetal: return rockMetal(in);
    case GenreMoodFamily::trance: return trance(in);
    case GenreMoodFamily::techno: return techno(in);
    case GenreMoodFamily::electronic: return electronic(in);
    case GenreMoodFamily::jazzSoul: return jazzSoul(in);
    case GenreMoodFamily::classicalAmbient: return classicalAmbient(in);
    case GenreMoodFamily::pop:
    // An unknown genre is judged by the pop rules, as is a value outside the enumerators.
    case GenreMoodFamily::unknown: return westernPop(in);
    }
    return westernPop(in);
}

MoodClassification AnalysisMoodClassifier::classify(std::optional<double> bpm, double energy, double valence,
                                                    double bpmConfidence, GenreMoodFamily family)
{
    // The limit itself counts as reliable; a NaN confidence compares false and does not. Dropping
    // the tempo leaves only the energy and valence rules able to match.
    const bool reliable = bpmConfidence >= reliableConfidence;
    return classifyFamily(reliable ? bpm : std::nullopt, energy, valence, reliable, family);
}

} // namespace kavro
