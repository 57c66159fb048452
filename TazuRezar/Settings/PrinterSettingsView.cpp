/*
 * Builds the printers page of the settings as three cards and keeps it in step with the current
 * event's settings, the discovered devices and the print files in the storage root. The build
 * methods create the widgets once and store them in m_ui; the render methods then refill them, so
 * the build must come first. Editors write through store bindings, and the store's and discovery's
 * signals lead back to rendering. Print jobs are coroutines that can outlive the page, so after a
 * wait they reach the page only if the shared m_alive flag still holds, while store updates go
 * through a pointer taken beforehand.
 */
#include "Settings/PrinterSettingsView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "PrintingViews/StripCuttingPreview.h"
#include "Store/RezarStore.h"

#include "RezarCore/ModelsCore.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace M = PrinterSettingsModel;

namespace {

// A horizontal layout without margins; the style's spacing unless one is given.
QHBoxLayout *flatRow(QWidget *widget, std::optional<int> spacing = std::nullopt)
{
    // Passing the widget to the constructor installs this as its top-level layout, so the widget
    // must not have a layout yet: Qt refuses a second one.
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing)
        layout->setSpacing(*spacing);
    return layout;
}

// A symbol drawn from the icon table.
class Symbol : public QWidget {
public:
    Symbol(const QString &name, const QColor &color, qreal size, QWidget *parent)
        : QWidget(parent), m_name(name), m_color(color), m_size(size)
    {
        // Leaves two pixels around the symbol on each side: a size of 18 gives a 22 by 22 widget.
        // The fixed size keeps layouts from stretching the icon next to a growing label.
        setFixedSize(int(size + 4), int(size + 4));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        StudioSymbols::paint(p, rect(), m_name, m_color, m_size);
    }

private:
    QString m_name;
    QColor m_color;
    qreal m_size;
};

// Puts a symbol in front of a text and takes the label over into the new row, so callers may pass
// a label created without a parent. The label becomes a direct child of the returned row;
// renderPaper relies on that when it hides a whole warning through the label's parentWidget().
QWidget *symbolRow(const QString &symbol, const QColor &color, QLabel *label, QWidget *parent, int spacing = 6)
{
    auto *row = new QWidget(parent);
    QHBoxLayout *layout = flatRow(row, spacing);
    // A QFont whose size was set in pixels reports -1 as its point size, so the pixel size stands
    // in for it. Without this fallback such a label would ask for a symbol of negative size.
    const qreal points = label->font().pointSizeF() > 0 ? label->font().pointSizeF() : label->font().pixelSize();
    // Top alignment keeps the symbol beside the first line when the text wraps over several lines.
    layout->addWidget(new Symbol(symbol, color, StudioSymbols::pixelSizeForText(points), row), 0, Qt::AlignTop);
    label->setParent(row);
    // The stretch gives the label all the width the symbol leaves, which a word-wrapped text needs
    // to avoid breaking into a narrow column.
    layout->addWidget(label, 1);
    return row;
}

// A tinted rounded box.
class Tinted : public QWidget {
public:
    Tinted(const QColor &fill, qreal radius, std::optional<QColor> stroke, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_radius(radius), m_stroke(stroke)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a stroke colour the outline is switched off altogether, because QPainter would
        // otherwise draw with its default pen.
        p.setPen(m_stroke ? QPen(*m_stroke, 1) : Qt::NoPen);
        p.setBrush(m_fill);
        // A pen one pixel wide is centred on its path, so half of it would fall outside the widget
        // and be clipped. Moving each edge in by 0.5 keeps the whole line inside: a 100 by 40
        // widget draws a rectangle from 0.5, 0.5 to 99.5, 39.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
    std::optional<QColor> m_stroke;
};

// A link label that opens its address when clicked.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &content, std::function<void()> onClick, QWidget *parent)
        : QLabel(content, parent), m_onClick(std::move(onClick))
    {
        // Plain text keeps QLabel from guessing the format and reading characters of the content
        // as rich text.
        setTextFormat(Qt::PlainText);
        setFont(StudioFont::system(11));
        setCursor(Qt::PointingHandCursor);
        StudioText::setColor(this, Theme::accent());
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release, like a button: pressing on the link and dragging off it before letting
        // go opens nothing. Other mouse buttons are ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E9DAD2"));
    return line;
}

QWidget *heading(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    QHBoxLayout *layout = flatRow(row, 8);
    layout->addWidget(new Symbol(symbol, Theme::green(), 18, row));
    QLabel *label = StudioText::label(title, StudioFont::system(15, QFont::DemiBold), Theme::ink(), true, row);
    label->setWordWrap(false);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Sets a one-line title before an editor that takes the remaining width. The editor is moved into
// the new row, which is why the pickers can be created without a parent. The returned row holds
// both parts, so hiding it hides the title together with its editor.
QWidget *labelled(const QString &title, QWidget *editor, QWidget *parent)
{
    auto *row = new QWidget(parent);
    QHBoxLayout *layout = flatRow(row, 10);
    QLabel *label = StudioText::label(title, StudioFont::system(13), Theme::ink(), true, row);
    label->setWordWrap(false);
    layout->addWidget(label);
    editor->setParent(row);
    layout->addWidget(editor, 1);
    return row;
}

StudioBoundCheckBox *toggle(const QString &title, Binding<bool> binding, StudioRefresh refresh, QWidget *parent,
                            QFont::Weight weight = QFont::Normal)
{
    auto *box = new StudioBoundCheckBox(title, std::move(binding), std::move(refresh), parent);
    box->setFont(StudioFont::system(13, weight));
    return box;
}

// A picker of the page: a stored value that is none of the options shows the first one.
template<class T>
StudioPicker *picker(Binding<T> binding, StudioRefresh refresh, QList<StudioSegment> options = {})
{
    // Created without a parent, so the caller has to place it at once, here through labelled().
    // With no options given the list starts empty and one of the render methods must fill it.
    auto *box = new StudioPicker(std::move(binding), std::move(refresh), std::move(options));
    box->setUnmatched(StudioPicker::Unmatched::firstOption);
    return box;
}

// The default copies go up to the maximum, itself at most ten.
qint64 copiesLimit(const EventSettings &s)
{
    // The smaller of the two bounds wins: an upper bound of 4 stays 4, while one of 25 is cut to
    // 10.
    return std::min(M::copiesUpperBound(s.maxCopies), M::maxCopiesLimit);
}

} // namespace

// Reads the device list first, since activePrinter() and everything derived from it depend on it,
// then builds the cards, connects the signals and finally renders. render() writes to widgets from
// all three cards, so it cannot run before each build method has stored its part in m_ui.
PrinterSettingsView::PrinterSettingsView(RezarStore &store, PrintingSystem &printing, Opener opener, QWidget *parent)
    : QWidget(parent), m_store(store), m_printing(printing), m_opener(std::move(opener))
{
    m_printerDevices = m_printing.discovery().snapshot(false);
    const EventSettings s = settings();
    // Recording the starting values keeps the first libraryChanged() from taking them for a switch
    // of event or printer and rereading everything.
    m_seenPrimary = s.primaryPrinter;
    m_seenStrip = s.stripPrinter;
    m_seenEvent = m_store.currentEvent().id;

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    // A plain widget inside a scroll area shows whatever background its surroundings give it; the
    // fill together with the Window colour set below makes the page paint its own.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Theme::background());
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(22);
    layout->addWidget(new SectionHeading(QStringLiteral("Từ khoảnh khắc đến bản in"),
                                         QStringLiteral("Tự động hóa in ngầm • Đồng bộ Preset driver, màu sắc và quy "
                                                        "chuẩn giấy cho photobooth."),
                                         page));
    layout->addWidget(buildPrinterCard());
    layout->addWidget(buildPaperCard());
    layout->addWidget(buildKioskCard());
    layout->addStretch(1);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Only the device list is outdated here, so the refresh is not forced. A forced one would also
    // throw away the cached papers and ask discovery for another forced snapshot while handling
    // its own signal.
    connect(&m_printing.discovery(), &PrinterDiscovery::devicesChanged, this,
            [this] { refreshPrintersAndPresets(false); });
    // A start or end of the search changes only the rescan button's label and enabled state, so
    // the first card's printer part is enough. Using this as the context object ends the
    // connection when the page is destroyed.
    connect(&m_printing.discovery(), &PrinterDiscovery::refreshingChanged, this, [this] { renderPrinters(); });
    connect(&m_store, &RezarStore::libraryChanged, this, &PrinterSettingsView::libraryChanged);
    render();
}

// Tells coroutines that are still waiting on a print job that the page is gone. Each of them holds
// its own copy of the shared pointer, so the flag stays readable after this object has been
// destroyed.
PrinterSettingsView::~PrinterSettingsView()
{
    *m_alive = false;
}

// Names the signal that bound editors refresh on. It is the same one libraryChanged() listens to,
// so editors and rendered texts follow the same event.
StudioRefresh PrinterSettingsView::edited() const
{
    return {&m_store, &RezarStore::libraryChanged};
}

// Returns a copy, so changing it has no effect until it is handed to writeSettings(). Code that
// needs several values from one moment should call this once and keep the result.
EventSettings PrinterSettingsView::settings() const
{
    return m_store.currentEvent().settings;
}

// Replaces the event's settings as a whole. Callers take a fresh copy, change it and write it back
// without waiting in between; a copy kept across a co_await would overwrite whatever was changed
// in the meantime.
void PrinterSettingsView::writeSettings(const EventSettings &settings)
{
    m_store.setEventField(&RezarEvent::settings, settings);
}

// Does the full reading of presets and saved files at the first showing only, so that building the
// page stays cheaper and switching back to it does not repeat the work. The flag is set before the
// refresh, so a show event arriving during it would not start a second one.
void PrinterSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        refreshPrintersAndPresets(false);
    }
}

