/*
 * Drives one Sony camera through the SDK behind plain C calls. Each call locks the bridge, checks
 * its state, talks to the SDK and on most failures leaves a text for tazu_sony_last_error(). The
 * SDK reports back on a Callback object from its own threads, and connect and capture wait on that
 * object's condition variable until a flag or the deadline ends the wait. The order is start,
 * scan, connect, then save folder, live view, properties or capture. Locks are taken bridge first,
 * callback second; the callbacks do not take the bridge mutex, so they can run while a call
 * blocks.
 */
#include "Camera/SonyShim/CrSDKBridge.h"

#include "Camera/SonyShim/SonySdkBackend.h"
#include "Camera/SonyShim/SonySdkInterface.h"
#include "RezarCore/CameraPrivateFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

using namespace SonySdk;

namespace {

// ---------------------------------------------------------------------------------------
// Diagnostics

std::mutex logMutex;
std::function<void(const std::string &)> logSink;

void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // A va_list can be walked only once, so the length is measured on a copy and the text is
    // written from the original.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    // Keeps lines from SDK threads and callers apart. The sink runs under this mutex, so it must
    // not log through here or replace itself, or it would deadlock.
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    if (logSink)
        logSink(line);
}

const char *orNull(const char *text)
{
    // Passing null to %s is undefined behaviour.
    return text ? text : "(null)";
}

