#include "App/AppCamera.h"

StandInCamera::StandInCamera(QString backend, QObject *parent)
    : AppCamera(parent), m_backend(std::move(backend)), m_status(QStringLiteral("Chưa nối camera"))
{
}

QCoro::Task<void> StandInCamera::autoConnectIfConfigured()
{
    if (m_backend == u"simulated")
        setState(true, false, QString::fromUtf8("Sony mô phỏng đã nối"));
    co_return;
}

void StandInCamera::setState(bool connected, bool connecting, const QString &status)
{
    m_connected = connected;
    m_connecting = connecting;
    m_status = status;
    Q_EMIT changed();
}
