// One band of the parametric equaliser. Empty for now: the band model arrives with the equaliser.
#pragma once

namespace kavro {

struct ParametricEQBand {
    friend bool operator==(const ParametricEQBand&, const ParametricEQBand&) = default;
};

} // namespace kavro