std::string hexCode(Code code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// ---------------------------------------------------------------------------------------
// Device callback: turns the SDK's callbacks into flags that the blocking calls wait for.
//
// Shots are told apart by what the camera reports, in order: a shot begins with the
// shutter command; each release warning (0x20011) belongs to the oldest shot not yet
// released; each file whose name (without extension) is new belongs to the oldest shot
// that has no file name yet, and files sharing a name with a shot belong to it (the RAW and
// the JPEG of one frame). So a JPEG that arrives after its shot timed out never completes
// the next shot, and a path once returned is never returned again.
//
// A shot that was released but got no file stays owed its file during the next shot only.
// When that late file comes, the next shot may still get its own; when the camera lost
// the earlier file for good, the next shot's file is taken for the late one and that shot
// fails rather than show a picture that may be the previous guest's. A shot whose place
// was taken like this is not owed anything afterwards, so one lost file costs one shot.

struct ShotRecord {
    // Counted from 1 within one connection, so a current_shot of 0 matches no record.
    std::uint64_t number = 0;
    bool released = false;
    std::string stem;   // the camera's name of the frame; empty until a file arrived
};

// Each connection attempt gets its own object. A late event from an old session therefore changes
// only the old object and cannot end a wait of the new one.
class Callback final : public DeviceCallback {
public:
    std::mutex mutex;
    std::condition_variable condition;
    bool connected = false;
    // An answer of some kind has come: connected, disconnected or an error. connect waits for this
    // and then looks at `connected`.
    bool finished = false;
    // The last disconnect or error code. It outlives a shot, while error_code is cleared at each
    // new one so that an old error does not end it.
    Code code = 0;
    Code error_code = 0;
    std::string download_path;
    std::string save_folder;            // as given to the camera
    // Empty until a folder is set or when it cannot be resolved; deliveries are then all refused.
    std::string canonical_save_folder;  // the same, with links resolved
    bool download_complete = false;
    bool shutter_released = false;

    // Shot bookkeeping, under `mutex`.
    std::uint64_t current_shot = 0;   // 0 while no capture waits
    std::uint64_t shots_begun = 0;
    bool older_took_file = false;   // during the current shot, an earlier shot got its late file
    std::deque<ShotRecord> shots;
    // Kept for the whole connection, so a file delivered again under the same path cannot complete
    // another shot.
    std::set<std::string> returned_paths;

    static constexpr std::size_t shotsKept = 16;

    // Unlocks before notifying, so the woken thread does not run straight into a held mutex. The
    // caller no longer holds the lock afterwards.
    void signal(std::unique_lock<std::mutex> &lock)
    {
        lock.unlock();
        condition.notify_all();
    }

    void OnConnected(std::uint32_t) override
    {
        logLine("[CrSDK Callback] OnConnected");
        std::unique_lock lock(mutex);
        connected = true;
        finished = true;
        signal(lock);
    }

    void OnDisconnected(std::uint32_t error) override
    {
        logLine("[CrSDK Callback] OnDisconnected: 0x%04X", error);
        std::unique_lock lock(mutex);
        // Besides ending a connect, this ends a waiting capture, whose loop leaves once
        // `connected` is false.
        connected = false;
        finished = true;
        code = error;
        signal(lock);
    }

    void OnPropertyChanged() override {}
    void OnPropertyChangedCodes(std::uint32_t, const std::uint32_t *) override {}
    void OnLvPropertyChanged() override {}
    void OnLvPropertyChangedCodes(std::uint32_t, const std::uint32_t *) override {}

    void OnCompleteDownload(const char *filename, std::uint32_t type) override
    {
        logLine("[CrSDK Callback] OnCompleteDownload: %s (type=%u)", orNull(filename), type);
        std::unique_lock lock(mutex);
        // A report without a name takes no shot's place.
        if (!filename || !*filename)
            return;
        std::string path = filename;
        // The name may come without a folder: "DSC01.JPG" with the save folder "/a/in" becomes
        // "/a/in/DSC01.JPG".
        if (path[0] != '/' && !save_folder.empty())
            path = save_folder + "/" + path;
        const std::string accepted = acceptedPath(path);
        if (accepted.empty()) {
            logLine("[CrSDK] Ignoring a delivered file outside the save folder: %s", path.c_str());
            return;
        }
        // The lookup may also assign the file to a shot, so it runs only after the path was
        // accepted; a stray file must not use up a shot's place.
        ShotRecord *shot = shotForFile(stemOf(accepted));
        if (!shot)
            return;
        // Also the case when no capture waits, as current_shot is then 0. The waiting thread is
        // not woken, since nothing it waits for has changed.
        if (shot->number != current_shot) {
            logLine("[CrSDK] Late file of an earlier shot: %s", accepted.c_str());
            return;
        }
        shutter_released = true;   // any delivered file proves the release
        // A RAW file proves the release but does not end the wait. With RAW+JPEG, DSC01.ARW gives
        // the shot its name and DSC01.JPG then finds the same record and completes it.
        if (isJpeg(accepted) && !returned_paths.count(accepted)) {
            download_path = accepted;
            download_complete = true;
        }
        signal(lock);
    }

    void OnCompleteOperation(std::uint32_t result) override
    {
        logLine("[CrSDK Callback] OnCompleteOperation: 0x%04X", result);
    }

    void OnNotifyContentsTransfer(std::uint32_t notify, std::uint64_t, const char *filename) override
    {
        logLine("[CrSDK Callback] OnNotifyContentsTransfer: notify=%u, filename=%s", notify, orNull(filename));
    }

    void OnWarning(std::uint32_t warning) override
    {
        if (warning != Codes::shutterReleased) {
            logLine("[CrSDK Callback] OnWarning: 0x%04X", warning);
            return;
        }
        logLine("[CrSDK Callback] Captured event (màn trập đã nhả)");
        // No wake-up here: the release does not end a capture, it only decides which failure text
        // is given later.
        std::lock_guard lock(mutex);
        for (ShotRecord &shot : shots) {
            if (!shot.released) {
                shot.released = true;
                if (shot.number == current_shot)
                    shutter_released = true;
                break;
            }
        }
    }

    void OnWarningExt(std::uint32_t warning, std::int32_t p1, std::int32_t p2, std::int32_t p3) override
    {
        logLine("[CrSDK Callback] OnWarningExt: 0x%04X (%d, %d, %d)", warning, p1, p2, p3);
    }

    void OnError(std::uint32_t error) override
    {
        logLine("[CrSDK Callback] OnError: 0x%04X", error);
        std::unique_lock lock(mutex);
        // `connected` stays as it is, so capture can tell a camera error from a pulled cable.
        finished = true;
        code = error;
        error_code = error;
        signal(lock);
    }

    void OnNotifyFTPTransferResult(std::uint32_t, std::uint32_t, std::uint32_t) override {}

    void OnNotifyRemoteTransferResult(std::uint32_t notify, std::uint32_t percent, const char *filename) override
    {
        logLine("[CrSDK Callback] OnNotifyRemoteTransferResult: notify=%u, %u%%, filename=%s", notify, percent,
                orNull(filename));
    }

    void OnNotifyRemoteTransferResult(std::uint32_t, std::uint32_t, const std::uint8_t *, std::uint64_t) override {}
    void OnNotifyRemoteTransferContentsListChanged(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void OnNotifyRemoteFirmwareUpdateResult(std::uint32_t, const void *) override {}
    void OnReceivePlaybackTimeCode(std::uint32_t) override {}
    void OnReceivePlaybackData(std::uint8_t, std::int32_t, const std::uint8_t *, std::int64_t, std::int64_t, std::int32_t,
                               std::int32_t) override
    {
    }
    void OnNotifyMonitorUpdated(std::uint32_t, std::uint32_t) override {}
    void OnNotifyPostViewImage(const std::uint8_t *, std::uint32_t) override {}

    // Under `mutex`: a new shot begins; its flags are cleared.
    void beginShot()
    {
        // Must run before the shutter command is sent, because the SDK may report the release or
        // the file before the command returns.
        download_complete = false;
        shutter_released = false;
        download_path.clear();
        error_code = 0;
        current_shot = ++shots_begun;
        older_took_file = false;
        shots.push_back(ShotRecord{current_shot, false, {}});
        // Bounds the history. A second file of a frame that has dropped off the front is no longer
        // recognised by its name.
        while (shots.size() > shotsKept)
            shots.pop_front();
    }

    // Under `mutex`: the capture stops waiting. A shot the camera never released leaves
    // nothing to wait for; a released one keeps its place for its late files.
    void endShot(bool commandTaken)
    {
        // Say shot 1 was released without a file and is kept. During shot 2, DSC01 arrives and
        // goes to shot 1; if DSC02 follows, shot 2 succeeds. If not, both are settled: shot 1 has
        // its file and shot 2 is dropped because older_took_file is set, so shot 3 starts with no
        // debts.
        for (auto it = shots.begin(); it != shots.end();) {
            const bool current = it->number == current_shot;
            // A shot before the current one that still has no file has had its one extra chance
            // and is forgotten.
            const bool owedBefore = it->number < current_shot && it->stem.empty();
            const bool dropCurrent = current
                && (!commandTaken || (it->stem.empty() && (!it->released || older_took_file)));
            it = owedBefore || dropCurrent ? shots.erase(it) : std::next(it);
        }
        if (!download_path.empty() && download_complete)
            returned_paths.insert(download_path);
        // From here on, an arriving file counts as late and completes nothing.
        current_shot = 0;
    }

private:
    static std::string stemOf(const std::string &path)
    {
        const std::size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // "/a/in/DSC01.JPG" gives "DSC01", the part that the RAW and the JPEG of one frame share.
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }

    static bool isJpeg(const std::string &path)
    {
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        // A dot before the last slash belongs to a folder name, not to an extension.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return false;
        std::string ext = path.substr(dot + 1);
        // tolower() is undefined for negative values, which plain char can hold for non-ASCII
        // bytes; hence the unsigned char.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return ext == "jpg" || ext == "jpeg";
    }

    // The canonical path when it is a regular file inside the save folder; else empty.
    std::string acceptedPath(const std::string &path) const
    {
        if (canonical_save_folder.empty())
            return {};
        // Resolves links and ".." first, so the comparison below sees where the file really lies.
        // The result is allocated by realpath and has to be freed.
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            return {};
        std::string canonical = resolved;
        std::free(resolved);
        struct stat st {};
        if (::lstat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        // The closing slash matters: without it, the folder "/a/in" would also accept
        // "/a/inbox/x.jpg".
        const std::string prefix = canonical_save_folder + "/";
        if (canonical.compare(0, prefix.size(), prefix) != 0)
            return {};
        return canonical;
    }

    ShotRecord *shotForFile(const std::string &stem)
    {
        // Known names are searched first over all shots. Otherwise the second file of one frame
        // would take the place of the next shot.
        for (ShotRecord &shot : shots)
            if (!shot.stem.empty() && shot.stem == stem)
                return &shot;
        // A new name goes to the oldest shot without one. It is marked released as well, so the
        // next release warning is not spent on it.
        for (ShotRecord &shot : shots) {
            if (shot.stem.empty()) {
                shot.stem = stem;
                shot.released = true;
                if (current_shot != 0 && shot.number < current_shot)
                    older_took_file = true;
                return &shot;
            }
        }
        return nullptr;   // a file no shot of this connection asked for
    }
};

// ---------------------------------------------------------------------------------------
// Bridge state

struct Bridge {
    // Held for the whole of a call, including the waits in connect and capture, so other calls
    // block until those return.
    std::mutex mutex;
    std::string last_error;
    // What the current session was given; empty after a connect, which makes capture choose a
    // folder itself.
    std::string save_folder;
    bool started = false;
    // Owned here. CameraInfo pointers come out of this list and must not be used once it is
    // released.
    CameraObjectList *camera_list = nullptr;
    // 0 means no open camera. It is set only after the camera has confirmed the connection.
    DeviceHandle device = 0;
    std::vector<std::uint8_t> live_view_buffer;
    // Points into `callbacks`. A disconnect leaves it in place so that the disconnect code can
    // still be read.
    Callback *current_callback = nullptr;
    // Keeps the objects of old and failed connections too, as the SDK may still call them until it
    // has been released.
    std::list<std::unique_ptr<Callback>> callbacks;

    std::shared_ptr<Sdk> sdk;
    // How long the shutter stays pressed between Down and Up.
    int releasePauseMs = 250;
};

Bridge &bridge()
{
    static Bridge *state = [] {
        auto *b = new Bridge;   // never destroyed: SDK threads may still call in at exit
        b->sdk = SonySdk::loadBackend();
        return b;
    }();
    return *state;
}

// Under the bridge mutex.
void set_error(Bridge &b, const std::string &message, Code code)
{
    b.last_error = message + " (mã SDK " + hexCode(code) + ")";
}

void set_text(Bridge &b, const std::string &message)
{
    b.last_error = message;
}

// Writes the text and its NUL when they fit whole.
bool copyText(const char *text, char *buffer, std::int32_t length)
{
    if (!text || !buffer || length < 1)
        return false;
    const std::size_t n = std::strlen(text);
    // All or nothing: a path cut short would name a different file.
    if (n + 1 > std::size_t(length))
        return false;
    std::memcpy(buffer, text, n + 1);
    return true;
}

std::uint32_t listCount(Bridge &b)
{
    return b.camera_list ? b.camera_list->GetCount() : 0;
}

const CameraInfo *entryAt(Bridge &b, std::int32_t index)
{
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!b.camera_list || index < 0 || std::uint32_t(index) >= listCount(b))
        return nullptr;
    return b.camera_list->GetCameraObjectInfo(std::uint32_t(index));
}

void releaseList(Bridge &b)
{
    if (b.camera_list) {
        b.camera_list->Release();
        b.camera_list = nullptr;
    }
}

void disconnect_locked(Bridge &b)
{
    // The handle is zeroed after closing, so a second call does nothing.
    if (b.device != 0) {
        b.sdk->Disconnect(b.device);
        b.sdk->ReleaseDevice(b.device);
        b.device = 0;
    }
}

// Reads one property; releases what the SDK handed back when it leaves scope.
struct PropertyRead {
    // Needs an open device and the bridge mutex. The pointer from first() is valid only as long as
    // this object lives.
    Bridge &b;
    Code code = 0;
    DeviceProperty *properties = nullptr;
    std::int32_t count = 0;

    PropertyRead(Bridge &bridge, std::uint32_t propertyCode) : b(bridge)
    {
        code = b.sdk->GetSelectDeviceProperties(b.device, 1, &propertyCode, &properties, &count);
    }
    // Goes by the pointer and not by the code, so a list handed back along with an error is
    // released too.
    ~PropertyRead()
    {
        if (properties)
            b.sdk->ReleaseDeviceProperties(b.device, properties);
    }
    const DeviceProperty *first() const { return code == 0 && properties && count >= 1 ? properties : nullptr; }
};

std::chrono::milliseconds wholeMilliseconds(double seconds)
{
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    // Capped at INT_MAX milliseconds, about 24.8 days, so the cast and the sum with the clock
    // cannot overflow.
    const double ms = std::min(seconds * 1000.0, double(INT_MAX));
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

// Asks the camera to send its stills to the computer, preferring computer and card together, then
// the computer alone. `atConnect` changes only the log lines; a failure at that point is tolerated
// because capture runs this again.
bool configure_store_destination_locked(Bridge &b, bool atConnect)
{
    if (b.device == 0)
        return false;
    {
        // In its own scope so that the list is released before the new value is written. When the
        // property cannot be read, writing is tried anyway.
        PropertyRead read(b, PropertyCodes::stillImageStoreDestination);
        if (const DeviceProperty *p = read.first()) {
            logLine("[CrSDK] Current StillImageStoreDestination: 0x%llX (enableFlag=0x%X)",
                    static_cast<unsigned long long>(p->GetCurrentValue()), unsigned(p->GetPropertyEnableFlag()));
            if (p->GetCurrentValue() == storeHostPC || p->GetCurrentValue() == storeHostPCAndMemoryCard)
                return true;
        }
    }
    DeviceProperty wanted;
    wanted.SetCode(PropertyCodes::stillImageStoreDestination);
    wanted.SetValueType(2);
    wanted.SetCurrentValue(storeHostPCAndMemoryCard);
    Code code = b.sdk->SetDeviceProperty(b.device, &wanted);
    if (code == 0) {
        logLine("[CrSDK] StillImageStoreDestination -> HostPCAndMemoryCard (0x0003)");
        return true;
    }
    if (!atConnect)
        logLine("[CrSDK] Could not set HostPCAndMemoryCard (0x%04X), falling back to HostPC...", code);
    wanted.SetCurrentValue(storeHostPC);
    code = b.sdk->SetDeviceProperty(b.device, &wanted);
    if (code == 0) {
        logLine("[CrSDK] StillImageStoreDestination -> HostPC (0x0001)");
        return true;
    }
    if (atConnect)
        logLine("[CrSDK] Chưa đặt được chỗ lưu ngay sau khi kết nối (0x%04X); sẽ đặt lại trước lượt chụp đầu tiên", code);
    else
        logLine("[CrSDK] Set StillImageStoreDestination FAILED: 0x%04X", code);
    return false;
}

bool currentConnected(Bridge &b)
{
    if (!b.current_callback)
        return false;
    std::lock_guard lock(b.current_callback->mutex);
    return b.current_callback->connected;
}

void setCallbackSaveFolder(Bridge &b, const std::string &path)
{
    if (!b.current_callback)
        return;
    // Resolved outside the callback's lock, so no SDK thread waits for the disk. The folder must
    // exist by now, or the canonical path stays empty and no file is accepted.
    char *resolved = ::realpath(path.c_str(), nullptr);
    std::string canonical = resolved ? resolved : "";
    std::free(resolved);
    std::lock_guard lock(b.current_callback->mutex);
    b.current_callback->save_folder = path;
    b.current_callback->canonical_save_folder = canonical;
}

void stop_locked(Bridge &b)
{
    if (!b.started)
        return;
    // The camera is closed first, then the list, then the SDK itself, as the first two are handed
    // back through a running SDK.
    disconnect_locked(b);
    releaseList(b);
    const bool released = b.sdk->Release();
    b.started = false;
    // Only a successful release means that the SDK is done with the callbacks. Otherwise freeing
    // them could leave one of its threads calling a dead object.
    if (released)
        b.callbacks.clear();
    else
        logLine("[CrSDK] Release failed; retaining callback lifetimes");
    b.current_callback = nullptr;
}

// Lock the bridge and clear the failure text of the previous call.
struct Entry {
    Bridge &b;
    std::unique_lock<std::mutex> lock;
    // The text thus belongs to the latest call alone; whoever wants it must ask before making
    // another one.
    Entry() : b(bridge()), lock(b.mutex) { b.last_error.clear(); }
};

} // namespace

extern "C" {

int32_t tazu_sony_start(void)
{
    Entry e;
    if (e.b.started)
        return 1;
    if (e.b.sdk->Init(0)) {
        e.b.started = true;
        return 1;
    }
    set_text(e.b, "Không nạp được Sony Camera Remote SDK.");
    return 0;
}

void tazu_sony_stop(void)
{
    Entry e;
    stop_locked(e.b);
}

int32_t tazu_sony_scan(uint32_t seconds)
{
    Entry e;
    Bridge &b = e.b;
    if (!b.started) {
        set_text(b, "SDK chưa khởi động.");
        return -1;
    }
    // Indexes from an earlier scan are void from here, even when this scan fails.
    releaseList(b);
    const std::int32_t asked = static_cast<std::int32_t>(seconds);
    // Keeps the time within 1 to 30: 0 gives 1, 5 stays 5 and 60 gives 30.
    const std::uint8_t time = asked < 2 ? 1 : std::uint8_t(std::min(asked, 30));
    CameraObjectList *list = nullptr;
    const Code code = b.sdk->EnumCameraObjects(&list, time);
    // Stored before the code is checked, so a list returned along with an error is released below.
    b.camera_list = list;
    if (code == 0)
        return std::int32_t(std::min<std::uint32_t>(listCount(b), INT32_MAX));
    releaseList(b);
    // Finding nothing is a normal answer: 0, with no failure text.
    if (code == Codes::noCameraFound)
        return 0;
    set_error(b, "Không quét được máy ảnh Sony.", code);
    return -1;
}

int32_t tazu_sony_model(int32_t index, char *buffer, int32_t length)
{
    Entry e;
    const CameraInfo *entry = entryAt(e.b, index);
    // A bad index, a null name or a buffer that is too small gives 0 without a text.
    return entry && copyText(entry->GetModel(), buffer, length) ? 1 : 0;
}

int32_t tazu_sony_connection_type(int32_t index, char *buffer, int32_t length)
{
    Entry e;
    const CameraInfo *entry = entryAt(e.b, index);
    return entry && copyText(entry->GetConnectionTypeName(), buffer, length) ? 1 : 0;
}

int32_t tazu_sony_identity(int32_t index, char *buffer, int32_t length)
{
    Entry e;
    const CameraInfo *entry = entryAt(e.b, index);
    if (!entry)
        return 0;
    const char *text = entry->GetId();
    if (text && *text)
        return copyText(text, buffer, length) ? 1 : 0;
    // Without a text ID, the raw bytes are written as hex, high half first: 0A FF becomes "0aff".
    // At most 512 bytes are taken, so 1024 characters and a NUL are enough.
    const std::uint8_t *bytes = entry->GetIdBytes();
    const std::uint32_t size = entry->GetIdSize();
    if (!bytes || size < 1 || size > 512)
        return 0;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::uint32_t i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0xF]);
    }
    return copyText(hex.c_str(), buffer, length) ? 1 : 0;
}

