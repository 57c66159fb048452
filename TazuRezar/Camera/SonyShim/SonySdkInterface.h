#pragma once
// The camera-remote SDK as the shim sees it: exactly the calls and device callbacks the
// shim uses, as an abstract interface of our own. The simulated camera implements it here;
// an adapter over the vendor library can implement it on a machine that has one.
//
// Conventions: `Init` and `Release` return true on success; every other call returns 0 on
// success and an SDK code otherwise. `Connect` returns at once; its outcome arrives later
// as OnConnected, OnDisconnected or OnError, on a thread of the SDK. Texts are UTF-8.

#include <cstdint>
#include <memory>
#include <vector>

namespace SonySdk {

using Code = std::uint32_t;
using DeviceHandle = std::int64_t;

namespace Codes {
inline constexpr Code ok = 0;
inline constexpr Code noCameraFound = 0x8001;          // enumeration found nothing
inline constexpr Code connectNotGranted = 0x8208;      // the camera did not grant PC Remote in time
inline constexpr Code stillHoldsConnection = 0x8210;   // the camera keeps an earlier connection
inline constexpr Code shutterReleased = 0x20011;       // warning: the shutter was released
inline constexpr Code liveViewNotReady = 0x20017;      // no live-view frame yet
} // namespace Codes

namespace PropertyCodes {
inline constexpr std::uint32_t fNumber = 0x0100;
inline constexpr std::uint32_t exposureBias = 0x0101;
inline constexpr std::uint32_t shutterSpeed = 0x0103;
inline constexpr std::uint32_t iso = 0x0104;
inline constexpr std::uint32_t exposureProgram = 0x0105;
inline constexpr std::uint32_t whiteBalance = 0x0108;
inline constexpr std::uint32_t stillImageStoreDestination = 0x0119;   // value type 2
} // namespace PropertyCodes

// Store destinations of property 0x0119.
inline constexpr std::uint64_t storeHostPC = 1;
inline constexpr std::uint64_t storeHostPCAndMemoryCard = 3;

// Command 0 is the shutter release: parameter 1 presses it, 0 lets it go.
inline constexpr std::uint32_t commandRelease = 0;
inline constexpr std::uint32_t releaseDown = 1;
inline constexpr std::uint32_t releaseUp = 0;

// A value type with the bits 0x7000 cleared is 1, 2, 3 or 4 for integer elements of 1, 2,
// 4 or 8 bytes (the bits mark signedness and arrays); anything else is not an integer.
inline constexpr std::uint32_t valueTypeFlags = 0x7000;

class DeviceProperty {
public:
    void SetCode(std::uint32_t code) { m_code = code; }
    std::uint32_t GetCode() const { return m_code; }
    void SetValueType(std::uint32_t type) { m_valueType = type; }
    std::uint32_t GetValueType() const { return m_valueType; }
    void SetCurrentValue(std::uint64_t value) { m_current = value; }
    std::uint64_t GetCurrentValue() const { return m_current; }
    void SetPropertyEnableFlag(std::int32_t flag) { m_enableFlag = flag; }
    std::int32_t GetPropertyEnableFlag() const { return m_enableFlag; }
    // The allowed values as packed little-endian elements of the property's width.
    void SetValues(std::vector<std::uint8_t> bytes, std::uint32_t setValueSize)
    {
        m_values = std::move(bytes);
        m_setValueSize = setValueSize;
    }
    const std::uint8_t *GetValues() const { return m_values.empty() ? nullptr : m_values.data(); }
    std::uint32_t GetValueSize() const { return std::uint32_t(m_values.size()); }
    std::uint32_t GetSetValueSize() const { return m_setValueSize; }
    void SetGetEnable(bool enabled) { m_getEnable = enabled; }
    bool IsGetEnableCurrentValue() const { return m_getEnable; }
    void SetSetEnable(bool enabled) { m_setEnable = enabled; }
    bool IsSetEnableCurrentValue() const { return m_setEnable; }

private:
    std::uint32_t m_code = 0;
    std::uint32_t m_valueType = 0;
    std::uint64_t m_current = 0;
    std::int32_t m_enableFlag = 0;
    std::vector<std::uint8_t> m_values;
    std::uint32_t m_setValueSize = 0;
    bool m_getEnable = false;
    bool m_setEnable = false;
};

struct ImageInfo {
    std::uint32_t bufferSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t GetBufferSize() const { return bufferSize; }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
};

// The caller's buffer for one live-view frame; the SDK fills it and says where the JPEG lies.
class ImageDataBlock {
public:
    void SetSize(std::uint32_t size) { m_size = size; }
    std::uint32_t GetSize() const { return m_size; }
    void SetData(std::uint8_t *data) { m_data = data; }
    std::uint8_t *GetData() const { return m_data; }
    void SetImage(std::uint8_t *image, std::uint32_t size)
    {
        m_image = image;
        m_imageSize = size;
    }
    std::uint32_t GetImageSize() const { return m_imageSize; }
    std::uint8_t *GetImageData() const { return m_image; }

private:
    std::uint32_t m_size = 0;
    std::uint8_t *m_data = nullptr;
    std::uint8_t *m_image = nullptr;
    std::uint32_t m_imageSize = 0;
};

class CameraInfo {
public:
    virtual ~CameraInfo() = default;
    virtual const char *GetModel() const = 0;
    virtual const char *GetConnectionTypeName() const = 0;
    virtual const char *GetId() const = 0;   // identity text; may be empty
    virtual const std::uint8_t *GetIdBytes() const = 0;
    virtual std::uint32_t GetIdSize() const = 0;
};

class CameraObjectList {
public:
    virtual std::uint32_t GetCount() const = 0;
    virtual const CameraInfo *GetCameraObjectInfo(std::uint32_t index) const = 0;
    virtual void Release() = 0;   // the list is gone afterwards

protected:
    virtual ~CameraObjectList() = default;
};

// Device callbacks, in the order of the SDK's interface.
class DeviceCallback {
public:
    virtual ~DeviceCallback() = default;
    virtual void OnConnected(std::uint32_t version) = 0;
    virtual void OnDisconnected(std::uint32_t error) = 0;
    virtual void OnPropertyChanged() = 0;
    virtual void OnPropertyChangedCodes(std::uint32_t count, const std::uint32_t *codes) = 0;
    virtual void OnLvPropertyChanged() = 0;
    virtual void OnLvPropertyChangedCodes(std::uint32_t count, const std::uint32_t *codes) = 0;
    virtual void OnCompleteDownload(const char *filename, std::uint32_t type) = 0;
    virtual void OnCompleteOperation(std::uint32_t code) = 0;
    virtual void OnNotifyContentsTransfer(std::uint32_t notify, std::uint64_t contentHandle, const char *filename) = 0;
    virtual void OnWarning(std::uint32_t warning) = 0;
    virtual void OnWarningExt(std::uint32_t warning, std::int32_t param1, std::int32_t param2, std::int32_t param3) = 0;
    virtual void OnError(std::uint32_t error) = 0;
    virtual void OnNotifyFTPTransferResult(std::uint32_t notify, std::uint32_t succeeded, std::uint32_t failed) = 0;
    virtual void OnNotifyRemoteTransferResult(std::uint32_t notify, std::uint32_t percent, const char *filename) = 0;
    virtual void OnNotifyRemoteTransferResult(std::uint32_t notify, std::uint32_t percent, const std::uint8_t *data, std::uint64_t size) = 0;
    virtual void OnNotifyRemoteTransferContentsListChanged(std::uint32_t notify, std::uint32_t slot, std::uint32_t added) = 0;
    virtual void OnNotifyRemoteFirmwareUpdateResult(std::uint32_t notify, const void *parameter) = 0;
    virtual void OnReceivePlaybackTimeCode(std::uint32_t timeCode) = 0;
    virtual void OnReceivePlaybackData(std::uint8_t mediaType, std::int32_t size, const std::uint8_t *data, std::int64_t pts,
                                       std::int64_t dts, std::int32_t param1, std::int32_t param2) = 0;
    virtual void OnNotifyMonitorUpdated(std::uint32_t type, std::uint32_t frameNo) = 0;
    virtual void OnNotifyPostViewImage(const std::uint8_t *data, std::uint32_t size) = 0;
};

class Sdk {
public:
    virtual ~Sdk() = default;

