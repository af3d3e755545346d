#pragma once

#include <cstdint>

// The product's own fixed colours, untinted: its warm accent, the panel's plum, the cream of
// its read-outs, the speed chips' fills and inks and the quick-start tiles' fills.
namespace kelvor::ui::colours
{
constexpr uint32_t productAccent = 0xFFF0B04A;
constexpr uint32_t panelFill = 0xFF2A1219;
constexpr uint32_t readoutText = 0xFFEFE6D6;
constexpr uint32_t chipDeep = 0xFF5A2236;
constexpr uint32_t chipRose = 0xFFB5607A;
constexpr uint32_t chipPaper = 0xFFFAF3EA;
constexpr uint32_t tileSelectedFill = 0xE0263049;
constexpr uint32_t tileFill = 0xD00C1120;
}  // namespace kelvor::ui::colours
