/*
 * Builds the workspace around the pages: a sidebar of page rows, a top bar with the chosen event,
 * camera state and release badge, a scroll area for the current page, and a notice bar beneath it.
 * Clicks mostly write to the store, and the store's signals then call the show and refresh
 * methods, so the widgets follow the store rather than the click. Switching page draws at once,
 * while data changes pass through storeChanged, which gathers them into one redraw. The build
 * methods create the widgets that the refresh methods dereference, so they must run first. Release
 * checks run as coroutines and report back through the checker's changed signal.
 */
#include "App/StudioWorkspaceView.h"

#include "App/AppSwitches.h"
#include "App/BoothServices.h"
#include "App/WorkspaceModels.h"
#include "Printing/PrintingServices.h"
#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioFittedText.h"
#include "RezarCore/ModelsEventSettings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QLabel *text(const QString &value, const QFont &font, const QColor &color)
{
    return StudioText::label(value, font, color, false);
}

// Colours a plain widget through its palette. Without autoFillBackground a bare QWidget would not
// paint the Window colour at all, so both steps are needed.
void fill(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

StyledButton *navigationRow(const QString &title, const QString &symbol, bool selected)
{
    auto *row = new StyledButton(StudioNavigationStyle{selected}, ButtonLabel{title, symbol, 12});
    row->setFont(StudioFont::system(13, selected ? QFont::DemiBold : QFont::Medium));
    row->setContentsMargins(13, 0, 13, 0);
    row->setFixedHeight(44);
    // 206 is the sidebar's 234 less a margin of 14 on either side, which the scrolling list and
    // the footer both use; the three numbers change together.
    row->setMinimumWidth(206);
    return row;
}

// The release badge: symbol and text in green on a green capsule at 14 %.
class ReleaseBadge : public QAbstractButton {
public:
    ReleaseBadge()
    {
        setFont(StudioFont::system(11, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // The width is 40 plus the text: 10 of margin, the 14 symbol, a gap of 6 and 10 of margin
        // at the right. paintEvent relies on the same sum. For a text 80 wide the badge is 120,
        // and the text rectangle runs from 30 to 110.
        return {10 + 14 + 6 + fontMetrics().horizontalAdvance(text()) + 10, fontMetrics().height() + 10};
    }

protected:
    // Draws the whole button itself, so hints such as the pressed state exist only where they are
    // painted here: the capsule goes from 14 % to 22 % while held down. The radius is half the
    // height, which keeps the ends round at any font size.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::green(), isDown() ? 0.22 : 0.14));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        StudioSymbols::paint(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), u"arrow.down.circle.fill", Theme::green(),
                             StudioSymbols::pixelSizeForText(11));
        painter.setPen(Theme::green());
        painter.drawText(QRectF(30, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The address of the cloud account's management page: the gateway's web host + "/app/".
QUrl managementPage()
{
    // StrictMode leaves the URL invalid when the address is malformed, where the default mode
    // would try to repair it.
    return QUrl(cloudGatewayBaseURL() + QStringLiteral("/app/"), QUrl::StrictMode);
}

} // namespace

// Takes the store and the camera from the booth by address, so the booth has to outlive this
// view's use of them. The update checker is a child of the view and goes with it.
StudioWorkspaceView::StudioWorkspaceView(BoothServices &booth, QWidget *parent)
    : QWidget(parent), m_booth(booth), m_store(&booth.store()), m_camera(&booth.camera()),
      m_updates(new UpdateChecker(Async::systemClock(), this))
{
    RezarStore *store = m_store;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    auto *right = new QWidget;
    fill(right, Theme::background());
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    auto *hairline = new QWidget;
    hairline->setFixedHeight(1);
    fill(hairline, Theme::line());
    column->addWidget(hairline);
    m_content = new QScrollArea;
    m_content->setFrameShape(QFrame::NoFrame);
    // The page is stretched to the viewport's width, and scrolls only once its minimum size no
    // longer fits.
    m_content->setWidgetResizable(true);
    m_content->setObjectName(QStringLiteral("layout:viewport"));
    // The stretch of 1 gives the page all the height left over, so the notice bar takes its room
    // from the page when it appears.
    column->addWidget(m_content, 1);
    column->addWidget(buildNotice());
    row->addWidget(right, 1);

    // A page switch skips the queue of storeChanged: it draws immediately and starts at the top,
    // whereas a data change keeps the scroll position.
    connect(store, &RezarStore::pageChanged, this, [this] {
        showPage();
        refreshNavigation();
    });
    connect(store, &RezarStore::libraryChanged, this, &StudioWorkspaceView::storeChanged);
    connect(store, &RezarStore::demoChanged, this, &StudioWorkspaceView::storeChanged);
    connect(store, &RezarStore::nuvoAlbumsChanged, this, &StudioWorkspaceView::storeChanged);
    // The address appears in the account row, which refreshNavigation fills, so the page need not
    // be redrawn.
    connect(store, &RezarStore::nuvoEmailChanged, this, [this] { refreshNavigation(); });
    connect(store, &RezarStore::noticeChanged, this, &StudioWorkspaceView::refreshNotice);
    connect(m_camera, &AppCamera::changed, this, &StudioWorkspaceView::storeChanged);
    // A change of the printers: the pages that read them once are drawn again.
    connect(&booth.printing().discovery(), &PrinterDiscovery::devicesChanged, this, &StudioWorkspaceView::storeChanged);
    connect(m_updates, &UpdateChecker::changed, this, [this] {
        refreshTopBar();
        refreshVersion();
    });
    // The signals connected above report changes only, so the first state is drawn by hand here,
    // after every widget exists.
    showPage();
    refreshNavigation();
    refreshTopBar();
    refreshNotice();
    refreshVersion();
}

StudioWorkspaceView::~StudioWorkspaceView() = default;

// Stacks three parts: the brand, the page rows and a footer. Only the middle one scrolls and takes
// the spare height, so the security row, the account and the version stay in sight in a low
// window.
QWidget *StudioWorkspaceView::buildSidebar()
{
    auto *sidebar = new QWidget;
    sidebar->setFixedWidth(234);
    fill(sidebar, Theme::sidebar());
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *brand = new QWidget;
    auto *brandLayout = new QVBoxLayout(brand);
    // Compact enough that every row fits a 900-point window with its menu bar.
    brandLayout->setContentsMargins(20, 20, 20, 16);
    // 194 is the sidebar's 234 less the two side margins of 20.
    brandLayout->addWidget(new StudioBrand(194));
    column->addWidget(brand);

    m_navigationScroll = new QScrollArea;
    m_navigationScroll->setFrameShape(QFrame::NoFrame);
    m_navigationScroll->setWidgetResizable(true);
    // With the 6-wide vertical bar showing, the viewport is 228 wide while the list needs 206 + 28
    // = 234, which would call up a horizontal bar. With that bar off, the 6 lost points simply
    // fall within the list's right margin of 14.
    m_navigationScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin light-on-dark scroll bar, as the dark panel asks, over the rows' right margin.
    m_navigationScroll->verticalScrollBar()->setObjectName(QStringLiteral("workspace.sidebar.scroll"));
    m_navigationScroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px; min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,0.36); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    fill(m_navigationScroll->viewport(), Theme::sidebar());
    auto *list = new QWidget;
    fill(list, Theme::sidebar());
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(14, 0, 14, 12);
    rows->setSpacing(4);
    bool first = true;
    for (const Workspace::NavigationGroup &group : Workspace::navigationGroups()) {
        if (!first)
            rows->addSpacing(12);   // 20 above the caption with the list spacing on both sides
        first = false;
        QLabel *caption = text(group.caption, StudioFont::tracked(9, QFont::DemiBold, 1.1), Theme::withOpacity(Qt::white, 0.40));
        caption->setContentsMargins(13, 0, 13, 8);
        rows->addWidget(caption);
        for (const RezarStore::Page page : group.pages) {
            const WorkspacePage &entry = WorkspacePages::row(page);
            // Each row starts unselected; refreshNavigation marks the current one when the
            // constructor ends.
            StyledButton *row = navigationRow(entry.title, entry.symbol, false);
            // The click only changes the store's page. The highlight follows through pageChanged,
            // so a page set from elsewhere is marked in the same way. The page is captured by
            // value because the loop variable is gone by the time of the click.
            connect(row, &QAbstractButton::clicked, this, [this, page] { m_store->setPage(page); });
            m_rows.append({page, row});
            rows->addWidget(row);
        }
    }
    // Keeps the rows together at the top when the panel is taller than the list.
    rows->addStretch(1);
    m_navigationScroll->setWidget(list);
    column->addWidget(m_navigationScroll, 1);

    auto *footer = new QWidget;
    auto *foot = new QVBoxLayout(footer);
    foot->setContentsMargins(14, 10, 14, 12);
    foot->setSpacing(10);
    auto *hairline = new QWidget;
    hairline->setFixedHeight(1);
    fill(hairline, Theme::withOpacity(Qt::white, 0.09));
    foot->addWidget(hairline);
    foot->addSpacing(4);
    const WorkspacePage &security = WorkspacePages::row(RezarStore::Page::security);
    // Held apart from m_rows, so refreshNavigation has to style it in a step of its own.
    m_securityRow = navigationRow(security.title, security.symbol, false);
    connect(m_securityRow, &QAbstractButton::clicked, this, [this] { m_store->setPage(RezarStore::Page::security); });
    foot->addWidget(m_securityRow);
    // The title is empty here because refreshNavigation fills in the account's address, shortened
    // to fit.
    m_accountRow = new StyledButton(StudioNavigationStyle{false}, ButtonLabel{QString(), QStringLiteral("person.crop.circle.fill"), 10});
    m_accountRow->setFont(StudioFont::system(12, QFont::Medium));
    m_accountRow->setContentsMargins(12, 12, 12, 12);
    m_accountRow->setFixedHeight(44);
    m_accountRow->setObjectName(QStringLiteral("workspace.account"));
    connect(m_accountRow, &QAbstractButton::clicked, this, &StudioWorkspaceView::showAccountPopover);
    foot->addWidget(m_accountRow);
    auto *storage = new QHBoxLayout;
    storage->setContentsMargins(10, 0, 10, 0);
    storage->setSpacing(6);
    auto *dot = new QWidget;
    dot->setFixedSize(5, 5);
    fill(dot, QColor(0x98, 0xC5, 0xA8));
    storage->addWidget(dot);
    storage->addWidget(text(QStringLiteral("Lưu trên máy tính"), StudioFont::system(10), Theme::withOpacity(Qt::white, 0.55)));
    storage->addStretch(1);
    auto *version = new QPushButton;
    version->setFlat(true);
    version->setCursor(Qt::PointingHandCursor);
    version->setToolTip(QStringLiteral("Bấm để kiểm tra bản TAZU REZAR mới"));
    version->setFixedHeight(22);
    version->setFont(StudioFont::system(10));
    m_versionLabel = nullptr;
    m_versionButton = version;
    connect(version, &QAbstractButton::clicked, this, &StudioWorkspaceView::manualCheck);
    storage->addWidget(version);
    m_versionDot = new QWidget;
    m_versionDot->setFixedSize(5, 5);
    fill(m_versionDot, Theme::green());
    m_versionDot->hide();
    storage->addWidget(m_versionDot);
    foot->addLayout(storage);
    column->addWidget(footer);
    return sidebar;
}

// Lays out the event menu at the left, then flexible space, the camera state, the release badge
// and the button that opens the booth. The camera pill and its dot both sit in the row, and
// fitCameraStatus shows one of them at a time.
QWidget *StudioWorkspaceView::buildTopBar()
{
    auto *bar = new QWidget;
    m_topBar = bar;
    bar->setObjectName(QStringLiteral("layout:topbar"));
    fill(bar, Theme::panel());
    auto *row = new QHBoxLayout(bar);
    // These side margins of 28 and the spacing of 18 are repeated as numbers in fitCameraStatus;
    // change them there too, or the pill will switch to its dot at the wrong width.
    row->setContentsMargins(28, 24, 28, 18);
    row->setSpacing(18);
    auto *eventHolder = new QWidget;
    m_eventColumn = eventHolder;
    auto *eventColumn = new QVBoxLayout(eventHolder);
    eventColumn->setContentsMargins(0, 0, 0, 0);
    eventColumn->setSpacing(5);
    eventColumn->addWidget(text(QStringLiteral("SỰ KIỆN ĐANG CHỌN"), StudioFont::tracked(9, QFont::DemiBold, 1.2), Theme::muted()));
    m_eventMenu = new QPushButton;
    m_eventMenu->setFlat(true);
    m_eventMenu->setCursor(Qt::PointingHandCursor);
    m_eventMenu->setFont(StudioFont::system(13, QFont::DemiBold));
    m_eventMenu->setStyleSheet(QStringLiteral("QPushButton { color: #49352F; border: none; padding: 0; text-align: left; }"));
    // Leaves 30 beyond the 400 to which refreshTopBar shortens the name, as room for the arrow
    // after it.
    m_eventMenu->setMaximumWidth(430);
    m_eventMenu->setObjectName(QStringLiteral("workspace.eventMenu"));
    // The menu is made afresh on each click, so it lists the events as the library holds them at
    // that moment.
    connect(m_eventMenu, &QAbstractButton::clicked, this, [this] {
        QMenu menu(this);
        for (const RezarEvent &event : m_store->library().events) {
            // The action keeps a copy of the id rather than a reference to the event, since exec
            // runs its own event loop and the library may change while the menu is open.
            const QUuid id = event.id;
            menu.addAction(StudioText::actionText(event.name), this, [this, id] { m_store->selectEvent(id); });
        }
        menu.exec(m_eventMenu->mapToGlobal(QPoint(0, m_eventMenu->height())));
    });
    eventColumn->addWidget(m_eventMenu, 0, Qt::AlignLeft);
    row->addWidget(eventHolder);
    row->addStretch(1);
    m_cameraPill = new Pill(QString(), Theme::muted());
    row->addWidget(m_cameraPill);
    // The narrow form of the camera state: its dot alone, the text as tooltip.
    m_cameraDot = new QWidget;
    m_cameraDot->setFixedSize(28, 28);
    // The dot is a bare widget with no paint code of its own; eventFilter draws it, using the
    // colour that refreshTopBar stores in its dotColor property.
    m_cameraDot->installEventFilter(this);
    m_cameraDot->hide();
    row->addWidget(m_cameraDot);
    m_releaseBadge = new ReleaseBadge;
    m_releaseBadge->setToolTip(QStringLiteral("Bản TAZU REZAR mới đã có trên web"));
    connect(m_releaseBadge, &QAbstractButton::clicked, this, [this] {
        // Works on a copy, because the checker may change its release while exec keeps the menu
        // open. The actions carry their own copies for the same reason.
        const std::optional<AppRelease> release = m_updates->available();
        if (!release)
            return;
        QMenu menu(this);
        menu.addAction(StudioText::actionText(QStringLiteral("Mở trang tải bản ") + release->version), this,
                       [this, r = *release] { m_updates->openDownloadPage(r); });
        // The notes and the macOS requirement are added as disabled entries: they can be read but
        // not chosen.
        if (!release->notes.isEmpty())
            menu.addAction(StudioText::actionText(release->notes))->setEnabled(false);
        if (release->minimumMacOS)
            menu.addAction(StudioText::actionText(QStringLiteral("Cần macOS ") + *release->minimumMacOS + QStringLiteral(" trở lên")))->setEnabled(false);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Bỏ qua bản này"), this, [this, r = *release] { m_updates->skip(r); });
        menu.exec(m_releaseBadge->mapToGlobal(QPoint(0, m_releaseBadge->height())));
    });
    row->addWidget(m_releaseBadge);
    auto *open = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Mở booth"), QStringLiteral("arrow.up.right")});
    m_openBooth = open;
    open->setObjectName(QStringLiteral("workspace.openBooth"));
    connect(open, &QAbstractButton::clicked, this, &StudioWorkspaceView::launch);
    row->addWidget(open);
    return bar;
}

// Creates the bar once; refreshNotice shows or hides it afterwards according to the store's text.
QWidget *StudioWorkspaceView::buildNotice()
{
    m_notice = new QWidget;
    fill(m_notice, Theme::withOpacity(Theme::green(), 0.08));
    auto *row = new QHBoxLayout(m_notice);
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(10);
    QLabel *check = text(StudioSymbols::glyph(u"checkmark.circle.fill"), StudioSymbols::font(StudioSymbols::pixelSizeForText(13)),
                         Theme::green());
    row->addWidget(check);
    // A notice may name an event: it wraps, and a very long one is cut short (its tooltip
    // tells it all) rather than widening the window.
    m_noticeText = new StudioFittedLabel(QString(), StudioFont::system(13), Theme::green(), TextFit{3, 1});
    m_noticeText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_noticeText, 1);
    auto *close = new StyledButton(StudioIconStyle{32}, ButtonLabel{QString(), QStringLiteral("xmark")});
    close->setAccessibleName(QStringLiteral("Đóng thông báo"));
    // Clears the text in the store instead of hiding the bar, so the store does not go on holding
    // a notice that was dismissed.
    connect(close, &QAbstractButton::clicked, this, [this] { m_store->setNotice(QString()); });
    row->addWidget(close);
    return m_notice;
}

// Builds the store's current page from nothing and swaps it into the scroll area, ending at the
// top. The previous page's widgets are discarded with whatever state they alone held.
void StudioWorkspaceView::showPage()
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *padded = new QWidget;
    // The cap includes the margins of 28, so a page gets at most 1500 - 56 = 1444 in width.
    padded->setMaximumWidth(1500);
    auto *inner = new QVBoxLayout(padded);
    inner->setContentsMargins(28, 28, 28, 28);
    // Replaces m_pageView as a whole, so resizeEvent speaks to the new page from here on. The page
    // is given the view's height as it is now, and later changes reach it through
    // setAvailableHeight.
    m_pageView = WorkspacePages::make(m_store->page(), WorkspacePageContext{m_booth, [this] { launch(); }, height()});
    inner->addWidget(m_pageView.widget);
    layout->addWidget(padded);
    // The old page is taken out first because setWidget deletes the widget it replaces on the
    // spot. That page may hold the very button whose click led here, so its deletion waits for the
    // event loop.
    QWidget *old = m_content->takeWidget();
    m_content->setWidget(holder);
    m_content->verticalScrollBar()->setValue(0);
    if (old)
        old->deleteLater();
}

// Rebuilds the page without losing the reader's place.
void StudioWorkspaceView::redrawPage()
{
    const int scroll = m_content->verticalScrollBar()->value();
    showPage();
    // The new page is not laid out yet, so the scroll range may still be too short and setValue
    // would clamp the old position. Waiting one turn of the event loop lets the layout settle
    // first.
    QTimer::singleShot(0, this, [this, scroll] { m_content->verticalScrollBar()->setValue(scroll); });
}

// The common answer to library, demo, album, camera and printer changes. If the library and the
// camera both signal in one turn, the first queues the timer and the second returns at the flag,
// which gives one redraw instead of two.
void StudioWorkspaceView::storeChanged()
{
    // Coalesced to one redraw per turn of the event loop.
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so that a change signalled during the redraw queues another one
        // instead of being lost.
        m_redrawQueued = false;
        // The page is looked up when the timer fires, not when the change came, so a switch in
        // between is respected. Pages without rebuiltOnChange keep their widgets, and only the top
        // bar is refreshed.
        if (WorkspacePages::row(m_store->page()).rebuiltOnChange)
            redrawPage();
        refreshTopBar();
    });
}

