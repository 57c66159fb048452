/*
 * Plays a camera and its SDK in memory: tests or a JSON scenario queue outcomes, the SDK calls
 * consume them, and the answers return as device callbacks. One worker thread runs a list of
 * timers, and the callbacks are made from there, apart from the calling thread. Script, sessions,
 * properties and call log share m_mutex, which is given up before a callback runs so that the
 * callback may call the camera again. Connect opens a session, SetSaveInfo names the folder, and a
 * release pressed and let go through SendCommand makes fireShot write files there and report them.
 */
#include "Camera/SonyShim/SimulatedCamera.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace SonySdk {
namespace {

// Holds its own copy of the entry. The pointers the getters return lead into that copy, so they
// stay good only as long as the list that owns this object.
class SimulatedInfo final : public CameraInfo {
public:
    explicit SimulatedInfo(SimulatedCameraEntry entry) : m_entry(std::move(entry)) {}
    const char *GetModel() const override { return m_entry.model.c_str(); }
    const char *GetConnectionTypeName() const override { return m_entry.connectionType.c_str(); }
    const char *GetId() const override { return m_entry.identity.c_str(); }
    // An entry without id bytes gives a null pointer together with size 0, so a caller must look
    // at the size or the pointer before reading.
    const std::uint8_t *GetIdBytes() const override { return m_entry.idBytes.empty() ? nullptr : m_entry.idBytes.data(); }
    std::uint32_t GetIdSize() const override { return std::uint32_t(m_entry.idBytes.size()); }

private:
    SimulatedCameraEntry m_entry;
};

// The enumeration result handed to the caller. It copies the entries, so a later setCameras does
// not change a list already given out.
class SimulatedList final : public CameraObjectList {
public:
    SimulatedList(const std::vector<SimulatedCameraEntry> &entries, std::shared_ptr<std::atomic<int>> outstanding)
        : m_outstanding(std::move(outstanding))
    {
        for (const auto &e : entries)
            m_infos.emplace_back(e);
        // Counts the lists not yet released, for outstandingLists. The counter is shared, so a
        // list may be released even after the camera object is gone.
        ++*m_outstanding;
    }
    std::uint32_t GetCount() const override { return std::uint32_t(m_infos.size()); }
    const CameraInfo *GetCameraObjectInfo(std::uint32_t index) const override
    {
        return index < m_infos.size() ? &m_infos[index] : nullptr;
    }
    // Ends the object's life: no pointer from GetCameraObjectInfo may be used afterwards. The
    // destructor is private, which leaves this as the way to free a list.
    void Release() override
    {
        --*m_outstanding;
        delete this;
    }

private:
    ~SimulatedList() override = default;
    std::vector<SimulatedInfo> m_infos;
    std::shared_ptr<std::atomic<int>> m_outstanding;
};

// Bytes per element for a value type once its flag bits are masked off: kinds 1, 2, 3 and 4 give
// 1, 2, 4 and 8. Another kind gives 0, and GetSelectDeviceProperties then writes no value bytes
// for it.
std::uint32_t elementWidth(std::uint32_t valueType)
{
    const std::uint32_t kind = valueType & ~valueTypeFlags;
    return kind >= 1 && kind <= 4 ? 1u << (kind - 1) : 0;
}

std::string hex(std::uint64_t v)
{
    // The longest text is "0x", 16 digits and the NUL, 19 characters, so 24 are enough.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// Seven-segment digits: a, b, c, d, e, f, g; six digits of 24 × 40 pixels, 32 apart, at (20, 20).
constexpr std::uint8_t segmentsOf[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// Shared by frameJpeg, which draws the digits, and frameCounter, which reads them back; both must
// keep the same geometry. The digits start at x = 20, 52 and so on up to 180, and the last one
// ends before x = 204.
constexpr int digitCount = 6;
constexpr int digitPitch = 32;
constexpr int digitOrigin = 20;
// A point inside each segment, relative to the digit's corner.
constexpr int segmentCentres[7][2] = {{12, 2}, {21, 10}, {21, 30}, {12, 37}, {2, 30}, {2, 10}, {12, 20}};

} // namespace

// The thread starts last, when the cameras and properties it could meet are in place.
SimulatedCamera::SimulatedCamera()
{
    m_cameras.push_back(SimulatedCameraEntry{});
    setStandardProperties();
    m_worker = std::thread([this] { workerLoop(); });
}

SimulatedCamera::~SimulatedCamera()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing m_quit and going to
        // sleep. Timers still waiting are dropped unrun; a callback under way is finished before
        // join returns, so the camera must not be destroyed from one of its own callbacks.
        m_quit = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::standard()
{
    auto camera = std::make_shared<SimulatedCamera>();
    camera->setCameras({SimulatedCameraEntry{"ILCE-7M4", "USB", "", {0x0A, 0x4D, 0x34, 0xFF}}});
    return camera;
}

// Replaces the whole property table, including entries a test has added or changed through
// setProperty.
void SimulatedCamera::setStandardProperties()
{
    // Keeps a negative number as its 16-bit pattern in the low half of the value, without sign
    // extension: -1000 becomes 0xFC18, not 0xFFFFFFFFFFFFFC18. A comparison with a value read back
    // as two bytes depends on this.
    auto negative = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); };
    std::lock_guard lock(m_mutex);
    m_properties.clear();
    auto add = [&](std::uint32_t code, std::uint32_t type, std::uint64_t current, std::vector<std::uint64_t> values) {
        SimulatedProperty p;
        p.code = code;
        p.valueType = type;
        p.current = current;
        p.values = std::move(values);
        m_properties[code] = std::move(p);
    };
    add(PropertyCodes::exposureProgram, 3, 1, {1, 2, 3, 4, 0x8000});
    add(PropertyCodes::fNumber, 2, 280, {280, 400, 560, 800, 1100});
    // Two 16-bit halves in one 32-bit value: (1u << 16) | 125 is 0x0001007D, with 1 in the upper
    // half and 125 in the lower.
    add(PropertyCodes::shutterSpeed, 3, (1u << 16) | 125, {(1u << 16) | 60, (1u << 16) | 125, (1u << 16) | 250, (25u << 16) | 10});
    add(PropertyCodes::iso, 3, 0xFFFFFF, {0xFFFFFF, 100, 200, 400, 800, 1600});
    add(PropertyCodes::exposureBias, 0x2002, 0, {negative(-1000), negative(-300), 0, 300, 1000});
    add(PropertyCodes::whiteBalance, 2, 0, {0x0000, 0x0011, 0x0012, 0x0013, 0x0014});
    add(PropertyCodes::stillImageStoreDestination, 2, 2, {1, 2, 3});
}

