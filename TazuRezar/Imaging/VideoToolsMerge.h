#pragma once
// VideoTools::merge: guestbook clips joined, in the given order, into one landscape MPEG-4
// film of 1280 × 720 at 30 frames a second (H.264 and AAC). Each clip is turned upright as
// recorded (its display matrix), scaled to fit without cropping and centred on black; a clip
// without sound is silent for its own span, so the clips after it keep their sound in step;
// a file without a video stream is left out. The film is written under a temporary name
// beside the output and renamed into place.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace VideoTools {

inline constexpr int mergeWidth = 1280;
inline constexpr int mergeHeight = 720;
inline constexpr int mergeFrameRate = 30;

// Throws CoreError: "Chọn ít nhất một video lời chúc." (no clips), "Không có video hợp lệ để
// ghép." (no clip with video), "Không khởi tạo được bản ghép." (the encoders cannot be set
// up), a clip's own reading error, or "Xuất video chưa thành công." (the export failed).
// Blocks its caller.
void mergeNow(const QStringList &clips, const QString &output);

// The same on a worker; resumes on the calling thread.
QCoro::Task<void> merge(QStringList clips, QString output);

} // namespace VideoTools
