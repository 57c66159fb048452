/*
 * Runs the operator's print dialog and turns the final choices into a PrintPanelResult.
 * PrintDialog::run opens a PrintDialogWindow, whose constructor builds the widgets and starts
 * loading the requested queue. Loading runs from loadPrinter through the reader, on the worker if
 * there is one, to applyChoices, which fills the paper list, rebuilds the option editors and
 * refits the canvas. The window owns the PrintCanvas while PrintPreviewView keeps only a bare
 * pointer to it, so a replaced canvas has to be handed over again through refreshPreview. A
 * generation counter ties each finished read to the printer choice that started it.
 */
#include "PrintingViews/PrintDialog.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

PrinterChoices readPrinterChoices(const QString &queue)
{
    return {Cups::readDriver(queue), Cups::readDriverOptions(queue)};
}

// ---- Preview

PrintPreviewView::PrintPreviewView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(300, 360);
}

// Keeps the pointer without owning the canvas. It is read again on each resize, so the caller must
// keep the canvas alive or call show with its successor. A null canvas leaves the preview blank.
void PrintPreviewView::show(const PrintCanvas *canvas, bool landscape)
{
    m_canvas = canvas;
    m_landscape = landscape;
    redraw();
}

void PrintPreviewView::redraw()
{
    // Dropping the old image first means a missing or zero-sized canvas leaves a null page, which
    // paintEvent takes as nothing to draw. The size check also guards the divisions below.
    m_page = QImage();
    if (m_canvas && m_canvas->size().width() > 0 && m_canvas->size().height() > 0) {
        QSizeF page = m_canvas->size();
        if (m_landscape)
            page.transpose();
        // The 24 pixels leave a 12-pixel border on each side. With a 300 × 360 widget and a 288 ×
        // 432 page, the ratios are 276/288 = 0.96 and 336/432 = 0.78, so the height decides.
        const double fit = std::min((width() - 24) / page.width(), (height() - 24) / page.height());
        // The resolution follows the fit: 0.78 of 72 is 56 at a pixel ratio of 1, and twice that
        // on a screen with ratio 2. The floor of 8 keeps it positive when the widget is smaller
        // than its border.
        m_page = m_canvas->render(std::max(8.0, 72.0 * fit * devicePixelRatioF()));
        if (m_landscape)
            m_page = m_page.transformed(QTransform().rotate(-90));
        // Set after the rotation, so that paintEvent gets the page size in widget units from
        // deviceIndependentSize and centres it correctly on dense screens.
        m_page.setDevicePixelRatio(devicePixelRatioF());
        ++m_renders;
    }
    update();
}

void PrintPreviewView::resizeEvent(QResizeEvent *)
{
    redraw();
}

// Draws the finished image only. Rendering stays in redraw, so a plain repaint costs no new render
// and leaves the count alone.
void PrintPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::withOpacity(Theme::line(), 0.5));
    if (m_page.isNull())
        return;
    const QSizeF size = m_page.deviceIndependentSize();
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.fillRect(target.translated(2, 3), QColor(0, 0, 0, 40));
    p.drawImage(target, m_page);
    p.setPen(QPen(Theme::line(), 1));
    p.drawRect(target);
}

// ---- Dialog

QString PrintDialogWindow::deviceTitle(const PrinterDevice &device)
{
    return (device.isOnline ? QStringLiteral("🟢") : QStringLiteral("⚪")) + QLatin1Char(' ') + device.name;
}

