/*
 * Drives the tazu_sony_* C functions against a simulated camera and checks what a caller sees: the
 * result, the failure text, the files and the log. A test scripts the camera first, with queued
 * connects, shots and frames or with properties, then makes the call and compares the outcome with
 * the SDK calls recorded. The functions need an order: start, scan, connect, then capture, live
 * view or properties; connectCamera() brings the fixture to the connected state. Each call
 * replaces the last failure text, so lastError() is read directly after the call it belongs to.
 */
#include "ShimFixture.h"

#include "RezarCore/SonyCameraProperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstring>

#include <sys/stat.h>

using namespace SonySdk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The expected texts are spelled out here and not taken from the bridge, so a change of wording
// fails a test. Where an SDK code belongs to the text, the test appends it, as in notGrantedText +
// " (mã SDK 0x8208)".
const std::string notGrantedText =
    "Hết giờ chờ máy ảnh cấp phiên PC Remote. Thường là đang có một bản TAZU REZAR khác mở sẵn và giữ máy ảnh — đóng "
    "bớt chỉ còn một bản.";
const std::string oldSessionText =
    "Máy ảnh còn giữ phiên kết nối cũ. Kiểm tra xem có bản TAZU REZAR hoặc Imaging Edge nào khác đang mở không; nếu "
    "không thì tắt máy ảnh rồi bật lại, hoặc rút và cắm lại cáp USB.";
const std::string firedNoFileText =
    "Máy ảnh đã chụp nhưng chưa gửi file về máy tính. Kiểm tra thẻ nhớ và đặt định dạng JPEG hoặc RAW+JPEG trên thân máy.";
const std::string takenForEarlierText =
    "Máy ảnh gửi file về không đúng thứ tự nên chưa dùng được ảnh vừa chụp. Bấm Chụp lại để chụp lần nữa.";
const std::string neverReleasedText =
    "Máy ảnh không nhả màn trập. Chuyển thân máy sang chế độ ảnh tĩnh (không phải quay phim), và nếu phòng tối thì lấy "
    "nét tay hoặc đặt ưu tiên nhả màn trập thay vì ưu tiên nét.";

// Captures once and hands back the path, with the call's result in *result. The buffer starts as
// zeros, so a capture that writes no path gives an empty string.
std::string captured(int32_t *result, double timeout = 1.0)
{
    char path[1024] = {};
    *result = tazu_sony_capture(path, sizeof path, timeout);
    return path;
}