// ---- State

QString PrinterSettingsView::activePrinter() const
{
    // Depends on m_printerDevices as well as on the settings, so a new device list has to be
    // stored before this is asked again.
    return M::activePrinter(settings(), m_printerDevices);
}

std::optional<PrinterDevice> PrinterSettingsView::activeDevice() const
{
    // The result is empty when there is no active printer to be found in the current list; callers
    // must handle that case, as the status pill and the automatic row do by taking the optional
    // itself.
    return M::activeDevice(activePrinter(), m_printerDevices);
}

PrinterPaperCatalog PrinterSettingsView::stripCatalog() const
{
    PrinterPaperService &papers = m_printing.papers();
    // The paper service first resolves which printer serves strips under the current settings,
    // then returns that printer's catalog. Reading stripPrinter directly would miss the shared
    // case, where it is an empty string.
    return papers.catalog(papers.printer(Paper::strip, settings()));
}

bool PrinterSettingsView::hasCustomPreset() const
{
    (void)m_presetStatusRefresh; // evaluated anew at every refresh and after a delete
    return M::hasCustomPreset(m_store.root(), activePrinter());
}

// Whether the section is open belongs to this page alone and is not written to the event, so
// rendering the nudge part is sufficient.
void PrinterSettingsView::setShowAdvancedNudge(bool show)
{
    m_showAdvancedNudge = show;
    renderNudge();
}

// Rereads everything the page keeps outside the settings and renders it. The order matters: the
// paper cache is dropped before papers are normalized, and the new device list is in place before
// the presets are requested for the active printer. With force the cached papers and the device
// snapshot are renewed too; without it only the presets and saved ticket are certain to be read
// again.
void PrinterSettingsView::refreshPrintersAndPresets(bool force)
{
    if (force)
        m_printing.papers().invalidateCache();
    m_printerDevices = m_printing.discovery().snapshot(force);
    m_store.normalizePrinterPapers();
    m_availablePresets = PrintService::systemPresets(activePrinter());
    const QString root = m_store.root();
    // The file's existence and its readable metadata are kept apart. A ticket file without usable
    // metadata still shows the badge and the delete button, but not the line describing the
    // ticket.
    m_hasSavedSystemConfig = QFile::exists(QDir(root).filePath(SavedPrintTicket::infoFileName()));
    m_savedSystemMetadata = SavedPrintTicket::readMetadata(root);
    m_presetStatusRefresh = QUuid::createUuid();
    render();
}

// Works out what changed by comparing with the last seen event and printers, and rereads only what
// depends on it. An edit of some other setting, such as the number of copies, goes straight to
// render() without touching the paper cache or the driver's presets.
void PrinterSettingsView::libraryChanged()
{
    const EventSettings s = settings();
    const QUuid event = m_store.currentEvent().id;
    if (event != m_seenEvent) {
        // The seen values are stored before the refresh. Should a store call inside it raise this
        // signal again, the nested call finds nothing new and merely renders, instead of
        // refreshing without end.
        m_seenEvent = event;
        m_seenPrimary = s.primaryPrinter;
        m_seenStrip = s.stripPrinter;
        refreshPrintersAndPresets(true);
        return;
    }
    // A different main printer has its own papers and presets, so both are read again. The cache
    // has to go before the normalizing, which would otherwise judge the stored papers by old data.
    if (s.primaryPrinter != m_seenPrimary) {
        m_seenPrimary = s.primaryPrinter;
        m_printing.papers().invalidateCache();
        m_store.normalizePrinterPapers();
        m_availablePresets = PrintService::systemPresets(activePrinter());
    }
    // Read afresh from the store instead of from s, because the normalizing above may have altered
    // the settings since s was copied. Presets are left alone here: they belong to the active
    // printer, not to the strip printer.
    if (settings().stripPrinter != m_seenStrip) {
        m_seenStrip = settings().stripPrinter;
        m_printing.papers().invalidateCache();
        m_store.normalizePrinterPapers();
    }
    render();
}

