// The next session from the done screen when the capture it would start at once cannot
// start: the shown session stays with the reason.

#include "RezarTestSupport.h"

namespace {

using Step = RezarViewModel::Step;
using namespace Qt::StringLiterals;

class RezarViewSession : public RezarTest::Bench {
protected:
    // A finished session on the done screen.
    void finishedSession()
    {
        model->setStep(Step::done);
        model->session().setPhotos({QImage(8, 8, QImage::Format_RGB32)});
        SessionRecord record(model->session().sessionID(), store->currentEvent().id, CaptureMode::photo, {}, {}, {},
                             Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
        model->session().setResult(record);
        QImage print(8, 8, QImage::Format_RGB32);
        print.fill(Qt::red);
        model->session().setOutputImage(print);
        model->session().setPrintImage(print);
    }
};

TEST_F(RezarViewSession, ARefusedCaptureKeepsTheShownSession)
{
    struct Case {
        const char *name;
        bool readyScreen;
        bool signedIn;
        bool cameraConnected;
        Step step;          // where the guest is afterwards
        QString message;    // empty: the session was cleared for the next one
    };
    const QString noCamera =
        u"Chưa kết nối camera. Hãy dùng nút Nhập ảnh từ máy ảnh hoặc trở lại cài đặt để kết nối."_s;
    const QList<Case> cases = {
        {"camera disconnected", false, true, false, Step::done, noCamera},
        {"signed out", false, false, true, Step::done, u"Vui lòng đăng nhập để sử dụng app."_s},
        // The ready step comes first: the refusal is told there when the guest starts.
        {"ready screen, camera disconnected", true, true, false, Step::ready, {}},
        {"camera connected", false, true, true, Step::capture, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](EventSettings &s) { s.readyScreen = c.readyScreen; });
        store->setSignedIn(c.signedIn);
        camera->connectedValue = c.cameraConnected;
        finishedSession();
        const QUuid shown = model->session().sessionID();

        model->startNextSession();

        EXPECT_EQ(model->step(), c.step);
        EXPECT_EQ(model->status().message(), c.message);
        const bool kept = !c.message.isEmpty();
        EXPECT_EQ(model->session().sessionID() == shown, kept);
        EXPECT_EQ(model->session().result().has_value(), kept);
        EXPECT_EQ(model->session().photos().isEmpty(), !kept);
        EXPECT_EQ(model->session().printImage().isNull(), !kept);
        model->cancelCapture();
        settle(10);
    }
}

} // namespace
