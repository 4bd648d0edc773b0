// The 65816 register widths.
#pragma once

#include <compare>

namespace ostrel {

// The M and X widths: true is 8-bit, false 16-bit. Ordered by m, then x,
// 16-bit before 8-bit.
struct Flags {
    bool m = true;
    bool x = true;

    static const Flags RESET;
    auto operator<=>(const Flags&) const = default;
};

inline constexpr Flags Flags::RESET{true, true};

}  // namespace ostrel