void PrinterSettingsView::open(const QUrl &url)
{
    // Everything the page opens passes through here, so an opener given to the constructor
    // replaces the desktop's handler for links, folders and preview images alike.
    if (m_opener)
        m_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void PrinterSettingsView::openQueue()
{
    open(M::printQueueURL(activePrinter()));
}

void PrinterSettingsView::openProfilesFolder()
{
    const QString folder = QDir::homePath() + QStringLiteral("/.local/share/icc");
    QDir().mkpath(folder); // a failure is not reported; the folder is opened in either case
    open(QUrl::fromLocalFile(folder));
}

// ---- Card one: printers, presets, saved ticket

QWidget *PrinterSettingsView::buildPrinterCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);

    auto *header = new QWidget(content);
    QHBoxLayout *headerLayout = flatRow(header);
    headerLayout->addWidget(new Symbol(QStringLiteral("printer.fill"), Theme::ink(), 18, header));
    QLabel *title = StudioText::label(QStringLiteral("Máy in & Cấu hình Màu sắc"), StudioFont::system(15, QFont::DemiBold), Theme::ink(), true, header);
    title->setWordWrap(false);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    // The width is fixed to at least 125 pixels so the button does not jump when renderPrinters()
    // swaps its label during a search.
    m_ui.rescan = new StyledButton(SecondaryStyle{}, ButtonLabel{M::rescanLabel(false), QStringLiteral("arrow.clockwise")},
                                   header);
    m_ui.rescan->setMinimumWidth(125);
    connect(m_ui.rescan, &StyledButton::clicked, this, [this] { refreshPrintersAndPresets(true); });
    headerLayout->addWidget(m_ui.rescan);
    layout->addWidget(header);

    auto *pickers = new QWidget(content);
    QVBoxLayout *pickersLayout = column(pickers, 12);
    // Both pickers write the printer's name through a store binding. They have no rows yet;
    // renderPrinters() supplies them, with an empty string as the value of the first row in each.
    m_ui.primaryPicker = picker(m_store.setting(&EventSettings::primaryPrinter), edited());
    m_ui.stripPicker = picker(m_store.setting(&EventSettings::stripPrinter), edited());
    pickersLayout->addWidget(labelled(QStringLiteral("Máy in chính:"), m_ui.primaryPicker, pickers));
    pickersLayout->addWidget(labelled(QStringLiteral("Máy in dải phụ (Gợi ý DNP RX1HS):"), m_ui.stripPicker, pickers));
    layout->addWidget(pickers);

    auto *status = new QWidget(content);
    QHBoxLayout *statusLayout = flatRow(status, 12);
    m_ui.statusPill = new Pill(QString(), Theme::green(), status);
    statusLayout->addWidget(m_ui.statusPill);
    statusLayout->addStretch(1);
    for (const M::DriverLink &link : M::driverLinks()) {
        // The address is copied into the closure because link refers to an element of a temporary
        // list that is gone once the loop ends, while the click comes much later.
        auto *label = new LinkLabel(link.text, [this, url = link.url] {
            if (M::isOpenableLink(url))
                open(url);
        }, status);
        m_ui.driverLinks.append(label);
        statusLayout->addWidget(label);
    }
    layout->addWidget(status);
    layout->addWidget(divider(content));

    // Presets and colour management.
    auto *presets = new QWidget(content);
    QVBoxLayout *presetsLayout = column(presets, 14);
    auto *top = new QWidget(presets);
    QHBoxLayout *topLayout = flatRow(top);
    auto *titles = new QWidget(top);
    QVBoxLayout *titlesLayout = column(titles, 3);
    auto *titleRow = new QWidget(titles);
    QHBoxLayout *titleRowLayout = flatRow(titleRow, 6);
    titleRowLayout->addWidget(new Symbol(QStringLiteral("paintpalette.fill"), Theme::green(), 15, titleRow));
    QLabel *presetTitle = StudioText::label(QStringLiteral("Preset In & Quản lý Màu (Driver)"), StudioFont::system(13, QFont::Bold), Theme::ink(), true, titleRow);
    presetTitle->setWordWrap(false);
    titleRowLayout->addWidget(presetTitle);
    QLabel *tag = StudioText::label(QStringLiteral("KHUYÊN DÙNG"), StudioFont::system(9, QFont::Black), Theme::green(), true, titleRow);
    tag->setWordWrap(false);
    tag->setContentsMargins(6, 2, 6, 2);
    tag->setStyleSheet(QStringLiteral("background: rgba(55,118,92,38); border-radius: 7px;"));
    titleRowLayout->addWidget(tag);
    titleRowLayout->addStretch(1);
    titlesLayout->addWidget(titleRow);
    titlesLayout->addWidget(StudioText::label(QStringLiteral("Chọn Preset màu lưu sẵn trên máy hoặc cấu hình 1 lần qua hộp thoại in "
                                                "để tự động in ngầm chuẩn 100%."), StudioFont::system(12), Theme::muted(), true, titles));
    topLayout->addWidget(titles, 1);
    m_ui.savedBadge = StudioText::label(QStringLiteral("✔ ĐÃ LƯU VÉ IN HỆ THỐNG"), StudioFont::system(11, QFont::Bold), Theme::green(), true, top);
    m_ui.savedBadge->setWordWrap(false);
    m_ui.savedBadge->setContentsMargins(8, 4, 8, 4);
    m_ui.savedBadge->setStyleSheet(QStringLiteral("background: rgba(55,118,92,26); border-radius: 10px;"));
    topLayout->addWidget(m_ui.savedBadge, 0, Qt::AlignTop);
    presetsLayout->addWidget(top);

    auto *presetRow = new QWidget(presets);
    QHBoxLayout *presetRowLayout = flatRow(presetRow, 12);
    m_ui.presetPicker = picker(m_store.setting(&EventSettings::selectedPrintPreset), edited());
    presetRowLayout->addWidget(labelled(QStringLiteral("Preset máy in:"), m_ui.presetPicker, presetRow), 1);
    m_ui.rereadPresets = new StyledButton(SecondaryStyle{}, ButtonLabel{QString(), QStringLiteral("arrow.triangle.2.circlepath")},
                                          presetRow);
    m_ui.rereadPresets->setToolTip(QStringLiteral("Đọc lại danh sách Preset từ hệ thống"));
    presetRowLayout->addWidget(m_ui.rereadPresets);
    // Rereads only the preset list and shows it, leaving devices, papers and the saved ticket as
    // they are. The rescan button is the one that renews those too.
    connect(m_ui.rereadPresets, &StyledButton::clicked, this, [this] {
        m_availablePresets = PrintService::systemPresets(activePrinter());
        renderPresets();
    });
    presetsLayout->addWidget(presetRow);

    // The preset details box.
    m_ui.presetDetailsBox = new Tinted(Theme::withOpacity(Theme::green(), 0.06), 10,
                                       Theme::withOpacity(Theme::green(), 0.15), presets);
    auto *details = new QVBoxLayout(m_ui.presetDetailsBox);
    details->setContentsMargins(12, 12, 12, 12);
    details->setSpacing(8);
    auto *detailsTop = new QHBoxLayout;
    m_ui.presetDetailsTitle = StudioText::label(QString(), StudioFont::system(12, QFont::Bold), Theme::green(), true, m_ui.presetDetailsBox);
    detailsTop->addWidget(symbolRow(QStringLiteral("slider.horizontal.3"), Theme::green(), m_ui.presetDetailsTitle,
                                    m_ui.presetDetailsBox), 1);
    m_ui.presetSavedDate = StudioText::label(QString(), StudioFont::system(11), Theme::muted(), true, m_ui.presetDetailsBox);
    m_ui.presetSavedDate->setWordWrap(false);
    detailsTop->addWidget(m_ui.presetSavedDate);
    details->addLayout(detailsTop);
    auto *grid = new Tinted(QColor(0, 0, 0, 8), 8, std::nullopt, m_ui.presetDetailsBox);
    // renderPresets() finds the grid by this name and uses the result without a null check, so the
    // two strings have to be changed together.
    grid->setObjectName(QStringLiteral("presetGrid"));
    // The constructor attaches the layout to the grid, which then owns it. renderPresets() casts
    // grid->layout() to QGridLayout without checking, so no other kind of layout may be put here.
    new QGridLayout(grid);
    grid->layout()->setContentsMargins(10, 10, 10, 10);
    details->addWidget(grid);
    m_ui.plainPaperWarning = new Tinted(Theme::withOpacity(Theme::accent(), 0.10), 6, std::nullopt, m_ui.presetDetailsBox);
    auto *warningLayout = new QHBoxLayout(m_ui.plainPaperWarning);
    warningLayout->setContentsMargins(8, 8, 8, 8);
    // The warning text is made without a parent and adopted by symbolRow(). The text itself never
    // changes; renderPresets() only decides whether the box is shown.
    warningLayout->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::accent(),
                                       StudioText::label(QStringLiteral("Preset này đang đặt loại giấy thường. In ảnh lên giấy bóng sẽ "
                                                           "xỉn màu. Hãy chọn Preset có giấy bóng (Glossy) hoặc tạo "
                                                           "Preset mới."), StudioFont::system(12), Theme::ink(), true, nullptr),
                                       m_ui.plainPaperWarning, 8));
    details->addWidget(m_ui.plainPaperWarning);
    presetsLayout->addWidget(m_ui.presetDetailsBox);

    m_ui.savedTicketLine = new Tinted(Theme::withOpacity(Theme::green(), 0.06), 8, std::nullopt, presets);
    auto *lineLayout = new QHBoxLayout(m_ui.savedTicketLine);
    lineLayout->setContentsMargins(10, 10, 10, 10);
    m_ui.savedTicketText = StudioText::label(QString(), StudioFont::system(12), Theme::ink(), true, nullptr);
    lineLayout->addWidget(symbolRow(QStringLiteral("checkmark.seal.fill"), Theme::green(), m_ui.savedTicketText,
                                    m_ui.savedTicketLine));
    presetsLayout->addWidget(m_ui.savedTicketLine);

    auto *buttons = new QWidget(presets);
    QHBoxLayout *buttonsLayout = flatRow(buttons, 10);
    m_ui.saveTicket = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Mở Hộp thoại In để Cài đặt & Lưu lại…"),
                                                                   QStringLiteral("slider.horizontal.3")},
                                       buttons);
    m_ui.deleteTicket = new StyledButton(SecondaryStyle{}, QStringLiteral("Xóa Cài đặt đã lưu"), buttons);
    m_ui.utilities = new StyledButton(StudioMenuChrome{}, ButtonLabel{QStringLiteral("Tiện ích hệ thống…"),
                                                                      QStringLiteral("wrench.and.screwdriver")},
                                      buttons);
    m_ui.utilitiesMenu = new QMenu(m_ui.utilities);
    m_ui.utilitiesMenu->addAction(QStringLiteral("Mở hàng đợi in (CUPS)"), this, [this] { openQueue(); });
    m_ui.utilitiesMenu->addAction(QStringLiteral("Mở thư mục ICC Profiles"), this, [this] { openProfilesFolder(); });
    // Kept as a member because this entry comes and goes: renderPresets() shows it only while the
    // active printer has a custom preset file.
    m_deleteCustomPresetAction =
        m_ui.utilitiesMenu->addAction(QStringLiteral("Xóa Preset tùy chỉnh lưu cục bộ"), this, [this] { deleteCustomPreset(); });
    m_ui.utilities->setMenu(m_ui.utilitiesMenu);
    // The returned task is dropped on purpose of a fire-and-forget call: a QCoro coroutine runs on
    // without its task object. Nothing waits for it when the page closes, which is why the
    // coroutine checks m_alive itself.
    connect(m_ui.saveTicket, &StyledButton::clicked, this, [this] { openSystemPrintDialogAndSave(); });
    connect(m_ui.deleteTicket, &StyledButton::clicked, this, [this] { deleteSavedSystemPrintConfig(); });
    buttonsLayout->addWidget(m_ui.saveTicket);
    buttonsLayout->addWidget(m_ui.deleteTicket);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(m_ui.utilities);
    presetsLayout->addWidget(buttons);
    layout->addWidget(presets);
    return new Card(content);
}

