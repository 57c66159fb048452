#pragma once
// The Colours page ("Màu & bộ lọc"): the preview pane on the left and the inspector on the
// right (preset name and menu, the beauty and makeup controls, the colour adjustments, the
// delete button, the action row and the applied-preset line). The page shows its
// ColorsViewModel and writes only through it; it refreshes its controls in place from the
// model's signals and is never rebuilt: a new window height moves the inspector's scroll
// area, a library change refreshes what shows it.
//
// ColorBeautyPreviewPane: the still preview (rendered by a PhotoRenderer of its own, off
// the GUI thread, only while live is off) in a BeautyPreview made anew for each photo, or
// the live camera through a CameraSurface under the pane's owner id, or the connect prompt.

#include "Studio/BeautySliderProof.h"
#include "Studio/CreativeViewsColors.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class BeautyPreview;
class CameraService;
class CameraSurface;
class PhotoRenderer;
class QCheckBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RezarStore;
class StudioDisclosureGroup;
class StudioSegmentedPicker;
class StyledButton;

class ColorBeautyPreviewPane : public QWidget {
    Q_OBJECT
public:
    ColorBeautyPreviewPane(ColorsViewModel &model, CameraService *camera, QWidget *parent = nullptr);
    ~ColorBeautyPreviewPane() override;

    PhotoRenderer &renderer() const { return *m_renderer; }
    BeautyPreview *comparison() const { return m_comparison; }
    CameraSurface *surface() const { return m_surface; }
    QUuid owner() const { return m_owner; }
    // The main area now shown: the comparison, the viewfinder or the connect prompt.
    enum class Area { still, live, prompt };
    Area area() const;
    QString liveStatusText() const;
    QString stillStatusText() const;
    StyledButton *connectButton() const { return m_connectButton; }
    StyledButton *changePhotoButton() const { return m_changePhoto; }

    // "Đổi ảnh…": the store's image chooser copies the picked file into "Assets"; the copy
    // is read (at most 120 megapixels by its header) and becomes the photo, and live ends.
    void changePhoto();
    // Reads a picture file into the photo, off the GUI thread; a file readPicture refuses
    // changes nothing.
    QCoro::Task<bool> loadPhoto(QString path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void refresh();
    void newComparison();
    void showImages();
    void connectCamera();

    ColorsViewModel &m_model;
    QPointer<CameraService> m_camera;
    PhotoRenderer *m_renderer;
    QUuid m_owner = QUuid::createUuid();
    QCheckBox *m_liveToggle;
    QStackedWidget *m_main;
    QWidget *m_stillPage;
    QVBoxLayout *m_stillLayout;
    BeautyPreview *m_comparison = nullptr;
    QWidget *m_livePage;
    CameraSurface *m_surface;
    QLabel *m_liveStatus;
    QWidget *m_promptPage;
    QLabel *m_promptStatus;
    StyledButton *m_connectButton;
    QCheckBox *m_originalToggle;
    StyledButton *m_changePhoto;
    QLabel *m_stillStatus;
    quint64 m_loadGeneration = 0;
};

class ColorsView : public QWidget {
    Q_OBJECT
public:
    // `probe`: whether the sliders publish their frames (the "--beauty-interactive" switch).
    ColorsView(RezarStore &store, CameraService *camera, int availableHeight,
               bool probe = BeautySliderProof::isActive(), QWidget *parent = nullptr);
    ~ColorsView() override;

    ColorsViewModel &model() const { return *m_model; }
    ColorBeautyPreviewPane *pane() const { return m_pane; }
    // The window's content height changed.
    void setAvailableHeight(int height);

    QScrollArea *inspectorScroll() const { return m_scroll; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *resetButton() const { return m_reset; }
    QWidget *deleteButton() const { return m_delete; }
    StyledButton *presetMenuButton() const { return m_presetMenu; }
    QLabel *appliedLabel() const { return m_applied; }
    StudioSegmentedPicker *groupTabs() const { return m_groupTabs; }
    QWidget *groupPanel() const { return m_groupPanel; }
    StudioDisclosureGroup *stylesGroup() const { return m_stylesGroup; }
    StudioDisclosureGroup *colorGroup() const { return m_colorGroup; }
    QWidget *lookSet() const { return m_lookSet; }
    QWidget *personChoice() const { return m_personChoice; }

private:
    using Refresh = std::function<void()>;
    QWidget *buildInspector();
    QWidget *buildBeautyControls();
    QWidget *buildStylesContent();
    QWidget *buildMakeupSection();
    QWidget *buildColorContent();
    QWidget *featureRow(BeautyFeature feature, QList<Refresh> &refreshers);
    QWidget *extraControl(BeautyFeature feature, QList<Refresh> &refreshers);
    QWidget *swatchRow(const ColorsViewModel::SwatchRow &row, QList<Refresh> &refreshers);
    QWidget *lipFinishPicker(QList<Refresh> &refreshers);
    QWidget *lashStylePicker(QList<Refresh> &refreshers);
    void rebuildGroupPanel();
    void rebuildPersonChoice();
    void refresh();

    ColorsViewModel *m_model;
    bool m_probe;
    ColorBeautyPreviewPane *m_pane = nullptr;
    QScrollArea *m_scroll = nullptr;
    StyledButton *m_save = nullptr;
    StyledButton *m_reset = nullptr;
    QWidget *m_delete = nullptr;
    StyledButton *m_presetMenu = nullptr;
    QLabel *m_applied = nullptr;
    StudioSegmentedPicker *m_groupTabs = nullptr;
    QWidget *m_groupPanelHost = nullptr;
    QWidget *m_groupPanel = nullptr;
    StudioDisclosureGroup *m_stylesGroup = nullptr;
    StudioDisclosureGroup *m_colorGroup = nullptr;
    QWidget *m_lookSet = nullptr;
    QWidget *m_personChoiceHost = nullptr;
    QWidget *m_personChoice = nullptr;
    int m_personChoiceFaces = 0;
    QList<Refresh> m_refreshers;      // controls that live as long as the page
    QList<Refresh> m_panelRefreshers; // the group panel's, made again with it
};