// ---------------------------------------------------------------------------------------
// Scenario files

std::shared_ptr<SimulatedCamera> SimulatedCamera::fromScenarioFile(const std::string &path, std::string *error)
{
    QFile file(QString::fromStdString(path));
    // The size is tested before anything is read, so an oversized file costs no memory; exactly 1
    // MiB is still accepted. A file that does not exist has size 0 and fails at open instead.
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read the scenario " + path;
        return nullptr;
    }
    return fromScenarioJson(file.readAll().toStdString(), error);
}

namespace {

// The names a scenario file gives its outcomes; a name not listed keeps the default.
template <typename E>
struct Named {
    const char16_t *name;
    E value;
};

constexpr Named<ConnectOutcome::Kind> connectKinds[] = {
    {u"connected", ConnectOutcome::Kind::connected}, {u"disconnected", ConnectOutcome::Kind::disconnected},
    {u"error", ConnectOutcome::Kind::error},         {u"noAnswer", ConnectOutcome::Kind::noAnswer},
    {u"refused", ConnectOutcome::Kind::refused},
};

constexpr Named<ShotScript::Files> shotFiles[] = {
    {u"jpeg", ShotScript::Files::jpeg},       {u"raw+jpeg", ShotScript::Files::rawPlusJpeg},
    {u"raw", ShotScript::Files::rawOnly},     {u"none", ShotScript::Files::none},
    {u"badJpeg", ShotScript::Files::badJpeg},
};

// Compares exactly, with case. A missing key arrives as an empty string, matches no entry and
// yields the fallback, so a misspelt name is not reported as an error.
template <typename E, std::size_t N>
E fromName(const Named<E> (&table)[N], const QString &name, E fallback)
{
    for (const Named<E> &entry : table) {
        if (name == QStringView(entry.name))
            return entry.value;
    }
    return fallback;
}

} // namespace

// Starts from the standard camera and changes what the scenario names, so an empty object gives
// the standard camera. Only a text that is not a JSON object fails; wrong types inside it fall
// back to defaults.
std::shared_ptr<SimulatedCamera> SimulatedCamera::fromScenarioJson(const std::string &json, std::string *error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parse);
    if (!doc.isObject()) {
        if (error)
            *error = "the scenario is not a JSON object: " + parse.errorString().toStdString();
        return nullptr;
    }
    const QJsonObject root = doc.object();
    auto camera = standard();

    // A key that is present replaces the list even when its array is empty. That is how a scenario
    // describes a booth with no camera: EnumCameraObjects then answers noCameraFound.
    if (root.contains(u"cameras")) {
        std::vector<SimulatedCameraEntry> cameras;
        for (const QJsonValue &v : root.value(u"cameras").toArray()) {
            const QJsonObject o = v.toObject();
            SimulatedCameraEntry e;
            e.model = o.value(u"model").toString(QStringLiteral("ILCE-7M4")).toStdString();
            e.connectionType = o.value(u"connectionType").toString(QStringLiteral("USB")).toStdString();
            e.identity = o.value(u"identity").toString().toStdString();
            // fromHex skips characters that are not hex digits, so separators are allowed: "0A 4D"
            // gives the two bytes 0x0A and 0x4D.
            const QByteArray bytes = QByteArray::fromHex(o.value(u"idHex").toString().toLatin1());
            e.idBytes.assign(bytes.begin(), bytes.end());
            cameras.push_back(std::move(e));
        }
        camera->setCameras(std::move(cameras));
    }

    auto outcome = [](const QJsonObject &o) {
        ConnectOutcome c;
        c.kind = fromName(connectKinds, o.value(u"outcome").toString(), ConnectOutcome::Kind::connected);
        c.code = Code(o.value(u"code").toInteger(0));
        c.delayMs = o.value(u"delayMs").toInt(10);
        return c;
    };
    for (const QJsonValue &v : root.value(u"connect").toArray())
        camera->queueConnect(outcome(v.toObject()));

    auto shot = [](const QJsonObject &o) {
        ShotScript s;
        s.files = fromName(shotFiles, o.value(u"files").toString(), ShotScript::Files::jpeg);
        s.releaseWarning = o.value(u"releaseWarning").toBool(true);
        // The default comes from the freshly made ShotScript, so a scenario without this key
        // follows the struct's own delay.
        s.deliveryDelayMs = o.value(u"deliveryDelayMs").toInt(s.deliveryDelayMs);
        s.errorCode = Code(o.value(u"errorCode").toInteger(0));
        s.unplug = o.value(u"unplug").toBool(false);
        return s;
    };
    for (const QJsonValue &v : root.value(u"shots").toArray())
        camera->queueShot(shot(v.toObject()));

    const QJsonObject lv = root.value(u"liveView").toObject();
    // An absent or empty object leaves the live view alone, but one key is enough to set all three
    // values: {"width": 640} also sets height 240 and a buffer of 262144 bytes.
    if (!lv.isEmpty())
        camera->setLiveView(std::uint32_t(lv.value(u"width").toInt(320)), std::uint32_t(lv.value(u"height").toInt(240)),
                            std::uint32_t(lv.value(u"bufferSize").toInt(256 * 1024)));
    // The delay counts from here, while the scenario is being loaded, not from the first connect.
    // With 0 the camera is already unplugged when it is returned.
    if (root.contains(u"unplugAfterMs"))
        camera->unplug(root.value(u"unplugAfterMs").toInt());
    return camera;
}

