#pragma once
// Finds the photo windows of frame artwork from a mask of candidate pixels.

#include "RezarCore/ModelsTemplate.h"

#include <cstdint>
#include <span>

namespace SlotDetection {

// One connected area of candidate pixels (bounds inclusive).
struct Region {
    qint64 x0 = 0;
    qint64 x1 = 0;
    qint64 y0 = 0;
    qint64 y1 = 0;
    qint64 count = 0;
};

// `mask` holds one byte per pixel, row after row from the top; a nonzero byte marks a
// candidate. Returns at most 12 slots in reading order (rows from the top, left to right
// within a row), each with a fresh id; anything unusable, or more than 12 windows, gives
// none.
QList<PhotoSlot> find(std::span<const std::uint8_t> mask, qint64 width, qint64 height);

} // namespace SlotDetection
