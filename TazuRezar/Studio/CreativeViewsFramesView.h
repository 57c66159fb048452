#pragma once
// The Frames page: a thin view over FramesViewModel. From the top: the heading, the header
// bar (frame actions and the enabled-frames pill, the pill under the actions when the row
// does not fit) and the strip of template thumbnails; or, while a layered template is
// selected and the full top is not asked for, the compact bar in their place. Under them
// the preview card and the classic inspector side by side, or the layer card of a layered
// template. An event without templates offers only the imports.
//
// The page is built once and refreshes its widgets in place after every change of the
// library or of the page state, so an editor (a slider being dragged, a field being typed
// into) is never replaced under the operator's hands. Its pictures are drawn on workers
// (FramePictureJobs.h), never while painting. The window's content height is given when
// the page is built and again on every resize; only the layer card's design area uses it.

#include "Studio/CreativeViewsFrames.h"

#include <QHash>
#include <QPointer>
#include <QAbstractButton>
#include <QWidget>

class FrameCarouselItem;
class QAbstractButton;
class QAction;
class FrameCanvasEditorView;
class FramePictureJob;
class FramePreviewStage;
class PrintingSystem;
class Pill;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QVBoxLayout;
class StudioPicker;
class StudioSegmentedPicker;
class StudioSlider;
class StudioSwitch;
class StyledButton;

class FramesView : public QWidget {
    Q_OBJECT
public:
    // `printing` may be none (tests): the printers' catalogues are then empty.
    FramesView(RezarStore &store, PrintingSystem *printing, int availableHeight, QWidget *parent = nullptr);
    ~FramesView() override;

    FramesViewModel &model() { return m_model; }
    int availableHeight() const { return m_availableHeight; }
    void setAvailableHeight(int height);
    // Whether any picture of the page is still being drawn.
    bool drawing() const;

    // The page's controls, for tests and screenshots.
    struct Controls {
        QWidget *top = nullptr;            // heading, header bar and carousel
        QWidget *headerBar = nullptr;
        bool headerStacked = false;
        Pill *pill = nullptr;
        StyledButton *duplicate = nullptr;
        StyledButton *importDesign = nullptr;
        StyledButton *importOverlay = nullptr;
        StyledButton *transfer = nullptr;
        QAction *exportAction = nullptr;
        QAction *importAction = nullptr;
        QWidget *carousel = nullptr;
        QWidget *compactBar = nullptr;
        StyledButton *allFrames = nullptr;
        QWidget *classicRow = nullptr;
        FramePreviewStage *stage = nullptr;
        QWidget *inspector = nullptr;
        StudioPicker *paperPicker = nullptr;
        QLabel *printerLine = nullptr;
        QWidget *customSizeRow = nullptr;
        QLineEdit *customWidth = nullptr;
        QLineEdit *customHeight = nullptr;
        QList<StudioSlider *> slotSliders;   // X, Y, Rộng, Cao
        StyledButton *redetect = nullptr;
        StyledButton *undoDetection = nullptr;
        StyledButton *removeOverlay = nullptr;
        QWidget *layerCard = nullptr;
        StyledButton *collapse = nullptr;
        QWidget *emptyState = nullptr;
    };
    const Controls &controls() const { return m_ui; }
    // The layer card's design area (none while a classic template is shown).
    QWidget *designArea() const { return m_designArea; }
    const QList<FrameCarouselItem *> &carouselItems() const { return m_items; }
    // The classic preview's drawing.
    FramePictureJob *previewJob() const { return m_previewJob; }

Q_SIGNALS:
    // The page showed the library and page state again (the bound editors follow it).
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *buildTop();
    QWidget *buildHeaderBar();
    QWidget *buildCompactBar();
    QWidget *buildPreviewCard();
    QWidget *buildInspector();
    QWidget *buildPaperSection();
    QWidget *buildLayerCard();
    QWidget *buildEmptyState();

    void refresh();
    void refreshHeader();
    void refreshCarousel();
    void refreshCompactBar();
    void refreshPreview();
    void refreshInspector();
    void refreshLayerCard();
    void layOutHeader();
    QString eventName() const;

