#pragma once
// Chooses the SDK behind the shim. TAZU_CAMERA_BACKEND=simulated picks the simulated
// camera, scripted by the JSON file named in TAZU_CAMERA_SCENARIO (one USB camera with the
// usual settings when none is named). Otherwise the vendor adapter is used; this build has
// none linked, so its start fails with the shim's "cannot load the SDK" text.

#include "Camera/SonyShim/SonySdkInterface.h"

#include <memory>

namespace SonySdk {

std::shared_ptr<Sdk> loadBackend();

// Whether this build links an adapter over the vendor's library. It links none: its Sony
// paths are gphoto2 and the simulated camera, whatever adapter folder lies beside it.
inline constexpr bool vendorAdapterLinked = false;

} // namespace SonySdk
