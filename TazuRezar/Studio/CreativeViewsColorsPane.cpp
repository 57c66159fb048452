// The preview pane of the Colours page: the still preview, the live camera and the
// connect prompt.

#include "Studio/CreativeViewsColorsView.h"

#include "CameraViews/CameraPreview.h"
#include "Camera/CameraService.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Render/PhotoRenderer.h"
#include "Store/RezarStore.h"
#include "Studio/BeautyPreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace {

// Handed to the renderer with each still render.
constexpr int stillLongestSide = 2400;
// The pixel limit given to Imaging::readPicture: 120 million, for example 12,000 × 10,000. When
// that call returns a null image, loadPhoto keeps the current photo.
constexpr qint64 largestPhotoPixels = 120'000'000;
// Shared by the viewfinder and the connect prompt, so the prompt takes the same height as the
// picture it stands in for.
constexpr int mainHeight = 410;

QFont captionFont()
{
    return StudioFont::system(11);
}

// The status box under a preview: at most three lines at its top, 42 points high.
QLabel *statusBox(QWidget *parent)
{
    QLabel *label = StudioText::label(QString(), captionFont(), Theme::green(), true, parent);
    // A fixed height keeps the controls below in place when the text appears, wraps or goes away.
    label->setFixedHeight(42);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Rounds the viewfinder's corners (radius 12).
class RoundedClip : public QWidget {
public:
    // The content becomes a child of this widget, so Qt deletes it together with the clip.
    explicit RoundedClip(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
    {
        content->setParent(this);
    }

protected:
    // There is no layout here, so the content is sized by hand. The mask is in widget coordinates
    // and has to be rebuilt for each new size; an old one would cut the picture off at the former
    // bounds.
    void resizeEvent(QResizeEvent *) override
    {
        m_content->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // A widget mask clips child widgets too, which painting rounded corners in the parent
        // would not do. QRegion takes integer points, hence the conversion from the floating-point
        // polygon.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QWidget *m_content;
};

} // namespace

// The camera may be null; the pane then offers the still preview, and the prompt with its button
// off. The pages are built before any signal is connected, because refresh() and showImages() use
// their widgets without checking them.
ColorBeautyPreviewPane::ColorBeautyPreviewPane(ColorsViewModel &model, CameraService *camera, QWidget *parent)
    : QWidget(parent), m_model(model), m_camera(camera), m_renderer(new PhotoRenderer(nullptr, this))
{
    auto *column = StudioLayout::column(this, 16);

    m_liveToggle = new QCheckBox(QStringLiteral("Camera trực tiếp"), this);
    m_liveToggle->setFont(StudioFont::system(13, QFont::DemiBold));
    // The check box only passes the click to the model. What it shows is written back by
    // refresh(), so the model stays the one source of the state.
    connect(m_liveToggle, &QCheckBox::toggled, &m_model, &ColorsViewModel::setLive);
    column->addWidget(m_liveToggle);

    m_main = new QStackedWidget(this);
    m_stillPage = new QWidget(m_main);
    m_stillLayout = new QVBoxLayout(m_stillPage);
    m_stillLayout->setContentsMargins(0, 0, 0, 0);
    m_main->addWidget(m_stillPage);

    m_livePage = new QWidget(m_main);
    auto *liveColumn = StudioLayout::column(m_livePage, 8);
    m_surface = new CameraSurface(camera, false, m_model.draft());
    auto *clip = new RoundedClip(m_surface, m_livePage);
    clip->setFixedHeight(mainHeight);
    liveColumn->addWidget(clip);
    m_liveStatus = statusBox(m_livePage);
    liveColumn->addWidget(m_liveStatus);
    liveColumn->addStretch(1);
    m_main->addWidget(m_livePage);

    m_promptPage = new QWidget(m_main);
    m_promptPage->setFixedHeight(mainHeight);
    auto *prompt = new QVBoxLayout(m_promptPage);
    prompt->setSpacing(16);
    prompt->addStretch(1);
    prompt->addWidget(StudioText::symbol(QStringLiteral("camera"), 26, Theme::ink(), m_promptPage), 0, Qt::AlignHCenter);
    m_promptStatus = StudioText::label(QString(), StudioFont::system(13), Theme::ink(), true, m_promptPage);
    m_promptStatus->setAlignment(Qt::AlignHCenter);
    prompt->addWidget(m_promptStatus);
    m_connectButton = new StyledButton(SecondaryStyle{}, QStringLiteral("Kết nối camera"), m_promptPage);
    connect(m_connectButton, &QAbstractButton::clicked, this, &ColorBeautyPreviewPane::connectCamera);
    prompt->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    prompt->addStretch(1);
    m_main->addWidget(m_promptPage);
    column->addWidget(m_main);

    auto *row = new QHBoxLayout;
    m_originalToggle = new QCheckBox(QStringLiteral("Xem ảnh gốc"), this);
    m_originalToggle->setFont(captionFont());
    connect(m_originalToggle, &QCheckBox::toggled, &m_model, &ColorsViewModel::setOriginal);
    row->addWidget(m_originalToggle);
    row->addStretch(1);
    m_changePhoto = new StyledButton(SecondaryStyle{}, QStringLiteral("Đổi ảnh…"), this);
    connect(m_changePhoto, &QAbstractButton::clicked, this, &ColorBeautyPreviewPane::changePhoto);
    row->addWidget(m_changePhoto);
    column->addLayout(row);

    m_stillStatus = statusBox(this);
    column->addWidget(m_stillStatus);
    column->addWidget(StudioText::label(
        QStringLiteral("Beauty trực tiếp trên webcam/HDMI và Sony USB. Ảnh in và GIF giữ độ phân giải đầy đủ, có thêm "
                       "làm đẹp da cổ; khung ngắm ưu tiên vùng mặt để phản hồi nhanh. Video ghi hình giữ bản gốc."),
        captionFont(), Theme::muted(), true, this));
    column->addWidget(StudioText::label(
        QStringLiteral("Trong booth khách chọn Tắt / Nhẹ / Vừa / Đậm, bật tắt trang điểm và chọn một trong sáu bộ trang "
                       "điểm."),
        captionFont(), Theme::muted(), true, this));

    // Has to come before the connections and the refresh() below, since showImages() uses
    // m_comparison unchecked.
    newComparison();
    connect(m_renderer, &PhotoRenderer::imagesChanged, this, &ColorBeautyPreviewPane::showImages);
    connect(m_renderer, &PhotoRenderer::unprocessedImagesChanged, this, &ColorBeautyPreviewPane::showImages);
    connect(m_renderer, &PhotoRenderer::busyChanged, this, &ColorBeautyPreviewPane::refresh);
    connect(m_renderer, &PhotoRenderer::statusChanged, this, &ColorBeautyPreviewPane::refresh);
    connect(&m_model, &ColorsViewModel::photoChanged, this, [this] {
        newComparison();
        render();
    });
    connect(&m_model, &ColorsViewModel::draftChanged, this, [this] {
        render();
        refresh();
    });
    // The mutable lambda keeps its own copy of this value between calls. stateChanged also reports
    // other fields, such as the original toggle or an expanded section, and the comparison keeps
    // those from starting a render.
    bool wasLive = m_model.live();
    connect(&m_model, &ColorsViewModel::stateChanged, this, [this, wasLive]() mutable {
        if (m_model.live() != wasLive) {
            wasLive = m_model.live();
            render(); // switching live off renders the photo with the current draft
        }
        refresh();
    });
    // The mirror setting comes from the current event, so a library change can alter the
    // viewfinder.
    connect(&m_model.store(), &RezarStore::libraryChanged, this, &ColorBeautyPreviewPane::refresh);
    if (camera) {
        // The loop works because these signals share one member pointer type; a signal with
        // another signature needs its own connect call.
        for (auto signal : {&CameraService::connectedChanged, &CameraService::connectingChanged,
                            &CameraService::statusChanged, &CameraService::liveBeautyFaceCountChanged})
            connect(camera, signal, this, &ColorBeautyPreviewPane::refresh);
    }
    refresh();
}

// The surface can still be used here: child widgets are deleted by the QWidget destructor, which
// runs after this body.
ColorBeautyPreviewPane::~ColorBeautyPreviewPane()
{
    // Leaving the page gives the live preview back even when no hide event reached it.
    if (m_camera)
        m_camera->releaseLivePreset(m_surface->owner());
}

// The first render waits until the pane is shown. Showing it again renders nothing while images
// exist or a render is running.
void ColorBeautyPreviewPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_renderer->images().isEmpty() && !m_renderer->busy())
        render();
}