int32_t tazu_sony_connect(int32_t index, double timeoutSeconds)
{
    Entry e;
    Bridge &b = e.b;
    if (!b.started) {
        set_text(b, "SDK chưa khởi động.");
        return 0;
    }
    if (!b.camera_list || index < 0 || std::uint32_t(index) >= listCount(b)) {
        set_text(b, "Chưa quét thấy máy ảnh này. Bấm tìm máy lại.");
        return 0;
    }
    // The old session ends before the new one is opened. Its save folder goes with it, so the
    // folder has to be set again after each connect.
    disconnect_locked(b);
    b.save_folder.clear();
    const CameraInfo *entry = b.camera_list->GetCameraObjectInfo(std::uint32_t(index));
    if (!entry) {
        set_text(b, "Không đọc được thông tin máy ảnh.");
        return 0;
    }
    b.callbacks.push_back(std::make_unique<Callback>());
    Callback *callback = b.callbacks.back().get();
    b.current_callback = callback;

    DeviceHandle handle = 0;
    const Code code = b.sdk->Connect(entry, callback, &handle);
    if (code != 0) {
        // Connect may fail and still hand out a handle, which would otherwise stay open.
        if (handle != 0) {
            b.sdk->Disconnect(handle);
            b.sdk->ReleaseDevice(handle);
        }
        set_error(b, "Không mở được PC Remote.", code);
        return 0;
    }

    bool connected = false;
    Code answer = 0;
    {
        std::unique_lock lock(callback->mutex);
        const auto deadline = std::chrono::steady_clock::now() + wholeMilliseconds(timeoutSeconds);
        // The predicate covers an answer that came before the wait began. The wait gives up the
        // callback's mutex but not the bridge's.
        callback->condition.wait_until(lock, deadline, [&] { return callback->finished; });
        connected = callback->connected;
        answer = callback->code;
    }
    if (connected) {
        b.device = handle;
        // The result is ignored on purpose: a camera may refuse this right after connecting, and
        // capture sets it again.
        configure_store_destination_locked(b, true);
        return 1;
    }
    // b.device is still 0 here, so disconnect_locked() would not close this handle.
    b.sdk->Disconnect(handle);
    b.sdk->ReleaseDevice(handle);
    // The answer picks the advice for the user. It is still 0 when the camera said nothing before
    // the deadline.
    if (answer == Codes::connectNotGranted)
        set_error(b,
                  "Hết giờ chờ máy ảnh cấp phiên PC Remote. Thường là đang có một bản TAZU REZAR khác mở sẵn và giữ "
                  "máy ảnh — đóng bớt chỉ còn một bản.",
                  answer);
    else if (answer == Codes::stillHoldsConnection)
        set_error(b,
                  "Máy ảnh còn giữ phiên kết nối cũ. Kiểm tra xem có bản TAZU REZAR hoặc Imaging Edge nào khác đang mở "
                  "không; nếu không thì tắt máy ảnh rồi bật lại, hoặc rút và cắm lại cáp USB.",
                  answer);
    else if (answer != 0)
        set_error(b, "Máy ảnh từ chối kết nối PC Remote.", answer);
    else
        set_text(b, "Hết thời gian chờ máy ảnh trả lời.");
    return 0;
}