// ---------------------------------------------------------------------------------------
// Script

void SimulatedCamera::setCameras(std::vector<SimulatedCameraEntry> cameras)
{
    assignLocked(m_cameras, std::move(cameras));
}

// Queued outcomes are used up in order, one per Connect; once the queue is empty, the default
// outcome answers.
void SimulatedCamera::queueConnect(ConnectOutcome outcome)
{
    std::lock_guard lock(m_mutex);
    m_connectQueue.push_back(outcome);
}

void SimulatedCamera::setDefaultConnect(ConnectOutcome outcome) { assignLocked(m_defaultConnect, outcome); }

void SimulatedCamera::queueShot(ShotScript shot)
{
    std::lock_guard lock(m_mutex);
    m_shotQueue.push_back(std::move(shot));
}

void SimulatedCamera::setDefaultShot(ShotScript shot) { assignLocked(m_defaultShot, std::move(shot)); }

void SimulatedCamera::setProperty(SimulatedProperty property)
{
    std::lock_guard lock(m_mutex);
    m_properties[property.code] = std::move(property);
}

void SimulatedCamera::removeProperty(std::uint32_t code)
{
    std::lock_guard lock(m_mutex);
    m_properties.erase(code);
}

// The event at the front waits for the call it concerns: infoError, zeroSize and oversize are
// taken by GetLiveViewImageInfo, notReady, error and bigImage by GetLiveViewImage. A count of 0 or
// less queues nothing.
void SimulatedCamera::queueFrames(FrameEvent event, int count, Code code)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_frames.emplace_back(event, code);
}

void SimulatedCamera::setLiveView(std::uint32_t width, std::uint32_t height, std::uint32_t bufferSize)
{
    std::lock_guard lock(m_mutex);
    m_lvWidth = width;
    m_lvHeight = height;
    m_lvBufferSize = bufferSize;
}

void SimulatedCamera::setFailInit(bool fail) { assignLocked(m_failInit, fail); }

void SimulatedCamera::setFailRelease(bool fail) { assignLocked(m_failRelease, fail); }

// The setters of this group stay in force until they are set again, unlike the queues. For the
// code setters, 0 turns the failure off.
void SimulatedCamera::setEnumFailure(Code code) { assignLocked(m_enumFailure, code); }

void SimulatedCamera::setSaveInfoFailure(Code code) { assignLocked(m_saveInfoFailure, code); }

void SimulatedCamera::setAdaptersInstalled(bool installed) { assignLocked(m_adapters, installed); }

// A negative delay means that Disconnect sends no OnDisconnected at all, which lets a test cover a
// caller that waits for it in vain.
void SimulatedCamera::setDisconnectCallbackDelayMs(int delayMs) { assignLocked(m_disconnectCallbackDelayMs, delayMs); }

// Off the camera's thread, a delay of 0 returns after the callbacks have run, so the caller must
// not hold a lock that OnDisconnected needs.
void SimulatedCamera::unplug(int delayMs, Code code)
{
    schedule(delayMs, [this, code] {
        // The callbacks are collected under the lock and called after it. A session that was not
        // connected is not told, and clearing connected means that a second unplug does not tell
        // the same session again.
        std::vector<DeviceCallback *> told;
        {
            std::lock_guard lock(m_mutex);
            m_unplugged = true;
            for (Session &s : m_sessions) {
                if (s.open && s.connected) {
                    s.connected = false;
                    told.push_back(s.callback);
                }
            }
        }
        for (DeviceCallback *cb : told)
            cb->OnDisconnected(code);
    });
}

// Brings no session back: isOpen stays false until a new Connect is answered. A handle that was
// not released passes checkHandle again.
void SimulatedCamera::replug() { assignLocked(m_unplugged, false); }

// Reaches the callbacks given to Connect since the last successful Release, those of refused,
// disconnected or released sessions included. Such objects must therefore stay alive until Release
// has succeeded.
void SimulatedCamera::forEveryCallback(std::function<void(DeviceCallback *)> notify)
{
    schedule(0, [this, notify = std::move(notify)] {
        std::set<DeviceCallback *> every;
        {
            std::lock_guard lock(m_mutex);
            every = m_everyCallback;
        }
        for (DeviceCallback *cb : every)
            notify(cb);
    });
}

// ---------------------------------------------------------------------------------------
// Observation

std::vector<SimulatedCamera::Call> SimulatedCamera::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> SimulatedCamera::callNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    // Written as "Connect(ILCE-7M4)", or as the bare name when the call logged no arguments.
    for (const Call &c : m_calls)
        names.push_back(c.arguments.empty() ? c.function : c.function + "(" + c.arguments + ")");
    return names;
}

void SimulatedCamera::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

