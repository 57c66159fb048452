/*
 * Builds the frames page once and from then on updates its widgets in place from the store and the
 * view model. The constructor runs the builders from top to bottom, then connects the change
 * signals to refresh, which decides which areas are visible and hands over to the narrower refresh
 * methods. Clicks go to the view model, whose stateChanged signal leads back into refresh, so the
 * widgets are not changed directly by their own handlers. Thumbnails, the classic preview and the
 * openings of image layers are worked out on worker threads from copied values. The refresh
 * methods compare new state with what is already shown, because they run for all kinds of changes
 * and should not redo drawing or layout without need.
 */
#include "Studio/CreativeViewsFramesView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Printing/PrintingServices.h"
#include "Store/RezarStore.h"
#include "Studio/FrameCanvasHost.h"
#include "Studio/FrameCanvasEditorView.h"
#include "Studio/FrameOpeningCache.h"
#include "Studio/FramePictureJobs.h"
#include "Studio/FrameThumbnailCache.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QThreadPool>

#include <cmath>

namespace {

QFont caption()
{
    return StudioFont::system(12);
}

// Callers that need a single line turn word wrap off on the returned label, as the compact bar and
// the layer card do.
QLabel *mutedText(const QString &text, QWidget *parent = nullptr)
{
    return StudioText::label(text, caption(), Theme::muted(), true, parent);
}

// Lays the widgets out in one row, centred vertically. A null entry stands for a stretch: {title,
// heading, nullptr, detail, button} puts the first two at the left end and the last two at the
// right end.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing, QWidget *parent = nullptr)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets) {
        if (w)
            layout->addWidget(w, 0, Qt::AlignVCenter);
        else
            layout->addStretch(1);
    }
    return widget;
}

// The six sample photos of the preview, made once.
const QList<QImage> &samplePhotos()
{
    // The preview job asks for this list on a worker thread. C++ runs the initialiser of a local
    // static once even when several threads arrive together, so no lock is needed, and later
    // callers read the same constant list.
    static const QList<QImage> photos = [] {
        QList<QImage> list;
        for (int i = 0; i < 6; ++i)
            list.append(Imaging::demoPhoto(i));
        return list;
    }();
    return photos;
}

} // namespace

