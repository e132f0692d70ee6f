// The field layouts of the grid file, with the text forms that failure reports print.
#pragma once

#include "gridio/fieldwrite.h"

namespace gridio {

inline constexpr LayoutElement coordinate_elements[] = {file_field(20, 13)};
inline constexpr LayoutElement depth_4_elements[] = {file_field(12, 4, 4500)};
inline constexpr LayoutElement depth_2_elements[] = {file_field(10, 2, 4500)};

// One coordinate per record: width 20, 13 decimals.
inline constexpr Layout coordinate_layout{"(F20.13)", coordinate_elements};
// Depth rows of "Bat.corrected": width 12, 4 decimals, 4500 to a record.
inline constexpr Layout depth_layout_4{"(4500F12.4)", depth_4_elements};
// Depth rows of thinned and imported grids: width 10, 2 decimals, 4500 to a record.
inline constexpr Layout depth_layout_2{"(4500F10.2)", depth_2_elements};

}  // namespace gridio