int SimulatedCamera::outstandingPropertyArrays() const
{
    std::lock_guard lock(m_mutex);
    return m_outstandingProperties;
}

int SimulatedCamera::outstandingLists() const
{
    // Needs no lock: the counter is atomic, and lists are released without m_mutex.
    return m_listCount->load();
}

int SimulatedCamera::initCount() const
{
    std::lock_guard lock(m_mutex);
    return m_initCount;
}

std::uint8_t SimulatedCamera::lastEnumerationTime() const
{
    std::lock_guard lock(m_mutex);
    return m_lastEnumTime;
}

std::optional<std::uint64_t> SimulatedCamera::propertyValue(std::uint32_t code) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_properties.find(code);
    if (it == m_properties.end())
        return std::nullopt;
    return it->second.current;
}

std::string SimulatedCamera::saveFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_saveFolder;
}

std::vector<std::string> SimulatedCamera::deliveredFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

std::uint32_t SimulatedCamera::framesServed() const
{
    std::lock_guard lock(m_mutex);
    return m_framesServed;
}

// A handle alone is not enough: a session whose Connect was never answered with OnConnected counts
// as not open.
bool SimulatedCamera::isOpen() const
{
    std::lock_guard lock(m_mutex);
    for (const Session &s : m_sessions)
        if (s.open && s.connected)
            return true;
    return false;
}

// The sleep gives delayed timers time to come due; the empty call then blocks until the camera's
// thread has taken it and no callback is in progress.
void SimulatedCamera::settle(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    schedule(0, [] {});
}

// ---------------------------------------------------------------------------------------
// Timers on the camera's own thread

void SimulatedCamera::log(const char *function, std::string arguments)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(Call{function, std::move(arguments), std::this_thread::get_id(), std::chrono::steady_clock::now()});
}

// Runs fn on the camera's thread, later for a positive delay, or before returning for 0 or less.
// The caller must not hold m_mutex, and fn is run without it.
void SimulatedCamera::schedule(int delayMs, std::function<void()> fn)
{
    // On the camera's own thread a blocking wait would wait for itself, so the work is done in
    // place. This is the path of a scripted unplug, whose timer calls unplug(0).
    if (std::this_thread::get_id() == m_worker.get_id()) {
        if (delayMs <= 0) {
            fn();
            return;
        }
    }
    if (delayMs > 0) {
        std::lock_guard lock(m_mutex);
        m_timers.push_back(Timer{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), ++m_timerOrder,
                                 std::move(fn)});
        m_wake.notify_all();
        return;
    }
    // Delivered before the caller goes on: wait until the camera's thread has run it.
    std::unique_lock lock(m_mutex);
    const std::uint64_t order = ++m_timerOrder;
    // The earliest possible time puts this ahead of the timers with a real due time; several such
    // calls keep their order through the order number.
    m_timers.push_back(Timer{std::chrono::steady_clock::time_point::min(), order, std::move(fn)});
    m_wake.notify_all();
    m_wake.wait(lock, [&] {
        if (m_quit)
            return true;
        // Gone from the list is not yet finished, since the worker removes a timer before running
        // it; m_timerRunning covers the rest. A timer dropped by Release also ends the wait,
        // without having run.
        return std::none_of(m_timers.begin(), m_timers.end(), [&](const Timer &t) { return t.order == order; })
            && !m_timerRunning;
    });
}

// Picks the earliest timer on each turn, by due time and then by order number, so two timers due
// together run in the order they were added.
void SimulatedCamera::workerLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_timers.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next->due > std::chrono::steady_clock::now()) {
            const auto due = next->due;   // a copy: the vector may grow while we wait
            // A new timer or the end of the camera wakes this early. The loop then chooses again,
            // because the new timer may be due sooner.
            m_wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> run = std::move(next->run);
        m_timers.erase(next);
        // Set in the same locked stretch that removes the timer, so that a waiting schedule or
        // Release cannot see it as neither queued nor running.
        m_timerRunning = true;
        lock.unlock();
        run();
        lock.lock();
        m_timerRunning = false;
        ++m_timersRun;
        // notify_all, because the worker, the callers waiting in schedule and Release share one
        // condition variable; waking a single one could wake the wrong one.
        m_wake.notify_all();
    }
}