// Does nothing while live is on, so draft edits made then cost no still render; the stateChanged
// handler catches up when live goes off. One photo is passed, which is why showImages() takes the
// first image of each list.
void ColorBeautyPreviewPane::render()
{
    if (m_model.live())
        return;
    m_renderer->update({m_model.photo()}, m_model.draft(), false, stillLongestSide, true);
}

// Replaces the comparison widget, so no view state of the previous one carries over. Deleting the
// old widget also takes it out of the layout.
void ColorBeautyPreviewPane::newComparison()
{
    delete m_comparison;
    m_comparison = new BeautyPreview(m_stillPage);
    m_stillLayout->addWidget(m_comparison);
    showImages();
}

// Each side falls back to the plain photo on its own: before the first result both sides show it,
// and if only the unprocessed image has arrived, the processed side still does.
void ColorBeautyPreviewPane::showImages()
{
    const QImage &photo = m_model.photo();
    const QImage original = m_renderer->unprocessedImages().isEmpty() ? photo : m_renderer->unprocessedImages().first();
    const QImage processed = m_renderer->images().isEmpty() ? photo : m_renderer->images().first();
    m_comparison->setImages(original, processed);
    m_comparison->setShowOriginal(m_model.original());
    m_comparison->setBusy(m_renderer->busy());
}