// Refreshes the rescan button, both printer pickers and the status pill. It uses the device list
// already held and starts no search, so it can be called for a mere change of the refreshing
// state.
void PrinterSettingsView::renderPrinters()
{
    const EventSettings s = settings();
    const bool refreshing = m_printing.discovery().isRefreshing();
    m_ui.rescan->setLabel({M::rescanLabel(refreshing), QStringLiteral("arrow.clockwise")});
    m_ui.rescan->setEnabled(!refreshing);

    const std::optional<PrinterDevice> device = activeDevice();
    QList<StudioSegment> devices;
    for (const PrinterDevice &d : m_printerDevices)
        devices.append(StudioSegment::of(d.name, M::deviceOptionText(d)));
    // The fixed row stands first with an empty string as its value, so an unset printer selects
    // it. With two devices each picker has three rows: automatic or shared, then the two devices.
    // Because the pickers fall back to the first option, a stored printer that is no longer listed
    // also appears as that row.
    m_ui.primaryPicker->setOptions(QList{StudioSegment::of(QString(), M::automaticOptionText(device))} + devices);
    m_ui.stripPicker->setOptions(QList{StudioSegment::of(QString(), M::sharedStripOptionText())} + devices);

    const M::StatusPill pill = M::statusPill(activePrinter(), device);
    m_ui.statusPill->setText(pill.text);
    // Orange marks that there is no printer at all, green a ready one; the remaining state,
    // offline, is muted.
    m_ui.statusPill->setColor(pill.state == M::PillState::none    ? QColor(0xE0, 0x80, 0x10)
                              : pill.state == M::PillState::ready ? Theme::green()
                                                                  : Theme::muted());
}