std::string fileName(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

// Reads the number the simulated camera draws into its frames. The row length is passed along
// because QImage pads rows to four bytes, so it can exceed three times the width.
int frameCounter(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return SimulatedCamera::frameCounter(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Start, scan and the text getters

TEST_F(ShimTest, StartsOnceAndSaysWhenTheSdkCannotLoad)
{
    camera->setFailInit(true);
    EXPECT_EQ(tazu_sony_start(), 0);
    EXPECT_EQ(lastError(), "Không nạp được Sony Camera Remote SDK.");
    camera->setFailInit(false);
    EXPECT_EQ(tazu_sony_start(), 1);
    EXPECT_EQ(lastError(), "");   // every call clears the previous failure
    EXPECT_EQ(tazu_sony_start(), 1);
    // One failed and one successful initialisation. The third start found the SDK running and did
    // not initialise it again.
    EXPECT_EQ(camera->initCount(), 2);
}

TEST_F(ShimTest, ScanClampsTheEnumerationTimeAndReportsFailures)
{
    EXPECT_EQ(tazu_sony_scan(5), -1);
    EXPECT_EQ(lastError(), "SDK chưa khởi động.");
    ASSERT_EQ(tazu_sony_start(), 1);
    // Pairs of the seconds asked for and the seconds the SDK must get, kept within 1 to 30.
    // 0xFFFFFFFF is -1 as a signed number and so becomes 1, not 30.
    const std::pair<uint32_t, int> times[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {30, 30}, {45, 30}, {0xFFFFFFFFu, 1}};
    for (const auto &[asked, used] : times) {
        EXPECT_EQ(tazu_sony_scan(asked), 1);
        EXPECT_EQ(camera->lastEnumerationTime(), used) << asked;
        EXPECT_EQ(camera->outstandingLists(), 1);   // every scan replaces the list
    }
    // Finding no camera is a success with the count 0 and no text; -1 is kept for a scan that
    // failed.
    camera->setCameras({});
    EXPECT_EQ(tazu_sony_scan(1), 0);
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(camera->outstandingLists(), 0);

    camera->setEnumFailure(0x8002);
    EXPECT_EQ(tazu_sony_scan(1), -1);
    EXPECT_EQ(lastError(), "Không quét được máy ảnh Sony. (mã SDK 0x8002)");
    EXPECT_EQ(camera->outstandingLists(), 0);
}

TEST_F(ShimTest, TextGettersCopyOnlyWholeTexts)
{
    std::vector<std::uint8_t> maxBytes(512, 0xAB);
    // Each entry is one case for the identity getter: bytes written as hex, a text identity that
    // wins over the bytes, the longest identity accepted, one byte more than that, and no identity
    // at all.
    camera->setCameras({
        {"ILCE-7M4", "USB", "", {0x0A, 0xFF}},
        {"ZV-E10", "Network", "identity-text", {0x01}},
        {"A1", "USB-C", "", maxBytes},
        {"A9", "USB", "", std::vector<std::uint8_t>(513, 1)},
        {"A7S", "USB", "", {}},
    });
    ASSERT_EQ(tazu_sony_start(), 1);
    ASSERT_EQ(tazu_sony_scan(1), 5);

    char buffer[2048];
    // "ILCE-7M4" is 8 bytes: a buffer of 9 holds it with its NUL, one of 8 does not.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(tazu_sony_model(0, buffer, 9), 1);
    EXPECT_STREQ(buffer, "ILCE-7M4");
    // The buffer is filled again so that the 'x' still found after the refusal proves that not
    // even a part of the text was written.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(tazu_sony_model(0, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(tazu_sony_model(0, nullptr, 64), 0);
    EXPECT_EQ(tazu_sony_model(0, buffer, 0), 0);
    // Five cameras have the indexes 0 to 4, so -1 and 5 are the nearest wrong ones on either side.
    // Such refusals return 0 and leave the failure text empty.
    EXPECT_EQ(tazu_sony_model(-1, buffer, 64), 0);
    EXPECT_EQ(tazu_sony_model(5, buffer, 64), 0);
    EXPECT_EQ(lastError(), "");

    EXPECT_EQ(tazu_sony_connection_type(1, buffer, 64), 1);
    EXPECT_STREQ(buffer, "Network");

    EXPECT_EQ(tazu_sony_identity(0, buffer, 64), 1);
    EXPECT_STREQ(buffer, "0aff");
    // "0aff" takes four characters and a NUL, so four bytes are one too few.
    EXPECT_EQ(tazu_sony_identity(0, buffer, 4), 0);
    EXPECT_EQ(tazu_sony_identity(1, buffer, 64), 1);
    EXPECT_STREQ(buffer, "identity-text");
    EXPECT_EQ(tazu_sony_identity(2, buffer, sizeof buffer), 1);
    // 512 bytes at two hex digits each make 1024 characters.
    EXPECT_EQ(std::strlen(buffer), 1024u);
    EXPECT_EQ(std::string(buffer, 4), "abab");
    EXPECT_EQ(tazu_sony_identity(3, buffer, sizeof buffer), 0);   // 513 bytes
    EXPECT_EQ(tazu_sony_identity(4, buffer, sizeof buffer), 0);   // none at all
}

// ---------------------------------------------------------------------------------------
// Connect

TEST_F(ShimTest, ConnectOutcomesAndTheirTexts)
{
    using Kind = ConnectOutcome::Kind;
    struct Case {
        ConnectOutcome outcome;
        int32_t result;
        std::string text;
    };
    // 0x8208 and 0x8210 have explanations of their own; the other codes share a general text. The
    // code is appended in each case where the SDK gave one, so a time-out without an answer has
    // none.
    const Case cases[] = {
        {{Kind::connected, 0, 0}, 1, ""},
        {{Kind::connected, 0, 40}, 1, ""},
        {{Kind::disconnected, 0x8208, 0}, 0, notGrantedText + " (mã SDK 0x8208)"},
        {{Kind::disconnected, 0x8208, 30}, 0, notGrantedText + " (mã SDK 0x8208)"},
        {{Kind::disconnected, 0x8210, 10}, 0, oldSessionText + " (mã SDK 0x8210)"},
        {{Kind::disconnected, 0x1234, 10}, 0, "Máy ảnh từ chối kết nối PC Remote. (mã SDK 0x1234)"},
        {{Kind::error, 0x28002, 10}, 0, "Máy ảnh từ chối kết nối PC Remote. (mã SDK 0x28002)"},
        {{Kind::noAnswer, 0, 0}, 0, "Hết thời gian chờ máy ảnh trả lời."},
        {{Kind::refused, 0x8001, 0}, 0, "Không mở được PC Remote. (mã SDK 0x8001)"},
        {{Kind::refused, 0x8001, 0, true}, 0, "Không mở được PC Remote. (mã SDK 0x8001)"},
    };
    ASSERT_EQ(tazu_sony_start(), 1);
    ASSERT_EQ(tazu_sony_scan(1), 1);
    for (const Case &c : cases) {
        camera->queueConnect(c.outcome);
        // The record must cover this connect alone, or a ReleaseDevice from an earlier round would
        // satisfy the check below.
        camera->clearCalls();
        EXPECT_EQ(tazu_sony_connect(0, 0.3), c.result) << c.text;
        EXPECT_EQ(lastError(), c.text);
        EXPECT_EQ(tazu_sony_connected(), c.result);
        EXPECT_EQ(camera->isOpen(), c.result == 1);
        // A refusal without a handle is the one failure that leaves nothing to release.
        if (c.result == 0 && (c.outcome.kind != Kind::refused || c.outcome.handleOnRefusal)) {
            // A failed connect closes the handle it got.
            const auto names = camera->callNames();
            // rfind() with position 0 can match only at the start, so this is a test for a prefix;
            // the recorded names may go on after it.
            EXPECT_TRUE(std::find_if(names.begin(), names.end(), [](const std::string &n) { return n.rfind("ReleaseDevice", 0) == 0; })
                        != names.end());
        }
        // Closes the camera after the rounds that succeeded, so that each round begins
        // unconnected.
        tazu_sony_disconnect();
    }
}

TEST_F(ShimTest, ConnectWaitsForItsTimeOutAndNoLonger)
{
    ASSERT_EQ(tazu_sony_start(), 1);
    ASSERT_EQ(tazu_sony_scan(1), 1);
    camera->queueConnect({ConnectOutcome::Kind::noAnswer, 0, 0});
    auto began = Clock::now();
    EXPECT_EQ(tazu_sony_connect(0, 0.25), 0);
    auto waited = Clock::now() - began;
    // The lower bound proves that the whole time-out was used. The upper one is generous, so that
    // a slow machine does not fail the test.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);

    // An answer ends the wait at once.
    camera->queueConnect({ConnectOutcome::Kind::disconnected, 0x8208, 20});
    began = Clock::now();
    EXPECT_EQ(tazu_sony_connect(0, 10.0), 0);
    EXPECT_LT(Clock::now() - began, 2s);
}

TEST_F(ShimTest, ConnectToAnUnknownIndexLeavesTheOpenCameraAlone)
{
    connectCamera();
    // The scan found one camera, so 1 is just past the end. Both calls must be turned down before
    // the SDK is touched, which the empty call record shows.
    for (int32_t index : {-1, 1}) {
        EXPECT_EQ(tazu_sony_connect(index, 1.0), 0);
        EXPECT_EQ(lastError(), "Chưa quét thấy máy ảnh này. Bấm tìm máy lại.");
    }
    EXPECT_TRUE(camera->callNames().empty());
    EXPECT_EQ(tazu_sony_connected(), 1);

    // Stopping drops the scanned list, so index 0, valid a moment ago, is unknown after the
    // restart. Without a running SDK the text is the other one.
    tazu_sony_stop();
    ASSERT_EQ(tazu_sony_start(), 1);
    EXPECT_EQ(tazu_sony_connect(0, 1.0), 0);   // no scan since the start
    EXPECT_EQ(lastError(), "Chưa quét thấy máy ảnh này. Bấm tìm máy lại.");
    tazu_sony_stop();
    EXPECT_EQ(tazu_sony_connect(0, 1.0), 0);
    EXPECT_EQ(lastError(), "SDK chưa khởi động.");
}

TEST_F(ShimTest, ConnectMakesSureShotsReachTheComputer)
{
    // Memory card only: switched to computer and card.
    connectCamera();
    // The values here are 2 for the card alone, 3 for computer and card, and 1 for the computer
    // alone. The camera starts at 2 and must be at 3 after the connect.
    EXPECT_EQ(camera->propertyValue(PropertyCodes::stillImageStoreDestination), 3u);
    EXPECT_TRUE(logged("[CrSDK] Current StillImageStoreDestination: 0x2 (enableFlag=0x1)"));
    EXPECT_TRUE(logged("[CrSDK] StillImageStoreDestination -> HostPCAndMemoryCard (0x0003)"));
    // Each property array the SDK handed out has been given back.
    EXPECT_EQ(camera->outstandingPropertyArrays(), 0);

    // Already sending to the computer: nothing is written.
    tazu_sony_disconnect();
    ASSERT_EQ(tazu_sony_connect(0, 1.0), 1);
    // The write made by the first connect is not in this record, because connectCamera() leaves it
    // empty.
    const auto names = camera->callNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string &n) { return n.rfind("SetDeviceProperty", 0) == 0; }), 0);

    // The body refuses "computer and card": falls back to the computer alone.
    SimulatedProperty store;
    store.code = PropertyCodes::stillImageStoreDestination;
    store.current = 2;
    store.values = {1, 2, 3};
    // Pairs of a value and the code its write fails with: 3 is refused, so the bridge has to go on
    // to 1.
    store.refusedValues = {{3, 0x8402}};
    camera->setProperty(store);
    // Connects again without a disconnect, so the bridge must replace the open connection by
    // itself.
    ASSERT_EQ(tazu_sony_connect(0, 1.0), 1);
    EXPECT_TRUE(logged("[CrSDK] StillImageStoreDestination -> HostPC (0x0001)"));
    EXPECT_FALSE(loggedStart("[CrSDK] Could not set HostPCAndMemoryCard"));   // not said at connect
    EXPECT_EQ(camera->propertyValue(PropertyCodes::stillImageStoreDestination), 1u);
}

