#pragma once
// The edit step's fine tuning of the selected photo slot: zoom in or out (1.0…3.0 on
// tenths, in steps of 0.2), rotate (−30…30 degrees in steps of 5), mirror, or reset.

#include "GuestFlow/RezarViewModel.h"

namespace RezarTuning {

using Adjustment = RezarViewModel::SlotAdjustment;

inline constexpr double minimumZoom = 1.0;
inline constexpr double maximumZoom = 3.0;
inline constexpr double maximumRotation = 30;

// The placement after one press; `photo` is never changed.
Placement adjusted(const Placement &placement, Adjustment adjustment);

} // namespace RezarTuning
