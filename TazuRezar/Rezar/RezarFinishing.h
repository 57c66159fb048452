#pragma once
// Finishing a guest session: the session's files, print and record, then the done step.

#include <qcoro/qcorotask.h>

class RezarViewModel;

namespace RezarFinishing {
// Writes the finished session, adds its record and moves to the done step; returns at once
// while the model is working, without photos, or when a record exists.
QCoro::Task<void> finish(RezarViewModel &model);
} // namespace RezarFinishing
