#pragma once
// What the guest screens derive from the session state on every redraw (the ready screen's
// texts and box, the capture screen's prompt, counter and controls, the kiosk frame's
// compact rule and status line, the banner shown), and the ready screen's auto start.
// No widgets: the screens call these and the tests check them headless.

#include "GuestFlow/RezarViewModel.h"

#include <QString>

namespace RezarScreens {

// ---- Ready screen
// The modes that use the chosen frame (photo, GIF).
bool readyUsesFrame(const RezarViewModel &model);
// "4 ảnh · Đếm ngược 3 giây", "Quay tối đa 30 giây"…
QString readyModeDetail(const RezarViewModel &model);
QString readyStartSymbol(CaptureMode mode);
QString readyStartTitle(CaptureMode mode);
// The long hint for the modes that print the box, the short one otherwise.
QString readyHint(CaptureMode mode);
// Width ÷ height of the viewfinder box: the frame's first photo window for photo and GIF.
double readyViewfinderAspect(const RezarViewModel &model);
// "Đổi khung" when the box is the frame's and the flow has a frame step, else "Quay lại".
QString readyBackTitle(const RezarViewModel &model);
// Where the back control goes.
RezarViewModel::Step readyBackStep(const RezarViewModel &model);
// "Tự bắt đầu sau 5 giây — chạm màn hình nếu cần thêm thời gian."
QString readyAutoStartLine(int seconds);
// Once a second, after the idle check: counts the auto start down and starts the capture
// when it runs out; clears the count on any other step.
void tickReadyAutoStart(RezarViewModel &model);

// ---- Capture screen
QString captureBadgeWord(CaptureMode mode);
QString currentPosePrompt(const RezarViewModel &model);
// The line under the prompt: the retake note, "Ảnh n trên N ảnh" for photo and GIF, or
// nothing.
QString captureSecondLine(const RezarViewModel &model);
// The stop control: hidden while a clip records, and while the last shot's checkpoint or
// finishing runs (the engine runs that to its end).
bool captureShowsStop(const RezarViewModel &model);
// "Chụp lại" (the whole session anew): nothing works and every shot was taken.
bool captureShowsRetakeAll(const RezarViewModel &model);
bool captureShowsShotHUD(CaptureMode mode);
// The ring's filled fraction for a countdown value.
double countdownFraction(int countdown, qint64 setting);

// ---- Kiosk frame
inline constexpr qreal compactHeaderWidth = 1180;
inline bool headerCompact(qreal headerWidth) { return headerWidth < compactHeaderWidth; }
// The home button shows unless the step is welcome or capture, or a task works.
bool headerShowsHome(const RezarViewModel &model);
QString footerStatusText(bool demo, bool connected);

// ---- Shell
enum class Banner { none, progress, message };
Banner banner(const RezarViewModel &model);

} // namespace RezarScreens
