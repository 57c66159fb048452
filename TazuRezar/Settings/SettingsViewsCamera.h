#pragma once
// The camera connection page "Máy ảnh": the source (webcam or capture device, Sony through
// the vendor SDK, Sony through gphoto2), the camera of that source, connecting and the
// status line, the event's mirror, the camera simulation and a test shot; beside them the
// preview (the test shot with the event's look, the simulation's sample photo, the live
// viewfinder or the empty state) and, for the Sony sources, the Sony properties panel.
//
// Every camera action is the controller's; the page shows its published state and follows
// every change of it. The test shot is kept as taken; a copy of at most 1600 pixels is
// graded off the GUI thread with the event's look and mirror whenever the shot, the look or
// the mirror changes, and the panel paints that result. A test shot or camera action that
// ends after the page is gone changes only the controller and the store. GUI thread.

#include "Camera/CameraService.h"
#include "RezarCore/ModelsColorPreset.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class CameraSurface;
class QLabel;
class RezarStore;
class SonyPropertiesView;
class StudioBoundCheckBox;
class StudioPicker;
class StyledButton;

// The dark rounded panel that shows one of the page's pictures, or the empty state.
class CameraPreviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { testShot, demo, live, empty };

    explicit CameraPreviewPanel(QWidget *parent = nullptr);
    Content content() const { return m_content; }
    // The picture shown for `testShot` (fitted whole) or `demo` (filling, cropped).
    void show(Content content, const QImage &picture = {});
    QImage picture() const { return m_picture; }
    // The live viewfinder's place (a child the panel lays out over itself).
    void setLiveView(QWidget *view);

    QSize sizeHint() const override { return {480, 330}; }
    QSize minimumSizeHint() const override { return {200, 330}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    Content m_content = Content::empty;
    QImage m_picture;
    QPointer<QWidget> m_live;
};

class CameraSettingsView : public QWidget {
    Q_OBJECT
public:
    // The longest side of the graded copy of a test shot.
    static constexpr int gradedSide = 1600;

    CameraSettingsView(RezarStore &store, CameraService &camera, QWidget *parent = nullptr);
    ~CameraSettingsView() override;

    // The note of the gphoto2 source: the install line without gphoto2, else the fallback's.
    static QString gphoto2Note(bool installed);
    static QString sdkNote();
    // At most `gradedSide` on the longer side (the picture itself when it is smaller).
    static QImage gradingCopy(const QImage &shot);

    // ---- Page state
    const std::optional<QImage> &testPhoto() const { return m_testPhoto; }
    bool testing() const { return m_testing; }
    // The graded copy the panel shows, and what it was graded with.
    const QImage &gradedPhoto() const { return m_graded; }
    quint64 gradedGeneration() const { return m_gradedGeneration; }
    quint64 gradeGeneration() const { return m_gradeGeneration; }
    // Sets the test shot (as a successful shot does).
    void setTestPhoto(std::optional<QImage> photo);

    // ---- The buttons' operations
    void testShot();
    void connectCamera();
    void backToViewfinder();

    struct Controls {
        StudioPicker *source = nullptr;
        QWidget *sonySection = nullptr;
        StudioPicker *sonyCamera = nullptr;
        StyledButton *scan = nullptr;
        StyledButton *sonyConnect = nullptr;
        StyledButton *sonyDisconnect = nullptr;
        QLabel *sonyNote = nullptr;
        QWidget *webcamSection = nullptr;
        StudioPicker *device = nullptr;
        StyledButton *reread = nullptr;
        StyledButton *webcamConnect = nullptr;
        StyledButton *webcamDisconnect = nullptr;
        QWidget *statusDot = nullptr;
        QLabel *status = nullptr;
        StudioBoundCheckBox *mirror = nullptr;
        StudioBoundCheckBox *demo = nullptr;
        StyledButton *shoot = nullptr;
        CameraPreviewPanel *preview = nullptr;
        QLabel *previewCaption = nullptr;
        StyledButton *back = nullptr;
        SonyPropertiesView *sony = nullptr;
        CameraSurface *surface = nullptr;
    };
    const Controls &controls() const { return m_ui; }

Q_SIGNALS:
    // A graded test shot is shown (tests and the benchmark wait for it).
    void gradedPhotoShown();

private:
    QWidget *buildConnectionCard();
    QWidget *buildPreviewColumn();
    void refresh();
    void refreshDevices();
    void refreshPreview();
    // Grades the test shot again when the shot, the look or the mirror changed.
    void regradeIfNeeded();
    static QCoro::Task<void> grade(QPointer<CameraSettingsView> page, QImage source, ColorPreset preset, bool mirror,
                                   quint64 generation);
    static QCoro::Task<void> runTestShot(QPointer<CameraSettingsView> page, RezarStore *store, CameraService *camera);

    RezarStore &m_store;
    CameraService &m_camera;
    std::optional<QImage> m_testPhoto;
    QImage m_gradingCopy;
    bool m_testing = false;
    // What the newest grade was started with; the shown result's generation.
    quint64 m_gradeGeneration = 0;
    quint64 m_gradedGeneration = 0;
    std::optional<std::pair<ColorPreset, bool>> m_gradedWith;
    QImage m_graded;
    Controls m_ui;
};
