#pragma once
// The guest session engine's camera: the camera controller as the guest screen uses it.

#include "GuestFlow/RezarViewServices.h"

#include <QPointer>

class CameraService;

class RezarCameraAdapter final : public RezarCamera {
public:
    explicit RezarCameraAdapter(CameraService &camera);

    Source source() const override;
    bool connected() const override;
    bool recording() const override;
    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) override;
    QCoro::Task<QString> record(QString path, int seconds) override;
    void stopRecording() override;
    QCoro::Task<void> enableMicrophone() override;
    QImage latestFrame() const override;

private:
    QPointer<CameraService> m_camera;
};