// The caller holds m_mutex and uses the pointer only under that lock, as sessions can be added or
// cleared once it is given up. Released sessions are found too, so open has to be tested
// separately.
SimulatedCamera::Session *SimulatedCamera::session(DeviceHandle handle)
{
    for (Session &s : m_sessions)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

// Called with m_mutex held. A handle that is unknown or released gives 0x8203 even while the
// camera is unplugged; 0 means usable, and it does not require that OnConnected has come.
Code SimulatedCamera::checkHandle(DeviceHandle handle)
{
    Session *s = session(handle);
    if (!s || !s->open)
        return 0x8203;
    if (m_unplugged)
        return deviceGoneCode;
    return 0;
}

// ---------------------------------------------------------------------------------------
// The SDK interface

bool SimulatedCamera::adaptersInstalled() const
{
    std::lock_guard lock(m_mutex);
    return m_adapters;
}

bool SimulatedCamera::Init(std::uint32_t logType)
{
    log("Init", std::to_string(logType));
    std::lock_guard lock(m_mutex);
    ++m_initCount;
    if (m_failInit)
        return false;
    m_initialised = true;
    return true;
}

bool SimulatedCamera::Release()
{
    log("Release", {});
    std::unique_lock lock(m_mutex);
    // A failed release leaves sessions, timers and callbacks as they were, so callbacks may still
    // arrive and their objects must be kept.
    if (m_failRelease)
        return false;
    // After a successful release the SDK never calls a callback again.
    m_timers.clear();
    // Clearing the list does not stop a callback already under way, so this waits for it to
    // return; the application may then free its callback objects. Called from inside a callback,
    // it would wait for itself.
    m_wake.wait(lock, [&] { return !m_timerRunning; });
    m_sessions.clear();
    m_everyCallback.clear();
    m_initialised = false;
    // Callers blocked in schedule may have had their timer cleared above and must be woken to
    // notice it.
    m_wake.notify_all();
    return true;
}

// Does not spend the time it is given but records it for lastEnumerationTime. On success the
// caller owns the list and must call Release on it; on failure the pointer is null.
Code SimulatedCamera::EnumCameraObjects(CameraObjectList **list, std::uint8_t timeInSeconds)
{
    log("EnumCameraObjects", std::to_string(timeInSeconds));
    std::lock_guard lock(m_mutex);
    m_lastEnumTime = timeInSeconds;
    *list = nullptr;
    if (m_enumFailure)
        return m_enumFailure;
    if (m_unplugged || m_cameras.empty())
        return Codes::noCameraFound;
    *list = new SimulatedList(m_cameras, m_listCount);
    return 0;
}

Code SimulatedCamera::Connect(const CameraInfo *camera, DeviceCallback *callback, DeviceHandle *handle)
{
    log("Connect", camera && camera->GetModel() ? camera->GetModel() : "");
    ConnectOutcome outcome;
    DeviceHandle h = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_connectQueue.empty()) {
            outcome = m_connectQueue.front();
            m_connectQueue.erase(m_connectQueue.begin());
        } else {
            outcome = m_defaultConnect;
        }
        // Overrides the scripted outcome after it has been taken, so an attempt on an unplugged
        // camera also uses up a queue entry.
        if (m_unplugged) {
            outcome.kind = ConnectOutcome::Kind::refused;
            outcome.code = deviceGoneCode;
        }
        m_everyCallback.insert(callback);
        if (outcome.kind == ConnectOutcome::Kind::refused) {
            // Some refusals still hand out a handle. It belongs to an open session that the caller
            // has to give back with ReleaseDevice; otherwise *handle is left untouched.
            if (outcome.handleOnRefusal) {
                h = ++m_nextHandle;
                m_sessions.push_back(Session{h, callback, false, true});
                *handle = h;
            }
            return outcome.code;
        }
        h = ++m_nextHandle;
        m_sessions.push_back(Session{h, callback, false, true});
        *handle = h;
    }
    // The lock has ended here because schedule takes it. A return of 0 only means that the attempt
    // was accepted; the outcome comes through the callback. With a delay of 0 that callback has
    // run before Connect returns.
    switch (outcome.kind) {
    case ConnectOutcome::Kind::connected:
        schedule(outcome.delayMs, [this, h, callback] {
            {
                std::lock_guard lock(m_mutex);
                Session *s = session(h);
                // Looked up again when the timer fires, because the session may have been released
                // or the camera unplugged in the meantime; OnConnected is then left out.
                if (!s || !s->open || m_unplugged)
                    return;
                s->connected = true;
            }
            callback->OnConnected(1);
        });
        break;
    case ConnectOutcome::Kind::disconnected:
        schedule(outcome.delayMs, [callback, code = outcome.code] { callback->OnDisconnected(code); });
        break;
    case ConnectOutcome::Kind::error:
        schedule(outcome.delayMs, [callback, code = outcome.code] { callback->OnError(code); });
        break;
    // noAnswer returns success and sends nothing, so the caller's own time-out has to end the
    // wait.
    case ConnectOutcome::Kind::noAnswer:
    case ConnectOutcome::Kind::refused:
        break;
    }
    return 0;
}

// Ends the connection but keeps the handle open until ReleaseDevice. A second call returns 0 and
// sends no further callback, since the session is no longer connected.
Code SimulatedCamera::Disconnect(DeviceHandle handle)
{
    log("Disconnect", hex(std::uint64_t(handle)));
    DeviceCallback *callback = nullptr;
    int delay = -1;
    {
        std::lock_guard lock(m_mutex);
        Session *s = session(handle);
        if (!s || !s->open)
            return 0x8203;
        const bool wasConnected = s->connected;
        s->connected = false;
        if (wasConnected) {
            callback = s->callback;
            delay = m_disconnectCallbackDelayMs;
        }
    }
    if (callback && delay >= 0)
        schedule(std::max(delay, 1), [callback] { callback->OnDisconnected(0); });
    return 0;
}

// The session stays in the list, marked closed, so a second release gives 0x8203. A connect timer
// still pending finds it closed and stays silent, but a pending OnDisconnected is still delivered.
Code SimulatedCamera::ReleaseDevice(DeviceHandle handle)
{
    log("ReleaseDevice", hex(std::uint64_t(handle)));
    std::lock_guard lock(m_mutex);
    Session *s = session(handle);
    if (!s || !s->open)
        return 0x8203;
    s->open = false;
    s->connected = false;
    return 0;
}

