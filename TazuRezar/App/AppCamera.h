#pragma once
// What the application shell needs of the camera controller: its connection flags and
// status line, and the automatic connection of the remembered camera after sign-in.

#include "Settings/SetupChecklist.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

class AppCamera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool connected() const = 0;
    virtual bool connecting() const = 0;
    virtual bool reconnecting() const = 0;
    virtual QString status() const = 0;
    virtual QCoro::Task<void> autoConnectIfConfigured() = 0;

    CameraReadiness readiness() const { return {connected(), status()}; }

Q_SIGNALS:
    void changed();
};

class CameraService;

// The shell's view of the booth's camera controller (which the composition root makes; with
// TAZU_CAMERA_BACKEND=simulated its Sony SDK and webcam backends are the simulated ones).
class ServiceCamera final : public AppCamera {
    Q_OBJECT
public:
    explicit ServiceCamera(CameraService &service, QObject *parent = nullptr);

    bool connected() const override;
    bool connecting() const override;
    bool reconnecting() const override;
    QString status() const override;
    QCoro::Task<void> autoConnectIfConfigured() override;

private:
    CameraService *m_service;
};