// Fills the preset picker and chooses between two descriptions of the print setup: the details of
// the selected preset, or the line about the saved ticket. The preset list and ticket data come
// from members set by the refresh, while the details and the custom preset file are looked up on
// each call.
void PrinterSettingsView::renderPresets()
{
    const EventSettings s = settings();
    const QString printer = activePrinter();
    QList<StudioSegment> rows{StudioSegment::of(QString(), M::presetOptionText(QString()))};
    for (const QString &name : m_availablePresets)
        rows.append(StudioSegment::of(name, M::presetOptionText(name)));
    m_ui.presetPicker->setOptions(rows);

    m_ui.savedBadge->setVisible(m_hasSavedSystemConfig);
    // No preset selected means the driver's defaults, for which there is nothing to look up. A
    // selected preset can also yield an empty list, and both cases hide the details box.
    const QList<PresetDetail> details = s.selectedPrintPreset.isEmpty()
                                            ? QList<PresetDetail>()
                                            : m_printing.printService().presetDetails(s.selectedPrintPreset, printer);
    const bool showDetails = !details.isEmpty();
    m_ui.presetDetailsBox->setVisible(showDetails);
    // Shown only when the details box is not, so the two never appear together. The ticket file
    // and its metadata must both be there: with the file alone the badge is visible but this line
    // stays hidden.
    m_ui.savedTicketLine->setVisible(!showDetails && m_hasSavedSystemConfig && m_savedSystemMetadata);
    if (m_savedSystemMetadata)
        m_ui.savedTicketText->setText(M::savedTicketLine(*m_savedSystemMetadata));
    if (showDetails) {
        m_ui.presetDetailsTitle->setText(QStringLiteral("Thông số driver nạp từ Preset: ") + s.selectedPrintPreset);
        const bool dated = m_hasSavedSystemConfig && m_savedSystemMetadata;
        m_ui.presetSavedDate->setVisible(dated);
        if (dated)
            m_ui.presetSavedDate->setText(
                QStringLiteral("Vé in lưu lúc: ")
                + QLocale().toString(m_savedSystemMetadata->savedDate.toLocalTime(), QLocale::ShortFormat));
        auto *grid = m_ui.presetDetailsBox->findChild<QWidget *>(QStringLiteral("presetGrid"));
        auto *gridLayout = static_cast<QGridLayout *>(grid->layout());
        // The list holds the value labels, which are children of the cells deleted below. Deleting
        // them first detaches them from their cells. In the opposite order the cells would already
        // have destroyed the labels, and this call would delete them a second time.
        qDeleteAll(m_ui.presetDetailCells);
        m_ui.presetDetailCells.clear();
        // takeAt(0) returns null once the grid is empty, which ends the loop. Deleting a layout
        // item does not delete the widget it manages, so both have to be released.
        while (QLayoutItem *item = gridLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const int columns = 3;
        for (int i = 0; i < details.size(); ++i) {
            auto *cell = new QWidget(grid);
            QHBoxLayout *cellLayout = flatRow(cell, 6);
            cellLayout->addWidget(new Symbol(details[i].icon, Theme::muted(), 12, cell));
            cellLayout->addWidget(StudioText::label(details[i].label + QLatin1Char(':'), StudioFont::system(11), Theme::muted(), true, cell));
            QLabel *value = StudioText::label(details[i].value, StudioFont::system(11, QFont::Bold), Theme::ink(), true, cell);
            value->setWordWrap(false);
            cellLayout->addWidget(value);
            cellLayout->addStretch(1);
            m_ui.presetDetailCells.append(value);
            // Fills the grid row by row in three columns: index 4 lands in row 4 / 3 = 1 and
            // column 4 % 3 = 1, the middle of the second row.
            gridLayout->addWidget(cell, i / columns, i % columns);
        }
        const std::optional<QString> media = PrintService::presetMediaCode(s.selectedPrintPreset, printer);
        // Only a media code of exactly "0" brings up the plain-paper warning. A preset without a
        // media code hides it, just as any other code does.
        m_ui.plainPaperWarning->setVisible(media && *media == QLatin1String("0"));
    }
    m_ui.deleteTicket->setVisible(m_hasSavedSystemConfig);
    m_deleteCustomPresetAction->setVisible(hasCustomPreset());
}

// ---- Card two: paper and layout

QWidget *PrinterSettingsView::buildPaperCard()
{
    auto *content = new QWidget;
    QVBoxLayout *outer = column(content, 18);
    outer->addWidget(heading(QStringLiteral("doc.text.fill"), QStringLiteral("Khổ giấy & Bố cục in"), content));
    auto *body = new QWidget(content);
    QVBoxLayout *layout = column(body, 14);
    // The rows depend on the active printer's papers, so the list stays empty until renderPaper()
    // fills it.
    m_ui.paperPicker = picker(m_store.setting(&EventSettings::defaultPaper), edited());
    layout->addWidget(labelled(QStringLiteral("Giấy đang nạp máy chính:"), m_ui.paperPicker, body));
    m_ui.paperExplanation = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, body);
    layout->addWidget(m_ui.paperExplanation);
    m_ui.familyText = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, body);
    layout->addWidget(m_ui.familyText);
    m_ui.borderless = toggle(QStringLiteral("In tràn lề (Borderless)"), m_store.setting(&EventSettings::borderless),
                             edited(), body);
    layout->addWidget(m_ui.borderless);
    m_ui.borderlessNote = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, body);
    layout->addWidget(m_ui.borderlessNote);
    layout->addWidget(divider(body));
    layout->addWidget(StudioText::label(QStringLiteral("Dải ảnh 2 × 6 inch là ảnh thành phẩm, tách riêng với khổ giấy nạp vào máy."), StudioFont::system(12), Theme::muted(), true, body));
    m_ui.pairStrips = toggle(QStringLiteral("Ghép đôi dải 2 × 6 lên cùng một tờ"),
                             m_store.setting(&EventSettings::pairStrips), edited(), body);
    layout->addWidget(m_ui.pairStrips);
    m_ui.unpairedNote = StudioText::label(QStringLiteral("Dùng khổ dải riêng do driver cung cấp."), StudioFont::system(12), Theme::muted(), true, body);
    layout->addWidget(m_ui.unpairedNote);

    m_ui.pairSection = new QWidget(body);
    QVBoxLayout *pair = column(m_ui.pairSection, 12);
    m_ui.pairSheetPicker = picker(m_store.setting(&EventSettings::pairSheet), edited());
    pair->addWidget(labelled(QStringLiteral("Tờ giấy nhận cặp dải:"), m_ui.pairSheetPicker, m_ui.pairSection));
    QList<StudioSegment> sizings;
    // The sizing choices do not depend on the printer and are set once here; renderPaper() only
    // hides the whole row for a printer family that has no use for it.
    for (const StripPairSizing sizing : StripPairSizing::allCases())
        sizings.append(StudioSegment::of(sizing, sizing.title()));
    m_ui.sizingPicker = picker(m_store.setting(&EventSettings::stripPairSizing), edited(), sizings);
    m_ui.sizingRow = labelled(QStringLiteral("Kích thước dải sau khi ghép:"), m_ui.sizingPicker, m_ui.pairSection);
    pair->addWidget(m_ui.sizingRow);
    m_ui.cutting = new StripCuttingPreview(settings().pairSheet, settings().stripPairSizing, m_ui.pairSection);
    pair->addWidget(m_ui.cutting);
    m_ui.testStrip = new StyledButton(SecondaryStyle{}, QStringLiteral("In thử cặp dải…"), m_ui.pairSection);
    // The strip test always goes through the print dialog, as test() passes true for it.
    connect(m_ui.testStrip, &StyledButton::clicked, this, [this] { test(Paper::strip); });
    pair->addWidget(m_ui.testStrip, 0, Qt::AlignLeft);
    m_ui.sharedPrinterWarning = StudioText::label(QStringLiteral("Máy dải đang dùng chung máy chính: tờ ghép phải trùng giấy đang nạp. Vẫn "
                                                    "chụp được khung dải; lệnh in bị chặn cho tới khi hai khổ trùng nhau."), StudioFont::system(12), Theme::accent(), true, nullptr);
    pair->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::accent(), m_ui.sharedPrinterWarning,
                              m_ui.pairSection));
    m_ui.stripFamilyNote = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, m_ui.pairSection);
    pair->addWidget(m_ui.stripFamilyNote);
    layout->addWidget(m_ui.pairSection);
    layout->addWidget(divider(body));

    // The fine-tune nudge.
    auto *nudgeHeader = new QWidget(body);
    QHBoxLayout *nudgeHeaderLayout = flatRow(nudgeHeader);
    m_ui.nudgeToggle = new QCheckBox(QStringLiteral("Căn chỉnh lề in nâng cao (Fine-tune Nudge)"), nudgeHeader);
    m_ui.nudgeToggle->setFont(StudioFont::system(13, QFont::Bold));
    // Hides the box of the check box; the arrow that renderNudge() puts before the title shows the
    // open or closed state instead.
    m_ui.nudgeToggle->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 0; height: 0; }"));
    // clicked is sent for a user's action but not for setChecked(). renderNudge() sets the state
    // in code, and with toggled that would call back into setShowAdvancedNudge() and render again.
    connect(m_ui.nudgeToggle, &QCheckBox::clicked, this, [this](bool on) { setShowAdvancedNudge(on); });
    nudgeHeaderLayout->addWidget(m_ui.nudgeToggle);
    nudgeHeaderLayout->addStretch(1);
    m_ui.nudgeLabel = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, nudgeHeader);
    m_ui.nudgeLabel->setWordWrap(false);
    nudgeHeaderLayout->addWidget(m_ui.nudgeLabel);
    layout->addWidget(nudgeHeader);

    m_ui.nudgeContent = new QWidget(body);
    QVBoxLayout *nudge = column(m_ui.nudgeContent, 10);
    nudge->setContentsMargins(0, 6, 0, 0);
    nudge->addWidget(StudioText::label(QStringLiteral("Chỉ điều chỉnh khi khay nạp giấy của máy in bị lệch mép cơ học. Để cả ba về 0 nếu "
                                         "bản in đang cân."), StudioFont::system(12), Theme::muted(), true, m_ui.nudgeContent));
    // One entry per slider: the settings field as a member pointer, and its range. The inset
    // cannot be negative, while the offsets go both ways by the same amount. The order fixes the
    // positions in nudgeSliders and nudgeValues, so renderNudge() has to list its values in the
    // same order.
    const struct {
        const char *title;
        double EventSettings::*field;
        double lower, upper;
    } rows[] = {{"Thu lề", &EventSettings::printInset, 0, 18},
                {"Dịch ngang", &EventSettings::printOffsetX, -18, 18},
                {"Dịch dọc", &EventSettings::printOffsetY, -18, 18}};
    for (const auto &r : rows) {
        auto *row = new QWidget(m_ui.nudgeContent);
        QHBoxLayout *rowLayout = flatRow(row);
        // The titles are narrow string literals with Vietnamese letters, so they are decoded as
        // UTF-8 explicitly; a Latin-1 conversion would garble them.
        QLabel *title = StudioText::label(QString::fromUtf8(r.title), StudioFont::system(12), Theme::ink(), true, row);
        title->setFixedWidth(110);
        rowLayout->addWidget(title);
        auto *slider = new StudioSlider(QString::fromUtf8(r.title), m_store.setting(r.field), edited(), r.lower, r.upper,
                                        0.5, row);
        rowLayout->addWidget(slider, 1);
        QLabel *value = StudioText::label(QString(), StudioFont::system(12), Theme::ink(), true, row);
        value->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11)); // monospaced digits
        // A fixed width keeps the slider from changing length as the number beside it gains a
        // digit or a minus sign.
        value->setFixedWidth(65);
        value->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(value);
        m_ui.nudgeSliders.append(slider);
        m_ui.nudgeValues.append(value);
        nudge->addWidget(row);
    }
    m_ui.nudgeWarning = new QWidget(m_ui.nudgeContent);
    auto *warningLayout = new QHBoxLayout(m_ui.nudgeWarning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    m_ui.nudgeWarningText = StudioText::label(QString(), StudioFont::system(12, QFont::Bold), Theme::accent(), true, nullptr);
    warningLayout->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::accent(), m_ui.nudgeWarningText,
                                       m_ui.nudgeWarning), 1);
    m_ui.nudgeReset = new StyledButton(SecondaryStyle{}, QStringLiteral("Về 0"), m_ui.nudgeWarning);
    // Clears all three fields in one copy and writes it once, so the store never holds a state in
    // which only some of them are back at zero.
    connect(m_ui.nudgeReset, &StyledButton::clicked, this, [this] {
        EventSettings s = settings();
        s.printInset = s.printOffsetX = s.printOffsetY = 0;
        writeSettings(s);
    });
    warningLayout->addWidget(m_ui.nudgeReset);
    nudge->addWidget(m_ui.nudgeWarning);
    layout->addWidget(m_ui.nudgeContent);
    outer->addWidget(body);
    return new Card(content);
}

