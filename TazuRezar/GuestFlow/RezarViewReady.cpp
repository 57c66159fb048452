/*
 * Works out what the ready and capture screens, the header, the footer and the banner show: texts,
 * symbols, the viewfinder's shape and which buttons appear. The functions keep no changing state
 * and read the model at each call, so a view has to ask again after a change. Only
 * tickReadyAutoStart() changes the model: it counts down the seconds that prepareCapture() stored
 * and then starts the capture. The model in turn relies on readyBackStep() for its back button, so
 * that function decides navigation as well as display.
 */
#include "GuestFlow/RezarViewReady.h"

#include "Store/RezarStore.h"

#include <algorithm>

namespace RezarScreens {

using Step = RezarViewModel::Step;

bool readyUsesFrame(const RezarViewModel &model)
{
    return model.session().mode().printsFrame();
}

QString readyModeDetail(const RezarViewModel &model)
{
    const EventSettings &settings = model.settings();
    switch (model.session().mode()) {
    case CaptureMode::photo:
    case CaptureMode::gif:
        // The number includes the extra shots, so it can exceed the frame's slots: 4 slots and 1
        // extra shot read as 5.
        return QString::number(model.totalShots()) + QStringLiteral(" ảnh · Đếm ngược ") + QString::number(settings.countdown)
               + QStringLiteral(" giây");
    case CaptureMode::boomerang:
        // The 20 is written out here and again in totalShots(); change them together.
        return QStringLiteral("20 khung hình · Phát xuôi và ngược");
    case CaptureMode::video:
        return QStringLiteral("Quay tối đa ") + QString::number(settings.videoSeconds) + QStringLiteral(" giây");
    case CaptureMode::guestbook:
        return QStringLiteral("Tối đa ") + QString::number(settings.videoSeconds) + QStringLiteral(" giây · Có thu âm lời chúc");
    }
    return {};
}

QString readyStartSymbol(CaptureMode mode)
{
    return mode.recordsVideo() ? QStringLiteral("video.fill")
                                                                         : QStringLiteral("camera.fill");
}

QString readyStartTitle(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::photo:
    case CaptureMode::gif:
        return QStringLiteral("Chụp ảnh");
    case CaptureMode::boomerang:
        return QStringLiteral("Bắt đầu Boomerang");
    case CaptureMode::video:
        return QStringLiteral("Bắt đầu quay");
    case CaptureMode::guestbook:
        return QStringLiteral("Bắt đầu ghi lời chúc");
    }
    return {};
}

QString readyHint(CaptureMode mode)
{
    if (mode.printsFrame())
        return QStringLiteral("Khung ngắm này đúng bằng phần sẽ in — ai lọt ra ngoài là bị cắt. Nhìn vào ống kính "
                              "khi bắt đầu đếm ngược.");
    return QStringLiteral("Nhìn vào ống kính khi bắt đầu đếm ngược.");
}

double readyViewfinderAspect(const RezarViewModel &model)
{
    if (!readyUsesFrame(model))
        return 1.5;
    const double aspect = model.session().frame().previewSlotAspect();
    return aspect > 0.01 && aspect < 100 ? aspect : 1.5;
}

// Asks the flow instead of repeating its conditions, so the back button follows whatever
// stepFlow() decides about the frame picker.
static bool flowHasFrames(const RezarViewModel &model)
{
    const auto flow = model.stepFlow();
    return std::any_of(flow.begin(), flow.end(), [](const auto &entry) { return entry.step == Step::frames; });
}

QString readyBackTitle(const RezarViewModel &model)
{
    // The title has to agree with where readyBackStep() leads, since back() goes there.
    return readyUsesFrame(model) && flowHasFrames(model) ? QStringLiteral("Đổi khung") : QStringLiteral("Quay lại");
}

Step readyBackStep(const RezarViewModel &model) { return flowHasFrames(model) ? Step::frames : Step::welcome; }

QString readyAutoStartLine(int seconds)
{
    return QStringLiteral("Tự bắt đầu sau ") + QString::number(seconds) + QStringLiteral(" giây — chạm màn hình nếu cần thêm thời gian.");
}

// Meant to run once per second. With 3 seconds stored, two ticks leave 2 and then 1, and the third
// starts the capture.
void tickReadyAutoStart(RezarViewModel &model)
{
    if (model.step() != Step::ready) {
        // A countdown left over from the ready step is dropped, so a later visit does not resume
        // it. The test avoids setting an empty value again on each tick.
        if (model.activity().readySecondsLeft())
            model.activity().setReadySecondsLeft(std::nullopt);
        return;
    }
    const qint64 seconds = model.settings().readyAutoStartSeconds;
    if (seconds < 1)
        return;
    // Each of these only pauses the countdown: the seconds left stay stored and go on once the
    // obstacle is gone.
    if (model.status().working() || model.operatorExit().askPIN() || model.activity().idleSecondsLeft() || !model.cameraAvailable())
        return;
    // With no stored countdown, for example when auto start is switched on while the ready step is
    // already showing, it begins from the setting.
    const qint64 left = model.activity().readySecondsLeft() ? *model.activity().readySecondsLeft() : std::min<qint64>(seconds, 1 << 20);
    const qint64 next = left - 1;
    if (next <= 0) {
        // Cleared before the capture begins. If the capture does not start and the step stays
        // ready, the next tick counts from the full setting again.
        model.activity().setReadySecondsLeft(std::nullopt);
        model.beginCapture();
    } else {
        model.activity().setReadySecondsLeft(int(next));
    }
}

