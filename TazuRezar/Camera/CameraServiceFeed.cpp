// The live preview feed: which viewfinder owns the live look, the one receiver of shown
// frames, and the webcam frame path.

#include "Camera/CameraSources.h"

// Keeps the live look and the frame receiver, each tied to an owner ID so that a viewfinder that
// has lost its place cannot change its successor's settings. Webcam frames arrive on the frame
// queue, are stored as the latest frame and, when a look and a receiver are both set, go through
// the live preview to showProcessedFrame(). The preset, handler, latest frame and notice flag are
// shared between threads and are touched under m_lock. A face count of -1 means that none applies.
void CameraService::setLivePreset(const std::optional<ColorPreset> &preset, const QUuid &owner, bool claim)
{
    if (!claim && m_livePresetOwner != owner)
        return;
    const bool ownerChanged = m_livePresetOwner != owner;
    m_livePresetOwner = owner;
    {
        std::lock_guard guard(m_lock);
        m_livePreset = preset && preset->changesLivePreview() ? preset : std::nullopt;
    }
    m_livePreview->configure(preset, ownerChanged);
    if ((!preset || !preset->beautySettings().isActive()) && m_liveBeautyFaceCount != -1)
        setLiveBeautyFaceCount(-1);
}

void CameraService::releaseLivePreset(const QUuid &owner)
{
    // A released look has a null owner, so the null test keeps a caller with a null ID from
    // matching it.
    if (m_livePresetOwner.isNull() || m_livePresetOwner != owner)
        return;
    m_livePresetOwner = QUuid();
    {
        std::lock_guard guard(m_lock);
        m_livePreset.reset();
    }
    m_livePreview->configure(std::nullopt, true);
    if (m_liveBeautyFaceCount != -1)
        setLiveBeautyFaceCount(-1);
}

void CameraService::setPreviewHandler(PreviewHandler handler, const QUuid &owner)
{
    std::lock_guard guard(m_lock);
    if (handler) {
        m_previewOwner = owner;
        m_previewHandler = std::move(handler);
    } else if (m_previewOwner == owner) {
        // An empty handler clears the receiver only for its current owner; a late call from a
        // former owner changes nothing.
        m_previewOwner = QUuid();
        m_previewHandler = nullptr;
    }
}

// On the GUI thread: hands a processed frame to the receiver and keeps the face count.
void CameraService::showProcessedFrame(const LivePreviewFrame &frame)
{
    PreviewHandler handler;
    {
        std::lock_guard guard(m_lock);
        // Copied under the lock and called after it, so m_lock is not held while the receiver
        // works.
        handler = m_previewHandler;
    }
    if (handler)
        handler(frame.image);
    if (frame.faceCount != m_liveBeautyFaceCount)
        setLiveBeautyFaceCount(frame.faceCount);
}

std::optional<ColorPreset> CameraService::livePreset() const
{
    std::lock_guard guard(m_lock);
    return m_livePreset;
}

// On the frame queue "tazu.frames".
void CameraService::processWebcamFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    // Only wider frames are reduced: 2000 x 1000 becomes 1000 x 500, while 640 x 480 passes
    // unchanged.
    const QImage scaled = frame.width() > 1000 ? frame.scaledToWidth(1000, Qt::SmoothTransformation) : frame;
    bool filtered = false;
    bool receiver = false;
    bool notify = false;
    {
        std::lock_guard guard(m_lock);
        m_latestFrame = scaled;
        filtered = m_livePreset.has_value();
        receiver = bool(m_previewHandler);
        // exchange() returns the earlier value, so only the first frame queues a notice. Three
        // frames before the GUI thread runs give one signal, with the third as the latest frame.
        notify = !std::exchange(m_frameNoticeQueued, true);
    }
    const auto alive = m_alive;
    if (notify) {
        Async::postTo(this, [this, alive] {
            if (!*alive)
                return;
            {
                std::lock_guard guard(m_lock);
                m_frameNoticeQueued = false;
            }
            Q_EMIT webcamFrameChanged();
        });
    }
    if (!filtered || !receiver)
        return;
    m_livePreview->submit(scaled, [this, alive](const LivePreviewFrame &delivered) {
        if (!*alive || !m_current->usesWebcamSession() || !connected())
            return;
        showProcessedFrame(delivered);
    });
}
