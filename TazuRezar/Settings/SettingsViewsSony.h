#pragma once
// The Sony properties panel of the camera page: the exposure settings the connected Sony
// camera reports (from the camera controller's last read), a reload, and one row per
// setting with a menu of its values or, for aperture, shutter, ISO and exposure with more
// than two values, a slider over them. A menu pick is sent at once; a slider sends its value
// once, when the drag ends on a value other than the camera's. Nothing is stored here. GUI
// thread.

#include "Camera/CameraService.h"
#include "RezarCore/SonyCameraProperties.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class StudioPicker;
class StudioSlider;
class StyledButton;

class CameraPropertyRow : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(qint64 index)>;
    // The keys shown with a slider (whole key, case-sensitive).
    static const QStringList &sliderKeys();

    CameraPropertyRow(CameraProperty property, bool busy, Pick onPick, QWidget *parent = nullptr);

    // A newer read of the same setting, or the controller's busy flag: shown in place.
    void setProperty(const CameraProperty &property);
    void setBusy(bool busy);
    const CameraProperty &property() const { return m_property; }

    // ---- What the row derives from its setting
    // Whether the value is shown as text with a slider under it (else a menu, or text alone).
    bool showsSlider() const;
    static bool showsSlider(const CameraProperty &property);
    static qsizetype currentIndex(const CameraProperty &property);
    qsizetype currentIndex() const { return currentIndex(m_property); }
    // The menu's entries: the camera's, led by the current value when they lack it.
    static QList<CameraChoice> pickerChoices(const CameraProperty &property);
    // The value text: the title under the thumb while dragging, else the current text.
    QString shownTitle() const;
    bool dragging() const { return m_dragging; }
    double position() const { return m_position; }

    QLabel *valueLabel() const { return m_value; }
    StudioPicker *picker() const { return m_picker; }
    StudioSlider *slider() const { return m_slider; }
    QLabel *noChoicesNote() const { return m_noChoices; }

private:
    void build();
    void refresh();
    void dragStarted();
    void dragMoved(double value);
    void dragEnded();

    CameraProperty m_property;
    bool m_busy;
    Pick m_onPick;
    double m_position = 0;
    bool m_dragging = false;
    QLabel *m_title = nullptr;
    QLabel *m_value = nullptr;
    StudioPicker *m_picker = nullptr;
    QWidget *m_sliderRow = nullptr;
    StudioSlider *m_slider = nullptr;
    QLabel *m_first = nullptr;
    QLabel *m_last = nullptr;
    QLabel *m_noChoices = nullptr;
};

class SonyPropertiesView : public QWidget {
    Q_OBJECT
public:
    explicit SonyPropertiesView(CameraService &camera, QWidget *parent = nullptr);

    // The rows to show: every setting for the SDK source; for gphoto2 only those with choices
    // whose key holds one of the exposure words, in the controller's order, once each.
    static QList<CameraProperty> properties(CameraService::Source source, const QList<CameraProperty> &all);
    static QString emptyText();

    StyledButton *reloadButton() const { return m_reload; }
    QLabel *emptyNote() const { return m_empty; }
    QLabel *sdkNote() const { return m_sdkNote; }
    QLabel *previewStatus() const { return m_previewStatus; }
    const QList<CameraPropertyRow *> &rows() const { return m_rows; }

private:
    void refresh();
    void pick(const QString &key, qint64 index);

    QPointer<CameraService> m_camera;
    StyledButton *m_reload;
    QLabel *m_empty;
    QLabel *m_sdkNote;
    QWidget *m_rowBox;
    QVBoxLayout *m_rowLayout;
    QLabel *m_previewStatus;
    QList<CameraPropertyRow *> m_rows;
};