// Fits the card to two paper catalogs: that of the active printer for the loaded paper and the
// borderless choice, and that of the strip printer for everything about pairing. When both roles
// fall to one printer the two catalogs describe the same device.
void PrinterSettingsView::renderPaper()
{
    const EventSettings s = settings();
    const QString printer = activePrinter();
    PrinterPaperService &papers = m_printing.papers();
    const PrinterPaperCatalog primary = papers.catalog(printer);
    const PrinterPaperCatalog strip = stripCatalog();

    const QList<Paper> loaded = primary.papers();
    QList<StudioSegment> rows;
    // A stored paper the printer does not offer gets a row of its own, with a prompt as its text
    // and the stored paper as its value. Without it the picker would fall back to the first real
    // paper and appear to have a valid choice that the settings do not contain.
    if (!loaded.contains(s.defaultPaper))
        rows.append(StudioSegment::of(s.defaultPaper, QStringLiteral("Chọn máy in có khổ giấy tương thích")));
    for (const Paper paper : loaded)
        rows.append(StudioSegment::of(paper, primary.title(paper)));
    m_ui.paperPicker->setOptions(rows);
    // With no papers read the picker holds just the prompt row, so there is nothing to choose and
    // it is disabled; the explanation below then tells the user to rescan.
    m_ui.paperPicker->setEnabled(!loaded.isEmpty());
    m_ui.paperExplanation->setText(
        loaded.isEmpty()
            ? QStringLiteral("Chưa đọc được khổ giấy. Chọn máy in và bấm Quét lại thiết bị; kiểm tra driver nếu danh sách "
                             "vẫn trống.")
            : QStringLiteral("Đây là giấy đang có thật trong ") + printer
                  + QStringLiteral(". Khổ này được kiểm tra khi in; khách vẫn chọn khung và chụp bình thường. Đổi giấy thì "
                                   "cập nhật lại tại đây."));

    const bool dnp = primary.family == PrinterFamily::dnp;
    const bool selphy = primary.family == PrinterFamily::canonSelphy;
    // A family with a note of its own gets that note in place of the borderless toggle and its
    // hint. For all other printers it is the other way round, so one of the two is always visible.
    // The stored borderless value is not changed by hiding the toggle.
    m_ui.familyText->setVisible(dnp || selphy);
    m_ui.borderless->setVisible(!dnp && !selphy);
    m_ui.borderlessNote->setVisible(!dnp && !selphy);
    if (dnp)
        m_ui.familyText->setText(QStringLiteral("Khổ DNP lấy từ đúng model và driver đang chọn. Cần lắp bộ giấy/ribbon phù "
                                                "hợp với khổ in."));
    else if (selphy)
        m_ui.familyText->setText(QStringLiteral(
            "Canon SELPHY dùng bộ giấy và mực theo khổ: khổ P là KP-36IP/KP-108IN, khổ L là KL-36IP, khổ C là KC-36IP. "
            "Khổ hiện ở đây là khổ driver đang báo; lắp đúng bộ giấy rồi in thử. Dòng này không in được dải 2 × 6 inch "
            "vì dải dài 152 mm, vượt tờ lớn nhất 148 mm."));
    // Asks for the driver's size of the loaded paper with borderless wanted, then looks at what
    // came back. The answer may be a size with borders or none at all, and both lead to the second
    // text. The note thus tells what the driver can do, not whether the toggle is on.
    const std::optional<DriverPaperSize> borderlessSize = primary.option(s.defaultPaper, true);
    m_ui.borderlessNote->setText(borderlessSize && borderlessSize->borderless
                                     ? QStringLiteral("In tràn lề có thể cắt bớt nội dung sát mép. Đặt chữ và QR bên trong "
                                                      "vùng an toàn, rồi in thử.")
                                     : QStringLiteral("Khổ đang chọn chỉ có chế độ in có viền trong driver. App sẽ dùng đúng "
                                                      "chế độ này."));

    // Pairing can be switched only if the strip printer could also print a single strip, meaning
    // its catalog has a size for Paper::strip and it is not the one excluded family. Otherwise the
    // box is greyed and keeps showing the stored value.
    m_ui.pairStrips->setEnabled(strip.family != PrinterFamily::epsonL8050 && strip.option(Paper::strip, false).has_value());
    m_ui.unpairedNote->setVisible(!s.pairStrips);
    m_ui.pairSection->setVisible(s.pairStrips);
    const QList<Paper> sheets = strip.pairSheets();
    QList<StudioSegment> sheetRows;
    // Same approach as for the loaded paper: an unavailable sheet keeps its stored value in a row
    // of its own, so the picker does not pretend that another sheet is selected.
    if (!sheets.contains(s.pairSheet))
        sheetRows.append(StudioSegment::of(s.pairSheet, QStringLiteral("Chưa có tờ giấy ghép tương thích")));
    for (const Paper paper : sheets)
        sheetRows.append(StudioSegment::of(paper, strip.title(paper)));
    m_ui.pairSheetPicker->setOptions(sheetRows);
    m_ui.pairSheetPicker->setEnabled(!sheets.isEmpty());
    m_ui.sizingRow->setVisible(strip.family != PrinterFamily::dnp);
    // The cutting diagram and the strip test make sense only for a sheet the strip printer offers,
    // so both vanish otherwise, and the diagram is updated only when it is going to be shown.
    const bool compatible = sheets.contains(s.pairSheet);
    m_ui.cutting->setVisible(compatible);
    m_ui.testStrip->setVisible(compatible);
    if (compatible) {
        m_ui.cutting->setSheet(s.pairSheet);
        m_ui.cutting->setSizing(s.stripPairSizing);
    }
    // Compares the printers both roles resolve to, not the stored strings. A strip printer left
    // empty and one explicitly set to the main printer's name therefore both count as shared.
    const bool shared = papers.printer(Paper::strip, s) == papers.primaryPrinter(s);
    // Hides the whole row with its symbol through the label's parent. The warning needs both
    // conditions: with a shared printer whose pair sheet equals the loaded paper there is no
    // conflict to report.
    m_ui.sharedPrinterWarning->parentWidget()->setVisible(shared && s.pairSheet != s.defaultPaper);
    m_ui.stripFamilyNote->setText(strip.family == PrinterFamily::dnp
                                      ? QStringLiteral("DNP: hai dải 2 × 6 trên khổ 4 × 6. Chọn chế độ cắt dải trong driver "
                                                       "và in thử trước khi phục vụ khách.")
                                      : QStringLiteral("Epson: ghép hai dải lên tờ giấy đã chọn rồi cắt thủ công. Sơ đồ cắt "
                                                       "không in lên ảnh."));
}