QString captureBadgeWord(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::photo:
        return QStringLiteral("Chụp & in");
    case CaptureMode::gif:
        return QStringLiteral("GIF");
    case CaptureMode::boomerang:
        return QStringLiteral("Boomerang");
    case CaptureMode::video:
        return QStringLiteral("Video");
    case CaptureMode::guestbook:
        return QStringLiteral("Lời chúc");
    }
    return {};
}

QString currentPosePrompt(const RezarViewModel &model)
{
    // A retake takes precedence over the mode's own prompt. The index counts from 0, so index 2 is
    // announced as photo 3.
    if (const auto index = model.captureRun().retakingIndex())
        return QStringLiteral("Chụp lại ảnh ") + QString::number(*index + 1) + QStringLiteral(" thôi nào! 📸");
    switch (model.session().mode()) {
    case CaptureMode::guestbook: {
        const QString prompt = model.settings().guestPrompt;
        return prompt.isEmpty() ? QStringLiteral("Hãy chia sẻ lời chúc và cảm xúc của bạn nhé!") : prompt;
    }
    case CaptureMode::video:
        return QStringLiteral("Hãy là chính mình và tỏa sáng trước ống kính! ✨");
    case CaptureMode::boomerang:
        return QStringLiteral("Nhúc nhích hoặc làm động tác lặp đi lặp lại nhé! 🔄");
    case CaptureMode::photo:
    case CaptureMode::gif:
        break;
    }
    static const QStringList prompts{
        QStringLiteral("Tạo dáng thật tự nhiên nào! 😊"),  QStringLiteral("Cười tươi hoặc thả tim nhé! ✌️"),
        QStringLiteral("Tạo dáng nhí nhố hoặc cực ngầu! 😎"), QStringLiteral("Khoảnh khắc rạng rỡ nhất! ✨"),
        QStringLiteral("Tạo dáng cùng bạn bè nào! 🎉"),     QStringLiteral("Tỏa sáng hết mình nhé! 💖"),
    };
    // A negative shot would give a negative remainder and an index outside the list, hence the
    // floor of 0. The six prompts repeat in order: shot 7 shows the one at index 1.
    const int shot = std::max(0, model.captureRun().shot());
    return prompts[shot % prompts.size()];
}

bool captureShowsShotHUD(CaptureMode mode) { return mode.printsFrame(); }

QString captureSecondLine(const RezarViewModel &model)
{
    if (model.captureRun().retakingIndex())
        return QStringLiteral("Chỉ chụp lại tấm này, các tấm khác giữ nguyên");
    if (!captureShowsShotHUD(model.session().mode()))
        return {};
    const int total = model.totalShots();
    // The shot counter starts at 0 and the guest reads from 1. The upper limit keeps a counter
    // that has reached the total from reading one too many: shot 4 of 4 shows 4, not 5.
    const int number = std::max(1, std::min(model.captureRun().shot() + 1, total));
    return QStringLiteral("Ảnh ") + QString::number(number) + QStringLiteral(" trên ") + QString::number(total) + QStringLiteral(" ảnh");
}

static bool allShotsTaken(const RezarViewModel &model)
{
    // At least as many, not exactly as many, because totalShots() follows the event's settings and
    // can drop below the photos already taken.
    return !model.session().photos().isEmpty() && model.session().photos().size() >= model.totalShots();
}

// The stop button goes away while the camera records a clip, and once a working task has all its
// shots or is writing the session, when cancelCapture() would change nothing.
bool captureShowsStop(const RezarViewModel &model)
{
    const bool clip = model.session().mode().recordsVideo();
    if (clip && model.camera() && model.camera()->recording())
        return false;
    if (model.status().working() && (model.finishing() || allShotsTaken(model)))
        return false;
    return true;
}

bool captureShowsRetakeAll(const RezarViewModel &model) { return !model.status().working() && allShotsTaken(model); }

double countdownFraction(int countdown, qint64 setting)
{
    // A setting of 0 or less divides by 1 instead. 3 seconds left of 5 gives 0.6, and a countdown
    // longer than the setting is held at 1.0.
    return std::clamp(double(countdown) / double(std::max<qint64>(setting, 1)), 0.0, 1.0);
}

bool headerShowsHome(const RezarViewModel &model)
{
    // Hidden while a task works, when reset() would do nothing.
    return model.step() != Step::welcome && model.step() != Step::capture && !model.status().working();
}

QString footerStatusText(bool demo, bool connected)
{
    // Simulation is tested first because it counts as available whatever the camera's connection.
    if (demo)
        return QStringLiteral("CHẾ ĐỘ MÔ PHỎNG");
    if (connected)
        return QStringLiteral("MÁY ẢNH SẴN SÀNG");
    return QStringLiteral("CHƯA KẾT NỐI MÁY ẢNH");
}

Banner banner(const RezarViewModel &model)
{
    // Progress wins when both texts are set; the message appears once the progress note is empty.
    if (!model.status().progressNote().isEmpty())
        return Banner::progress;
    if (!model.status().message().isEmpty())
        return Banner::message;
    return Banner::none;
}

} // namespace RezarScreens