// Unknown codes are left out, so count may be lower than codeCount, while one property with
// readFails makes the whole call fail. With nothing found it returns 0, a null array and count 0.
// A returned array must go back through ReleaseDeviceProperties.
Code SimulatedCamera::GetSelectDeviceProperties(DeviceHandle handle, std::uint32_t codeCount, const std::uint32_t *codes,
                                                DeviceProperty **properties, std::int32_t *count)
{
    std::string args;
    for (std::uint32_t i = 0; i < codeCount; ++i)
        args += (i ? "," : "") + hex(codes[i]);
    log("GetSelectDeviceProperties", args);
    std::lock_guard lock(m_mutex);
    *properties = nullptr;
    *count = 0;
    if (const Code c = checkHandle(handle))
        return c;
    std::vector<const SimulatedProperty *> found;
    for (std::uint32_t i = 0; i < codeCount; ++i) {
        const auto it = m_properties.find(codes[i]);
        if (it == m_properties.end())
            continue;
        if (it->second.readFails)
            return it->second.readFails;
        if (!it->second.readReturnsNone)
            found.push_back(&it->second);
    }
    if (found.empty())
        return 0;
    auto *array = new DeviceProperty[found.size()];
    for (std::size_t i = 0; i < found.size(); ++i) {
        const SimulatedProperty &p = *found[i];
        DeviceProperty &out = array[i];
        out.SetCode(p.code);
        out.SetValueType(p.valueType);
        out.SetCurrentValue(p.current);
        out.SetPropertyEnableFlag(p.enableFlag);
        out.SetGetEnable(p.getEnabled);
        out.SetSetEnable(p.setEnabled);
        const std::uint32_t width = elementWidth(p.valueType);
        std::vector<std::uint8_t> bytes;
        // Values are packed lowest byte first at the width of their type: 280 (0x0118) with type 2
        // becomes 0x18, 0x01.
        for (const std::uint64_t v : p.values)
            for (std::uint32_t k = 0; k < width; ++k)
                bytes.push_back(std::uint8_t(v >> (8 * k)));
        const auto size = std::uint32_t(bytes.size());
        // setValueSizeZero reports size 0 although the bytes are handed over, for testing a caller
        // that trusts the size.
        out.SetValues(std::move(bytes), p.setValueSizeZero ? 0 : size);
    }
    *properties = array;
    *count = std::int32_t(found.size());
    ++m_outstandingProperties;
    return 0;
}

// Does not check the handle, so an array can be given back after the camera was unplugged or the
// device released. A null pointer is accepted and not counted.
Code SimulatedCamera::ReleaseDeviceProperties(DeviceHandle handle, DeviceProperty *properties)
{
    log("ReleaseDeviceProperties", {});
    std::lock_guard lock(m_mutex);
    if (properties) {
        delete[] properties;
        --m_outstandingProperties;
    }
    return 0;
}

// The checks run in a fixed order: handle, unknown code, setFails, a refused value, then
// setEnabled. A property with both a refused value and writing disabled thus answers with the
// value's own code. The new value is not compared with the listed values.
Code SimulatedCamera::SetDeviceProperty(DeviceHandle handle, const DeviceProperty *property)
{
    log("SetDeviceProperty", hex(property->GetCode()) + "=" + hex(property->GetCurrentValue()) + " type "
                                 + std::to_string(property->GetValueType()));
    std::lock_guard lock(m_mutex);
    if (const Code c = checkHandle(handle))
        return c;
    const auto it = m_properties.find(property->GetCode());
    if (it == m_properties.end())
        return 0x8402;
    SimulatedProperty &p = it->second;
    if (p.setFails)
        return p.setFails;
    if (const auto refused = p.refusedValues.find(property->GetCurrentValue()); refused != p.refusedValues.end())
        return refused->second;
    if (!p.setEnabled)
        return 0x8403;
    p.current = property->GetCurrentValue();
    return 0;
}

Code SimulatedCamera::GetLiveViewImageInfo(DeviceHandle handle, ImageInfo *info)
{
    log("GetLiveViewImageInfo", {});
    std::lock_guard lock(m_mutex);
    if (const Code c = checkHandle(handle))
        return c;
    info->width = m_lvWidth;
    info->height = m_lvHeight;
    info->bufferSize = m_lvBufferSize;
    if (!m_frames.empty()) {
        // Copied out of the queue, so event and code stay usable after the erase.
        const auto [event, code] = m_frames.front();
        if (event == FrameEvent::infoError) {
            m_frames.erase(m_frames.begin());
            return code ? code : 0x8202;
        }
        if (event == FrameEvent::zeroSize) {
            m_frames.erase(m_frames.begin());
            info->bufferSize = 0;
        }
        if (event == FrameEvent::oversize) {
            // The frame grows between the size query and the copy.
            if (m_oversizeArmed) {
                m_frames.erase(m_frames.begin());
                m_oversizeArmed = false;
                info->bufferSize = m_lvBufferSize * 4;
            } else {
                m_oversizeArmed = true;
            }
        }
    }
    return 0;
}

Code SimulatedCamera::GetLiveViewImage(DeviceHandle handle, ImageDataBlock *block)
{
    log("GetLiveViewImage", {});
    std::uint32_t counter = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool big = false;
    {
        std::lock_guard lock(m_mutex);
        if (const Code c = checkHandle(handle))
            return c;
        if (!m_frames.empty()) {
            const auto [event, code] = m_frames.front();
            // Events meant for GetLiveViewImageInfo stay at the front, and a normal frame is
            // served meanwhile.
            if (event == FrameEvent::notReady || event == FrameEvent::error || event == FrameEvent::bigImage)
                m_frames.erase(m_frames.begin());
            if (event == FrameEvent::notReady)
                return Codes::liveViewNotReady;
            if (event == FrameEvent::error)
                return code ? code : 0x8202;
            big = event == FrameEvent::bigImage;
        }
        counter = ++m_framesServed;
        width = m_lvWidth;
        height = m_lvHeight;
    }
    // Drawn from copies without the lock, so encoding does not hold up other calls or the timers.
    // The frame has already been counted, even if the block proves too small for it.
    const std::vector<std::uint8_t> jpeg = frameJpeg(width, height, counter);
    if (jpeg.size() > block->GetSize() || !block->GetData())
        return 0x8204;
    std::copy(jpeg.begin(), jpeg.end(), block->GetData());
    // bigImage claims one byte more than the block holds, for example 262145 of 262144, while the
    // copied bytes stay within it. A caller has to compare the size before reading.
    block->SetImage(block->GetData(), big ? block->GetSize() + 1 : std::uint32_t(jpeg.size()));
    return 0;
}