// Shows the three offsets and the open or closed state of the section. While it is closed, the
// summary in the header still tells in the accent colour that the print is shifted, since the
// warning inside nudgeContent is hidden along with the sliders.
void PrinterSettingsView::renderNudge()
{
    const EventSettings s = settings();
    const bool nudged = M::hasPrintNudge(s);
    const QString summary = M::nudgeSummary(s);
    m_ui.nudgeToggle->setChecked(m_showAdvancedNudge);
    m_ui.nudgeToggle->setText((m_showAdvancedNudge ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
                              + QStringLiteral("Căn chỉnh lề in nâng cao (Fine-tune Nudge)"));
    m_ui.nudgeLabel->setText(nudged ? summary : QStringLiteral("Chuẩn tâm (0.0 pt)"));
    m_ui.nudgeLabel->setFont(StudioFont::system(12, nudged ? QFont::Bold : QFont::Normal));
    StudioText::setColor(m_ui.nudgeLabel, nudged ? Theme::accent() : Theme::muted());
    m_ui.nudgeContent->setVisible(m_showAdvancedNudge);
    // Matches the slider table of buildPaperCard() by position: inset, horizontal, vertical.
    // Adding a slider there means extending this array and the loop's bound as well.
    const double values[] = {s.printInset, s.printOffsetX, s.printOffsetY};
    for (int i = 0; i < 3; ++i) {
        m_ui.nudgeSliders[i]->setValueLabel(M::pointsText(values[i]));
        m_ui.nudgeValues[i]->setText(M::pointsText(values[i]));
    }
    m_ui.nudgeWarning->setVisible(nudged);
    m_ui.nudgeWarningText->setText(QStringLiteral("Đang dịch: ") + summary);
}

// ---- Card three: kiosk and test prints

QWidget *PrinterSettingsView::buildKioskCard()
{
    auto *content = new QWidget;
    QVBoxLayout *outer = column(content, 18);
    outer->addWidget(heading(QStringLiteral("macwindow.badge.plus"), QStringLiteral("Vận hành Kiosk & In Thử Nghiệm"), content));
    auto *kiosk = new QWidget(content);
    QVBoxLayout *layout = column(kiosk, 12);
    m_ui.trackPaper = toggle(QStringLiteral("Theo dõi số giấy còn lại"), m_store.setting(&EventSettings::trackPaper),
                             edited(), kiosk, QFont::DemiBold);
    layout->addWidget(m_ui.trackPaper);
    m_ui.counterRow = new QWidget(kiosk);
    auto *counterLayout = new QHBoxLayout(m_ui.counterRow);
    counterLayout->setContentsMargins(0, 0, 0, 0);
    counterLayout->setSpacing(12);
    // The counter's range is the stepper's; a refill may store more, which the label shows
    // and a step down from it lowers by one step.
    m_ui.counter = new StudioStepper(
        [](qint64 v) { return QStringLiteral("Còn lại: ") + QString::number(v) + QStringLiteral(" tờ"); },
        m_store.setting(&EventSettings::paperRemaining), edited(), 0, M::paperCounterLimit, M::paperCounterStep,
        m_ui.counterRow);
    m_ui.counterLabel = m_ui.counter->label();
    m_ui.refill = new StyledButton(SecondaryStyle{}, QStringLiteral("Nạp lại 100 tờ"), m_ui.counterRow);
    m_ui.zero = new StyledButton(SecondaryStyle{}, QStringLiteral("Đặt về 0"), m_ui.counterRow);
    // Adds to the counter and does not reset it: 30 remaining sheets become 130. The sum is not
    // cut at the stepper's limit of 2000, so 1950 becomes 2050.
    connect(m_ui.refill, &StyledButton::clicked, this, [this] {
        EventSettings s = settings();
        s.paperRemaining += M::refillSheets;
        writeSettings(s);
    });
    connect(m_ui.zero, &StyledButton::clicked, this, [this] {
        EventSettings s = settings();
        s.paperRemaining = 0;
        writeSettings(s);
    });
    counterLayout->addWidget(m_ui.counter);
    counterLayout->addWidget(m_ui.refill);
    counterLayout->addWidget(m_ui.zero);
    counterLayout->addStretch(1);
    layout->addWidget(m_ui.counterRow);
    m_ui.trackingText = StudioText::label(QString(), StudioFont::system(12), Theme::muted(), true, kiosk);
    layout->addWidget(m_ui.trackingText);
    layout->addWidget(divider(kiosk));
    m_ui.autoPrint = toggle(QStringLiteral("Tự động in khi khách hoàn tất chụp"), m_store.setting(&EventSettings::autoPrint),
                            edited(), kiosk);
    layout->addWidget(m_ui.autoPrint);
    layout->addWidget(StudioText::label(QStringLiteral("Khi tắt, màn hình khách sẽ hiển thị nút In và cho phép chọn số lượng bản in."), StudioFont::system(12), Theme::muted(), true, kiosk));
    // Places a stepper that was created without a parent in a row of its own and hands it back for
    // storing in m_ui. It captures the local layout by reference, so it may only be used while
    // this method runs.
    auto stepper = [&](StudioStepper *box) {
        auto *row = new QWidget(kiosk);
        QHBoxLayout *rowLayout = flatRow(row);
        box->setParent(row);
        rowLayout->addWidget(box);
        rowLayout->addStretch(1);
        layout->addWidget(row);
        return box;
    };
    const EventSettings s = settings();
    // The upper bound set here is just the starting one; renderKiosk() sets it again whenever the
    // settings change, because it follows the maximum below.
    m_ui.copies = stepper(new StudioStepper(
        [](qint64 v) {
            return QStringLiteral("Số bản in mặc định trên màn hình khách: ") + QString::number(v) + QStringLiteral(" bản");
        },
        m_store.setting(&EventSettings::copies), edited(), 1, copiesLimit(s)));
    // The maximum lowers the default copies with it, in one change saved at once.
    const Binding<qint64> maxCopies{[this] { return settings().maxCopies; },
                                    [this](const qint64 &v) {
                                        // Setting the value that is already stored writes nothing,
                                        // which spares a needless save and change signal. Reading
                                        // settings() again for the write keeps the other fields
                                        // current.
                                        if (settings().maxCopies != v)
                                            writeSettings(M::withMaxCopies(settings(), v));
                                    }};
    m_ui.maxCopies = stepper(new StudioStepper(
        [](qint64 v) {
            return QStringLiteral("Giới hạn số bản in tối đa khách được chọn: ") + QString::number(v) + QStringLiteral(" bản");
        },
        maxCopies, edited(), 1, M::maxCopiesLimit));
    m_ui.copiesLabel = m_ui.copies->label();
    m_ui.maxCopiesLabel = m_ui.maxCopies->label();
    m_ui.cloudNote = new QWidget(kiosk);
    QVBoxLayout *cloud = column(m_ui.cloudNote, 4);
    cloud->addWidget(symbolRow(QStringLiteral("lock.shield"), Theme::green(),
                               StudioText::label(QStringLiteral("Tải ảnh an toàn bằng tài khoản Nuvo"), StudioFont::system(13, QFont::DemiBold), Theme::ink(), true, nullptr),
                               m_ui.cloudNote));
    cloud->addWidget(StudioText::label(QStringLiteral("Ảnh tự tải vào album đã chọn. Khi mất mạng, ảnh được giữ trên máy và thử lại khi "
                                         "có kết nối."), StudioFont::system(12), Theme::muted(), true, m_ui.cloudNote));
    layout->addWidget(m_ui.cloudNote);
    outer->addWidget(kiosk);
    outer->addWidget(divider(content));

    auto *tests = new QWidget(content);
    QVBoxLayout *testsLayout = column(tests, 12);
    auto *testsHeader = new QWidget(tests);
    QHBoxLayout *testsHeaderLayout = flatRow(testsHeader);
    testsHeaderLayout->addWidget(symbolRow(QStringLiteral("printer.dotmatrix.fill"), Theme::ink(),
                                           StudioText::label(QStringLiteral("Kiểm tra bản in thực tế"), StudioFont::system(13, QFont::Bold), Theme::ink(), true, nullptr),
                                           testsHeader));
    testsHeaderLayout->addStretch(1);
    m_ui.printQueue = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("Hàng đợi in"),
                                                                     QStringLiteral("list.bullet.rectangle")},
                                       testsHeader);
    connect(m_ui.printQueue, &StyledButton::clicked, this, [this] { openQueue(); });
    testsHeaderLayout->addWidget(m_ui.printQueue);
    testsLayout->addWidget(testsHeader);
    testsLayout->addWidget(StudioText::label(QStringLiteral("In thử trước sự kiện để kiểm tra màu sắc, độ nét và độ canh lề trên giấy in "
                                               "thật."), StudioFont::system(12), Theme::muted(), true, tests));
    auto *buttons = new QWidget(tests);
    QHBoxLayout *buttonsLayout = flatRow(buttons, 12);
    m_ui.testSilent = new StyledButton(PrimaryStyle{}, ButtonLabel{QString(), QStringLiteral("play.fill")}, buttons);
    m_ui.testDialog = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("In thử có Hộp thoại…"),
                                                                     QStringLiteral("slider.horizontal.3")},
                                       buttons);
    m_ui.testPreview = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("Xem trước (Preview)…"),
                                                                      QStringLiteral("eye.fill")},
                                        buttons);
    // Both test buttons share one method: false prints without asking, true opens the print dialog
    // first.
    connect(m_ui.testSilent, &StyledButton::clicked, this, [this] { testPrintCurrentPaper(false); });
    connect(m_ui.testDialog, &StyledButton::clicked, this, [this] { testPrintCurrentPaper(true); });
    // The preview reads the loaded paper at the time of the click. It sends no print job and books
    // no sheets, which is why renderKiosk() leaves this button enabled during a print.
    connect(m_ui.testPreview, &StyledButton::clicked, this, [this] { openInPreview(settings().defaultPaper); });
    buttonsLayout->addWidget(m_ui.testSilent);
    buttonsLayout->addWidget(m_ui.testDialog);
    buttonsLayout->addWidget(m_ui.testPreview);
    buttonsLayout->addStretch(1);
    testsLayout->addWidget(buttons);
    outer->addWidget(tests);
    return new Card(content);
}

// Updates the kiosk card and, in addition, the buttons of the other cards that start a print.
// setPrinting() relies on this and calls nothing else to lock and release them.
void PrinterSettingsView::renderKiosk()
{
    const EventSettings s = settings();
    m_ui.counterRow->setVisible(s.trackPaper);
    m_ui.trackingText->setText(
        s.trackPaper ? QStringLiteral("Mỗi lệnh in gửi đi trừ đúng số tờ của lệnh đó. Còn dưới 12 tờ thì màn hình khách báo "
                                      "sắp hết; về 0 thì chặn in và mời khách gọi nhân viên. Máy in không báo được lượng "
                                      "giấy thật nên con số này do anh nạp tay sau mỗi lần thay giấy.")
                     : QStringLiteral("Đang tắt: app không đếm giấy, khách in được đến khi máy hết giấy thật."));
    // Follows the stored maximum: once that is lowered, the default copies can no longer be
    // stepped above it.
    m_ui.copies->setRange(1, copiesLimit(s));
    m_ui.cloudNote->setVisible(RezarStore::isNuvoGateway(s.cloudURL));
    m_ui.testSilent->setLabel({QStringLiteral("In thử ngay (") + s.defaultPaper.shortTitle() + QLatin1Char(')'),
                               QStringLiteral("play.fill")});
    // The strip test sits in the second card and the ticket button in the first, so all three
    // cards must be built before this runs. Only one print is let through at a time, and these
    // four are the ways to start one.
    for (StyledButton *button : {m_ui.testSilent, m_ui.testDialog, m_ui.testStrip, m_ui.saveTicket})
        button->setEnabled(!m_printRunning);
}

// Brings every part in line with the current settings and the members last read. It only displays:
// it does not search for devices or reread the preset list, which is the task of
// refreshPrintersAndPresets().
void PrinterSettingsView::render()
{
    renderPrinters();
    renderPresets();
    renderPaper();
    renderNudge();
    renderKiosk();
}