TEST_F(ShimTest, AStoreDestinationThatCannotBeSetFailsTheCaptureNotTheConnect)
{
    SimulatedProperty store;
    store.code = PropertyCodes::stillImageStoreDestination;
    store.current = 2;
    // Both destinations that reach the computer are refused. The connect still succeeds and the
    // setting is tried again before the shot, where failing is final.
    store.refusedValues = {{3, 0x8402}, {1, 0x8403}};
    camera->setProperty(store);
    connectCamera();
    EXPECT_TRUE(logged("[CrSDK] Chưa đặt được chỗ lưu ngay sau khi kết nối (0x8403); sẽ đặt lại trước lượt chụp đầu tiên"));
    int32_t result = 0;
    captured(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError(), "Máy ảnh chưa sẵn sàng gửi ảnh về máy tính.");
    EXPECT_TRUE(logged("[CrSDK] Could not set HostPCAndMemoryCard (0x8402), falling back to HostPC..."));
    EXPECT_TRUE(logged("[CrSDK] Set StillImageStoreDestination FAILED: 0x8403"));
    // "0,1" presses the shutter. It must not be sent when the photo would have no way to the
    // computer.
    EXPECT_FALSE(called("SendCommand(0,1)"));
}

// ---------------------------------------------------------------------------------------
// Capture

