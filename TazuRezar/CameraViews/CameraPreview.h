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
class QPainter;

// A frame fitted to a view: filling it (aspect kept, the overflow cropped), flipped left to
// right when asked, in an opaque format that the window copies without converting. The
// scaling runs once per frame, size and flip; repaints of the same frame (an overlay
// animating above it) only copy the fitted picture.
class FittedFrame {
public:
    explicit FittedFrame(bool smooth = true) : m_smooth(smooth) {}
    // Paints `frame` filling `rect`; false (nothing painted) without a frame or room.
    bool paint(QPainter &painter, const QRect &rect, const QImage &frame, bool mirrored);
    // The source rectangle of an image of `image` size that fills `target`.
    static QRectF fillSource(const QSizeF &image, const QSizeF &target);

private:
    bool m_smooth;
    QImage m_fitted;
    qint64 m_frameKey = 0;
    bool m_mirrored = false;
};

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
    FittedFrame m_fitted;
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
    void clearFrame() { showFrame(QImage()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(const QImage &frame);

    QPointer<CameraService> m_camera;
    bool m_mirrored;
    QUuid m_id = QUuid::createUuid();
    QImage m_frame;
    FittedFrame m_fitted;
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
