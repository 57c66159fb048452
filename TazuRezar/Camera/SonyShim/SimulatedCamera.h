#pragma once
// A scriptable camera behind the SDK interface, for tests, the headless scenarios and
// running the booth without a body on the desk (TAZU_CAMERA_BACKEND=simulated).
//
// It answers like a camera on USB or the network: enumeration, connect outcomes chosen per
// attempt, device callbacks from its own thread after set delays (a delay of 0 is
// delivered before the call that caused it returns), generated live-view JPEGs with the
// frame counter drawn in, frames not ready, oversize frames, error bursts and stalls,
// shots that deliver JPEG, RAW+JPEG, RAW only, no file, an undecodable JPEG or a file
// late after the shot timed out, properties with their widths, allowed values and get/set
// switches, unplugging at any moment and a failing SDK release. Every SDK call is logged
// with its arguments and thread, so tests can assert the order of calls.
//
// Its own state is guarded by std::mutex and its timers run on one std::thread; it never
// calls a callback while holding its own lock.

#include "Camera/SonyShim/SonySdkInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace SonySdk {

struct SimulatedCameraEntry {
    std::string model = "ILCE-7M4";
    std::string connectionType = "USB";
    std::string identity;                 // empty: the id bytes identify the body
    std::vector<std::uint8_t> idBytes;
};

struct ConnectOutcome {
    enum class Kind { connected, disconnected, error, noAnswer, refused };
    Kind kind = Kind::connected;
    Code code = 0;              // of a disconnect, an error or a refused Connect
    int delayMs = 10;           // until the callback; 0 = before Connect returns
    bool handleOnRefusal = false;
};

struct ShotScript {
    enum class Files { jpeg, rawPlusJpeg, rawOnly, none, badJpeg };
    Files files = Files::jpeg;
    bool releaseWarning = true;
    int warningDelayMs = 5;      // after the release is let go
    int deliveryDelayMs = 30;    // after the release is let go; RAW first, JPEG 10 ms later
    bool absolutePaths = false;  // deliver absolute paths instead of names in the save folder
    Code errorCode = 0;          // OnError at the delivery time instead of files
    Code downFails = 0;
    Code upFails = 0;
    bool unplug = false;         // the camera drops off at the delivery time instead
    std::string deliveredPath;   // report this path instead of the real file (no file written)
};

struct SimulatedProperty {
    std::uint32_t code = 0;
    std::uint32_t valueType = 2;     // 1, 2, 3, 4 = 1, 2, 4, 8 bytes, with flag bits 0x7000; else text
    std::uint64_t current = 0;
    std::vector<std::uint64_t> values;
    bool getEnabled = true;
    bool setEnabled = true;
    std::int32_t enableFlag = 1;
    Code readFails = 0;              // GetSelectDeviceProperties answers with this code
    bool readReturnsNone = false;    // ... or succeeds with no property
    bool setValueSizeZero = false;   // only GetValueSize tells the size of the values
    Code setFails = 0;
    std::map<std::uint64_t, Code> refusedValues;
};

enum class FrameEvent { frame, notReady, error, infoError, oversize, zeroSize, bigImage };

class SimulatedCamera final : public Sdk, public std::enable_shared_from_this<SimulatedCamera> {
public:
    struct Call {
        std::string function;
        std::string arguments;
        std::thread::id thread;
        std::chrono::steady_clock::time_point at;
    };

    static constexpr Code unpluggedCode = 0x8207;   // OnDisconnected of a camera pulled off
    static constexpr Code deviceGoneCode = 0x8203;  // any call on a handle whose camera is gone

    SimulatedCamera();
    ~SimulatedCamera() override;

    // A scenario file (JSON); none with `error` set when it cannot be read.
    static std::shared_ptr<SimulatedCamera> fromScenarioFile(const std::string &path, std::string *error);
    static std::shared_ptr<SimulatedCamera> fromScenarioJson(const std::string &json, std::string *error);
    // One USB camera with the usual exposure properties.
    static std::shared_ptr<SimulatedCamera> standard();

    // ---- script
    void setCameras(std::vector<SimulatedCameraEntry> cameras);
    void queueConnect(ConnectOutcome outcome);         // per attempt, in order
    void setDefaultConnect(ConnectOutcome outcome);    // once the queue is empty
    void queueShot(ShotScript shot);
    void setDefaultShot(ShotScript shot);
    void setProperty(SimulatedProperty property);
    void removeProperty(std::uint32_t code);
    void setStandardProperties();
    void queueFrames(FrameEvent event, int count = 1, Code code = 0);
    void setLiveView(std::uint32_t width, std::uint32_t height, std::uint32_t bufferSize);
    void setFailInit(bool fail);
    void setFailRelease(bool fail);
    void setEnumFailure(Code code);
    void setSaveInfoFailure(Code code);
    void setAdaptersInstalled(bool installed);
    void setDisconnectCallbackDelayMs(int delayMs);    // OnDisconnected(0) after Disconnect; < 0 never
    void unplug(int delayMs = 0, Code code = unpluggedCode);
    void replug();
    // Calls `notify` with every callback it was ever given, from the camera's thread, as an
    // SDK may do late; returns once they have all been called.
    void forEveryCallback(std::function<void(DeviceCallback *)> notify);

