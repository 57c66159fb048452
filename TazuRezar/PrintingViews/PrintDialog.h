#pragma once
// The booth's print dialog, the PrintPanel of every print shown to the operator: the
// printer (the print queues with their ready mark), the paper (the driver's PageSize
// choices or the IPP printer's media), the orientation, the driver's options as its PPD
// groups them (an IPP printer: its supported job attributes), the page "Xem trước" and a
// live preview of the print page, drawn again on every change. There is no copies
// control: the print plan decides the sheets. "In" hands back the queue, paper,
// orientation, options and the five layout values; "Hủy" hands back nothing.
//
// What a queue offers is read on the printing worker while the dialog stays live.

#include "Printing/CupsDriver.h"
#include "PrintingViews/PrintAccessory.h"
#include "Printing/PrintPanel.h"
#include "Printing/PrinterDiscovery.h"

#include "RezarCore/Async.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// What the dialog lists for one queue.
struct PrinterChoices {
    Cups::DriverInfo driver;
    QList<Cups::DriverOptionGroup> groups;
};
using PrinterChoicesReader = std::function<PrinterChoices(const QString &queue)>;
// Reads the queue's driver papers and options (blocking: the printing worker).
PrinterChoices readPrinterChoices(const QString &queue);

// The print page drawn at the size of the widget, turned for landscape.
class PrintPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PrintPreviewView(QWidget *parent = nullptr);
    void show(const PrintCanvas *canvas, bool landscape);
    // How often the page was drawn (every change draws it again).
    int renders() const { return m_renders; }
    QImage page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void redraw();
    const PrintCanvas *m_canvas = nullptr;
    bool m_landscape = false;
    QImage m_page;
    int m_renders = 0;
};

class PrintDialogWindow : public QDialog {
    Q_OBJECT
public:
    // `worker` absent: the queues are read on the spot (tests of the layout only).
    PrintDialogWindow(const PrintPanelRequest &request, QList<PrinterDevice> devices, Async::SerialQueue *worker,
                      PrinterChoicesReader reader, QWidget *parent = nullptr);
    ~PrintDialogWindow() override;

    // The answer of "In" with the dialog's current choices.
    PrintPanelResult result() const;
    bool isLoading() const { return m_loading; }

    QComboBox *printerBox() const { return m_printer; }
    QComboBox *paperBox() const { return m_paper; }
    QComboBox *orientationBox() const { return m_orientation; }
    QTabWidget *tabs() const { return m_tabs; }
    PreviewPrintAccessoryViewController *accessory() const { return m_accessory; }
    PrintPreviewView *preview() const { return m_preview; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *summaryLabel() const { return m_summary; }
    // The editor of one driver option (a QComboBox or a QCheckBox), or nullptr.
    QWidget *optionEditor(const QString &key) const { return m_editors.value(key); }
    // Chooses a value of an option as the operator would.
    void chooseOption(const QString &key, const QString &code);
    const QList<Cups::DriverOptionGroup> &optionGroups() const { return m_choices.groups; }

    // A device as the list shows it: the ready mark, a space and the name.
    static QString deviceTitle(const PrinterDevice &device);

Q_SIGNALS:
    // The queue's papers and options are shown.
    void choicesLoaded();

private:
    void loadPrinter(const QString &queue);
    void applyChoices(const QString &queue, quint64 generation, const PrinterChoices &choices);
    void rebuildOptions();
    void paperChosen();
    void refreshPreview();
    void refreshSummary();
    friend QCoro::Task<void> loadPrinterChoices(Async::SerialQueue &, PrinterChoicesReader, QString,
                                                QPointer<PrintDialogWindow>, quint64);

    PrintPanelRequest m_request;
    Async::SerialQueue *m_worker;
    PrinterChoicesReader m_reader;
    PrinterChoices m_choices;
    QString m_loadedQueue;
    PrintOptions m_values; // the options set for the loaded queue
    quint64 m_generation = 0;
    bool m_loading = false;
    std::unique_ptr<PrintCanvas> m_canvas;

    QComboBox *m_printer;
    QComboBox *m_paper;
    QComboBox *m_orientation;
    QTabWidget *m_tabs;
    QWidget *m_optionsPage;
    QVBoxLayout *m_optionsLayout;
    QLabel *m_loadingLabel;
    PreviewPrintAccessoryViewController *m_accessory;
    PrintPreviewView *m_preview;
    QLabel *m_summary;
    QPushButton *m_print;
    QPushButton *m_cancel;
    QHash<QString, QWidget *> m_editors;
};

class PrintDialog final : public PrintPanel {
public:
    PrintDialog(PrinterDiscovery &discovery, Async::SerialQueue &worker, QWidget *parent = nullptr,
                PrinterChoicesReader reader = readPrinterChoices);
    std::optional<PrintPanelResult> run(const PrintPanelRequest &request) override;

private:
    PrinterDiscovery &m_discovery;
    Async::SerialQueue &m_worker;
    QWidget *m_parent;
    PrinterChoicesReader m_reader;
};