// The preview job is made in the initialiser list because buildPreviewCard, called from the body,
// passes it to the stage. Without a printing system the model gets a null pointer for the papers.
FramesView::FramesView(RezarStore &store, PrintingSystem *printing, int availableHeight, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(store, printing ? &printing->papers() : nullptr),
      m_availableHeight(availableHeight), m_previewJob(new FramePictureJob(this))
{
    setObjectName(QStringLiteral("frames.page"));
    // The workspace scrolls the page and gives it its margins.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);

    m_column->addWidget(buildTop());
    m_column->addWidget(buildCompactBar());
    // Made without a parent, as are the widgets of the other builders; adding it to the page's
    // column makes it a child of the page, which then owns it.
    m_ui.classicRow = new QWidget;
    auto *classic = new QHBoxLayout(m_ui.classicRow);
    classic->setContentsMargins(0, 0, 0, 0);
    classic->setSpacing(22);
    classic->addWidget(buildPreviewCard(), 0, Qt::AlignTop);
    classic->addWidget(buildInspector(), 0, Qt::AlignTop);
    classic->addStretch(1);
    m_column->addWidget(m_ui.classicRow);
    m_column->addWidget(buildLayerCard());
    m_column->addWidget(buildEmptyState());
    m_column->addStretch(1);

    // Connected after the builders have run, since refresh uses the widgets they store in m_ui and
    // the other members. The direct call to refresh at the end fills the page for the first time.
    connect(&m_store, &RezarStore::libraryChanged, this, &FramesView::refresh);
    connect(&m_model, &FramesViewModel::stateChanged, this, &FramesView::refresh);
    if (printing)
        connect(&printing->discovery(), &PrinterDiscovery::devicesChanged, this, &FramesView::refresh);
    refresh();
}

FramesView::~FramesView() = default;

// The height matters to the design area alone, so a new value updates the layer card and leaves
// the rest of the page as it is. An unchanged value does nothing.
void FramesView::setAvailableHeight(int height)
{
    if (m_availableHeight == height)
        return;
    m_availableHeight = height;
    refreshLayerCard();
}

// True while at least one of three sources is at work: the classic preview, a thumbnail in the
// strip, or the design area. Casting a null design area gives null, so a page without one counts
// as idle there.
bool FramesView::drawing() const
{
    if (m_previewJob->busy())
        return true;
    for (FrameCarouselItem *item : m_items) {
        if (item->job()->busy())
            return true;
    }
    auto *design = qobject_cast<FrameCanvasEditorView *>(m_designArea);
    return design && design->drawing();
}

// An empty library has no current event to ask for, so the name is then an empty string. The name
// is also part of what decides whether thumbnails and the preview are drawn again.
QString FramesView::eventName() const
{
    return m_store.library().events.isEmpty() ? QString() : m_store.currentEvent().name;
}

// ---- Top: heading, header bar, carousel

QWidget *FramesView::buildTop()
{
    m_ui.top = new QWidget;
    auto *column = new QVBoxLayout(m_ui.top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new SectionHeading(
        QStringLiteral("Một chiếc khung, một câu chuyện."),
        QStringLiteral("Thiết kế bố cục 300 dpi • Nhập PNG trong suốt hoặc tự dò ô màu từ Canva.")));
    column->addWidget(buildHeaderBar());

    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("frames.carousel"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_carouselRow = new QHBoxLayout(content);
    m_carouselRow->setContentsMargins(2, 2, 2, 2);
    m_carouselRow->setSpacing(14);
    // This stretch is added while the row is still empty. refreshCarousel inserts its items at
    // positions from 0 up, so the stretch stays last and keeps a short list at the left.
    m_carouselRow->addStretch(1);
    strip->setWidget(content);
    m_ui.carousel = strip;
    column->addWidget(strip);
    return m_ui.top;
}

QWidget *FramesView::buildHeaderBar()
{
    m_ui.headerBar = new QWidget;
    m_ui.headerBar->setObjectName(QStringLiteral("frames.header"));
    m_actions = new QWidget;
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_ui.duplicate = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Nhân bản khung"), QStringLiteral("plus")});
    m_ui.importDesign = new StyledButton(SecondaryStyle{}, QStringLiteral("Nhập ảnh Canva…"));
    m_ui.importOverlay = new StyledButton(SecondaryStyle{}, QStringLiteral("Nhập PNG overlay…"));
    m_ui.transfer = new StyledButton(StudioMenuChrome{}, QStringLiteral("Chuyển khung"));
    // The menu is a child of the button and is freed with it.
    auto *menu = new QMenu(m_ui.transfer);
    m_ui.exportAction = menu->addAction(QStringLiteral("Xuất .tazuframe…"));
    m_ui.importAction = menu->addAction(QStringLiteral("Nhập .tazuframe…"));
    m_ui.transfer->setMenu(menu);
    for (QWidget *w : {static_cast<QWidget *>(m_ui.duplicate), static_cast<QWidget *>(m_ui.importDesign),
                       static_cast<QWidget *>(m_ui.importOverlay), static_cast<QWidget *>(m_ui.transfer)})
        actions->addWidget(w);

    // While an import or a re-detection runs: its progress (the work has no steps to count).
    m_busyRow = new QWidget;
    auto *busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(6, 0, 0, 0);
    busy->setSpacing(6);
    auto *bar = new QProgressBar;
    // A minimum and a maximum that are both 0 make Qt show a moving busy bar instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setFixedWidth(80);
    bar->setTextVisible(false);
    busy->addWidget(bar);
    busy->addWidget(mutedText(QStringLiteral("Đang xử lý thiết kế…")));
    actions->addWidget(m_busyRow);

    m_ui.pill = new Pill(QString(), Theme::green());
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_ui.headerBar);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(10);
    m_headerLayout->addWidget(m_actions);
    // This gap must stay the second item of the layout: layOutHeader finds it by index 1 when it
    // opens or closes it.
    m_headerLayout->addSpacing(8);
    m_headerLayout->addStretch(1);
    m_headerLayout->addWidget(m_ui.pill);

    connect(m_ui.duplicate, &StyledButton::clicked, this, [this] { m_model.duplicate(); });
    connect(m_ui.importDesign, &StyledButton::clicked, this, [this] { m_model.importDesign(); });
    connect(m_ui.importOverlay, &StyledButton::clicked, this, [this] { m_model.importDesign(); });
    connect(m_ui.exportAction, &QAction::triggered, this, [this] { m_model.exportFrame(); });
    connect(m_ui.importAction, &QAction::triggered, this, [this] { m_model.importFrame(); });
    return m_ui.headerBar;
}

// Chooses between one row and two for the header bar. With actions 600 wide and a pill of 150, the
// row needs 600 + 10 + 8 + 10 + 150 = 778, so a bar of 777 is stacked and one of 778 is not. The
// two tens are the layout's spacing on either side of the gap. A width of 0 counts as a single
// row.
void FramesView::layOutHeader()
{
    // One row when the actions, 8 points and the pill fit the width; else the pill under
    // the actions.
    const int needed = m_actions->sizeHint().width() + 10 + 8 + 10 + m_ui.pill->sizeHint().width();
    const bool stacked = m_ui.headerBar->width() > 0 && m_ui.headerBar->width() < needed;
    // Both the stored flag and the real direction must match before the work is skipped, so a
    // resize that does not cross the limit leaves the layout alone.
    if (stacked == m_ui.headerStacked && m_headerLayout->direction() == (stacked ? QBoxLayout::TopToBottom
                                                                                 : QBoxLayout::LeftToRight))
        return;
    m_ui.headerStacked = stacked;
    m_headerLayout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_headerLayout->setSpacing(stacked ? 12 : 10);
    m_headerLayout->setAlignment(m_ui.pill, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
    m_headerLayout->setAlignment(m_actions, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
    // The 8-point gap belongs to the row only.
    if (QSpacerItem *gap = m_headerLayout->itemAt(1)->spacerItem())
        gap->changeSize(stacked ? 0 : 8, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Qt does not notice a changed spacer size by itself; the layout has to be invalidated for the
    // new gap to take effect.
    m_headerLayout->invalidate();
}

// The width of the header bar follows the page, so the choice between one row and two is made
// again on each resize.
void FramesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutHeader();
}

QWidget *FramesView::buildCompactBar()
{
    m_ui.compactBar = new QWidget;
    m_ui.compactBar->setObjectName(QStringLiteral("frames.compact"));
    m_ui.allFrames = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("Tất cả khung"), QStringLiteral("chevron.left")});
    // The compact bar owns the menu; the label in the next line keeps a plain pointer to it. The
    // entries are filled in later by refreshCompactBar.
    m_frameMenuList = new QMenu(m_ui.compactBar);
    m_frameMenu = new FrameMenuLabel(m_frameMenuList);
    m_compactDetail = mutedText(QString());
    m_compactDetail->setWordWrap(false);
    m_compactPill = new Pill(QString(), Theme::green());
    auto *layout = new QHBoxLayout(m_ui.compactBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_ui.allFrames, 0, Qt::AlignVCenter);
    layout->addWidget(m_frameMenu, 0, Qt::AlignVCenter);
    layout->addWidget(m_compactDetail, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_compactPill, 0, Qt::AlignVCenter);
    connect(m_ui.allFrames, &StyledButton::clicked, this, [this] { m_model.setShowAllFrames(true); });
    return m_ui.compactBar;
}

// Sets which actions can be used now. Duplicating needs a selected frame, while the imports need
// just an event to put the new frame in, so they also work when the event is still empty.
void FramesView::refreshHeader()
{
    const bool hasEvent = !m_store.library().events.isEmpty();
    const bool busy = m_model.busy();
    m_ui.duplicate->setEnabled(m_model.hasFrame() && !busy);
    m_ui.importDesign->setEnabled(hasEvent && !busy);
    m_ui.importOverlay->setEnabled(hasEvent && !busy);
    m_ui.transfer->setEnabled(hasEvent && !busy);
    m_ui.exportAction->setEnabled(m_model.canExport());
    // Being busy is not tested here because the button that opens this menu is already disabled
    // then.
    m_ui.importAction->setEnabled(hasEvent);
    m_busyRow->setVisible(busy);
    const QColor pillColor = m_model.pillIsGreen() ? Theme::green() : Theme::action();
    // Both pills get the same text and colour, so the number is right whichever of the header and
    // the compact bar is on show.
    for (Pill *pill : {m_ui.pill, m_compactPill}) {
        pill->setText(m_model.pillText());
        pill->setColor(pillColor);
    }
    // Must come after the pill text and the busy row are set, because both change the width that
    // the row needs.
    layOutHeader();
}

// Works in two passes: first the item widgets are matched to the templates by id, then each item
// is given its template and its picture. An edit that leaves the ids and their order alone skips
// the first pass, so no widget is made, moved or deleted.
void FramesView::refreshCarousel()
{
    const QList<FrameTemplate> templates =
        m_store.library().events.isEmpty() ? QList<FrameTemplate>() : m_store.currentEvent().templates;
    QList<QUuid> ids;
    for (const FrameTemplate &t : templates)
        ids.append(t.id);
    QList<QUuid> shown;
    for (FrameCarouselItem *item : m_items)
        shown.append(item->id());
    if (ids != shown) {
        // Another list of templates: items of templates that stay are kept (with their
        // thumbnails), new ones made, the others dropped, and the row put in order.
        QHash<QUuid, FrameCarouselItem *> kept;
        for (FrameCarouselItem *item : std::as_const(m_items))
            kept.insert(item->id(), item);
        QList<FrameCarouselItem *> items;
        for (const QUuid &id : ids) {
            // take removes the item from the hash, so what is left after the loop belongs to
            // templates that are gone. If A, B, C were shown and the list is now A, C, D, then A
            // and C are taken, D is made and B is left over to be deleted.
            FrameCarouselItem *item = kept.take(id);
            if (!item) {
                item = new FrameCarouselItem(id);
                item->setFixedWidth(134);
                // Connected once, when the item is made. The id is captured by value, so the
                // handlers still reach the right template after the item has moved to another
                // place in the strip.
                connect(item->selectButton(), &QAbstractButton::clicked, this, [this, id] { m_model.select(id); });
                connect(item->switchButton(), &QAbstractButton::clicked, this, [this, id] { m_model.toggleFrame(id); });
            }
            items.append(item);
        }
        // Deleted before the row is put in order. A deleted widget leaves its layout, so the
        // positions compared below count just the items that stay.
        qDeleteAll(kept);
        for (int i = 0; i < items.size(); ++i) {
            // A new item is not in the layout yet, so its index is -1 and it is inserted. In the
            // example above the row is A, C and the stretch by now: A and C already stand at 0 and
            // 1, and D goes in at 2, before the stretch.
            if (m_carouselRow->indexOf(items[i]) != i) {
                m_carouselRow->removeWidget(items[i]);
                m_carouselRow->insertWidget(i, items[i], 0, Qt::AlignVCenter);
            }
        }
        m_items = items;
    }
    // With no frame selected this is a null id, which matches no template that has a real one.
    const QUuid selected = m_model.hasFrame() ? m_model.frame().id : QUuid();
    const QString name = eventName();
    for (int i = 0; i < templates.size(); ++i) {
        // m_items now holds one item for each template in the same order, so one index serves both
        // lists.
        FrameCarouselItem *item = m_items[i];
        const FrameTemplate &t = templates[i];
        item->show(t, t.id == selected);
        // The event name is part of the lookup as well as the template, because the picture is
        // drawn with both. A hit is shown at once and no worker is started.
        if (std::optional<QImage> kept = FrameThumbnailCache::shared().cached(t, name)) {
            item->setThumbnail(*kept);
            continue;
        }
        // Drawn on a worker; kept in the shared cache, under the template it was drawn for.
        item->requestThumbnail(t, name,
                               [t, name](const QImage &image) { FrameThumbnailCache::shared().insert(t, name, image); });
    }
    // Every item has the same height; the strip is set to it once.
    auto *strip = static_cast<QScrollArea *>(m_ui.carousel);
    if (!m_items.isEmpty()) {
        // The 4 is the row's top and bottom margins of 2 each: an item 180 high gives a strip of
        // 184. An empty strip keeps its old height, since it is hidden below.
        const int height = m_items.first()->sizeHint().height() + 4;
        if (strip->height() != height || strip->minimumHeight() != height)
            strip->setFixedHeight(height);
    }
    // isVisibleTo also answers before the page is on screen, when isVisible would still be false.
    if (strip->isVisibleTo(this) == templates.isEmpty())
        strip->setVisible(!templates.isEmpty());

}

// Returns early for a classic template and leaves the old contents in the bar. They are filled in
// again on the next refresh with a layered template.
void FramesView::refreshCompactBar()
{
    if (!m_model.isLayered())
        return;
    const FrameTemplate frame = m_model.frame();
    StudioText::setButtonText(m_frameMenu, frame.name);
    m_frameMenu->updateGeometry();
    // The menu is built again each time because names, order and selection may all have changed.
    // Clearing it deletes the actions it owns along with their connections, so handlers do not
    // pile up.
    m_frameMenuList->clear();
    for (const FrameTemplate &t : m_store.currentEvent().templates) {
        // Copied for the handler, which runs long after the loop's reference has gone.
        const QUuid id = t.id;
        QAction *action = m_frameMenuList->addAction(StudioText::actionText(t.name));
        action->setCheckable(true);
        action->setChecked(id == frame.id);
        connect(action, &QAction::triggered, this, [this, id] { m_model.select(id); });
    }
    m_compactDetail->setText(frame.effectiveTitle() + QStringLiteral(" · ")
                             + QString::number(frame.effectiveSlots().size()) + QStringLiteral(" ô ảnh"));
}

// ---- Refresh

void FramesView::refresh()
{

    const bool hasFrame = m_model.hasFrame();
    const bool layered = m_model.isLayered();
    // The full top and the compact bar take turns: one of the two is visible at a time.
    m_ui.top->setVisible(!m_model.focused());
    m_ui.compactBar->setVisible(m_model.focused());
    // (Setting a layout's spacing lays the page out again, so only when it changes.)
    if (const int spacing = m_model.focused() ? 14 : 24; m_column->spacing() != spacing)
        m_column->setSpacing(spacing);
    m_ui.classicRow->setVisible(hasFrame && !layered);
    m_ui.layerCard->setVisible(layered);
    m_ui.emptyState->setVisible(!hasFrame);
    refreshHeader();
    refreshCarousel();
    refreshCompactBar();
    // The preview and the inspector are brought up to date just while they are on show. The layer
    // card is refreshed in either case, since that call is also what removes the design area once
    // the template is no longer layered.
    if (hasFrame && !layered) {
        refreshPreview();
        refreshInspector();
    }
    refreshLayerCard();
    // Sent last, so that editors listening to it read the model after the page has caught up.
    Q_EMIT refreshed();
}

// ---- Preview card

QWidget *FramesView::buildPreviewCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The stage keeps references to the model and the job; both belong to the page.
    m_ui.stage = new FramePreviewStage(m_model, *m_previewJob);
    column->addWidget(m_ui.stage);
    // The switch reads and writes the model through the binding, and the refreshed signal tells it
    // when to look at the value again.
    auto *sample = new StudioSwitch(QStringLiteral("Xem với ảnh minh họa"),
                                    Binding<bool>{[this] { return m_model.sample(); },
                                                  [this](const bool &on) { m_model.setSample(on); }},
                                    StudioRefresh(this, &FramesView::refreshed), StudioSwitch::Size::mini);
    column->addWidget(sample, 0, Qt::AlignHCenter);
    auto *note = mutedText(QStringLiteral("Nét đứt là vùng an toàn 5 mm cho chữ, logo và QR. Nền vẫn nên tràn hết "
                                          "mép giấy."));
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    return new Card(content);
}