// Null path or prefix is stored as an empty string. startNumber is logged and has no effect on the
// file numbers, which go on from m_fileNumber.
Code SimulatedCamera::SetSaveInfo(DeviceHandle handle, const char *path, const char *prefix, std::int32_t startNumber)
{
    log("SetSaveInfo", std::string(path ? path : "") + "," + (prefix ? prefix : "") + "," + std::to_string(startNumber));
    std::lock_guard lock(m_mutex);
    if (const Code c = checkHandle(handle))
        return c;
    if (m_saveInfoFailure)
        return m_saveInfoFailure;
    m_saveFolder = path ? path : "";
    m_prefix = prefix ? prefix : "";
    return 0;
}

Code SimulatedCamera::SendCommand(DeviceHandle handle, std::uint32_t command, std::uint32_t parameter)
{
    log("SendCommand", std::to_string(command) + "," + std::to_string(parameter));
    std::lock_guard lock(m_mutex);
    if (const Code c = checkHandle(handle))
        return c;
    if (command != commandRelease)
        return 0x8402;
    // Only looked at here; fireShot takes the entry off the queue. A scripted downFails or upFails
    // therefore stays in front and meets the next attempt again.
    const ShotScript &next = m_shotQueue.empty() ? m_defaultShot : m_shotQueue.front();
    if (parameter == releaseDown) {
        if (next.downFails)
            return next.downFails;
        m_releaseDown = true;
        return 0;
    }
    if (next.upFails) {
        m_releaseDown = false;
        return next.upFails;
    }
    // A shot needs the press before it: letting go without one returns 0 and takes no picture. A
    // parameter other than releaseDown counts as letting go.
    if (m_releaseDown)
        fireShot(handle);
    m_releaseDown = false;
    return 0;
}

// Called with m_mutex held, it uses up one script entry and turns it into timers, so SendCommand
// returns before a file exists. An error code takes precedence over unplug, and both over files;
// in those two cases no shutter warning is sent.
void SimulatedCamera::fireShot(DeviceHandle handle)
{
    ShotScript shot = m_defaultShot;
    if (!m_shotQueue.empty()) {
        shot = m_shotQueue.front();
        m_shotQueue.erase(m_shotQueue.begin());
    }
    Session *s = session(handle);
    if (!s)
        return;
    DeviceCallback *callback = s->callback;
    // Like a body, the camera numbers only the frames it writes.
    const bool writes = !shot.errorCode && !shot.unplug && shot.files != ShotScript::Files::none;
    // After number 41, a JPEG shot becomes DSC00042, and a following shot without files leaves the
    // counter at 42.
    const std::uint32_t number = writes ? ++m_fileNumber : m_fileNumber;
    // Room for 31 characters and the NUL. "DSC" and five digits take 8, so a prefix of up to 23
    // characters fits whole.
    char stem[32];
    std::snprintf(stem, sizeof stem, "%sDSC%05u", m_prefix.c_str(), number);
    const std::string name = stem;
    const std::string folder = m_saveFolder;

    // Timers are added directly: this runs under m_mutex.
    auto later = [&](int delayMs, std::function<void()> fn) {
        m_timers.push_back(Timer{std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)),
                                 ++m_timerOrder, std::move(fn)});
    };
    if (shot.errorCode) {
        later(shot.deliveryDelayMs, [callback, code = shot.errorCode] { callback->OnError(code); });
        m_wake.notify_all();
        return;
    }
    if (shot.unplug) {
        later(shot.deliveryDelayMs, [this] { unplug(0); });
        m_wake.notify_all();
        return;
    }
    if (shot.files == ShotScript::Files::none && !shot.releaseWarning) {
        // Nothing is scheduled, so the capturing side hears nothing and must run into its own
        // time-out.
        return;   // the shutter never released
    }
    if (shot.releaseWarning)
        later(shot.warningDelayMs, [callback] { callback->OnWarning(Codes::shutterReleased); });

    auto file = [&, callback](int delay, const std::string &fileName, std::vector<std::uint8_t> bytes, std::uint32_t type) {
        // Everything is captured by value, since shot, folder and the bytes are gone from the
        // stack when the timer runs. The folder is the one in force when the shutter was released,
        // even if SetSaveInfo changes it before delivery.
        later(delay, [this, callback, fileName, bytes = std::move(bytes), type, shot, folder] {
            std::string reported = shot.deliveredPath;
            // A scripted deliveredPath is reported as it stands and no file is written, so a
            // caller can be told of a file that is not there.
            if (reported.empty()) {
                const std::string full = folder + "/" + fileName;
                std::ofstream out(full, std::ios::binary);
                out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
                out.close();
                reported = shot.absolutePaths ? full : fileName;
                // Taken only for the list and given up with this block, so the callback below runs
                // unlocked.
                std::lock_guard lock(m_mutex);
                m_delivered.push_back(full);
            }
            callback->OnCompleteDownload(reported.c_str(), type);
        });
    };
    const std::vector<std::uint8_t> raw(4096, 0x5A);
    switch (shot.files) {
    case ShotScript::Files::jpeg:
        file(shot.deliveryDelayMs, name + ".JPG", frameJpeg(640, 480, number), 1);
        break;
    case ShotScript::Files::rawPlusJpeg:
        file(shot.deliveryDelayMs, name + ".ARW", raw, 2);
        // The raw file comes first and the JPEG 10 ms later, under the same number: DSC00042.ARW,
        // then DSC00042.JPG. A caller that wants the JPEG must not stop at the first delivery.
        file(shot.deliveryDelayMs + 10, name + ".JPG", frameJpeg(640, 480, number), 1);
        break;
    case ShotScript::Files::rawOnly:
        file(shot.deliveryDelayMs, name + ".ARW", raw, 2);
        break;
    case ShotScript::Files::badJpeg:
        // Zero bytes lack the JPEG start marker, so a decoder rejects the file although it was
        // delivered under a .JPG name.
        file(shot.deliveryDelayMs, name + ".JPG", std::vector<std::uint8_t>(512, 0x00), 1);
        break;
    case ShotScript::Files::none:
        break;
    }
    m_wake.notify_all();
}

