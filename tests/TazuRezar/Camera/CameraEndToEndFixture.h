#pragma once
// The controller over the real Sony SDK wrapper and shim, the shim driving the standard
// simulated camera (short release pauses), for whole sessions.

#include "CameraServiceFixture.h"

class CameraEndToEnd : public CameraServiceFixture {
protected:
    void SetUp() override
    {
        simulated = SonySdk::SimulatedCamera::standard();
        CrSDKBridge::useSdk(simulated);
        CrSDKBridge::setReleasePauseMilliseconds(10);
    }
    void TearDown() override
    {
        camera.reset();
        settle();
        tazu_sony_stop();
        CrSDKBridge::setReleasePauseMilliseconds(250);
    }

    std::shared_ptr<SonySdk::SimulatedCamera> simulated;
    std::unique_ptr<CameraService> camera;
};