// Live off gives the still page whatever the camera does. With live on, a connected camera gives
// the viewfinder, and a missing or unconnected one the prompt.
ColorBeautyPreviewPane::Area ColorBeautyPreviewPane::area() const
{
    if (!m_model.live())
        return Area::still;
    return m_camera && m_camera->connected() ? Area::live : Area::prompt;
}

QString ColorBeautyPreviewPane::liveStatusText() const
{
    return m_liveStatus->text();
}

QString ColorBeautyPreviewPane::stillStatusText() const
{
    return m_stillStatus->text();
}

// Sets the widgets from the current state of the model, renderer and camera, keeping nothing from
// the last call, so any signal may trigger it, in any order.
void ColorBeautyPreviewPane::refresh()
{
    {
        // Without the blockers, setChecked() would emit toggled and call the model's setters from
        // inside its own change signal. The scope ends before the rest of the refresh, so later
        // clicks get through.
        const QSignalBlocker a(m_liveToggle), b(m_originalToggle);
        m_liveToggle->setChecked(m_model.live());
        m_originalToggle->setChecked(m_model.original());
    }
    const Area shown = area();
    const bool mirror = m_model.store().currentEvent().settings.mirror;
    m_surface->setMirrored(mirror);
    m_surface->setPreset(m_model.original() ? ColorsViewModel::originalLivePreset() : m_model.draft());
    switch (shown) {
    case Area::still: m_main->setCurrentWidget(m_stillPage); break;
    case Area::live: m_main->setCurrentWidget(m_livePage); break;
    case Area::prompt: m_main->setCurrentWidget(m_promptPage); break;
    }
    // The main area is as tall as the page it shows.
    for (QWidget *page : {m_stillPage, m_livePage, m_promptPage})
        page->setSizePolicy(QSizePolicy::Preferred,
                            page == m_main->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // An Ignored page adds no height to the stack's size hint; this makes the surrounding column
    // take up the new hint.
    m_main->updateGeometry();
    // The original toggle wins over the face count; -1 is passed when there is no camera to ask.
    m_liveStatus->setText(m_model.original() ? QStringLiteral("Camera gốc")
                                             : m_model.liveBeautyStatus(m_camera ? m_camera->liveBeautyFaceCount() : -1));
    const bool connecting = m_camera && m_camera->connecting();
    m_promptStatus->setText(m_camera ? m_camera->status() : QString());
    m_connectButton->setLabel({connecting ? QStringLiteral("Đang kết nối…") : QStringLiteral("Kết nối camera"), {}});
    m_connectButton->setEnabled(m_camera && !connecting);
    // Hidden for the prompt as well as the viewfinder, since both appear only with live on.
    m_stillStatus->setVisible(!m_model.live());
    m_stillStatus->setText(m_renderer->status());
    m_stillStatus->setToolTip(m_renderer->status());
    showImages();
}

void ColorBeautyPreviewPane::connectCamera()
{
    if (!m_camera || m_camera->connecting())
        return;
    // The camera is a parameter, not a capture: a coroutine keeps its parameters in its frame,
    // while captures would die with the temporary lambda at the first suspension. The catch is
    // needed because nobody awaits this task.
    [](QPointer<CameraService> camera) -> QCoro::Task<void> {
        try {
            co_await camera->connect(); // a failure shows in the camera's status
        } catch (const std::exception &) {
        }
    }(m_camera);
}

void ColorBeautyPreviewPane::changePhoto()
{
    // Named, and given what it needs as parameters: the copy runs on the store's worker.
    const auto run = [](QPointer<ColorBeautyPreviewPane> self, RezarStore *store) -> QCoro::Task<void> {
        const std::optional<QString> copy = co_await store->importImage();
        // The pane may have been deleted during the wait, and an empty result means there is no
        // picture to load.
        if (self && copy)
            co_await self->loadPhoto(*copy);
    };
    run(this, &m_model.store());
}

// Returns true only when this call's picture reached the model. The path is taken by value because
// it must outlive the suspension.
QCoro::Task<bool> ColorBeautyPreviewPane::loadPhoto(QString path)
{
    // The latest request wins: if picture A starts as 1 and B as 2, A finishing last finds 1 ≠ 2
    // and is dropped.
    const quint64 generation = ++m_loadGeneration;
    QPointer<ColorBeautyPreviewPane> self(this);
    // Decoding runs on a pool thread and captures only the path, so it never touches the pane.
    QFuture<QImage> reading = QtConcurrent::run([path] { return Imaging::readPicture(path, largestPhotoPixels); });
    const QImage photo = co_await reading;
    // The order matters: self is tested before m_loadGeneration, which belongs to the pane, is
    // read.
    if (!self || generation != m_loadGeneration || photo.isNull())
        co_return false; // an unreadable or too large picture changes nothing
    m_model.setPhoto(photo);
    // Comes after setPhoto(): if live was on, the photo change renders nothing, and switching live
    // off then renders the new photo once.
    m_model.setLive(false);
    co_return true;
}