// Draws a gradient, a moving bar and the counter in seven-segment digits, then compresses it.
// Photos carry their file number in the same way, so frameCounter can match a decoded picture to
// its shot. An empty result means that the compressor failed.
std::vector<std::uint8_t> SimulatedCamera::frameJpeg(std::uint32_t width, std::uint32_t height, std::uint32_t counter)
{
    // The white panel reaches x = 212 and y = 68, so 224 × 80 is the smallest picture that holds
    // it whole. Smaller requests are enlarged.
    width = std::max<std::uint32_t>(width, 224);
    height = std::max<std::uint32_t>(height, 80);
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t *p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t(40 + (x * 120) / width);
            p[1] = std::uint8_t(60 + (y * 120) / height);
            p[2] = std::uint8_t(90 + (counter * 7) % 100);
        }
    }
    auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint8_t v) {
        // Clipped at the right and bottom edges, which the bar relies on when it starts less than
        // 12 pixels from the right. At a height of 80 the bar has no rows.
        for (std::uint32_t y = y0; y < y0 + h && y < height; ++y)
            for (std::uint32_t x = x0; x < x0 + w && x < width; ++x) {
                std::uint8_t *p = &rgb[(std::size_t(y) * width + x) * 3];
                p[0] = p[1] = p[2] = v;
            }
    };
    // A bar that moves with every frame, so a running live view is seen to run.
    fill((counter * 8) % width, 80, 12, height - 80, 230);
    // Six digits, 24 × 40 each, on a white panel at (12, 12).
    fill(12, 12, 6 * 32 + 8, 56, 255);
    // Six digits are shown, so 1234567 appears as 234567. The loop below fills them from the
    // right, with leading zeros.
    std::uint32_t n = counter % 1000000;
    for (int i = digitCount - 1; i >= 0; --i) {
        const std::uint8_t seg = segmentsOf[n % 10];
        n /= 10;
        const std::uint32_t x = digitOrigin + std::uint32_t(i) * digitPitch;
        const std::uint32_t y = digitOrigin;
        if (seg & 0x01) fill(x, y, 24, 5, 0);            // a
        if (seg & 0x02) fill(x + 19, y, 5, 20, 0);       // b
        if (seg & 0x04) fill(x + 19, y + 20, 5, 20, 0);  // c
        if (seg & 0x08) fill(x, y + 35, 24, 5, 0);       // d
        if (seg & 0x10) fill(x, y + 20, 5, 20, 0);       // e
        if (seg & 0x20) fill(x, y, 5, 20, 0);            // f
        if (seg & 0x40) fill(x, y + 18, 24, 5, 0);       // g
    }
    tjhandle tj = tjInitCompress();
    // Null makes the library allocate the buffer itself; it has to be freed with tjFree, which
    // also accepts the null left by a failed start.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> jpeg;
    if (tj && tjCompress2(tj, rgb.data(), int(width), 0, int(height), TJPF_RGB, &out, &size, TJSAMP_420, 85, TJFLAG_FASTDCT) == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    if (tj)
        tjDestroy(tj);
    return jpeg;
}

// Reads back the number drawn by frameJpeg from three-byte RGB pixels. The picture must have its
// original scale, because the sample points are fixed; bytesPerLine allows for padded rows.
// Returns -1 for a picture that is too small or a digit that cannot be recognised.
int SimulatedCamera::frameCounter(const std::uint8_t *rgb, int width, int height, int bytesPerLine)
{
    if (!rgb || width < 224 || height < 80)
        return -1;
    int value = 0;
    for (int i = 0; i < digitCount; ++i) {
        std::uint8_t seg = 0;
        for (int s = 0; s < 7; ++s) {
            const int x = digitOrigin + i * digitPitch + segmentCentres[s][0];
            const int y = digitOrigin + segmentCentres[s][1];
            const std::uint8_t *p = rgb + std::ptrdiff_t(y) * bytesPerLine + x * 3;
            // Segments are drawn at 0 on a panel of 255, so a limit halfway leaves room for JPEG
            // losses.
            if ((p[0] + p[1] + p[2]) / 3 < 128)
                seg |= std::uint8_t(1 << s);
        }
        // The lit segments form the same bit pattern that was drawn: b, c, f and g give 0x66,
        // found at position 4, so the digit is 4.
        const auto *found = std::find(std::begin(segmentsOf), std::end(segmentsOf), seg);
        if (found == std::end(segmentsOf))
            return -1;
        value = value * 10 + int(found - segmentsOf);
    }
    return value;
}

} // namespace SonySdk