    // ---- observation
    std::vector<Call> calls() const;
    std::vector<std::string> callNames() const;
    void clearCalls();
    int outstandingPropertyArrays() const;
    int outstandingLists() const;
    int initCount() const;
    std::uint8_t lastEnumerationTime() const;
    std::optional<std::uint64_t> propertyValue(std::uint32_t code) const;
    std::string saveFolder() const;
    std::vector<std::string> deliveredFiles() const;
    std::uint32_t framesServed() const;
    bool isOpen() const;   // a device handle is open and connected
    // Waits until every timer due by now has run (for tests that check after a delay).
    void settle(int milliseconds);

    // ---- the SDK interface
    bool adaptersInstalled() const override;
    bool Init(std::uint32_t logType) override;
    bool Release() override;
    Code EnumCameraObjects(CameraObjectList **list, std::uint8_t timeInSeconds) override;
    Code Connect(const CameraInfo *camera, DeviceCallback *callback, DeviceHandle *handle) override;
    Code Disconnect(DeviceHandle handle) override;
    Code ReleaseDevice(DeviceHandle handle) override;
    Code GetSelectDeviceProperties(DeviceHandle handle, std::uint32_t codeCount, const std::uint32_t *codes,
                                   DeviceProperty **properties, std::int32_t *count) override;
    Code ReleaseDeviceProperties(DeviceHandle handle, DeviceProperty *properties) override;
    Code SetDeviceProperty(DeviceHandle handle, const DeviceProperty *property) override;
    Code GetLiveViewImageInfo(DeviceHandle handle, ImageInfo *info) override;
    Code GetLiveViewImage(DeviceHandle handle, ImageDataBlock *block) override;
    Code SetSaveInfo(DeviceHandle handle, const char *path, const char *prefix, std::int32_t startNumber) override;
    Code SendCommand(DeviceHandle handle, std::uint32_t command, std::uint32_t parameter) override;

    // A JPEG of the given size showing `counter` in seven-segment digits (for tests too).
    static std::vector<std::uint8_t> frameJpeg(std::uint32_t width, std::uint32_t height, std::uint32_t counter);
    // Reads that counter back from decoded RGB pixels; -1 when the digits are not there.
    static int frameCounter(const std::uint8_t *rgb, int width, int height, int bytesPerLine);

private:
    // Replaces one scripted value under the camera's lock.
    template<class T, class V>
    void assignLocked(T &field, V &&value)
    {
        std::lock_guard lock(m_mutex);
        field = std::forward<V>(value);
    }
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> run;
    };
    struct Session {
        DeviceHandle handle = 0;
        DeviceCallback *callback = nullptr;
        bool connected = false;
        bool open = true;
    };

    void log(const char *function, std::string arguments);
    // Runs `fn` on the camera's thread after `delayMs`; 0 waits until it has run.
    void schedule(int delayMs, std::function<void()> fn);
    void workerLoop();
    Session *session(DeviceHandle handle);
    Code checkHandle(DeviceHandle handle);   // under m_mutex
    void fireShot(DeviceHandle handle);      // under m_mutex
    std::string writeFile(const std::string &name, const std::vector<std::uint8_t> &bytes);
    void deliver(DeviceCallback *callback, const std::string &reported, std::uint32_t type);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Timer> m_timers;
    std::uint64_t m_timerOrder = 0;
    std::uint64_t m_timersRun = 0;
    bool m_quit = false;
    std::thread m_worker;

    std::vector<SimulatedCameraEntry> m_cameras;
    bool m_unplugged = false;
    std::vector<ConnectOutcome> m_connectQueue;
    ConnectOutcome m_defaultConnect;
    std::vector<ShotScript> m_shotQueue;
    ShotScript m_defaultShot;
    std::map<std::uint32_t, SimulatedProperty> m_properties;
    std::vector<std::pair<FrameEvent, Code>> m_frames;
    std::uint32_t m_lvWidth = 320;
    std::uint32_t m_lvHeight = 240;
    std::uint32_t m_lvBufferSize = 256 * 1024;
    std::uint32_t m_framesServed = 0;
    bool m_failInit = false;
    bool m_failRelease = false;
    Code m_enumFailure = 0;
    Code m_saveInfoFailure = 0;
    bool m_oversizeArmed = false;
    bool m_timerRunning = false;
    bool m_adapters = true;
    int m_disconnectCallbackDelayMs = 5;
    bool m_initialised = false;
    int m_initCount = 0;
    std::uint8_t m_lastEnumTime = 0;
    int m_outstandingProperties = 0;
    std::shared_ptr<std::atomic<int>> m_listCount = std::make_shared<std::atomic<int>>(0);
    DeviceHandle m_nextHandle = 0x5000;
    std::vector<Session> m_sessions;
    std::set<DeviceCallback *> m_everyCallback;
    std::string m_saveFolder;
    std::string m_prefix;
    std::uint32_t m_fileNumber = 0;
    bool m_releaseDown = false;
    std::vector<std::string> m_delivered;
    std::vector<Call> m_calls;
};

} // namespace SonySdk
