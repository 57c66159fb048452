/*
 * Forwards the guest engine's camera calls to a CameraService held by a QPointer, which turns null
 * when the service is destroyed. Each method therefore checks it first: queries then give a
 * neutral value, and the coroutines throw the error from gone().
 */
#include "Rezar/RezarCameraAdapter.h"

#include "Camera/CameraService.h"
#include "RezarCore/ModelsCore.h"

namespace {
CoreError gone() { return CoreError::message(QStringLiteral("Chưa kết nối camera. Nhờ nhân viên hỗ trợ giúp bạn nhé.")); }
} // namespace

RezarCameraAdapter::RezarCameraAdapter(CameraService &camera) : m_camera(&camera) {}

RezarCamera::Source RezarCameraAdapter::source() const
{
    if (!m_camera)
        return Source::webcam;
    switch (m_camera->source()) {
    case CameraService::Source::webcam: return Source::webcam;
    case CameraService::Source::sony: return Source::sony;
    case CameraService::Source::sonyLegacy: return Source::sonyLegacy;
    }
    // Reached only for a value outside the three enumerators.
    return Source::webcam;
}

bool RezarCameraAdapter::connected() const { return m_camera && m_camera->connected(); }
bool RezarCameraAdapter::recording() const { return m_camera && m_camera->recording(); }

QCoro::Task<QImage> RezarCameraAdapter::capture(std::optional<QString> saveOriginalTo)
{
    // As this is a coroutine, the exception is stored in the task and reaches the caller at
    // co_await, not at the call.
    if (!m_camera)
        throw gone();
    co_return co_await m_camera->capture(std::move(saveOriginalTo));
}

QCoro::Task<QString> RezarCameraAdapter::record(QString path, int seconds)
{
    if (!m_camera)
        throw gone();
    co_return co_await m_camera->record(std::move(path), seconds);
}

void RezarCameraAdapter::stopRecording()
{
    if (m_camera)
        m_camera->stopRecording();
}

QCoro::Task<void> RezarCameraAdapter::enableMicrophone()
{
    if (!m_camera)
        throw gone();
    co_await m_camera->enableMicrophone();
}

// Without a camera the result is a null QImage, which callers can detect with isNull().
QImage RezarCameraAdapter::latestFrame() const { return m_camera ? m_camera->latestFrame() : QImage(); }