int32_t tazu_sony_connected(void)
{
    Entry e;
    // Both are needed: after a pulled cable the handle is still set, but the callback has cleared
    // `connected`.
    return e.b.device != 0 && currentConnected(e.b) ? 1 : 0;
}

uint32_t tazu_sony_disconnect_code(void)
{
    Entry e;
    if (!e.b.current_callback)
        return 0;
    std::lock_guard lock(e.b.current_callback->mutex);
    return e.b.current_callback->code;
}

void tazu_sony_disconnect(void)
{
    Entry e;
    disconnect_locked(e.b);
}

int32_t tazu_sony_live_view_size(void)
{
    Entry e;
    Bridge &b = e.b;
    if (b.device == 0) {
        set_text(b, "Máy ảnh chưa kết nối.");
        return -1;
    }
    ImageInfo info;
    const Code code = b.sdk->GetLiveViewImageInfo(b.device, &info);
    if (code != 0) {
        set_error(b, "Không đọc được trạng thái live view.", code);
        return -1;
    }
    return std::int32_t(std::min<std::uint32_t>(info.GetBufferSize(), INT32_MAX));
}

int32_t tazu_sony_live_view(uint8_t *buffer, uint32_t length, uint32_t *width, uint32_t *height)
{
    Entry e;
    Bridge &b = e.b;
    // The cast also refuses lengths above INT32_MAX, so the byte count returned below fits its
    // type.
    if (static_cast<std::int32_t>(length) < 1 || !buffer || b.device == 0)
        return -1;
    ImageInfo info;
    Code code = b.sdk->GetLiveViewImageInfo(b.device, &info);
    if (code != 0) {
        set_error(b, "Máy ảnh chưa dựng xong luồng live view.", code);
        return -1;
    }
    const std::uint32_t size = info.GetBufferSize();
    if (size == 0)
        return 0;
    // A separate result for a buffer that is too small, with no text set; the caller words it.
    if (size > length)
        return -2;
    if (b.live_view_buffer.size() < size)
        b.live_view_buffer.resize(size);
    ImageDataBlock block;
    // The SDK fills the bridge's own buffer. Only the image is then copied out, from the place and
    // with the size that the block reports.
    block.SetSize(size);
    block.SetData(b.live_view_buffer.data());
    code = b.sdk->GetLiveViewImage(b.device, &block);
    // No frame yet is not a failure, so it returns 0 as an empty size does.
    if (code == Codes::liveViewNotReady)
        return 0;
    if (code != 0) {
        set_error(b, "Máy ảnh chưa trả được khung live view.", code);
        return -1;
    }
    const std::uint32_t n = block.GetImageSize();
    if (n < 1 || n > length || !block.GetImageData())
        return 0;
    std::memcpy(buffer, block.GetImageData(), n);
    if (width)
        *width = info.GetWidth();
    if (height)
        *height = info.GetHeight();
    return std::int32_t(n);
}

