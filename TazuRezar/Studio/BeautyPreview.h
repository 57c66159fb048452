#pragma once
// The before/after comparison view of the Colours page's still preview: the processed
// picture, the unprocessed one, or both across a movable split line, with zoom (1…4) and a
// pan limited so the magnified picture never leaves a gap. A pure view: it receives two
// images and two flags and keeps only its viewing state, which starts afresh with each new
// view (the pane makes one per photo) and stays across new images of the same photo.
//
// The image area is one painted widget: the black backdrop, the processed (or, with
// `showOriginal`, the unprocessed) picture, in comparison the unprocessed picture masked
// to the left of the split and a white line at it, the corner label and the busy badge.
// Each image is scaled once per image and drawn size; repaints copy the scaled picture.

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

class QCheckBox;
class QLabel;
class StudioSlider;
class StyledButton;

class BeautyPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int areaHeight = 410;
    static constexpr qreal dragThreshold = 10;

    explicit BeautyPreview(QWidget *parent = nullptr);

    // Inputs
    void setImages(const QImage &original, const QImage &processed);
    void setShowOriginal(bool on);
    void setBusy(bool busy);
    const QImage &original() const { return m_original; }
    const QImage &processed() const { return m_processed; }
    bool showOriginal() const { return m_showOriginal; }
    bool busy() const { return m_busy; }

    // Viewing state
    bool compare() const { return m_compare; }
    void setCompare(bool on);
    double split() const { return m_split; }
    void setSplit(double split);
    double zoom() const { return m_zoom; }
    // Any change of zoom re-centres the picture.
    void setZoom(double zoom);
    QPointF offset() const { return m_offset; }
    QPointF drag() const { return m_drag; }
    // "Vừa khung" and the double click: zoom 1, no pan.
    void fit();

    // An offset clamped so the magnified picture keeps covering an area of `area` size.
    static QPointF bounded(QPointF offset, QSizeF area, QSizeF image, double zoom);
    QPointF bounded(QPointF offset, QSizeF area) const;

    // The corner label: "Ảnh gốc", "Gốc  /  Đã chỉnh" or "Đã chỉnh".
    QString label() const;
    // The text of the split slider's value label ("50%").
    QString splitLabel() const;

    QWidget *imageArea() const { return m_area; }
    QCheckBox *compareToggle() const { return m_compareToggle; }
    StudioSlider *splitSlider() const { return m_splitSlider; }
    StudioSlider *zoomSlider() const { return m_zoomSlider; }
    StyledButton *fitButton() const { return m_fitButton; }

    // Drag gestures in the image area's coordinates (what its mouse events call).
    void dragMoved(QPointF translation);
    void dragEnded(QPointF translation);

Q_SIGNALS:
    void viewChanged();

private:
    void refresh();

    QImage m_original;
    QImage m_processed;
    bool m_showOriginal = false;
    bool m_busy = false;
    bool m_compare = false;
    double m_split = 0.5;
    double m_zoom = 1;
    QPointF m_offset;
    QPointF m_drag;

    QWidget *m_area;
    QCheckBox *m_compareToggle;
    StyledButton *m_fitButton;
    QWidget *m_splitRow;
    StudioSlider *m_splitSlider;
    StudioSlider *m_zoomSlider;
    QLabel *m_zoomText;
};
