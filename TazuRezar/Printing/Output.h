#pragma once
// Printing a finished picture: PrintService turns one print image into one CUPS job on the
// right queue and paper, silently or through the print panel, after the printer, loaded
// paper, online and paper-counter checks, with the event's preset (an lpoptions instance of
// the queue) or the operator's saved system print ticket. Also the driver paper
// configuration, the saved ticket's configuration and the preview of a test image.
//
// GUI thread; every call into CUPS runs on the printing worker and is awaited. Failures are
// thrown as CoreError with the sentence the operator sees; a cancelled panel is no plan.

#include "Printing/CupsDriver.h"
#include "Printing/PrintCanvas.h"
#include "Printing/PrintPanel.h"
#include "Printing/PrintTicket.h"
#include "Printing/PrinterDiscovery.h"
#include "Printing/PrinterPaperService.h"

#include "RezarCore/Async.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>

#include <mutex>
#include <optional>

// One row of a preset's summary.
struct PresetDetail {
    QString label;
    QString value;
    QString icon;
    QString id() const { return label; }
    friend bool operator==(const PresetDetail &, const PresetDetail &) = default;
};

// Option key → choice code → the driver's text, for the option keys a summary names.
using PPDChoiceTable = QHash<QString, QHash<QString, QString>>;

struct SystemPrintConfiguration {
    bool saved = false;
    std::optional<SavedSystemPrintMetadata> metadata;
    QString message;
};

namespace PrintMessages {
QString noPrinter();
QString offline(const QString &printer);
QString sheetsLeft(qint64 available, qint64 needed);
QString savedTicketRefused();
QString queueRefused();
QString unsupportedPaper(Paper paper, const QString &printer);
QString noDriverPaper();
QString driverRefused(const QString &title);
QString sizeMismatch();
QString notAnswering();
} // namespace PrintMessages

class PrintService {
public:
    PrintService(Async::SerialQueue &worker, PrinterDiscovery &discovery, PrinterPaperService &papers,
                 PrintPanel *panel = nullptr);

    void setPanel(PrintPanel *panel) { m_panel = panel; }
    // How long the calls into CUPS of one print may take together (before the panel, and
    // again after it); waiting behind other calls on the worker counts.
    void setJobLimit(std::chrono::milliseconds limit) { m_jobLimit = limit; }

    // The one way a picture is printed. Returns the plan when the job was accepted, nothing
    // when the operator cancelled the panel.
    QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage image, Paper paper, qint64 copies, EventSettings settings,
                                                     QString root, bool dialog, std::optional<qint64> availableSheets);

    // The printer a print of `paper` would go to, when discovery reports it offline.
    std::optional<QString> offlinePrinterName(Paper paper, const EventSettings &settings);

    // ---- Driver paper (blocking: the printing worker)
    // Puts the driver paper for `paper` on the ticket, or throws CoreError.
    void configurePaper(PrintTicket &ticket, const QString &printer, Paper paper, bool pairStrips, bool borderless,
                        Paper paperSheet);
    // Switches the ticket to one paper of the queue's driver (PrinterPaperService::driver:
    // the read of its catalogue while the driver file is the same one, else read afresh);
    // false when the driver has no such paper.
    bool applyPMPaper(const QString &name, PrintTicket &ticket);

    // ---- Presets: lpoptions instances of the queues (blocking)
    static QStringList systemPresets(const QString &printer);
    static std::optional<PrintOptions> loadPresetSettings(const QString &presetName, const QString &printer);
    static void applyPreset(const QString &presetName, PrintTicket &ticket, const QString &printer);
    static void removeEpsonSessionMetadata(PrintTicket &ticket);
    PPDChoiceTable ppdChoices(const QString &printer);
    QList<PresetDetail> presetDetails(const QString &presetName, const QString &printer);
    static std::optional<QString> presetMediaCode(const QString &presetName, const QString &printer);

    // Pure pieces of the above.
    static QString printerKey(const QString &printer);
    static bool presetFileBelongs(const QString &printer, const QString &otherQueue);
    static QStringList sortedPresetNames(QStringList names);
    static PPDChoiceTable parsePPDChoices(const QString &text);
    static QList<PresetDetail> describePreset(const PrintOptions &settings, const PPDChoiceTable &choices);
    static bool isSkippedPresetKey(const QString &key);
    static bool isEpsonSessionKey(const QString &key);

    // ---- Saved system print ticket
    // Prints the sample through the panel and keeps the confirmed settings as the ticket.
    QCoro::Task<SystemPrintConfiguration> configureAndSaveSystemPrint(QImage image, Paper paper, EventSettings settings,
                                                                      QString root);
    // Writes both ticket files; the failure's description, or none.
    static std::optional<QString> saveSystemPrintInfo(const PrintTicket &ticket, const std::optional<PrintLayout> &layout,
                                                      const QString &presetName, const QString &root);
    // Removes both files; the description of a file that could not be removed, or none.
    static std::optional<QString> deleteSavedSystemPrintInfo(const QString &root);
    // Writes the image as "TAZU_REZAR_IN_THU_<paper>.jpg" in the program's private
    // temporary folder and opens it in the image viewer (`open`, by default the desktop's
    // handler). Returns the file written (empty when writing failed).
    static QString openInPreview(const QImage &image, Paper paper, const std::function<void(const QUrl &)> &open = {});

private:
    struct Prepared;
    Prepared prepare(const QImage &image, Paper paper, const PrintPlan &plan, const EventSettings &settings,
                     const QString &root, bool dialog);
    // The panel's answer on the ticket and the canvas; another queue or paper is read from
    // its driver again. False when that driver has no such paper.
    QCoro::Task<bool> takePanelAnswer(PrintTicket &ticket, PrintCanvas &canvas, PrintPanelResult answer);
    // Throws the offline message when the discovery lists `printer` as offline.
    QCoro::Task<void> requireOnline(QString printer);
    // The loaded-paper and offline checks again for a printer or paper chosen in the panel.
    QCoro::Task<void> checkPanelChoice(const PrintTicket &ticket, Paper planned, QString plannedPrinter,
                                       EventSettings settings);

    Async::SerialQueue &m_worker;
    PrinterDiscovery &m_discovery;
    PrinterPaperService &m_papers;
    PrintPanel *m_panel;
    std::chrono::milliseconds m_jobLimit = Cups::Limits().job;
    std::mutex m_ppdMutex;
    QHash<QString, PPDChoiceTable> m_ppdCache; // by printer model
};