int32_t tazu_sony_set_save_folder(const char *path, const char *prefix)
{
    Entry e;
    Bridge &b = e.b;
    // Needs an open camera, so it comes after connect.
    if (!path || !*path || b.device == 0)
        return 0;
    const std::string prefixText = prefix ? prefix : "";
    const std::int32_t start = prefixText.empty() ? -1 : 1;
    ::mkdir(path, 0755);
    const Code code = b.sdk->SetSaveInfo(b.device, path, prefixText.c_str(), start);
    if (code != 0) {
        logLine("[CrSDK] SetSaveInfo FAILED: 0x%04X (path=%s, prefix=%s, start_no=%d)", code, path, prefixText.c_str(),
                start);
        set_error(b, "Không đặt được thư mục lưu ảnh trên máy ảnh.", code);
        return 0;
    }
    // Recorded only once the camera took the folder. The callback must learn it too, as it refuses
    // files outside the folder it knows.
    b.save_folder = path;
    setCallbackSaveFolder(b, path);
    logLine("[CrSDK] SetSaveInfo SUCCEEDED: path=%s, prefix=%s, start_no=%d", path, prefixText.c_str(), start);
    return 1;
}

// Returns 1 with the path of the JPEG, 0 when the shot brought no usable file, and -1 when it
// could not be taken or the connection broke.
int32_t tazu_sony_capture(char *path, int32_t length, double timeoutSeconds)
{
    Entry e;
    Bridge &b = e.b;
    if (b.device == 0) {
        set_text(b, "Máy ảnh chưa kết nối.");
        return -1;
    }
    if (!currentConnected(b)) {
        set_text(b, "USB bị ngắt trước khi chụp.");
        return -1;
    }
    // Repeated before each shot because the attempt at connect may have failed. When the camera
    // already sends to the computer, this costs one read.
    if (!configure_store_destination_locked(b, false)) {
        set_text(b, "Máy ảnh chưa sẵn sàng gửi ảnh về máy tính.");
        return -1;
    }
    // No folder was set since connecting, so the files go to a private one, which then serves the
    // later shots of this session.
    if (b.save_folder.empty()) {
        std::string why;
        const std::optional<std::string> inbox = CameraPrivateFolder::folder("tazu-sony-sdk", &why);
        if (!inbox) {
            logLine("[CrSDK] No private folder for the camera's files: %s", why.c_str());
            set_text(b, "Không đặt được thư mục nhận ảnh.");
            return -1;
        }
        const Code code = b.sdk->SetSaveInfo(b.device, inbox->c_str(), "", -1);
        if (code != 0) {
            set_error(b, "Không đặt được thư mục nhận ảnh.", code);
            return -1;
        }
        b.save_folder = *inbox;
        setCallbackSaveFolder(b, *inbox);
        logLine("[CrSDK] Configured fallback save folder: %s", inbox->c_str());
    }

    Callback *callback = b.current_callback;
    {
        // The lock covers only the bookkeeping. Held over the command and the pause, it would
        // block the callbacks that report the release.
        std::lock_guard lock(callback->mutex);
        callback->beginShot();
    }
    logLine("[CrSDK] Sending shutter release Down...");
    const Code down = b.sdk->SendCommand(b.device, commandRelease, releaseDown);
    if (down != 0)
        logLine("[CrSDK] SendCommand Release Down FAILED: 0x%04X", down);
    std::this_thread::sleep_for(std::chrono::milliseconds(b.releasePauseMs));
    logLine("[CrSDK] Sending shutter release Up...");
    // Sent even when Down failed, so that the shutter is not left pressed.
    const Code up = b.sdk->SendCommand(b.device, commandRelease, releaseUp);
    if (up != 0)
        logLine("[CrSDK] SendCommand Release Up FAILED: 0x%04X", up);
    if (down != 0 || up != 0) {
        std::lock_guard lock(callback->mutex);
        // If either half was accepted, the camera may have taken a picture after all; a shot
        // reported as released then keeps its place for a late file.
        callback->endShot(down == 0 || up == 0);
        set_error(b, "Máy ảnh không nhận lệnh chụp.", down != 0 ? down : up);
        return -1;
    }

    std::unique_lock lock(callback->mutex);
    // Starts after the release pause, so a timeout of 10 s with the default pause takes up to
    // about 10.25 s.
    const auto deadline = std::chrono::steady_clock::now() + wholeMilliseconds(timeoutSeconds);
    bool withFile = false;
    for (;;) {
        // Checked before errors and disconnects, so a file that arrived just before the cable was
        // pulled still counts.
        if (callback->download_complete) {
            withFile = true;
            break;
        }
        if (callback->error_code != 0 || !callback->connected)
            break;
        if (callback->condition.wait_until(lock, deadline) == std::cv_status::timeout) {
            // The file may have landed right at the deadline, while this thread was getting the
            // mutex back.
            withFile = callback->download_complete;
            break;
        }
    }
    // Everything is copied while the lock is held, since callbacks may change these fields as soon
    // as it is released.
    const bool connected = callback->connected;
    const Code errorCode = callback->error_code;
    const Code disconnectCode = callback->code;
    const bool released = callback->shutter_released;
    const bool takenForEarlier = callback->older_took_file;
    const std::string delivered = callback->download_path;
    callback->endShot(true);
    lock.unlock();

    if (withFile) {
        logLine("[CrSDK] Capture download complete: %s", delivered.c_str());
        // A path longer than the caller's buffer gives 0 without a text.
        return copyText(delivered.c_str(), path, length) ? 1 : 0;
    }
    if (!connected) {
        set_error(b, "USB bị ngắt trong lúc chụp hoặc tải ảnh.", disconnectCode);
        return -1;
    }
    // The more certain cause goes first: a reported error, then a file credited to an earlier
    // shot, then a release without a file, and last no release at all.
    if (errorCode != 0) {
        set_error(b, "Lỗi khi máy ảnh xử lý chụp.", errorCode);
    } else if (takenForEarlier) {
        // The file that came was taken for an earlier shot's, which never came: this shot's
        // picture is not shown (it may be the previous guest's), and the next shot owes
        // nothing, so taking it again works.
        set_text(b, "Máy ảnh gửi file về không đúng thứ tự nên chưa dùng được ảnh vừa chụp. Bấm Chụp lại để chụp lần nữa.");
        logLine("[CrSDK] The shot's file was taken for an earlier shot's");
    } else if (released) {
        set_text(b, "Máy ảnh đã chụp nhưng chưa gửi file về máy tính. Kiểm tra thẻ nhớ và đặt định dạng JPEG hoặc RAW+JPEG "
                    "trên thân máy.");
        logLine("[CrSDK] Shutter fired but no file arrived");
    } else {
        set_text(b, "Máy ảnh không nhả màn trập. Chuyển thân máy sang chế độ ảnh tĩnh (không phải quay phim), và nếu "
                    "phòng tối thì lấy nét tay hoặc đặt ưu tiên nhả màn trập thay vì ưu tiên nét.");
        logLine("[CrSDK] No captured event: camera never released the shutter");
    }
    return 0;
}