TEST_F(ShimTest, CapturePressesAndReleasesTheShutterAndReturnsTheJpeg)
{
    // A pause long enough to measure between pressing and releasing the shutter.
    CrSDKBridge::setReleasePauseMilliseconds(250);
    connectCamera();
    int32_t result = 0;
    const std::string path = captured(&result);
    ASSERT_EQ(result, 1) << lastError();
    // The bridge returns the resolved path, so the expected folder is resolved too; the two would
    // differ if the temporary folder lay behind a symbolic link.
    EXPECT_EQ(path, QFileInfo(folder.path()).canonicalFilePath().toStdString() + "/DSC00001.JPG");
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());

    const auto calls = camera->calls();
    std::vector<SimulatedCamera::Call> commands;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(commands),
                 [](const auto &c) { return c.function == "SendCommand"; });
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].arguments, "0,1");
    EXPECT_EQ(commands[1].arguments, "0,0");
    EXPECT_GE(commands[1].at - commands[0].at, 250ms);
    // The commands run on the caller's thread, while the callbacks checked at the end come from
    // another one.
    EXPECT_EQ(commands[0].thread, std::this_thread::get_id());

    // Logged in order; the callbacks on the camera's own thread.
    const auto log = lines();
    // Finds the first log line with this prefix, and comparing two iterators compares their order
    // in the log. A missing line gives end(), which lies after each line found, so the captured
    // event is first checked to exist.
    auto at = [&](const std::string &prefix) {
        return std::find_if(log.begin(), log.end(), [&](const LogLine &l) { return l.text.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(at("[CrSDK Callback] Captured event"), log.end());
    EXPECT_LT(at("[CrSDK] Sending shutter release Down..."), at("[CrSDK] Sending shutter release Up..."));
    EXPECT_LT(at("[CrSDK] Sending shutter release Up..."), at("[CrSDK Callback] Captured event (màn trập đã nhả)"));
    EXPECT_LT(at("[CrSDK Callback] OnCompleteDownload: DSC00001.JPG (type=1)"), at("[CrSDK] Capture download complete: "));
    EXPECT_NE(at("[CrSDK Callback] OnCompleteDownload")->thread, std::this_thread::get_id());
}

TEST_F(ShimTest, DeliveriesOfEachKindOfShot)
{
    using Files = ShotScript::Files;
    // Result 1 comes with a file name. Result 0 means the shutter command went out but no usable
    // photo came of it, and the text says why; the tests below get -1 where the command or the
    // connection failed.
    struct Case {
        const char *name;
        ShotScript shot;
        int32_t result;
        std::string file;   // or the failure text
    };
    ShotScript rawJpeg;
    rawJpeg.files = Files::rawPlusJpeg;
    ShotScript rawOnly;
    rawOnly.files = Files::rawOnly;
    // No file and no release event either. firedNoFile below differs only in that the release was
    // reported, and gets another text.
    ShotScript silent;
    silent.files = Files::none;
    silent.releaseWarning = false;
    ShotScript firedNoFile;
    firedNoFile.files = Files::none;
    ShotScript absolute;
    absolute.absolutePaths = true;
    ShotScript bad;
    bad.files = Files::badJpeg;
    ShotScript error;
    error.errorCode = 0x8B01;
    ShotScript plain;
    // The order matters, since all the shots share one connection and the file numbers run on.
    // Shots that send nothing use no number: the raw file takes 2, the absolute path 3, the broken
    // JPEG 4, the file given up 5, and so the last is 6. The shot after "never released" succeeds
    // at once, because a shutter that did not open leaves no file outstanding.
    const Case cases[] = {
        {"raw first, then jpeg", rawJpeg, 1, "DSC00001.JPG"},
        {"raw only", rawOnly, 0, firedNoFileText},
        {"never released", silent, 0, neverReleasedText},
        {"absolute path", absolute, 1, "DSC00003.JPG"},
        {"undecodable jpeg is still the camera's file", bad, 1, "DSC00004.JPG"},
        {"camera error", error, 0, "Lỗi khi máy ảnh xử lý chụp. (mã SDK 0x8B01)"},
        {"released, no file", firedNoFile, 0, firedNoFileText},
        // The next file may be the lost one arriving late: this shot is given up, saying so
        // (not blaming the memory card) ...
        {"after a lost file", plain, 0, takenForEarlierText},
        // ... and one lost file costs one shot only: taking it again works.
        {"the shot after", plain, 1, "DSC00006.JPG"},
    };
    connectCamera();
    for (const Case &c : cases) {
        camera->queueShot(c.shot);
        int32_t result = 0;
        // The short time-out is the price of each case in which no photo arrives.
        const std::string path = captured(&result, 0.4);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == 1)
            EXPECT_EQ(fileName(path), c.file) << c.name;
        else
            EXPECT_EQ(lastError(), c.file) << c.name;
    }
    EXPECT_TRUE(logged("[CrSDK] Shutter fired but no file arrived"));
    EXPECT_TRUE(logged("[CrSDK] No captured event: camera never released the shutter"));
}

TEST_F(ShimTest, AnUnpluggedCameraEndsTheWaitAtOnce)
{
    connectCamera();
    ShotScript pulled;
    pulled.unplug = true;
    camera->queueShot(pulled);
    const auto began = Clock::now();
    int32_t result = 0;
    // The time-out is ten seconds, so returning within three shows that the lost connection ended
    // the wait and not the clock.
    captured(&result, 10.0);
    EXPECT_EQ(result, -1);
    EXPECT_LT(Clock::now() - began, 3s);
    EXPECT_EQ(lastError(), "USB bị ngắt trong lúc chụp hoặc tải ảnh. (mã SDK 0x8207)");

    // The device stays open until the caller disconnects; the SDK's code is kept.
    EXPECT_EQ(tazu_sony_connected(), 0);
    EXPECT_EQ(tazu_sony_disconnect_code(), 0x8207u);
    // A second attempt is stopped before the shot and says so: the connection was lost before the
    // capture, not during it.
    captured(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError(), "USB bị ngắt trước khi chụp.");
    // The handle is still open here, so the live view fails with the SDK's own code. After the
    // disconnect below, the text changes to "not connected".
    EXPECT_EQ(tazu_sony_live_view_size(), -1);
    EXPECT_EQ(lastError(), "Không đọc được trạng thái live view. (mã SDK 0x8203)");

    tazu_sony_disconnect();
    captured(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError(), "Máy ảnh chưa kết nối.");
}

TEST_F(ShimTest, ARefusedShutterCommandFailsWithItsCode)
{
    connectCamera();
    ShotScript refused;
    // Pressing the shutter is refused by the SDK itself, so there is no shot to wait for and the
    // result is -1, not 0.
    refused.downFails = 0x8402;
    camera->queueShot(refused);
    int32_t result = 0;
    captured(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError(), "Máy ảnh không nhận lệnh chụp. (mã SDK 0x8402)");
    EXPECT_TRUE(logged("[CrSDK] SendCommand Release Down FAILED: 0x8402"));
    EXPECT_TRUE(called("SendCommand(0,0)"));   // the release is let go all the same
}

TEST_F(ShimTest, ALateFileNeverCompletesTheNextShot)
{
    connectCamera();
    ShotScript late;
    // The first shot gives up after 0.3 s, so its file, due at 0.7 s, comes about 0.4 s into the
    // second wait. The second shot's own file follows at about 0.9 s of that wait.
    late.deliveryDelayMs = 700;   // well after the first shot's time-out
    camera->queueShot(late);
    ShotScript second;
    second.deliveryDelayMs = 900;   // the late file arrives while this shot waits
    camera->queueShot(second);

    int32_t result = 0;
    captured(&result, 0.3);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lastError(), firedNoFileText);

    const std::string path = captured(&result, 3.0);
    ASSERT_EQ(result, 1) << lastError();
    // DSC00001.JPG came first during this wait but belongs to the earlier shot. Returning it would
    // give the guest the wrong photo.
    EXPECT_EQ(fileName(path), "DSC00002.JPG");
    EXPECT_TRUE(loggedStart("[CrSDK] Late file of an earlier shot: "));

    // The camera reporting the returned file once more gives nothing.
    ShotScript again;
    // The path was already handed out by the shot above. With the release event switched off as
    // well, only this repeated report could complete the shot, and it must not.
    again.deliveredPath = path;
    again.releaseWarning = false;
    camera->queueShot(again);
    captured(&result, 0.3);
    EXPECT_EQ(result, 0);
}

