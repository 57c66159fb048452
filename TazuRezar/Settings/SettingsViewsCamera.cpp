/*
 * Builds the camera settings page: a connection card on the left, and a preview panel with the
 * Sony properties below it on the right. Signals from the camera and the store lead to refresh or
 * refreshDevices, which read the current state again and set the controls from it; clicks change
 * the camera, the store or the page's test photo. A test photo is graded on a worker thread and
 * shown in place of the viewfinder until it is dropped. Results of that work are matched by a
 * generation number, so a late one can't replace a newer one.
 */
#include "Settings/SettingsViewsCamera.h"

#include "CameraViews/CameraPreview.h"
#include "Camera/SonyUSB.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Render/RenderFiltered.h"
#include "Settings/SettingsViewsLayout.h"
#include "Settings/SettingsViewsSony.h"
#include "Store/RezarStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace L = SettingsLayout;
using Source = CameraService::Source;

namespace {

// Fixed width of the connection card's content; the preview column has the row's only stretch and
// takes the width that is left.
constexpr int connectionWidth = 310;
// Used both for the painted background and for the live view's mask, so the two outlines have the
// same corners.
constexpr qreal panelRadius = 18;

bool isSony(Source source) { return source == Source::sony || source == Source::sonyLegacy; }

// The status line's dot.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(7, 7); }
    // An unchanged colour causes no repaint. This matters because the page's refresh sets the
    // colour again on each camera signal, mostly for reasons that have nothing to do with the dot.
    void setColor(const QColor &color)
    {
        if (m_color != color) {
            m_color = color;
            update();
        }
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color = Theme::muted();
};

// The sample is made on the first call and kept for the life of the program. It serves both as the
// demo viewfinder and as the result of a demo test shot.
const QImage &demoSample()
{
    static const QImage sample = Imaging::demoPhoto(0);
    return sample;
}

} // namespace