void StudioWorkspaceView::refreshNavigation()
{
    const RezarStore::Page current = m_store->page();
    // Goes over all the rows, not just the new one, because the row that loses the selection must
    // get its plain style and lighter font back.
    for (const auto &[page, row] : std::as_const(m_rows)) {
        const bool selected = page == current;
        row->setButtonStyle(StudioNavigationStyle{selected});
        row->setFont(StudioFont::system(13, selected ? QFont::DemiBold : QFont::Medium));
        if (selected)
            m_navigationScroll->ensureWidgetVisible(row, 0, m_navigationScroll->height() / 2);
    }
    const bool securitySelected = current == RezarStore::Page::security;
    m_securityRow->setButtonStyle(StudioNavigationStyle{securitySelected});
    QFontMetrics metrics(m_accountRow->font());
    // Cutting in the middle keeps both the start of the address and its domain readable.
    m_accountRow->setLabel(ButtonLabel{metrics.elidedText(m_store->nuvoEmail(), Qt::ElideMiddle, 150),
                                       QStringLiteral("person.crop.circle.fill"), 10});
}

void StudioWorkspaceView::refreshTopBar()
{
    const QString name = QFontMetrics(m_eventMenu->font()).elidedText(m_store->currentEvent().name, Qt::ElideRight, 400);
    m_eventMenu->setText(StudioText::actionText(name) + QStringLiteral("  ▾"));
    // Without a camera object the status rests on the demo flag alone, with the other three inputs
    // false.
    const Workspace::CameraStatus status =
        m_camera ? Workspace::cameraStatus(*m_store, *m_camera) : Workspace::cameraStatus(m_store->demo(), false, false, false);
    m_cameraPill->setText(status.text);
    m_cameraPill->setColor(status.color);
    m_cameraPill->setToolTip(status.text);
    m_cameraDot->setToolTip(status.text);
    m_cameraDot->setProperty("dotColor", status.color);
    // Setting a dynamic property does not repaint a widget, so the dot is told to redraw in its
    // new colour.
    m_cameraDot->update();
    // The text has just changed the pill's size hint, so the choice between pill and dot is made
    // again.
    fitCameraStatus();
    const std::optional<AppRelease> &release = m_updates->available();
    m_releaseBadge->setVisible(release.has_value());
    if (release)
    {
        m_releaseBadge->setText(QStringLiteral("Có bản ") + release->version);
        m_releaseBadge->updateGeometry();
    }
}