TEST_F(ShimTest, OnlyRegularFilesInsideTheSaveFolderAreAccepted)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside.jpg"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    // The link lies inside the save folder but leads out of it, so checking the folder part of the
    // name is not enough to reject it.
    const QString link = folder.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));

    connectCamera();
    // In order: a file elsewhere, the link by full path, the link by bare name, a directory with a
    // photo's name, a path that leaves the folder and comes back to the link, and a file that does
    // not exist.
    const std::string rejected[] = {outside.toStdString(), link.toStdString(), "link.jpg", "folder.jpg",
                                    "../" + QFileInfo(folder.path()).fileName().toStdString() + "/link.jpg",
                                    savePath + "/missing.jpg"};
    for (const std::string &reported : rejected) {
        ShotScript shot;
        shot.deliveredPath = reported;
        camera->queueShot(shot);
        int32_t result = 0;
        // A rejected report does not end the capture; the shot runs into its time-out with the
        // result 0.
        captured(&result, 0.3);
        EXPECT_EQ(result, 0) << reported;
    }
    // Nothing the camera named was touched.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(ShimTest, WithoutASaveFolderShotsGoToThePrivateInbox)
{
    QTemporaryDir runtime;
    // The XDG specification asks for a runtime directory that only its owner can use.
    ASSERT_EQ(::chmod(runtime.path().toUtf8().constData(), 0700), 0);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Connects without naming a save folder, so the bridge has to choose one.
    connectCamera(false);
    int32_t result = 0;
    const std::string path = captured(&result);
    // The variable is put back before the first ASSERT, so a failure here cannot leave later tests
    // with a directory that has been removed. A null value means it was not set at all, which
    // differs from set but empty.
    if (previous.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", previous);

    ASSERT_EQ(result, 1) << lastError();
    const std::string inbox = runtime.path().toStdString() + "/tazu-rezar/tazu-sony-sdk";
    EXPECT_EQ(path, QFileInfo(QString::fromStdString(inbox)).canonicalFilePath().toStdString() + "/DSC00001.JPG");
    EXPECT_EQ(camera->saveFolder(), inbox);
    EXPECT_TRUE(logged("[CrSDK] Configured fallback save folder: " + inbox));
    struct stat st {};
    ASSERT_EQ(::stat(inbox.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ShimTest, SaveFolderArgumentsAndFailures)
{
    connectCamera(false);
    // A missing or empty folder is refused with 0 and no text, unlike the SDK failure further
    // down.
    EXPECT_EQ(tazu_sony_set_save_folder(nullptr, ""), 0);
    EXPECT_EQ(tazu_sony_set_save_folder("", ""), 0);
    EXPECT_EQ(lastError(), "");

    const std::string sub = savePath + "/originals";
    // The folder does not exist yet; the call creates it.
    EXPECT_EQ(tazu_sony_set_save_folder(sub.c_str(), "IMG"), 1);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(sub)).isDir());
    EXPECT_TRUE(logged("[CrSDK] SetSaveInfo SUCCEEDED: path=" + sub + ", prefix=IMG, start_no=1"));
    // A null prefix is passed on as an empty one, and without a prefix the start number is -1
    // where "IMG" got 1.
    EXPECT_EQ(tazu_sony_set_save_folder(sub.c_str(), nullptr), 1);
    EXPECT_TRUE(logged("[CrSDK] SetSaveInfo SUCCEEDED: path=" + sub + ", prefix=, start_no=-1"));

    camera->setSaveInfoFailure(0x8204);
    EXPECT_EQ(tazu_sony_set_save_folder(sub.c_str(), ""), 0);
    EXPECT_EQ(lastError(), "Không đặt được thư mục lưu ảnh trên máy ảnh. (mã SDK 0x8204)");
    EXPECT_TRUE(logged("[CrSDK] SetSaveInfo FAILED: 0x8204 (path=" + sub + ", prefix=, start_no=-1)"));

    tazu_sony_disconnect();
    // With no camera connected the folder cannot be set, and here too the text stays empty.
    EXPECT_EQ(tazu_sony_set_save_folder(sub.c_str(), ""), 0);
    EXPECT_EQ(lastError(), "");
}

// ---------------------------------------------------------------------------------------
// Live view

TEST_F(ShimTest, LiveViewFramesAndTheirFailures)
{
    camera->setLiveView(320, 240, 64 * 1024);
    EXPECT_EQ(tazu_sony_live_view_size(), -1);
    EXPECT_EQ(lastError(), "Máy ảnh chưa kết nối.");
    connectCamera();
    // The size is an upper bound for the caller's buffer. The frames themselves are shorter JPEGs,
    // so the decoding below uses the length n returned with each frame.
    const int32_t size = tazu_sony_live_view_size();
    ASSERT_EQ(size, 64 * 1024);

    std::vector<std::uint8_t> buffer(std::size_t(size), 0);
    uint32_t width = 0, height = 0;
    // The counter drawn into the picture must go up by one with each call, which proves that each
    // call fetches a new frame and does not repeat the last.
    for (int expected = 1; expected <= 3; ++expected) {
        const int32_t n = tazu_sony_live_view(buffer.data(), uint32_t(buffer.size()), &width, &height);
        ASSERT_GT(n, 0);
        const QImage frame = QImage::fromData(buffer.data(), n, "JPEG");
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(320, 240));
        EXPECT_EQ(frameCounter(frame), expected);
    }
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);

    // One byte short of the reported size: nothing copied.
    std::vector<std::uint8_t> small(std::size_t(size) - 1, 0xEE);
    // -2 tells a caller that the buffer is too small and a new size is needed, while -1 stands for
    // the other failures. The width and height pointers may be null.
    EXPECT_EQ(tazu_sony_live_view(small.data(), uint32_t(small.size()), nullptr, nullptr), -2);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(tazu_sony_live_view(nullptr, 100, nullptr, nullptr), -1);
    EXPECT_EQ(tazu_sony_live_view(buffer.data(), 0, nullptr, nullptr), -1);
    EXPECT_EQ(tazu_sony_live_view(buffer.data(), 0x80000000u, nullptr, nullptr), -1);   // negative as signed
    EXPECT_EQ(lastError(), "");

    struct Case {
        FrameEvent event;
        Code code;
        int32_t result;
        std::string text;
    };
    // Results of 0 carry no text: there is just no frame this time, and the caller can ask again.
    // Only the events with an SDK error code give -1.
    const Case cases[] = {
        {FrameEvent::notReady, 0, 0, ""},
        {FrameEvent::error, 0x8202, -1, "Máy ảnh chưa trả được khung live view. (mã SDK 0x8202)"},
        {FrameEvent::infoError, 0x8201, -1, "Máy ảnh chưa dựng xong luồng live view. (mã SDK 0x8201)"},
        {FrameEvent::zeroSize, 0, 0, ""},
        {FrameEvent::bigImage, 0, 0, ""},
    };
    for (const Case &c : cases) {
        camera->queueFrames(c.event, 1, c.code);
        EXPECT_EQ(tazu_sony_live_view(buffer.data(), uint32_t(buffer.size()), nullptr, nullptr), c.result) << c.text;
        EXPECT_EQ(lastError(), c.text);
    }
    // The queued events are used up, and the next frame arrives as usual: none of the failures
    // lasts.
    EXPECT_GT(tazu_sony_live_view(buffer.data(), uint32_t(buffer.size()), nullptr, nullptr), 0);
}

