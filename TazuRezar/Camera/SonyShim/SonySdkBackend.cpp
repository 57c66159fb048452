/*
 * Turns two environment variables into the one Sdk object that the caller shares. Only the exact
 * text "simulated" selects the simulated camera; any other value, or none, gives an adapter whose
 * Init returns false and whose calls on a device handle mostly answer with one fixed code. Callers
 * therefore meet a missing library as an ordinary SDK failure and need no null test for it.
 */
#include "Camera/SonyShim/SonySdkBackend.h"

#include "Camera/SonyShim/SimulatedCamera.h"
#include "RezarCore/ResourcesDirectory.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace SonySdk {
namespace {

// The vendor library is not part of this build: the adapter reports whether the adapter
// folder is installed beside the executable and fails to initialise.
class VendorSdkUnavailable final : public Sdk {
public:
    bool adaptersInstalled() const override
    {
        // True for a plain file of that name as well as a folder, and without effect on Init,
        // which fails either way.
        return QFileInfo::exists(QDir(resourcesDirectory()).filePath(QStringLiteral("CrAdapter")));
    }
    bool Init(std::uint32_t) override { return false; }
    bool Release() override { return true; }
    Code EnumCameraObjects(CameraObjectList **list, std::uint8_t) override
    {
        *list = nullptr;
        return Codes::noCameraFound;
    }
    Code Connect(const CameraInfo *, DeviceCallback *, DeviceHandle *) override { return unavailable; }
    Code Disconnect(DeviceHandle) override { return unavailable; }
    Code ReleaseDevice(DeviceHandle) override { return unavailable; }
    Code GetSelectDeviceProperties(DeviceHandle, std::uint32_t, const std::uint32_t *, DeviceProperty **properties,
                                   std::int32_t *count) override
    {
        *properties = nullptr;
        *count = 0;
        return unavailable;
    }
    // Succeeds because there is nothing to free: GetSelectDeviceProperties hands out a null
    // pointer and a count of 0.
    Code ReleaseDeviceProperties(DeviceHandle, DeviceProperty *) override { return 0; }
    Code SetDeviceProperty(DeviceHandle, const DeviceProperty *) override { return unavailable; }
    Code GetLiveViewImageInfo(DeviceHandle, ImageInfo *) override { return unavailable; }
    Code GetLiveViewImage(DeviceHandle, ImageDataBlock *) override { return unavailable; }
    Code SetSaveInfo(DeviceHandle, const char *, const char *, std::int32_t) override { return unavailable; }
    Code SendCommand(DeviceHandle, std::uint32_t, std::uint32_t) override { return unavailable; }

private:
    static constexpr Code unavailable = 0x8000;
};

} // namespace

std::shared_ptr<Sdk> loadBackend()
{
    const char *backend = std::getenv("TAZU_CAMERA_BACKEND");
    if (backend && std::string(backend) == "simulated") {
        const char *scenario = std::getenv("TAZU_CAMERA_SCENARIO");
        if (scenario && *scenario) {
            std::string error;
            // A scenario that fails to load is not fatal: the reason goes to stderr and the
            // standard camera is used. An unset or empty variable gets there without a message.
            if (auto camera = SimulatedCamera::fromScenarioFile(scenario, &error))
                return camera;
            std::fprintf(stderr, "[CrSDK] %s; using the standard simulated camera\n", error.c_str());
        }
        return SimulatedCamera::standard();
    }
    return std::make_shared<VendorSdkUnavailable>();
}

} // namespace SonySdk