PrintDialogWindow::PrintDialogWindow(const PrintPanelRequest &request, QList<PrinterDevice> devices,
                                     Async::SerialQueue *worker, PrinterChoicesReader reader, QWidget *parent)
    : QDialog(parent), m_request(request), m_worker(worker), m_reader(std::move(reader))
{
    setWindowTitle(QStringLiteral("In"));
    setModal(true);
    resize(980, 640);

    // The dialog works on its own copy, so changes to the layout values do not reach the canvas
    // object of the request.
    if (request.canvas)
        m_canvas = std::make_unique<PrintCanvas>(*request.canvas);

    m_printer = new QComboBox(this);
    bool listed = false;
    for (const PrinterDevice &device : devices) {
        // The queue name goes along as item data because the visible title starts with the ready
        // mark. Lookups and loadPrinter use the data, not the title.
        m_printer->addItem(deviceTitle(device), device.name);
        listed = listed || device.name == request.printer;
    }
    // A requested printer that the device list lacks is still offered, at the top and marked as
    // not ready, so that the request's own queue can be selected.
    if (!listed && !request.printer.isEmpty())
        m_printer->insertItem(0, deviceTitle({request.printer, false, {}, false}), request.printer);
    m_printer->setCurrentIndex(std::max(0, m_printer->findData(request.printer)));
    m_paper = new QComboBox(this);
    m_orientation = new QComboBox(this);
    m_orientation->addItem(QStringLiteral("Dọc"), false);
    m_orientation->addItem(QStringLiteral("Ngang"), true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Máy in:"), m_printer);
    form->addRow(QStringLiteral("Khổ giấy:"), m_paper);
    form->addRow(QStringLiteral("Hướng giấy:"), m_orientation);

    m_tabs = new QTabWidget(this);
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidgetResizable(true);
    m_optionsPage = new QWidget(scroll);
    m_optionsLayout = new QVBoxLayout(m_optionsPage);
    m_loadingLabel = new QLabel(QStringLiteral("Đang đọc driver…"), m_optionsPage);
    m_optionsLayout->addWidget(m_loadingLabel);
    m_optionsLayout->addStretch(1);
    scroll->setWidget(m_optionsPage);
    m_tabs->addTab(scroll, QStringLiteral("Tùy chọn driver"));

    // Without a canvas the page starts from PrintLayout's own defaults.
    PrintLayout layout;
    if (request.canvas)
        layout = {request.canvas->autoRotate, request.canvas->scaleToFit, request.canvas->fillPaper,
                  request.canvas->scaleFactor, request.canvas->copiesPerPage};
    m_accessory = new PreviewPrintAccessoryViewController(layout.autoRotate, layout.scaleToFit, layout.fillPaper,
                                                          layout.scaleFactor, layout.copiesPerPage, m_tabs);
    // The values must reach the canvas before refreshPreview, which renders from it. Without a
    // canvas, the summary still follows the controls.
    m_accessory->onConfigurationChanged = [this](PreviewPrintAccessoryViewController &accessory) {
        if (m_canvas) {
            m_canvas->autoRotate = accessory.autoRotate();
            m_canvas->scaleToFit = accessory.scaleToFit();
            m_canvas->fillPaper = accessory.fillPaper();
            m_canvas->scaleFactor = accessory.scaleFactor();
            m_canvas->copiesPerPage = accessory.copiesPerPage();
        }
        refreshPreview();
        refreshSummary();
    };
    auto *accessoryPage = new QWidget(m_tabs);
    auto *accessoryLayout = new QVBoxLayout(accessoryPage);
    accessoryLayout->addWidget(m_accessory);
    accessoryLayout->addStretch(1);
    m_tabs->addTab(accessoryPage, m_accessory->windowTitle());

    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setFont(StudioFont::system(11));
    m_summary->setStyleSheet(QStringLiteral("color: #78645B"));

    m_cancel = new QPushButton(QStringLiteral("Hủy"), this);
    m_print = new QPushButton(QStringLiteral("In"), this);
    m_print->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_print);

    auto *side = new QVBoxLayout;
    side->addLayout(form);
    side->addWidget(m_tabs, 1);
    side->addWidget(m_summary);
    side->addLayout(buttons);

    m_preview = new PrintPreviewView(this);
    auto *main = new QHBoxLayout(this);
    main->addWidget(m_preview, 1);
    main->addLayout(side, 1);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    // QComboBox emits activated for the user's choices only, not for setCurrentIndex. Code can
    // therefore fill and preset these lists without starting another load or redraw.
    connect(m_printer, &QComboBox::activated, this, [this] { loadPrinter(m_printer->currentData().toString()); });
    connect(m_paper, &QComboBox::activated, this, [this] { paperChosen(); });
    connect(m_orientation, &QComboBox::activated, this, [this] { refreshPreview(); });

    refreshSummary();
    // Must come last: without a worker, applyChoices runs inside this call and uses the paper
    // list, the buttons, the options page and the preview. In that case choicesLoaded is also
    // emitted before a caller can connect to it.
    loadPrinter(request.printer);
}

PrintDialogWindow::~PrintDialogWindow() = default;