// ---------------------------------------------------------------------------------------
// Properties

TEST_F(ShimTest, PropertiesJsonIsByteExact)
{
    connectCamera();
    std::vector<char> buffer(65536, 0);
    const int32_t n = tazu_sony_properties(buffer.data(), int32_t(buffer.size()));
    // The properties come in the bridge's own order, not sorted by code: 261 is first, 256 second.
    // Values are written as raw unsigned numbers, so a negative exposure step appears as 64536.
    const std::string expected =
        "[{\"code\":261,\"key\":\"mode\",\"type\":3,\"current\":1,\"writable\":true,\"values\":[1,2,3,4,32768]},"
        "{\"code\":256,\"key\":\"fnumber\",\"type\":2,\"current\":280,\"writable\":true,\"values\":[280,400,560,800,1100]},"
        "{\"code\":259,\"key\":\"shutter\",\"type\":3,\"current\":65661,\"writable\":true,\"values\":[65596,65661,65786,1638410]},"
        "{\"code\":260,\"key\":\"iso\",\"type\":3,\"current\":16777215,\"writable\":true,\"values\":[16777215,100,200,400,800,1600]},"
        "{\"code\":257,\"key\":\"exposure\",\"type\":8194,\"current\":0,\"writable\":true,\"values\":[64536,65236,0,300,1000]},"
        "{\"code\":264,\"key\":\"whitebalance\",\"type\":2,\"current\":0,\"writable\":true,\"values\":[0,17,18,19,20]}]";
    // The length returned does not count the NUL.
    ASSERT_EQ(n, int32_t(expected.size()));
    EXPECT_EQ(std::string(buffer.data()), expected);
    EXPECT_EQ(camera->outstandingPropertyArrays(), 0);

    // The reader sees what the operator sees.
    const QList<CameraProperty> props = SonyCameraProperties::decode(QByteArray(buffer.data(), n));
    ASSERT_EQ(props.size(), 6);
    // 64536 is -1000 as a signed 16-bit number, in thousandths of a step, hence -1.0 EV. The
    // shutter value 65661 is 1 in the upper 16 bits and 125 in the lower, hence 1/125.
    EXPECT_EQ(props[4].choices[0].title, u"-1.0 EV");
    EXPECT_EQ(props[2].current, u"1/125");

    // No room for the NUL: refused; one byte more: written.
    EXPECT_EQ(tazu_sony_properties(buffer.data(), n), -1);
    EXPECT_EQ(lastError(), "Danh sách thông số dài hơn bộ đệm.");
    EXPECT_EQ(tazu_sony_properties(buffer.data(), n + 1), n);
    EXPECT_EQ(tazu_sony_properties(nullptr, 100), -1);
    // Two bytes cannot hold even an empty list, "[]" with its NUL. This counts as a bad argument,
    // so it leaves no text, unlike the list that was too long above.
    EXPECT_EQ(tazu_sony_properties(buffer.data(), 2), -1);
    EXPECT_EQ(lastError(), "");
}