// ---------------------------------------------------------------------------------------
CameraPreviewPanel::CameraPreviewPanel(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(330);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The live view is a child widget, so it covers whatever the panel paints; it has to be hidden for
// a picture or the caption to be seen. It may still be missing here, until setLiveView has been
// called.
void CameraPreviewPanel::show(Content content, const QImage &picture)
{
    m_content = content;
    m_picture = picture;
    if (m_live)
        m_live->setVisible(content == Content::live);
    update();
}

// The panel becomes the view's parent and so its owner. setParent hides a widget, which is why the
// visibility is set last, from the content already chosen. The rounded mask is not set here but at
// the next resize.
void CameraPreviewPanel::setLiveView(QWidget *view)
{
    m_live = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->setVisible(m_content == Content::live);
}

void CameraPreviewPanel::resizeEvent(QResizeEvent *)
{
    if (m_live) {
        m_live->setGeometry(rect());
        // The viewfinder is clipped to the panel's rounded corners.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), panelRadius, panelRadius);
        // The clip path in paintEvent holds for the panel's own painter only and not for child
        // widgets, so the live view needs its own mask. The mask is made of whole pixels and must
        // be built again for each new size.
        m_live->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

void CameraPreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), panelRadius, panelRadius);
    p.fillPath(shape, Theme::ink());
    p.setClipPath(shape);
    switch (m_content) {
    case Content::testShot:
        if (!m_picture.isNull()) {
            // Fits the whole shot inside the panel and centres it, leaving the dark background at
            // the sides. For example, a 900×600 shot in a 600×600 panel is scaled to 600×400 and
            // drawn from y = (600 − 400) / 2 = 100.
            const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(target, m_picture);
        }
        break;
    // Unlike the test shot, the sample is stretched over the whole panel, and fillSource picks the
    // part of the picture that is drawn.
    case Content::demo:
        if (!m_picture.isNull())
            p.drawImage(QRectF(rect()), m_picture, FittedFrame::fillSource(QSizeF(m_picture.size()), QSizeF(size())));
        break;
    // Nothing to paint: the live view lies over the panel and draws itself.
    case Content::live:
        break;
    case Content::empty: {
        QColor white(Qt::white);
        white.setAlphaF(0.7);
        const QFont caption = L::caption();
        const int textHeight = QFontMetrics(caption).height();
        // Centres the symbol (62 high), a gap of 16 and the caption as one block. With a panel 330
        // high and text 14 high, the block is 92 high, so it starts at (330 − 92) / 2 = 119 and
        // the text at 119 + 78 = 197.
        const qreal top = (height() - (62 + 16 + textHeight)) / 2.0;
        StudioSymbols::paint(p, QRectF(0, top, width(), 62), u"camera.aperture", white, 54);
        p.setFont(caption);
        p.setPen(white);
        p.drawText(QRectF(0, top + 62 + 16, width(), textHeight), Qt::AlignCenter,
                   QStringLiteral("Kết nối camera để xem khung ngắm"));
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------
QString CameraSettingsView::gphoto2Note(bool installed)
{
    if (!installed)
        return SonyUSB::notInstalledText();
    return QStringLiteral("Nguồn dự phòng: gphoto2 dựng một tiến trình cho mỗi khung nên khung ngắm chậm và dễ đứt.");
}

QString CameraSettingsView::sdkNote()
{
    return QStringLiteral("SDK Sony chính hãng giữ phiên USB, tự tìm lại đúng thân máy sau khi rút/cắm cáp và không tự phát "
                          "lệnh chụp lần hai khi lần trước chưa xác nhận. Thông số chụp chỉnh trên thân máy.");
}

QImage CameraSettingsView::gradingCopy(const QImage &shot)
{
    // Only shrinks, never enlarges. The longer side of the result is at most gradedSide, so
    // passing a finished copy through again returns it unchanged at no cost; grade relies on this
    // when it is given the stored copy.
    if (std::max(shot.width(), shot.height()) <= gradedSide)
        return shot;
    return shot.scaled(gradedSide, gradedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

CameraSettingsView::CameraSettingsView(RezarStore &store, CameraService &camera, QWidget *parent)
    : QWidget(parent), m_store(store), m_camera(camera)
{
    QVBoxLayout *page = L::column(this, 24);
    page->addWidget(new SectionHeading(QStringLiteral("Kết nối máy ảnh"),
                                       QStringLiteral("Sony A7 IV / FX3 qua PC Remote • Camera máy tính, webcam và HDMI capture.")));
    // Both columns are built before any signal is connected, because refresh and refreshDevices
    // use the controls in m_ui without checking them for null.
    auto [columns, columnRow] = L::rowWidget(22);
    columnRow->addWidget(new Card(buildConnectionCard()), 0, Qt::AlignTop);
    columnRow->addWidget(buildPreviewColumn(), 1, Qt::AlignTop);
    page->addWidget(columns);
    page->addStretch(1);

    for (auto signal : {&CameraService::connectedChanged, &CameraService::connectingChanged,
                        &CameraService::reconnectingChanged, &CameraService::sonyBusyChanged,
                        &CameraService::statusChanged, &CameraService::sourceChanged})
        connect(&m_camera, signal, this, &CameraSettingsView::refresh);
    // Changes to the device lists or to the chosen device only rebuild the pickers' options; the
    // rest of the page depends on the signals above.
    for (auto signal : {&CameraService::sonyDevicesChanged, &CameraService::devicesChanged,
                        &CameraService::selectedIDChanged, &CameraService::sonyPortChanged})
        connect(&m_camera, signal, this, &CameraSettingsView::refreshDevices);
    connect(&m_store, &RezarStore::demoChanged, this, &CameraSettingsView::refresh);
    // The mirror setting belongs to the current event, so a library change can alter both the
    // viewfinder and the look of the test photo. regradeIfNeeded does nothing when the inputs are
    // the same, so unrelated changes cost no new grading.
    connect(&m_store, &RezarStore::libraryChanged, this, [this] {
        refresh();
        regradeIfNeeded();
    });
    // The signals tell only of later changes, so the first state is read here.
    refreshDevices();
    refresh();
}

CameraSettingsView::~CameraSettingsView() = default;

QWidget *CameraSettingsView::buildConnectionCard()
{
    auto *content = new QWidget;
    content->setFixedWidth(connectionWidth);
    QVBoxLayout *layout = L::column(content, 18);

    auto [title, titleRow] = L::rowWidget(6, content);
    titleRow->addWidget(StudioText::symbol(QStringLiteral("camera"), 13, Theme::ink(), title));
    titleRow->addWidget(L::headlineLabel(QStringLiteral("Nguồn hình ảnh"), title), 1);
    layout->addWidget(title);

    // The source picker, labelled "Kết nối".
    CameraService *camera = &m_camera;
    CameraSettingsView *self = this;
    const Binding<Source> source{[camera] { return camera->source(); },
                                 [camera, self](const Source &picked) {
                                     // A test photo belongs to the source it was taken with.
                                     // Dropping it brings back the viewfinder and also makes a
                                     // grade still running for it out of date.
                                     camera->chooseSource(picked);
                                     self->setTestPhoto(std::nullopt);
                                 }};
    QList<StudioSegment> sources;
    for (const Source s : CameraService::allSources)
        sources.append(StudioSegment::of(s, CameraService::title(s)));
    m_ui.source = new StudioPicker(source, {camera, &CameraService::sourceChanged}, sources);
    m_ui.source->setAccessibleName(QStringLiteral("Kết nối"));
    auto [sourceRow, sourceLayout] = L::rowWidget(8, content);
    sourceLayout->addWidget(StudioText::label(QStringLiteral("Kết nối"), L::body(), Theme::ink(), false, sourceRow));
    sourceLayout->addWidget(m_ui.source, 1);
    layout->addWidget(sourceRow);

    // Sony sources.
    m_ui.sonySection = new QWidget(content);
    QVBoxLayout *sony = L::column(m_ui.sonySection, 18);
    const Binding<QString> port{[camera] { return camera->sonyPort(); },
                                [camera](const QString &picked) { camera->selectSonyPort(picked); }};
    // Starts without options; refreshDevices fills this picker and the webcam's, first at the end
    // of the constructor.
    m_ui.sonyCamera = new StudioPicker(port, {camera, &CameraService::sonyPortChanged});
    m_ui.sonyCamera->setAccessibleName(QStringLiteral("Máy Sony"));
    sony->addWidget(m_ui.sonyCamera);
    auto [sonyButtons, sonyRow] = L::rowWidget(8, m_ui.sonySection);
    // refresh enables and disables the whole button row through this button's parent widget, so
    // the button must stay a direct child of the row.
    m_ui.scan = new StyledButton(SecondaryStyle{}, QStringLiteral("Tìm Sony"), sonyButtons);
    m_ui.sonyDisconnect = new StyledButton(SecondaryStyle{}, QStringLiteral("Ngắt kết nối"), sonyButtons);
    m_ui.sonyConnect = new StyledButton(PrimaryStyle{}, QStringLiteral("Kết nối USB"), sonyButtons);
    sonyRow->addWidget(m_ui.scan);
    sonyRow->addWidget(m_ui.sonyDisconnect);
    sonyRow->addWidget(m_ui.sonyConnect);
    sonyRow->addStretch(1);
    sony->addWidget(sonyButtons);
    m_ui.sonyNote = L::note(QString(), m_ui.sonySection);
    sony->addWidget(m_ui.sonyNote);
    layout->addWidget(m_ui.sonySection);

    // The webcam.
    m_ui.webcamSection = new QWidget(content);
    QVBoxLayout *webcam = L::column(m_ui.webcamSection, 18);
    const Binding<QString> device{[camera] { return camera->selectedID(); },
                                  [camera](const QString &picked) { camera->selectVideoDevice(picked); }};
    m_ui.device = new StudioPicker(device, {camera, &CameraService::selectedIDChanged});
    m_ui.device->setAccessibleName(QStringLiteral("Camera"));
    webcam->addWidget(m_ui.device);
    auto [webcamButtons, webcamRow] = L::rowWidget(8, m_ui.webcamSection);
    m_ui.reread = new StyledButton(SecondaryStyle{}, QStringLiteral("Đọc lại"), webcamButtons);
    m_ui.webcamDisconnect = new StyledButton(SecondaryStyle{}, QStringLiteral("Ngắt kết nối"), webcamButtons);
    m_ui.webcamConnect = new StyledButton(PrimaryStyle{}, QStringLiteral("Kết nối"), webcamButtons);
    webcamRow->addWidget(m_ui.reread);
    webcamRow->addWidget(m_ui.webcamDisconnect);
    webcamRow->addWidget(m_ui.webcamConnect);
    webcamRow->addStretch(1);
    webcam->addWidget(webcamButtons);
    layout->addWidget(m_ui.webcamSection);

    connect(m_ui.scan, &QAbstractButton::clicked, this, [camera] { camera->scanSony(); });
    // Both connect buttons share one slot, since the camera service knows the chosen source
    // itself.
    connect(m_ui.sonyConnect, &QAbstractButton::clicked, this, &CameraSettingsView::connectCamera);
    connect(m_ui.webcamConnect, &QAbstractButton::clicked, this, &CameraSettingsView::connectCamera);
    for (StyledButton *b : {m_ui.sonyDisconnect, m_ui.webcamDisconnect})
        connect(b, &QAbstractButton::clicked, this, [camera] { camera->disconnect(); });
    connect(m_ui.reread, &QAbstractButton::clicked, this, [camera] { camera->refresh(); });

    // The status line.
    auto [status, statusRow] = L::rowWidget(7, content);
    auto *dot = new StatusDot(status);
    m_ui.statusDot = dot;
    statusRow->addWidget(dot, 0, Qt::AlignVCenter);
    m_ui.status = L::note(QString(), status);
    statusRow->addWidget(m_ui.status, 1);
    layout->addWidget(status);
    layout->addWidget(L::divider(content));

    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    m_ui.mirror = new StudioBoundCheckBox(QStringLiteral("Lật gương ảnh chụp"), m_store.setting(&EventSettings::mirror), edited);
    RezarStore *store = &m_store;
    m_ui.demo = new StudioBoundCheckBox(QStringLiteral("Mô phỏng để thử ứng dụng"),
                                        Binding<bool>{[store] { return store->demo(); },
                                                      [store](const bool &on) { store->setDemo(on); }},
                                        {store, &RezarStore::demoChanged});
    for (StudioBoundCheckBox *box : {m_ui.mirror, m_ui.demo}) {
        box->setFont(L::body());
        layout->addWidget(box);
    }
    layout->addWidget(L::note(QStringLiteral("Ảnh mô phỏng được đánh dấu trong album. Tắt mô phỏng để chụp bằng camera thật.")));
    layout->addWidget(L::divider(content));
    layout->addWidget(StudioText::label(QStringLiteral("Sony A7 IV / FX3"), StudioFont::system(12, QFont::Bold), Theme::ink()));
    QLabel *advice = L::note(QStringLiteral(
        "Bật PC Remote qua USB, chọn JPEG hoặc RAW+JPEG và đặt ảnh gửi về PC ở kích thước Original. Đóng Imaging Edge trước "
        "khi kết nối. SDK Sony chính hãng dùng cho ảnh tĩnh; video, lời chúc và Boomerang dùng HDMI capture hoặc webcam."));
    layout->addWidget(advice);
    m_ui.shoot = new StyledButton(PrimaryStyle{}, QStringLiteral("Chụp thử"), content);
    connect(m_ui.shoot, &QAbstractButton::clicked, this, &CameraSettingsView::testShot);
    auto [shootRow, shootLayout] = L::rowWidget(0, content);
    shootLayout->addWidget(m_ui.shoot);
    shootLayout->addStretch(1);
    layout->addWidget(shootRow);
    return content;
}

QWidget *CameraSettingsView::buildPreviewColumn()
{
    auto *column = new QWidget;
    QVBoxLayout *layout = L::column(column, 12);
    m_ui.preview = new CameraPreviewPanel(column);
    // Created without a parent; setLiveView on the next line gives it to the panel. The mirror
    // value is only a starting point, which refreshPreview updates.
    m_ui.surface = new CameraSurface(&m_camera, m_store.currentEvent().settings.mirror, std::nullopt);
    m_ui.preview->setLiveView(m_ui.surface);
    layout->addWidget(m_ui.preview);
    m_ui.previewCaption = StudioText::label(QString(), StudioFont::tracked(9, QFont::Medium, 1), Theme::muted(), false, column);
    layout->addWidget(m_ui.previewCaption, 0, Qt::AlignHCenter);
    m_ui.back = new StyledButton(SecondaryStyle{}, QStringLiteral("Trở lại khung ngắm"), column);
    connect(m_ui.back, &QAbstractButton::clicked, this, &CameraSettingsView::backToViewfinder);
    layout->addWidget(m_ui.back, 0, Qt::AlignHCenter);
    m_ui.sony = new SonyPropertiesView(m_camera, column);
    layout->addWidget(m_ui.sony);
    return column;
}

// Each list starts with an entry whose value is the empty string, which stands for no choice, so
// the pickers have something to show before a device is picked.
void CameraSettingsView::refreshDevices()
{
    QList<StudioSegment> ports{StudioSegment::of(QString(), QStringLiteral("Chưa chọn"))};
    for (const SonyDevice &d : m_camera.sonyDevices())
        ports.append(StudioSegment::of(d.port, d.model + QStringLiteral(" · ") + d.port));
    m_ui.sonyCamera->setOptions(ports);

    QList<StudioSegment> devices{StudioSegment::of(QString(), QStringLiteral("Chọn thiết bị"))};
    const QList<VideoDevice> found = m_camera.devices();
    const QString selected = m_camera.selectedID();
    const bool listed = std::any_of(found.begin(), found.end(), [&](const VideoDevice &d) { return d.uniqueID == selected; });
    // Keeps a stored webcam visible in the picker while it is unplugged. If the stored ID is A and
    // only B and C are found, the options are the empty entry, A marked as offline, B and C. Once
    // A is found again, it is listed under its own name and the extra entry goes.
    if (!selected.isEmpty() && !listed)
        devices.append(StudioSegment::of(selected, QStringLiteral("Camera đã lưu • đang ngoại tuyến")));
    for (const VideoDevice &d : found)
        devices.append(StudioSegment::of(d.uniqueID, d.localizedName));
    m_ui.device->setOptions(devices);
}

// Sets each control from the camera's and the store's present state and keeps nothing from the
// last call, so it can be called at any time and in any order with the other slots.
void CameraSettingsView::refresh()
{
    const Source source = m_camera.source();
    const bool connected = m_camera.connected();
    // Reconnecting counts as connecting: the source can't be switched and no test shot can start
    // until the attempt ends.
    const bool connecting = m_camera.connecting() || m_camera.reconnecting();
    const bool busy = m_camera.sonyBusy();
    m_ui.source->setEnabled(!connecting);

    m_ui.sonySection->setVisible(isSony(source));
    m_ui.webcamSection->setVisible(!isSony(source));
    m_ui.sonyCamera->setEnabled(!busy);
    // Disabling the row widget disables the buttons inside it, whichever of them are visible.
    m_ui.scan->parentWidget()->setEnabled(!busy && !connecting);
    m_ui.sonyDisconnect->setVisible(connected);
    m_ui.sonyConnect->setVisible(!connected);
    m_ui.sonyConnect->setLabel(ButtonLabel{connecting ? QStringLiteral("Đang kết nối…") : QStringLiteral("Kết nối USB"), QString()});
    if (source == Source::sony)
        m_ui.sonyNote->setText(sdkNote());
    else if (source == Source::sonyLegacy)
        m_ui.sonyNote->setText(gphoto2Note(SonyUSB::executable().has_value()));

    m_ui.device->setEnabled(!connecting);
    m_ui.reread->parentWidget()->setEnabled(!connecting);
    m_ui.webcamDisconnect->setVisible(connected);
    m_ui.webcamConnect->setVisible(!connected);

    // The control is stored under a more general type because StatusDot is local to this source
    // file. The cast holds as long as buildConnectionCard is what creates the dot. Connecting wins
    // over connected, so a reconnect shows orange.
    static_cast<StatusDot *>(m_ui.statusDot)
        ->setColor(connecting ? QColor(0xFF, 0x95, 0x00) : connected ? Theme::green() : Theme::muted());
    m_ui.status->setText(m_camera.status());

    // Demo mode needs no camera, so either a connection or the demo is enough. With the demo on,
    // no camera connected and nothing running, the button is enabled; while m_testing is set it is
    // disabled in both cases.
    m_ui.shoot->setEnabled(!m_testing && !busy && !connecting && (connected || m_store.demo()));
    m_ui.sony->setVisible(isSony(source));
    refreshPreview();
}

// Picks the content by rank: test photo, then demo sample, then live view, then the hint to
// connect. A connected camera is therefore not shown while the demo is on.
void CameraSettingsView::refreshPreview()
{
    using C = CameraPreviewPanel::Content;
    const bool mirror = m_store.currentEvent().settings.mirror;
    m_ui.surface->setMirrored(mirror);
    if (m_testPhoto) {
        // m_graded is null until the first grade is done; the panel then paints only its
        // background.
        m_ui.preview->show(C::testShot, m_graded);
    } else if (m_store.demo()) {
        m_ui.preview->show(C::demo, demoSample());
    } else if (m_camera.connected()) {
        m_ui.preview->show(C::live);
    } else {
        m_ui.preview->show(C::empty);
    }
    m_ui.previewCaption->setText(m_testPhoto ? QStringLiteral("ẢNH CHỤP THỬ • Đã áp bộ lọc hiện tại")
                                             : QStringLiteral("KHUNG NGẮM TRỰC TIẾP • Bộ lọc áp lên ảnh sau khi chụp"));
    m_ui.back->setVisible(m_testPhoto.has_value());
}

// Replaces or clears the test photo and everything derived from it. Nothing from the previous
// photo may remain, or its picture could be shown as the new one.
void CameraSettingsView::setTestPhoto(std::optional<QImage> photo)
{
    m_testPhoto = std::move(photo);
    // The smaller copy is made by the first grade, off the GUI thread.
    m_gradingCopy = QImage();
    m_graded = QImage();
    // Forgetting the last inputs makes regradeIfNeeded start even though the preset and mirror are
    // the same as for the previous photo.
    m_gradedWith.reset();
    // Needed for clearing too: without a photo regradeIfNeeded returns before it raises the
    // number, and a grade still running would then store its picture.
    ++m_gradeGeneration;
    regradeIfNeeded();
    refresh();
}

void CameraSettingsView::regradeIfNeeded()
{
    if (!m_testPhoto)
        return;
    std::pair<ColorPreset, bool> inputs{m_store.preset(), m_store.currentEvent().settings.mirror};
    if (m_gradedWith == inputs)
        return;
    // Noted when the grade starts, not when it ends, so further library changes during the work
    // don't start the same grade again.
    m_gradedWith = inputs;
    const quint64 generation = ++m_gradeGeneration;
    // The first grade gets the full photo and makes the smaller copy; later ones, such as after a
    // change of preset, start from that copy and skip the scaling.
    grade(this, m_gradingCopy.isNull() ? *m_testPhoto : m_gradingCopy, inputs.first, inputs.second, generation);
}

// Everything the work needs is passed by value, because the coroutine goes on after the caller has
// returned. The page is held by a QPointer, which turns null if the page is deleted during the
// wait.
QCoro::Task<void> CameraSettingsView::grade(QPointer<CameraSettingsView> page, QImage source, ColorPreset preset,
                                            bool mirror, quint64 generation)
{
    // Scaling and filtering run in the thread pool on the captured values and touch no widget; the
    // code after co_await uses the page again.
    QFuture<std::pair<QImage, QImage>> grading = QtConcurrent::run([source, preset, mirror] {
        const QImage copy = gradingCopy(source);
        return std::pair{copy, Imaging::filtered(copy, preset, mirror)};
    });
    const auto [copy, graded] = co_await grading;
    if (!page)
        co_return;
    // The copy depends on the photo alone, so it is kept even if the grade itself is out of date.
    // If the preset changes during grade 1, grade 2 starts, and grade 1 still delivers the copy
    // while its picture is dropped below. The cache key makes sure that the copy belongs to the
    // photo now on the page.
    if (page->m_gradingCopy.isNull() && page->m_testPhoto && page->m_testPhoto->cacheKey() == source.cacheKey())
        page->m_gradingCopy = copy;
    // A newer grade, or a new or cleared photo, has raised the number since, so this picture must
    // not be shown.
    if (page->m_gradeGeneration != generation)
        co_return;
    page->m_graded = graded;
    page->m_gradedGeneration = generation;
    page->refreshPreview();
    Q_EMIT page->gradedPhotoShown();
}

void CameraSettingsView::testShot()
{
    if (m_testing)
        return;
    // Set before refresh, which reads it to disable the button. runTestShot clears it again on
    // each path where the page still exists. The returned task is not awaited; the coroutine
    // carries on by itself.
    m_testing = true;
    refresh();
    runTestShot(this, &m_store, &m_camera);
}

QCoro::Task<void> CameraSettingsView::runTestShot(QPointer<CameraSettingsView> page, RezarStore *store, CameraService *camera)
{
    if (store->demo()) {
        // Nothing has been awaited yet, so the page still exists here. The flag is cleared before
        // setTestPhoto, whose refresh sets the button from it.
        page->m_testing = false;
        page->setTestPhoto(demoSample());
        co_return;
    }
    // The controller and the store outlive the page: only they are touched once it is gone.
    QPointer<RezarStore> storeAlive(store);
    std::optional<QImage> shot;
    std::optional<QString> failure;
    // A cancelled capture leaves both values empty, so it ends quietly without an error; other
    // failures keep their text for the store.
    try {
        shot = co_await camera->capture(std::nullopt);
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    } catch (const Async::Cancelled &) {
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Comes before the page check so that a failure is reported even if the operator has left the
    // page meanwhile.
    if (failure && storeAlive)
        storeAlive->setError(*failure);
    if (!page)
        co_return;
    page->m_testing = false;
    // A null image counts as no shot. In that case, as after a failure, an earlier test photo
    // stays in view and refresh only enables the button again.
    if (shot && !shot->isNull())
        page->setTestPhoto(*shot);
    else
        page->refresh();
}

void CameraSettingsView::connectCamera()
{
    // The demo sample ranks above the live view in refreshPreview, so with the demo left on, the
    // connected camera would not appear.
    m_store.setDemo(false);
    m_camera.connect();
}

void CameraSettingsView::backToViewfinder()
{
    // What appears next is decided by refreshPreview: the demo sample, the live view or the hint
    // to connect.
    setTestPhoto(std::nullopt);
}
