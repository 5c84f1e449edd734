// The block-wise signal primitives the audio loading, the analyser and the tempo estimation share.
// Blocks are whole and do not overlap; a partial block at the end is dropped. Pure; any thread.
#pragma once

#include <vector>

namespace kavro::TrackAnalysisDSP {

using Samples = std::vector<float>;

// Root mean square of each block of hop samples; empty below one block.
Samples hopRMS(const Samples& x, int hop);
// Mean absolute step inside each block (no step crosses a block boundary); empty unless
// hop + 1 < x.size(). hop is at least 2.
Samples hopFlux(const Samples& x, int hop);
// Block averages of factor samples; x itself below factor 2, empty when factor exceeds x.size().
Samples decimate(const Samples& x, int factor);
// How pulsed a stretch is, 0 to 1: the sharpest rise of its block levels against their mean rise,
// and their spread against their level.
double quickRhythmicScore(const Samples& x, int hop);

// Single-precision helpers of the analysis (mean of squares, root mean square, sum).
float meanOfSquares(const float* x, std::size_t n);
float rootMeanSquare(const float* x, std::size_t n);
float sum(const float* x, std::size_t n);

} // namespace kavro::TrackAnalysisDSP