TEST_F(ShimTest, PropertiesThatCannotBeReportedAreLeftOut)
{
    // Builds a property whose current value is the first of its list, or 0 for an empty list.
    auto property = [](std::uint32_t code, std::uint32_t type, std::vector<std::uint64_t> values) {
        SimulatedProperty p;
        p.code = code;
        p.valueType = type;
        p.current = values.empty() ? 0 : values.front();
        p.values = std::move(values);
        return p;
    };
    // More values than a list may carry: of these 300, the first 256 are expected in the JSON.
    std::vector<std::uint64_t> many(300);
    std::iota(many.begin(), many.end(), 1);
    // The first four properties each have one reason to be left out: a value type that is not
    // reported, reading switched off, a read that fails, and a read that returns nothing. One bad
    // property must not cost the others.
    SimulatedProperty text = property(PropertyCodes::exposureProgram, 0xFFFF, {1});
    SimulatedProperty unreadable = property(PropertyCodes::fNumber, 2, {280});
    unreadable.getEnabled = false;
    SimulatedProperty failing = property(PropertyCodes::shutterSpeed, 3, {1});
    failing.readFails = 0x8402;
    SimulatedProperty none = property(PropertyCodes::iso, 3, {1});
    none.readReturnsNone = true;
    SimulatedProperty wide = property(PropertyCodes::exposureBias, 0x1004, many);   // 8-byte elements
    wide.setValueSizeZero = true;
    wide.setEnabled = false;
    // The largest 64-bit number must come out as 18446744073709551615. Passing through a signed
    // type would turn it into -1.
    wide.current = 0xFFFFFFFFFFFFFFFFull;
    SimulatedProperty narrow = property(PropertyCodes::whiteBalance, 1, {0x11, 0x12});
    for (const auto &p : {text, unreadable, failing, none, wide, narrow})
        camera->setProperty(p);
    connectCamera();

    std::vector<char> buffer(65536, 0);
    ASSERT_GT(tazu_sony_properties(buffer.data(), int32_t(buffer.size())), 0);
    std::string values;
    for (int i = 1; i <= 256; ++i)
        values += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_EQ(std::string(buffer.data()),
              "[{\"code\":257,\"key\":\"exposure\",\"type\":4100,\"current\":18446744073709551615,\"writable\":false,"
              "\"values\":["
                  + values
                  + "]},{\"code\":264,\"key\":\"whitebalance\",\"type\":1,\"current\":17,\"writable\":true,\"values\":[17,18]}]");
    EXPECT_EQ(camera->outstandingPropertyArrays(), 0);

    camera->removeProperty(PropertyCodes::exposureBias);
    camera->removeProperty(PropertyCodes::whiteBalance);
    // With nothing left to report, the result is the length of "[]" and not a failure.
    EXPECT_EQ(tazu_sony_properties(buffer.data(), int32_t(buffer.size())), 2);
    EXPECT_STREQ(buffer.data(), "[]");
}

TEST_F(ShimTest, SettingAProperty)
{
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::fNumber, 400), 0);
    EXPECT_EQ(lastError(), "Máy ảnh chưa kết nối.");
    connectCamera();
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::fNumber, 400), 1);
    EXPECT_EQ(camera->propertyValue(PropertyCodes::fNumber), 400u);
    // Code 256 and value 400, in hex.
    EXPECT_TRUE(called("SetDeviceProperty(0x100=0x190 type 2)"));   // with the property's own value type

    // One property is changed step by step. Each stage removes the obstacle before it, so the call
    // gets one check further: nothing read, the read fails, the property is locked, the write is
    // refused.
    SimulatedProperty p;
    p.code = PropertyCodes::iso;
    p.valueType = 3;
    p.readReturnsNone = true;
    camera->setProperty(p);
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::iso, 400), 0);
    // The SDK reported no error but returned no property, so the code in the text is 0.
    EXPECT_EQ(lastError(), "Không đọc được thông số này từ thân máy. (mã SDK 0x0000)");
    p.readReturnsNone = false;
    p.readFails = 0x8402;
    camera->setProperty(p);
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::iso, 400), 0);
    EXPECT_EQ(lastError(), "Không đọc được thông số này từ thân máy. (mã SDK 0x8402)");
    p.readFails = 0;
    p.setEnabled = false;
    camera->setProperty(p);
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::iso, 400), 0);
    EXPECT_EQ(lastError(), "Thân máy đang khóa thông số này. Chuyển bánh xe sang M trên máy ảnh rồi thử lại.");
    p.setEnabled = true;
    p.setFails = 0x8403;
    camera->setProperty(p);
    EXPECT_EQ(tazu_sony_set_property(PropertyCodes::iso, 400), 0);
    EXPECT_EQ(lastError(), "Máy ảnh từ chối đổi thông số. (mã SDK 0x8403)");
    // The failing paths have to give their property arrays back too.
    EXPECT_EQ(camera->outstandingPropertyArrays(), 0);
}

// ---------------------------------------------------------------------------------------
// The failure text, stop and the callbacks' lifetime

TEST_F(ShimTest, TheFailureTextIsCopiedWholeIntoTheCallersBuffer)
{
    // Scanning before the start is a simple way to get a known failure text.
    EXPECT_EQ(tazu_sony_scan(1), -1);
    const std::string text = "SDK chưa khởi động.";
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    // The result is the length of the text in bytes without the NUL, even when the buffer is too
    // small. A caller can thus ask with a null buffer first and then provide that length plus one.
    EXPECT_EQ(tazu_sony_last_error(buffer, int32_t(text.size())), int32_t(text.size()));
    EXPECT_EQ(buffer[0], 'x');   // no room for the NUL: nothing written
    EXPECT_EQ(tazu_sony_last_error(nullptr, 0), int32_t(text.size()));
    EXPECT_EQ(tazu_sony_last_error(buffer, int32_t(text.size()) + 1), int32_t(text.size()));
    EXPECT_EQ(std::string(buffer), text);
    // Reading it does not clear it; the next call does.
    EXPECT_EQ(lastError(), text);
    // Even a plain question such as this one clears the text of the call before it.
    EXPECT_EQ(tazu_sony_connected(), 0);
    EXPECT_EQ(lastError(), "");
}