int32_t tazu_sony_properties(char *buffer, int32_t length)
{
    static constexpr struct {
        std::uint32_t code;
        const char *key;
    } kExposedProperties[] = {
        {PropertyCodes::exposureProgram, "mode"}, {PropertyCodes::fNumber, "fnumber"},
        {PropertyCodes::shutterSpeed, "shutter"}, {PropertyCodes::iso, "iso"},
        {PropertyCodes::exposureBias, "exposure"}, {PropertyCodes::whiteBalance, "whitebalance"},
    };
    static constexpr std::uint32_t maxValues = 256;

    Entry e;
    Bridge &b = e.b;
    // The shortest answer is "[]" with its NUL, three bytes.
    if (!buffer || length < 3)
        return -1;
    if (b.device == 0) {
        set_text(b, "Máy ảnh chưa kết nối.");
        return -1;
    }
    std::string json = "[";
    bool first = true;
    for (const auto &row : kExposedProperties) {
        PropertyRead read(b, row.code);
        const DeviceProperty *p = read.first();
        // A property the camera does not offer is left out; it does not fail the whole list.
        if (!p)
            continue;
        const std::uint32_t type = p->GetValueType();
        const std::uint32_t kind = type & ~valueTypeFlags;
        // Unsigned arithmetic: kind 0 wraps to a huge number and is skipped along with kinds above
        // 4. Kinds 1 to 4 give widths of 1, 2, 4 and 8 bytes.
        if (kind - 1 > 3)
            continue;
        const std::uint32_t width = 1u << (kind - 1);
        if (!p->IsGetEnableCurrentValue())
            continue;
        if (!first)
            json += ',';
        // Cleared only after the skips above, so a skipped property leaves no stray comma.
        first = false;
        json += "{\"code\":" + std::to_string(row.code) + ",\"key\":\"" + row.key + "\",\"type\":" + std::to_string(type)
              + ",\"current\":" + std::to_string(p->GetCurrentValue())
              + ",\"writable\":" + (p->IsSetEnableCurrentValue() ? "true" : "false") + ",\"values\":[";
        const std::uint8_t *values = p->GetValues();
        std::uint32_t bytes = p->GetSetValueSize();
        // When there is no list of settable values, the size of the general list is used.
        if (bytes == 0)
            bytes = p->GetValueSize();
        // Whole values only, at most 256: 7 bytes of width 2 give 3 values.
        const std::uint32_t count = values ? std::min(bytes / width, maxValues) : 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint64_t v = 0;
            // The lowest byte comes first: 90 01 in hex gives 0x0190, which is 400.
            for (std::uint32_t k = 0; k < width; ++k)
                v |= std::uint64_t(values[i * width + k]) << (8 * k);
            if (i > 0)
                json += ',';
            json += std::to_string(v);
        }
        json += "]}";
    }
    json += ']';
    // Strictly less, to leave room for the NUL. A list that is too long is refused whole, since
    // cut JSON could not be parsed.
    if (json.size() < std::size_t(length)) {
        std::memcpy(buffer, json.c_str(), json.size() + 1);
        return std::int32_t(json.size());
    }
    set_text(b, "Danh sách thông số dài hơn bộ đệm.");
    return -1;
}

