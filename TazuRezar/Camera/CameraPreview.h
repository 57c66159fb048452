#pragma once
// The viewfinder views of every screen that shows the camera.
//
// - CameraPreview: the webcam session as it is, painted from the controller's newest frame
//   (Qt's video widget renders in a native child window that can neither be mirrored nor
//   grabbed off screen), filling the view and cropping the overflow.
// - FilteredCameraPreview: the frames the controller shows through its preview handler
//   (the filtered webcam, or the Sony live view); the newest one made takes the feed.
// - CameraSurface: picks one of the two for the source and the look, shows a waiting
//   overlay while a Sony camera has no frame yet, and holds the live look while shown.
// `mirrored` flips the picture left to right.

#include "RezarCore/ModelsColorPreset.h"

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class CameraService;
class QLabel;

class CameraPreview : public QWidget {
    Q_OBJECT

public:
    explicit CameraPreview(CameraService *camera, bool mirrored = false, QWidget *parent = nullptr);

    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CameraService> m_camera;
    bool m_mirrored;
};

class FilteredCameraPreview : public QWidget {
    Q_OBJECT

public:
    explicit FilteredCameraPreview(CameraService *camera, bool mirrored = false, QWidget *parent = nullptr);
    ~FilteredCameraPreview() override;

    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    QUuid id() const { return m_id; }
    // The frame shown now.
    QImage frame() const { return m_frame; }
    void clearFrame()
    {
        m_frame = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<CameraService> m_camera;
    bool m_mirrored;
    QUuid m_id = QUuid::createUuid();
    QImage m_frame;
};

class CameraSurface : public QWidget {
    Q_OBJECT

public:
    explicit CameraSurface(CameraService *camera, bool mirrored = false,
                           std::optional<ColorPreset> preset = std::nullopt, QWidget *parent = nullptr);

    void setMirrored(bool mirrored);
    void setPreset(const std::optional<ColorPreset> &preset);
    QUuid owner() const { return m_owner; }
    // The view shown now (a CameraPreview or a FilteredCameraPreview).
    QWidget *content() const { return m_content; }
    bool waitingOverlayShown() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Content { webcam, filtered, sony };
    Content wantedContent() const;
    void rebuild();
    void layoutChildren();

    QPointer<CameraService> m_camera;
    bool m_mirrored;
    std::optional<ColorPreset> m_preset;
    QUuid m_owner = QUuid::createUuid();
    std::optional<Content> m_shown;
    QWidget *m_content = nullptr;
    QWidget *m_overlay = nullptr;
    QLabel *m_overlayText = nullptr;
};