void StudioWorkspaceView::refreshNotice()
{
    m_notice->setVisible(!m_store->notice().isEmpty());
    m_noticeText->setText(m_store->notice());
}

// Shows the running version, with a leading ellipsis while a check is under way, and brightens it
// when a newer release is known.
void StudioWorkspaceView::refreshVersion()
{
    // The cast is unchecked, so m_versionButton must stay the QPushButton that buildSidebar puts
    // there.
    auto *version = static_cast<QPushButton *>(m_versionButton);
    const bool newer = m_updates->available().has_value();
    QString label = QStringLiteral("v") + AppVersion::shortVersion();
    if (m_updates->checking())
        label = QStringLiteral("… ") + label;
    version->setText(label);
    // Brighter while a newer release is known, with the green dot.
    version->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: rgba(255,255,255,%1); }")
                               .arg(newer ? QStringLiteral("0.9") : QStringLiteral("0.35")));
    m_versionDot->setVisible(newer);
}

// Runs a release check asked for by a click on the version. It passes true where showEvent passes
// false, and hands any message the checker leaves to the notice bar.
void StudioWorkspaceView::manualCheck()
{
    QPointer<StudioWorkspaceView> self(this);
    // The lambda captures nothing and receives the view as a parameter. A coroutine copies its
    // parameters into its frame, whereas captures would live in the lambda object, which is gone
    // once manualCheck returns while the check is still waiting.
    auto run = [](QPointer<StudioWorkspaceView> view) -> QCoro::Task<void> {
        QCoro::Task<void> checking = view->m_updates->check(view->m_store->currentEvent().settings.cloudURL,
                                                            AppVersion::shortVersion(), true);
        co_await checking;
        // The view may have been destroyed during the wait, and the checker, its child, with it;
        // nothing of either may be touched before this test.
        if (!view)
            co_return;
        if (const std::optional<QString> message = view->m_updates->message()) {
            view->m_store->setNotice(*message);
            // Once handed to the store the message is cleared, so that it is not reported a second
            // time.
            view->m_updates->setMessage(std::nullopt);
        }
    };
    // A QCoro task starts running when called, so it goes on by itself although its result is
    // dropped.
    run(self);
}