int32_t tazu_sony_set_property(uint32_t code, uint64_t value)
{
    Entry e;
    Bridge &b = e.b;
    if (b.device == 0) {
        set_text(b, "Máy ảnh chưa kết nối.");
        return 0;
    }
    // Copied out of the reading before it is released. The new value is then sent with the type
    // the camera itself uses for this property.
    std::uint32_t type = 0;
    bool settable = false;
    {
        PropertyRead read(b, code);
        const DeviceProperty *p = read.first();
        if (!p) {
            set_error(b, "Không đọc được thông số này từ thân máy.", read.code);
            return 0;
        }
        type = p->GetValueType();
        settable = p->IsSetEnableCurrentValue();
    }
    if (!settable) {
        set_text(b, "Thân máy đang khóa thông số này. Chuyển bánh xe sang M trên máy ảnh rồi thử lại.");
        return 0;
    }
    DeviceProperty wanted;
    wanted.SetCode(code);
    wanted.SetValueType(type);
    wanted.SetCurrentValue(value);
    const Code result = b.sdk->SetDeviceProperty(b.device, &wanted);
    if (result != 0) {
        set_error(b, "Máy ảnh từ chối đổi thông số.", result);
        return 0;
    }
    return 1;
}

int32_t tazu_sony_last_error(char *buffer, int32_t length)
{
    // Locks by hand and not through Entry, which would erase the text being asked for.
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    const std::size_t n = b.last_error.size();
    if (buffer && length >= 1 && n + 1 <= std::size_t(length))
        std::memcpy(buffer, b.last_error.c_str(), n + 1);
    // The full length is returned even when nothing was copied, so the caller can come back with a
    // larger buffer.
    return std::int32_t(std::min<std::size_t>(n, INT32_MAX));
}

int32_t tazu_sony_adapters_installed(void)
{
    Entry e;
    return e.b.sdk->adaptersInstalled() ? 1 : 0;
}

} // extern "C"

namespace CrSDKBridge {

void useSdk(std::shared_ptr<Sdk> sdk)
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    // The old SDK is stopped before it is replaced, because the handle and the list belong to it.
    // stop_locked() returns early when nothing was started, so both are also cleared here; the new
    // SDK needs its own start.
    stop_locked(b);
    releaseList(b);
    b.device = 0;
    b.save_folder.clear();
    b.last_error.clear();
    b.sdk = std::move(sdk);
}

void setLogSink(std::function<void(const std::string &)> sink)
{
    std::lock_guard lock(logMutex);
    logSink = std::move(sink);
}

int retainedCallbacks()
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    return int(b.callbacks.size());
}

void setReleasePauseMilliseconds(int milliseconds)
{
    Bridge &b = bridge();
    std::lock_guard lock(b.mutex);
    // A negative pause counts as none.
    b.releasePauseMs = std::max(0, milliseconds);
}

} // namespace CrSDKBridge