void FramesView::refreshPreview()
{
    // Drawn again only when what it shows changed: the template, the sample photos or the
    // event name.
    const auto inputs = std::make_tuple(m_model.frame(), m_model.sample(), eventName());
    // Called before the comparison so that the stage is also updated by changes that need no new
    // picture, and before its box is read below, since new proportions change that box.
    m_ui.stage->refresh();
    if (m_previewInputs == inputs)
        return;
    // Stored before the drawing is asked for, so further refreshes during the drawing do not ask
    // for the same picture again.
    m_previewInputs = inputs;
    const auto &[frame, sample, name] = inputs;
    // Scaled to the box it is shown in on the worker too, so that painting only copies it.
    const QSize box = (m_ui.stage->box().size() * m_ui.stage->devicePixelRatioF()).toSize();
    // All inputs are captured by value, so the worker does not touch the page or the model while
    // they may be changing.
    m_previewJob->request([frame, sample, name, box] {
        // Classic composition at 0.4 of the print (a layered template is not shown here).
        FrameTemplate classic = frame;
        // The captured template is constant inside the lambda, so the canvas is removed from a
        // copy.
        classic.canvas.reset();
        const QImage drawn = Imaging::composite(classic, sample ? samplePhotos() : QList<QImage>(), {}, name, 0.4);
        // The picture is scaled down but not up. A print 1800 pixels high is drawn at 720: a box
        // of 490 pixels shrinks it, while one of 980 leaves it as drawn. A null picture or an
        // empty box also skips the scaling.
        return drawn.isNull() || box.isEmpty() || box.height() >= drawn.height()
                   ? drawn
                   : drawn.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

// ---- Layer card

QWidget *FramesView::buildLayerCard()
{
    auto *content = new QWidget;
    m_layerColumn = new QVBoxLayout(content);
    m_layerColumn->setContentsMargins(0, 0, 0, 0);
    m_layerColumn->setSpacing(12);
    auto *title = StudioText::symbol(QStringLiteral("square.3.layers.3d"), 13, Theme::ink());
    auto *heading = StudioText::label(QStringLiteral("Khung dựng bằng lớp"), StudioFont::system(13, QFont::DemiBold),
                                      Theme::ink(), false);
    m_layerDetail = mutedText(QString());
    m_layerDetail->setWordWrap(false);
    m_ui.collapse = new StyledButton(SecondaryStyle{}, QStringLiteral("Thu gọn"));
    m_ui.collapse->setToolTip(QStringLiteral("Giấu băng chọn khung để canvas rộng hơn"));
    auto *back = new StyledButton(SecondaryStyle{}, QStringLiteral("Quay lại khung PNG"));
    back->setToolTip(QStringLiteral("Bỏ các lớp, dùng lại overlay PNG và ô ảnh như cũ"));
    m_layerColumn->addWidget(row({title, heading, nullptr, m_layerDetail, m_ui.collapse, back}, 8));
    // Hides the top of the page; the button in the compact bar sets the same flag back to true.
    connect(m_ui.collapse, &StyledButton::clicked, this, [this] { m_model.setShowAllFrames(false); });
    connect(back, &StyledButton::clicked, this, [this] { m_model.backToClassic(); });
    m_ui.layerCard = new Card(content);
    m_ui.layerCard->setObjectName(QStringLiteral("frames.layer.card"));
    return m_ui.layerCard;
}

// Keeps one design area alive for the selected layered template. An ordinary refresh just updates
// the texts, the visibility of the collapse button and the height, so an edit in progress is not
// interrupted.
void FramesView::refreshLayerCard()
{
    if (!m_model.isLayered()) {
        // The area is deleted rather than hidden, since its bindings work on the current template
        // and that one has no layers now. Clearing the pointer and the id makes the next layered
        // template start with a new area.
        if (m_designArea) {
            delete m_designArea;
            m_designArea = nullptr;
            m_designFor = QUuid();
        }
        return;
    }
    const FrameTemplate frame = m_model.frame();
    m_layerDetail->setText(QString::number(frame.effectiveSlots().size()) + QStringLiteral(" ô ảnh · ")
                           + QString::number(frame.effectiveWidth()) + QStringLiteral("×")
                           + QString::number(frame.effectiveHeight()) + QStringLiteral(" px"));
    // Once the top is hidden there is nothing left to collapse.
    m_ui.collapse->setVisible(m_model.showAllFrames());
    if (!m_designArea || m_designFor != frame.id) {
        // A fresh design area for each template, so nothing of one design reaches another.
        delete m_designArea;
        FramesViewModel *model = &m_model;
        RezarStore *store = &m_store;
        // The binding goes to whatever template the model has selected at the time of the call,
        // not to the id given here, so the area has to be replaced when the selection changes. For
        // a template of 1200 by 1800 the aspect is 0.667; the height is taken as at least 1 to
        // avoid a division by zero.
        FrameCanvasHostInputs inputs{
            frame.id,
            Binding<FrameCanvas>{[model] {
                                     const FrameTemplate t = model->frame();
                                     // A template whose layers have just been removed yields a
                                     // default canvas here instead of an access to an empty
                                     // optional.
                                     return t.canvas.value_or(FrameCanvas());
                                 },
                                 [model](const FrameCanvas &canvas) {
                                     // Stored into the library; saved when the editor says so.
                                     model->write([&](FrameTemplate &t) { t.canvas = canvas; }, false);
                                 }},
            double(frame.effectiveWidth()) / std::max<qint64>(frame.effectiveHeight(), 1),
            QSize(drawablePixels(frame.effectiveWidth()), drawablePixels(frame.effectiveHeight())),
            m_model.qrHint(),
            [store] { store->save(); }};
        m_designArea = new FrameCanvasEditorView(inputs, nullptr, store);
        m_designFor = frame.id;
        // The openings of its image layers are found at once, on a worker, for the design
        // area to use.
        if (frame.canvas) {
            // The canvas is copied into the task, so later edits do not reach it. The result is
            // dropped here because the call is made for what it leaves in the shared cache.
            QThreadPool::globalInstance()->start(
                [canvas = *frame.canvas] { FrameOpeningCache::shared().openingsOnPage(canvas); });
        }
        m_layerColumn->addWidget(m_designArea);
    }
    // Runs for a kept area as well as a new one; this is how a change of the available height
    // reaches the editor.
    m_designArea->setFixedHeight(m_model.editorHeight(m_availableHeight));
}

// ---- Empty event

QWidget *FramesView::buildEmptyState()
{
    // The texts here are fixed, so refresh has nothing to update in this card and just shows it
    // when there is no frame.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(StudioText::label(QStringLiteral("Sự kiện này chưa có khung ảnh"),
                                        StudioFont::system(15, QFont::DemiBold), Theme::ink()));
    column->addWidget(mutedText(QStringLiteral("Nhập ảnh Canva, PNG overlay hoặc một file .tazuframe để thêm khung "
                                               "đầu tiên.")));
    m_ui.emptyState = new Card(content);
    m_ui.emptyState->setObjectName(QStringLiteral("frames.empty"));
    return m_ui.emptyState;
}