    // Whether the SDK's USB adapters are where the SDK loads them from.
    virtual bool adaptersInstalled() const = 0;

    virtual bool Init(std::uint32_t logType) = 0;
    virtual bool Release() = 0;
    virtual Code EnumCameraObjects(CameraObjectList **list, std::uint8_t timeInSeconds) = 0;
    virtual Code Connect(const CameraInfo *camera, DeviceCallback *callback, DeviceHandle *handle) = 0;
    virtual Code Disconnect(DeviceHandle handle) = 0;
    virtual Code ReleaseDevice(DeviceHandle handle) = 0;
    virtual Code GetSelectDeviceProperties(DeviceHandle handle, std::uint32_t codeCount, const std::uint32_t *codes,
                                           DeviceProperty **properties, std::int32_t *count) = 0;
    virtual Code ReleaseDeviceProperties(DeviceHandle handle, DeviceProperty *properties) = 0;
    virtual Code SetDeviceProperty(DeviceHandle handle, const DeviceProperty *property) = 0;
    virtual Code GetLiveViewImageInfo(DeviceHandle handle, ImageInfo *info) = 0;
    virtual Code GetLiveViewImage(DeviceHandle handle, ImageDataBlock *block) = 0;
    virtual Code SetSaveInfo(DeviceHandle handle, const char *path, const char *prefix, std::int32_t startNumber) = 0;
    virtual Code SendCommand(DeviceHandle handle, std::uint32_t command, std::uint32_t parameter) = 0;
};

} // namespace SonySdk