// Reads one queue on the worker and hands the outcome to the window. Reader, queue, window pointer
// and generation are taken by value so that they live in the coroutine across the wait; the worker
// is a reference and must outlive the read.
QCoro::Task<void> loadPrinterChoices(Async::SerialQueue &worker, PrinterChoicesReader reader, QString queue,
                                     QPointer<PrintDialogWindow> window, quint64 generation)
{
    PrinterChoices choices;
    try {
        auto reading = worker.run([reader, queue] { return reader(queue); });
        choices = co_await reading;
    } catch (...) {
        // Cancelled or failed: the dialog shows an empty driver.
    }
    // The dialog may have been destroyed during the read; the QPointer is then null and the result
    // is dropped.
    if (window)
        window->applyChoices(queue, generation, choices);
}

void PrintDialogWindow::loadPrinter(const QString &queue)
{
    // Each load takes a new number. If printer A starts load 1 and B starts load 2 before A is
    // read, A's late answer carries 1 and applyChoices ignores it.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Stays disabled until applyChoices finds at least one paper, so an answer cannot pair the new
    // printer with the former queue's paper.
    m_print->setEnabled(false);
    m_paper->setEnabled(false);
    if (!m_worker) {
        applyChoices(queue, generation, m_reader(queue));
        return;
    }
    // The returned task is not kept: QCoro starts a task at once and lets it run on when the Task
    // object goes away.
    loadPrinterChoices(*m_worker, m_reader, queue, QPointer<PrintDialogWindow>(this), generation);
}

void PrintDialogWindow::applyChoices(const QString &queue, quint64 generation, const PrinterChoices &choices)
{
    if (generation != m_generation)
        return; // a newer printer was chosen meanwhile
    m_choices = choices;
    m_loadedQueue = queue;
    m_loading = false;
    // The options asked for belong to the queue they were made for.
    m_values = queue == m_request.printer ? m_request.options : PrintOptions();

    m_paper->clear();
    for (const Cups::DriverPaper &paper : choices.driver.papers) {
        // Sizes are in points, 72 to the inch. A paper of 595 × 842 points gives 209.9 and 297.0,
        // shown as "210 × 297 mm".
        const double w = paper.size.width * 25.4 / 72, h = paper.size.height * 25.4 / 72;
        m_paper->addItem(paper.size.id + QStringLiteral(" · ") + QString::asprintf("%.0f × %.0f mm", w, h), paper.size.id);
    }
    // The requested paper name counts only on the requested queue. Otherwise, or when the driver
    // does not list it, the first paper is selected; with no papers the index is -1 and printing
    // stays disabled, as after a failed read.
    int index = m_paper->findData(queue == m_request.printer ? m_request.paperName : QString());
    m_paper->setCurrentIndex(index >= 0 ? index : (m_paper->count() ? 0 : -1));
    m_paper->setEnabled(m_paper->count() > 0);
    m_print->setEnabled(m_paper->count() > 0);
    rebuildOptions();
    paperChosen();
    Q_EMIT choicesLoaded();
}