TEST_F(ShimTest, StopReleasesEverythingAndKeepsCallbacksWhenTheReleaseFails)
{
    connectCamera();
    camera->setDisconnectCallbackDelayMs(50);
    // When the SDK cannot be released, it may go on calling. The bridge still closes the device
    // and frees the list, but must keep the callback object.
    camera->setFailRelease(true);
    tazu_sony_stop();
    EXPECT_TRUE(logged("[CrSDK] Release failed; retaining callback lifetimes"));
    EXPECT_EQ(camera->outstandingLists(), 0);
    EXPECT_FALSE(camera->isOpen());
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 1);
    EXPECT_EQ(tazu_sony_scan(1), -1);   // not started any more

    // The SDK may still call the old callback: it is alive (AddressSanitizer would say).
    camera->settle(80);
    camera->forEveryCallback([](DeviceCallback *cb) { cb->OnWarning(0x1234); });
    EXPECT_TRUE(logged("[CrSDK Callback] OnWarning: 0x1234"));

    // A second connect adds a callback; a successful release frees them all.
    camera->setFailRelease(false);
    connectCamera();
    // The callback kept from the failed release and the one of the new connection.
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 2);
    tazu_sony_stop();
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 0);
    EXPECT_TRUE(called("Release"));
}

TEST_F(ShimTest, CallbacksAreNeverFreedWhileTheSdkMayCallThem)
{
    // Three connects, each with its own callback; the SDK answers the old ones late.
    camera->setDisconnectCallbackDelayMs(30);
    connectCamera();
    // Connecting over an open connection adds another callback object and keeps the earlier one,
    // since the SDK may still have an answer on its way to it.
    ASSERT_EQ(tazu_sony_connect(0, 1.0), 1);
    ASSERT_EQ(tazu_sony_connect(0, 1.0), 1);
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 3);
    tazu_sony_disconnect();
    camera->forEveryCallback([](DeviceCallback *cb) { cb->OnWarning(0x20012); });
    camera->settle(60);
    // Neither the disconnect nor the late answers free a callback. The test above shows when that
    // happens: at a stop whose release succeeds.
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 3);
    // Three lines of each kind: all three objects were reached, the old ones included.
    const auto log = lines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const LogLine &l) { return l.text == "[CrSDK Callback] OnWarning: 0x20012"; }), 3);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const LogLine &l) { return l.text == "[CrSDK Callback] OnDisconnected: 0x0000"; }), 3);
}

TEST_F(ShimTest, CallsQueueBehindAWaitingCaptureWhileCallbacksStillGetThrough)
{
    connectCamera();
    ShotScript slow;
    slow.deliveryDelayMs = 400;
    camera->queueShot(slow);
    // The capture runs on a thread of its own, so that this one can call the bridge while the
    // capture is still waiting.
    std::thread shooter([&] {
        char path[1024];
        EXPECT_EQ(tazu_sony_capture(path, sizeof path, 5.0), 1);
    });
    std::this_thread::sleep_for(100ms);   // the capture now holds the bridge and waits
    const auto began = Clock::now();
    const int32_t connected = tazu_sony_connected();
    // The call above waited for the capture, whose file came through the callback meanwhile.
    EXPECT_GE(Clock::now() - began, 250ms);
    EXPECT_EQ(connected, 1);
    shooter.join();
}

TEST_F(ShimTest, CallbackDiagnostics)
{
    connectCamera();
    // Null file names are mixed in because each of these callbacks has to log "(null)" for them
    // and not read the pointer.
    camera->forEveryCallback([](DeviceCallback *cb) {
        cb->OnCompleteOperation(0x12);
        cb->OnNotifyContentsTransfer(3, 77, "DSC00009.JPG");
        cb->OnNotifyContentsTransfer(4, 0, nullptr);
        cb->OnWarning(0x20005);
        cb->OnWarningExt(0x20099, -1, 2, 3);
        cb->OnNotifyRemoteTransferResult(1, 50, "clip.mp4");
        cb->OnNotifyRemoteTransferResult(2, 100, nullptr);
        cb->OnCompleteDownload(nullptr, 1);
        // The last three callbacks have no line in the list below; they are called to show that
        // they do no harm.
        cb->OnPropertyChanged();
        cb->OnLvPropertyChangedCodes(0, nullptr);
        cb->OnNotifyMonitorUpdated(1, 2);
    });
    // Codes are padded to at least four hex digits, so 0x12 is logged as 0x0012, while 0x20005
    // keeps its five.
    for (const char *line : {
             "[CrSDK Callback] OnCompleteOperation: 0x0012",
             "[CrSDK Callback] OnNotifyContentsTransfer: notify=3, filename=DSC00009.JPG",
             "[CrSDK Callback] OnNotifyContentsTransfer: notify=4, filename=(null)",
             "[CrSDK Callback] OnWarning: 0x20005",
             "[CrSDK Callback] OnWarningExt: 0x20099 (-1, 2, 3)",
             "[CrSDK Callback] OnNotifyRemoteTransferResult: notify=1, 50%, filename=clip.mp4",
             "[CrSDK Callback] OnNotifyRemoteTransferResult: notify=2, 100%, filename=(null)",
             "[CrSDK Callback] OnCompleteDownload: (null) (type=1)",
         })
        EXPECT_TRUE(logged(line)) << line;
    // A missing file name proves nothing: the connection is still up and no shot completed.
    EXPECT_EQ(tazu_sony_connected(), 1);
}
