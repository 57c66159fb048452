/*
 * Forwards the shell's camera questions to a CameraService and folds four of its change signals
 * into the single changed signal, which does not say what moved, so listeners read the flags
 * again.
 */
#include "App/AppCamera.h"

#include "Camera/CameraService.h"

// The service is borrowed, so it must outlive this object.
ServiceCamera::ServiceCamera(CameraService &service, QObject *parent) : AppCamera(parent), m_service(&service)
{
    for (auto signal : {&CameraService::connectedChanged, &CameraService::connectingChanged, &CameraService::reconnectingChanged,
                        &CameraService::statusChanged})
        connect(m_service, signal, this, &AppCamera::changed);
}

bool ServiceCamera::connected() const { return m_service->connected(); }

bool ServiceCamera::connecting() const { return m_service->connecting(); }

bool ServiceCamera::reconnecting() const { return m_service->reconnecting(); }

QString ServiceCamera::status() const { return m_service->status(); }

QCoro::Task<void> ServiceCamera::autoConnectIfConfigured()
{
    QCoro::Task<void> connecting = m_service->autoConnectIfConfigured();
    co_await connecting;
}