// Sets the flag that the print coroutines test on entry and updates the buttons to match. The flag
// is what counts: disabling the buttons merely shows it, and a call that still arrives returns at
// once.
void PrinterSettingsView::setPrinting(bool printing)
{
    m_printRunning = printing;
    renderKiosk();
}

// ---- Operations

FrameTemplate PrinterSettingsView::sampleFrame(Paper paper) const
{
    return M::sampleFrame(m_store.currentEvent().templates, paper);
}

void PrinterSettingsView::deleteSavedSystemPrintConfig()
{
    // The failure is kept while the page refreshes and reported afterwards. The refresh runs in
    // either case, so the badge and the delete button reflect what is really left in the storage
    // root.
    const std::optional<QString> failure = PrintService::deleteSavedSystemPrintInfo(m_store.root());
    refreshPrintersAndPresets(true);
    if (failure)
        m_store.setError(QStringLiteral("Chưa xóa được cài đặt in đã lưu: ") + *failure);
    else
        m_store.setNotice(QStringLiteral("Đã xóa cài đặt in hệ thống đã lưu. Máy sẽ quay về cấu hình in thông thường."));
}

void PrinterSettingsView::deleteCustomPreset()
{
    const QString printer = activePrinter();
    // Checks the file again, since the menu entry reflects the last rendering and the file may
    // have disappeared since. In that case nothing is removed and no message appears.
    if (!hasCustomPreset())
        return;
    const std::optional<QString> failure = M::removeCustomPreset(m_store.root(), printer);
    m_presetStatusRefresh = QUuid::createUuid();
    renderPresets();
    if (failure)
        m_store.setError(QStringLiteral("Chưa xóa được preset tùy chỉnh: ") + *failure);
    else
        m_store.setNotice(QStringLiteral("Đã xóa cấu hình preset tùy chỉnh của ") + printer + QStringLiteral("."));
}

void PrinterSettingsView::openInPreview(Paper paper)
{
    const QImage image = M::sampleImage(sampleFrame(paper), paper, QStringLiteral("BẢN IN THỬ • "));
    // The callback leads to open(), so the image is shown by the injected opener if there is one
    // and by the desktop otherwise.
    PrintService::openInPreview(image, paper, [this](const QUrl &url) { open(url); });
    m_store.setNotice(QStringLiteral("Đã mở ảnh mẫu ") + paper.shortTitle()
                      + QStringLiteral(" trong trình xem ảnh. Nhấn Ctrl+P để mở hộp thoại in của trình xem ảnh."));
}

// Prints a sample through the system dialog and saves the chosen setup as the ticket for later
// prints. Before the wait it takes everything it needs from the page: the store pointer, the
// settings, the image and the alive flag. Afterwards the store is updated whether or not the page
// still exists, whereas the page's own members are touched only behind *alive.
QCoro::Task<void> PrinterSettingsView::openSystemPrintDialogAndSave()
{
    if (m_printRunning)
        co_return;
    RezarStore *store = &m_store;
    // The paper check is made here because configureAndSaveSystemPrint() is not given the
    // remaining count, unlike printPhoto() in printSample(). An empty optional does not block; a
    // count of 0 does, and a count of 1 suffices for the one sheet.
    if (const std::optional<qint64> left = store->paperLeft(); left && *left < 1) {
        store->setError(QStringLiteral("Đã hết giấy theo bộ đếm. Nạp giấy và cập nhật số tờ trước khi in bản cấu hình."));
        co_return;
    }
    const EventSettings s = settings();
    const Paper paper = s.defaultPaper;
    const FrameTemplate frame = sampleFrame(paper);
    const QImage image = M::sampleImage(frame, paper, QStringLiteral("CÀI ĐẶT HỆ THỐNG • "));
    const std::shared_ptr<bool> alive = m_alive;
    setPrinting(true);
    // The task is kept in a named local, so it stays in the coroutine frame for the whole wait.
    auto configuring = m_printing.printService().configureAndSaveSystemPrint(image, paper, s, store->root());
    const SystemPrintConfiguration result = co_await configuring;
    if (*alive)
        setPrinting(false);
    // Without a saved setup no sheet is booked, the settings stay as they were, and the user just
    // sees the service's message.
    if (!result.saved) {
        store->setNotice(result.message);
        co_return;
    }
    store->consumePaper(1);
    if (result.metadata) {
        // Reads the settings again instead of reusing s, which dates from before the dialog.
        // Writing s back would undo edits made while it was open and could restore the paper
        // counter to its value before the sheet was booked.
        EventSettings changed = store->currentEvent().settings;
        // An empty name means there is nothing to take over, so the stored printer or preset
        // remains. Assigning it regardless would switch the event to automatic selection or to the
        // driver's defaults.
        if (!result.metadata->printerName.isEmpty())
            changed.primaryPrinter = result.metadata->printerName;
        if (!result.metadata->presetName.isEmpty())
            changed.selectedPrintPreset = result.metadata->presetName;
        store->setEventField(&RezarEvent::settings, changed);
    }
    if (*alive)
        refreshPrintersAndPresets(true);
    store->setNotice(result.message);
}

// Prints one sample and returns its plan, or nothing if it failed or was cancelled. It does not
// test m_printRunning itself, so callers have to; since a QCoro task starts running at the call,
// the flag is already set before the caller begins to wait.
QCoro::Task<std::optional<PrintPlan>> PrinterSettingsView::printSample(Paper paper, QString prefix, bool dialog)
{
    RezarStore *store = &m_store;
    const EventSettings s = settings();
    const QImage image = M::sampleImage(sampleFrame(paper), paper, prefix);
    const std::shared_ptr<bool> alive = m_alive;
    setPrinting(true);
    std::optional<PrintPlan> plan;
    std::optional<QString> failure;
    try {
        // One copy is requested, with the settings as they were at the start, so edits made during
        // the print do not reach this job. The remaining paper count goes along as the last
        // argument, and a refusal arrives as a CoreError.
        auto printing = m_printing.printService().printPhoto(image, paper, 1, s, store->root(), dialog, store->paperLeft());
        plan = co_await printing;
    } catch (const CoreError &e) {
        // The description is only stored here and reported after the page has been released from
        // its printing state. A cancellation leaves both plan and failure empty, so it ends
        // without any message.
        failure = e.errorDescription();
    } catch (const Async::Cancelled &) {
    }
    if (*alive)
        setPrinting(false);
    if (failure)
        store->setError(*failure);
    // Booked here, once, whether or not the page is still shown.
    if (plan)
        store->consumePaper(plan->sheets);
    co_return plan;
}

QCoro::Task<void> PrinterSettingsView::test(Paper paper)
{
    if (m_printRunning)
        co_return;
    RezarStore *store = &m_store;
    const std::shared_ptr<bool> alive = m_alive;
    auto printing = printSample(paper, QStringLiteral("BẢN IN THỬ • "), true);
    const std::optional<PrintPlan> plan = co_await printing;
    // The reason was already reported by printSample(), or the user cancelled, so a missing plan
    // needs no further message.
    if (!plan)
        co_return;
    store->setNotice(QStringLiteral("Đã gửi bản thử ") + paper.shortTitle() + QStringLiteral(" đến ") + plan->printer
                     + QStringLiteral(". Kiểm tra khổ giấy và đường cắt trên bản in mẫu."));
    if (*alive)
        m_presetStatusRefresh = QUuid::createUuid();
}

QCoro::Task<void> PrinterSettingsView::testPrintCurrentPaper(bool dialog)
{
    if (m_printRunning)
        co_return;
    RezarStore *store = &m_store;
    const std::shared_ptr<bool> alive = m_alive;
    // Fixed before the wait, so the notice names the paper that was printed even if the setting is
    // changed while the job runs.
    const Paper paper = settings().defaultPaper;
    auto printing = printSample(paper,
                                dialog ? QStringLiteral("BẢN IN THỬ (HỘP THOẠI) • ") : QStringLiteral("BẢN IN THỬ (IN NGẦM) • "),
                                dialog);
    const std::optional<PrintPlan> plan = co_await printing;
    if (!plan)
        co_return;
    // Names the printer from the plan, the one the job was sent to, and not the one currently
    // selected on the page. It goes through the store pointer and therefore appears even after the
    // page has been closed.
    store->setNotice(QStringLiteral("Đã gửi bản in thử ") + paper.shortTitle() + QStringLiteral(" tới ") + plan->printer
                     + QStringLiteral(" (") + (dialog ? QStringLiteral("qua hộp thoại in") : QStringLiteral("ngầm tự động"))
                     + QStringLiteral(")."));
    if (dialog && *alive)
        m_presetStatusRefresh = QUuid::createUuid();
}