void PrintDialogWindow::rebuildOptions()
{
    // Cleared first because the map holds bare pointers to editors inside the boxes deleted below.
    m_editors.clear();
    while (QLayoutItem *item = m_optionsLayout->takeAt(0)) {
        // The loading label is reused on later rebuilds and must survive. Stretches have no
        // widget, and takeAt passes ownership of the layout item to the caller, hence the delete.
        if (QWidget *w = item->widget(); w && w != m_loadingLabel)
            w->deleteLater();
        delete item;
    }
    if (m_choices.groups.isEmpty()) {
        m_loadingLabel->setText(m_loading ? QStringLiteral("Đang đọc driver…")
                                          : QStringLiteral("Driver không có tùy chọn nào khác."));
        m_optionsLayout->addWidget(m_loadingLabel);
        m_loadingLabel->show();
    } else {
        m_loadingLabel->hide();
    }
    for (const Cups::DriverOptionGroup &group : m_choices.groups) {
        auto *box = new QGroupBox(group.name, m_optionsPage);
        auto *form = new QFormLayout(box);
        for (const Cups::DriverOption &option : group.options) {
            const QString current = printOption(m_values, option.key).value_or(option.defaultChoice);
            if (option.boolean) {
                auto *check = new QCheckBox(option.text, box);
                check->setChecked(current.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
                connect(check, &QCheckBox::clicked, this, [this, option](bool on) {
                    QString code = on ? QStringLiteral("True") : QStringLiteral("False");
                    // Takes the driver's own spelling of the code, such as "true" for "True",
                    // because result compares it with the default choice case-sensitively.
                    for (const Cups::DriverChoice &choice : option.choices)
                        if (choice.code.compare(code, Qt::CaseInsensitive) == 0)
                            code = choice.code;
                    chooseOption(option.key, code);
                });
                form->addRow(check);
                m_editors.insert(option.key, check);
            } else {
                auto *combo = new QComboBox(box);
                for (const Cups::DriverChoice &choice : option.choices)
                    combo->addItem(choice.text, choice.code);
                combo->setCurrentIndex(std::max(0, combo->findData(current)));
                connect(combo, &QComboBox::activated, this,
                        [this, combo, key = option.key] { chooseOption(key, combo->currentData().toString()); });
                auto *label = new QLabel(option.text + QLatin1Char(':'), box);
                label->setTextFormat(Qt::PlainText);
                form->addRow(label, combo);
                m_editors.insert(option.key, combo);
            }
        }
        m_optionsLayout->addWidget(box);
    }
    m_optionsLayout->addStretch(1);
}

// Stores the value, then brings the editor into line, so it serves both the editors and direct
// callers. Setting the index or the check mark from code emits neither activated nor clicked, so
// the call does not come back here.
void PrintDialogWindow::chooseOption(const QString &key, const QString &code)
{
    setPrintOption(m_values, key, code);
    if (auto *combo = qobject_cast<QComboBox *>(m_editors.value(key)))
        combo->setCurrentIndex(std::max(0, combo->findData(code)));
    else if (auto *check = qobject_cast<QCheckBox *>(m_editors.value(key)))
        check->setChecked(code.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    refreshPreview();
}

void PrintDialogWindow::paperChosen()
{
    const QString id = m_paper->currentData().toString();
    for (const Cups::DriverPaper &paper : m_choices.driver.papers) {
        if (paper.size.id != id || !m_canvas)
            continue;
        // Page size and printable area come from the paper; image, inset, offset and layout values
        // carry over. The new canvas is built completely before the assignment destroys the old
        // one, and refreshPreview then replaces the preview's pointer.
        m_canvas = std::make_unique<PrintCanvas>(
            m_canvas->image(), QSizeF(paper.page.width, paper.page.height), paper.printable, m_canvas->inset(),
            m_canvas->offset(), m_canvas->autoRotate, m_canvas->scaleToFit, m_canvas->fillPaper,
            m_canvas->scaleFactor, m_canvas->copiesPerPage);
    }
    refreshPreview();
}

void PrintDialogWindow::refreshPreview()
{
    m_preview->show(m_canvas.get(), m_orientation->currentData().toBool());
}

void PrintDialogWindow::refreshSummary()
{
    QStringList parts;
    for (const auto &[name, description] : m_accessory->localizedSummaryItems())
        parts.append(name + QStringLiteral(": ") + description);
    m_summary->setText(parts.join(QStringLiteral(" • ")));
}

// Uses the loaded queue, not the box's current entry, so the name matches the papers and options
// shown.
PrintPanelResult PrintDialogWindow::result() const
{
    PrintPanelResult result;
    result.printer = m_loadedQueue;
    result.paperName = m_paper->currentData().toString();
    result.landscape = m_orientation->currentData().toBool();
    // The options asked for, then every option the operator moved off its default.
    result.options = m_loadedQueue == m_request.printer ? m_request.options : PrintOptions();
    for (const Cups::DriverOptionGroup &group : m_choices.groups) {
        for (const Cups::DriverOption &option : group.options) {
            const std::optional<QString> chosen = printOption(m_values, option.key);
            // A value equal to the default is written only if the request already set that option.
            // If the default is A and the request said B, going back to A must overwrite B;
            // without a requested value, A is left out.
            if (chosen && (*chosen != option.defaultChoice || printOption(result.options, option.key)))
                setPrintOption(result.options, option.key, *chosen);
        }
    }
    result.layout = m_accessory->layout();
    return result;
}

// ---- The panel

PrintDialog::PrintDialog(PrinterDiscovery &discovery, Async::SerialQueue &worker, QWidget *parent,
                         PrinterChoicesReader reader)
    : m_discovery(discovery), m_worker(worker), m_parent(parent), m_reader(std::move(reader))
{
}

// Blocks in the dialog's own event loop until it closes. Cancelling, or closing while a queue is
// still being read, gives nullopt.
std::optional<PrintPanelResult> PrintDialog::run(const PrintPanelRequest &request)
{
    PrintDialogWindow window(request, m_discovery.snapshot(false), &m_worker, m_reader, m_parent);
    if (window.exec() != QDialog::Accepted || window.isLoading())
        return std::nullopt;
    return window.result();
}