// Opens a small account panel beside the account row. As a Qt::Popup it closes on a click outside,
// and WA_DeleteOnClose then frees it, so a new one is made for each opening and reads the current
// address.
void StudioWorkspaceView::showAccountPopover()
{
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    fill(popover, Theme::panel());
    popover->setFixedWidth(260);
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("TÀI KHOẢN NUVO"), StudioFont::tracked(10, QFont::DemiBold, 1), Theme::muted()));
    const QString email = m_store->nuvoEmail();
    QLabel *account = text(email.isEmpty() ? QStringLiteral("Đã đăng nhập") : email, StudioFont::system(13, QFont::Medium), Theme::ink());
    account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(account);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    fill(divider, Theme::line());
    column->addWidget(divider);
    // The button handlers hold this guarded pointer, which turns null if the store is destroyed,
    // and test it before use.
    QPointer<RezarStore> store = m_store;
    auto *manage = new StyledButton(SecondaryStyle{StudioControlSize::regular, true},
                                    ButtonLabel{QStringLiteral("Mở trang quản lý Nuvo"), QStringLiteral("arrow.up.right.square")});
    manage->setMinimumHeight(32);
    connect(manage, &QAbstractButton::clicked, popover, [popover, store] {
        popover->close();
        // openURL is a replaceable function that may be unset, and calling an empty one would
        // throw.
        if (store && store->services().openURL)
            store->services().openURL(managementPage());
    });
    column->addWidget(manage);
    auto *signOut = new StyledButton(SecondaryStyle{StudioControlSize::regular, true},
                                     ButtonLabel{m_store->signedIn() ? QStringLiteral("Đăng xuất") : QStringLiteral("Đăng nhập tài khoản"),
                                                 QStringLiteral("rectangle.portrait.and.arrow.right")});
    signOut->setDestructive(true);
    signOut->setMinimumHeight(32);
    // Signing out waits for the next turn of the event loop, after this handler has returned and
    // the panel has closed. With the store as the timer's context, the call is dropped if the
    // store goes away first.
    connect(signOut, &QAbstractButton::clicked, popover, [popover, store] {
        popover->close();
        if (store)
            QTimer::singleShot(0, store, [store] { store->signOutNuvo(); });
    });
    column->addWidget(signOut);
    // The height must be final before the next line, which uses it to place the panel.
    popover->adjustSize();
    // Puts the panel 8 to the right of the row with their bottom edges level. For a row 44 high
    // and a panel 200 high, the top lies at 44 - 200 = -156 from the row's top, so the panel grows
    // upwards from the foot of the window.
    popover->move(m_accountRow->mapToGlobal(QPoint(m_accountRow->width() + 8, m_accountRow->height() - popover->height())));
    popover->show();
}