    RezarStore &m_store;
    FramesViewModel m_model;
    int m_availableHeight = 0;
    Controls m_ui;

    QVBoxLayout *m_column = nullptr;
    QBoxLayout *m_headerLayout = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_busyRow = nullptr;
    QBoxLayout *m_carouselRow = nullptr;
    QList<FrameCarouselItem *> m_items;
    QAbstractButton *m_frameMenu = nullptr;
    QMenu *m_frameMenuList = nullptr;
    QLabel *m_compactDetail = nullptr;
    Pill *m_compactPill = nullptr;

    // Preview
    FramePictureJob *m_previewJob = nullptr;
    std::optional<std::tuple<FrameTemplate, bool, QString>> m_previewInputs;

    // Inspector
    QLabel *m_visibilityLine = nullptr;
    QLabel *m_dimensionLine = nullptr;
    StudioSegmentedPicker *m_orientation = nullptr;
    QLabel *m_slotHeader = nullptr;
    StyledButton *m_addSlot = nullptr;
    StudioPicker *m_slotPicker = nullptr;
    QWidget *m_slotRows = nullptr;
    QList<QLabel *> m_slotSideLabels;
    StyledButton *m_deleteSlot = nullptr;
    QLabel *m_toleranceText = nullptr;
    StudioSlider *m_tolerance = nullptr;

    // Layer card
    QLabel *m_layerDetail = nullptr;
    QWidget *m_designArea = nullptr;
    QVBoxLayout *m_layerColumn = nullptr;
    QUuid m_designFor;
};

// One template in the strip: the select button (thumbnail with its status dot, name and
// paper title) and the switch button under it.
class FrameCarouselItem : public QWidget {
    Q_OBJECT
public:
    explicit FrameCarouselItem(const QUuid &id, QWidget *parent = nullptr);
    QUuid id() const { return m_id; }
    void show(const FrameTemplate &frame, bool selected);
    void setThumbnail(const QImage &image);
    // Whether the thumbnail is the template's (not a placeholder waiting for its drawing).
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    QAbstractButton *selectButton() const { return m_select; }
    QAbstractButton *switchButton() const { return m_switch; }
    FramePictureJob *job() const { return m_job; }
    // Draws the thumbnail of `frame` on the worker unless that drawing is already asked
    // for; `drawn` is told the picture.
    void requestThumbnail(const FrameTemplate &frame, const QString &eventName,
                          std::function<void(const QImage &)> drawn);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    friend class FrameCarouselSelect;
    friend class FrameCarouselSwitch;
    QUuid m_id;
    FrameTemplate m_frame;
    bool m_selected = false;
    QImage m_thumbnail;
    std::optional<std::pair<FrameTemplate, QString>> m_requested;
    QAbstractButton *m_select;
    QAbstractButton *m_switch;
    FramePictureJob *m_job;
};

// The compact bar's menu of templates, without button chrome: the selected template's name
// (14-point semibold) and a chevron; a click opens the menu.
class FrameMenuLabel : public QAbstractButton {
    Q_OBJECT
public:
    explicit FrameMenuLabel(QMenu *menu, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QMenu *m_menu;
};

// The classic template drawn at print proportions, 490 points high, with its slots (tap to
// select, drag by more than 10 points to move) and the dashed safe area.
class FramePreviewStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 490;
    static constexpr int dragThreshold = 10;

    FramePreviewStage(FramesViewModel &model, FramePictureJob &job, QWidget *parent = nullptr);
    // The box the template is drawn in.
    QRectF box() const;
    // The rectangle of slot `i` in the box.
    QRectF slotRect(int i) const;
    // The template or its slots changed: drawn again, laid out again when its proportions did.
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    double aspect() const;

    FramesViewModel &m_model;
    FramePictureJob &m_job;
    double m_aspect = 0;
    int m_pressedSlot = -1;
    QPointF m_pressAt;
    bool m_dragging = false;
};
