#pragma once
// The layered frame editor's stage: the printed page at the paper's proportions in the
// space it is given, every visible layer drawn on it the simplified way (rotated about its
// centre, with its opacity), the dashed safe area, and one unrotated selection box per
// visible layer, the frontmost on top. The scene is the page in points (origin at its top
// left corner), so gestures and thresholds are measured in page points.
//
// Pictures of image layers are decoded and scaled to the page on a worker, once per
// picture and size; until a picture arrives the layer shows its placeholder.

#include <QGraphicsView>
#include <QHash>
#include <QImage>

class FrameCanvasEditorModel;
struct FrameLayer;
class StudioCanvasPage;
class StudioSelectionBox;

// The stage's copies of artwork pictures scaled to their size on the page.
class FrameCanvasStagePictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The copy of the picture at `path` for `size` device pixels, or the last copy made of
    // it at another size; null while nothing was decoded yet or the file cannot be read.
    // Asks a worker for the copy when it is missing; `arrived` follows when it is ready.
    QImage picture(const QString &path, QSize size);
    int scalings() const { return m_scalings; }
    // Whether a copy is being made now.
    bool waiting() const;

Q_SIGNALS:
    void arrived();

private:
    struct Entry {
        qint64 modified = 0, bytes = -1;
        QSize size;
        QImage image;
        bool failed = false;
        bool pending = false;
        QSize wanted;
    };
    void request(const QString &path, Entry &entry, QSize size);
    QHash<QString, Entry> m_items;
    int m_scalings = 0;
};

class FrameCanvasEditorStage : public QGraphicsView {
    Q_OBJECT
public:
    explicit FrameCanvasEditorStage(FrameCanvasEditorModel &model, QWidget *parent = nullptr);

    // The page in the viewport's coordinates (its origin on whole pixels).
    QRectF pageRect() const;
    // Where a page point lies in the viewport (tests drive the mouse with it).
    QPointF viewportPoint(QPointF pagePoint) const;
    // The selection boxes, bottom first.
    QList<StudioSelectionBox *> boxes() const;
    FrameCanvasStagePictures &pictures() { return m_pictures; }

    // Draws one layer on a page of `page` points (the stage's way).
    static void paintLayer(QPainter &painter, const FrameLayer &layer, QSizeF page, FrameCanvasStagePictures *pictures);

    void sync();
    // The stage takes what height its column gives it, at least 260.
    QSize sizeHint() const override { return QSize(400, 260); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void paintPage(QPainter &painter, QSizeF size);

    FrameCanvasEditorModel &m_model;
    FrameCanvasStagePictures m_pictures;
    StudioCanvasPage *m_page = nullptr;
    QRectF m_pageRect;
};