// Chooses between the camera's full text and its dot. The fixed part is 28 + 28 + 8 + 54 = 118.
// With an event column of 300 and a button of 130, 548 is used, so a bar of 800 leaves 252 and a
// pill of 160 fits. A badge of 100 adds 118, leaving 134, and the dot takes over.
void StudioWorkspaceView::fitCameraStatus()
{
    // What is left between the event column and the buttons, less the flexible space of 8.
    int used = 28 + 28 + m_eventColumn->sizeHint().width() + m_openBooth->sizeHint().width() + 8 + 3 * 18;
    if (m_releaseBadge->isVisible())
        used += m_releaseBadge->sizeHint().width() + 18;
    // Asks for the size hint rather than the width, because a hidden pill is not laid out and its
    // width would be out of date.
    const bool fits = m_topBar->width() - used >= m_cameraPill->sizeHint().width();
    m_cameraPill->setVisible(fits);
    m_cameraDot->setVisible(!fits);
}

bool StudioWorkspaceView::eventFilter(QObject *watched, QEvent *event)
{
    // Takes over the painting of the dot alone and returns true to end the event there; everything
    // else goes on to the base class.
    if (watched == m_cameraDot && event->type() == QEvent::Paint) {
        QPainter painter(m_cameraDot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_cameraDot->property("dotColor").value<QColor>());
        // A circle of 8 centred in the 28 square: (28 - 8) / 2 = 10.
        painter.drawEllipse(QRectF(10, 10, 8, 8));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StudioWorkspaceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCameraStatus();
    // Optional: a page that does not depend on the height leaves this function empty. It receives
    // the height of the whole view, the same measure that showPage passes at creation.
    if (m_pageView.setAvailableHeight)
        m_pageView.setAvailableHeight(height());
}

// The one way into the booth from here, shared by the top bar's button and by the pages, which
// receive it as a callback in showPage.
void StudioWorkspaceView::launch()
{
    Workspace::launch(*m_store);
}

void StudioWorkspaceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event arrives each time the view is shown again, and this flag limits the automatic
    // check to the first one. Later checks come from a click on the version.
    if (m_checkedOnce)
        return;
    m_checkedOnce = true;
    // The automatic release check of this showing of the workspace.
    m_updates->check(m_store->currentEvent().settings.cloudURL, AppVersion::shortVersion(), false);
}
