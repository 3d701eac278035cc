#pragma once

// The generated document of the developer benchmarks: on its one page, 1,000 cards (900 × 900
// frames with rounded corners and a drop shadow, 40 to a row on a 1,000-point pitch), each holding
// 99 layers on an 88-point grid: rounded rectangles with a solid fill, stroked ellipses, short texts
// and rectangles with a gradient, by turns. 100,001 layers with the page; not yet laid out.

#include "core/document/tree/Document.h"

namespace pelto::SelfTest {

inline constexpr int bigDocumentCards = 1000;
inline constexpr int bigDocumentChildren = 99;

[[nodiscard]] Document bigDocument();

} // namespace pelto::SelfTest
