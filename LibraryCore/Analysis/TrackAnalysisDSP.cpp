/*
 * Reduces sample blocks to one number each: a level, a mean step or an average. The helpers at the
 * top add up in double and hand back floats, and the block functions build on them.
 * quickRhythmicScore then judges the block levels that hopRMS gives it. Nothing is kept between
 * calls, and input too short for a block gives an empty result or a score of 0.
 */
#include "LibraryCore/Analysis/TrackAnalysisDSP.h"

#include <algorithm>
#include <cmath>

namespace kavro::TrackAnalysisDSP {

// Sums run in double so long blocks keep single-precision results exact to their last bit.
float meanOfSquares(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0f;
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        total += double(x[i]) * double(x[i]);
    return float(total / double(n));
}

float rootMeanSquare(const float* x, std::size_t n) { return std::sqrt(meanOfSquares(x, n)); }

float sum(const float* x, std::size_t n)
{
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        total += x[i];
    return float(total);
}

Samples hopRMS(const Samples& x, int hop)
{
    if (hop <= 0 || x.size() < std::size_t(hop))
        return {};
    const std::size_t blocks = x.size() / std::size_t(hop);
    Samples out(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        out[b] = rootMeanSquare(x.data() + b * std::size_t(hop), std::size_t(hop));
    return out;
}

Samples hopFlux(const Samples& x, int hop)
{
    // A block of one sample has no step inside it, and the mean below would divide by zero.
    if (hop < 2 || std::size_t(hop) + 1 >= x.size())
        return {};
    const std::size_t blocks = x.size() / std::size_t(hop);
    Samples out(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const float* block = x.data() + b * std::size_t(hop);
        float total = 0.0f;
        for (int j = 1; j < hop; ++j)
            total += std::fabs(block[j] - block[j - 1]);
        out[b] = total / float(hop - 1);
    }
    return out;
}

Samples decimate(const Samples& x, int factor)
{
    if (factor < 2 || x.empty())
        return x;
    if (std::size_t(factor) > x.size())
        return {};
    const std::size_t blocks = x.size() / std::size_t(factor);
    const float scale = 1.0f / float(factor);
    Samples out(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        out[b] = sum(x.data() + b * std::size_t(factor), std::size_t(factor)) * scale;
    return out;
}

double quickRhythmicScore(const Samples& x, int hop)
{
    const Samples r = hopRMS(x, hop);
    // This also catches a hop of 0 or less, for which hopRMS returns nothing.
    if (r.size() < 5)
        return 0.0;
    const float m = sum(r.data(), r.size()) / float(r.size());
    Samples centred(r.size());
    for (std::size_t i = 0; i < r.size(); ++i)
        centred[i] = r[i] - m;
    const float s = rootMeanSquare(centred.data(), centred.size());
    // Written as a negation so that a NaN spread scores 0 too, as a flat level does.
    if (!(s > 1e-8f))
        return 0.0;
    Samples rises(r.size() - 1);
    for (std::size_t j = 0; j + 1 < r.size(); ++j)
        rises[j] = std::max(0.0f, r[j + 1] - r[j]);
    const float maxRise = *std::max_element(rises.begin(), rises.end());
    const float meanRise = sum(rises.data(), rises.size()) / float(rises.size());
    // Levels 1, 2, 3, 4, 5 climb evenly: the peak is 1/3, the spread about 0.47 and the score
    // about 0.40. Levels 0, 0, 0, 0, 1 bring both terms to their cap and score 1. The floor under
    // the divisor matters when levels only fall: every rise is 0, so the peak is 0 and the spread
    // alone counts.
    const float peak = maxRise / std::max(3.0f * meanRise, 1e-6f);
    const float spread = s / std::max(m, 1e-6f);
    return std::min(std::min(double(peak), 1.0) * 0.55 + std::min(double(spread), 1.0) * 0.45, 1.0);
}

} // namespace kavro::TrackAnalysisDSP
