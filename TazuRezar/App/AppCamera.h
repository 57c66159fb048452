#pragma once
// What the application shell needs of the camera controller: its connection flags and
// status line, and the automatic connection of the remembered camera after sign-in.
// `StandInCamera` serves until the camera controller is wired in: with
// TAZU_CAMERA_BACKEND=simulated it connects a simulated camera, otherwise it reports no
// camera.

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

class StandInCamera final : public AppCamera {
    Q_OBJECT
public:
    explicit StandInCamera(QString backend, QObject *parent = nullptr);

    bool connected() const override { return m_connected; }
    bool connecting() const override { return m_connecting; }
    bool reconnecting() const override { return false; }
    QString status() const override { return m_status; }
    QCoro::Task<void> autoConnectIfConfigured() override;

    // For tests and the screenshots: sets the flags directly.
    void setState(bool connected, bool connecting, const QString &status);

private:
    QString m_backend;
    bool m_connected = false;
    bool m_connecting = false;
    QString m_status;
};
