#pragma once
// The operator's printers page: the primary and strip printers of the current event with
// their state, the driver links, the print presets and the saved system print ticket (card
// one), the loaded paper, borderless printing, strip pairing and the fine-tune nudge (card
// two), the kiosk's paper counter, automatic printing and copies, and the test prints (card
// three). Every setting is a field of the current event, edited by a bound editor of the
// UI kit over the store's setting binding (saved with the store's editor saves); the
// counter buttons, the maximum copies and the nudge reset change the event and save at
// once. The editors show the stored values again after every library change.
//
// The page is created anew each time it is opened; its own state starts fresh. GUI thread.
// Prints run as coroutines, so the page stays live; while one runs the print buttons are
// disabled.

#include "Printing/PrintingServices.h"
#include "Settings/PrinterSettingsModel.h"

#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QVBoxLayout;
class Pill;
class RezarStore;
class StripCuttingPreview;
class StudioBoundCheckBox;
class StudioPicker;
class StudioRefresh;
class StudioSlider;
class StudioStepper;
class StyledButton;

class PrinterSettingsView : public QWidget {
    Q_OBJECT
public:
    // Opens a link, an application's address or a folder (the desktop's handler unless a
    // test gives its own).
    using Opener = std::function<void(const QUrl &)>;

    PrinterSettingsView(RezarStore &store, PrintingSystem &printing, Opener opener = {}, QWidget *parent = nullptr);
    ~PrinterSettingsView() override;

    // ---- Page state
    const QList<PrinterDevice> &printerDevices() const { return m_printerDevices; }
    const QStringList &availablePresets() const { return m_availablePresets; }
    QUuid presetStatusRefresh() const { return m_presetStatusRefresh; }
    const std::optional<SavedSystemPrintMetadata> &savedSystemMetadata() const { return m_savedSystemMetadata; }
    bool hasSavedSystemConfig() const { return m_hasSavedSystemConfig; }
    bool showAdvancedNudge() const { return m_showAdvancedNudge; }
    void setShowAdvancedNudge(bool show);
    bool isPrinting() const { return m_printRunning; }

    QString activePrinter() const;
    std::optional<PrinterDevice> activeDevice() const;
    PrinterPaperCatalog stripCatalog() const;
    bool hasCustomPreset() const;

    // ---- Operations
    void refreshPrintersAndPresets(bool force);
    QCoro::Task<void> openSystemPrintDialogAndSave();
    void deleteSavedSystemPrintConfig();
    void deleteCustomPreset();
    QCoro::Task<void> test(Paper paper);
    QCoro::Task<void> testPrintCurrentPaper(bool dialog);
    void openInPreview(Paper paper);
    FrameTemplate sampleFrame(Paper paper) const;

    // ---- Controls, for the workspace's tests
    struct Controls {
        StyledButton *rescan = nullptr;
        StudioPicker *primaryPicker = nullptr;
        StudioPicker *stripPicker = nullptr;
        Pill *statusPill = nullptr;
        QList<QLabel *> driverLinks;
        QLabel *savedBadge = nullptr;
        StudioPicker *presetPicker = nullptr;
        StyledButton *rereadPresets = nullptr;
        QWidget *presetDetailsBox = nullptr;
        QLabel *presetDetailsTitle = nullptr;
        QLabel *presetSavedDate = nullptr;
        QList<QLabel *> presetDetailCells;
        QWidget *plainPaperWarning = nullptr;
        QWidget *savedTicketLine = nullptr;
        QLabel *savedTicketText = nullptr;
        StyledButton *saveTicket = nullptr;
        StyledButton *deleteTicket = nullptr;
        StyledButton *utilities = nullptr;
        QMenu *utilitiesMenu = nullptr;
        // Card two
        StudioPicker *paperPicker = nullptr;
        QLabel *paperExplanation = nullptr;
        QLabel *familyText = nullptr;
        StudioBoundCheckBox *borderless = nullptr;
        QLabel *borderlessNote = nullptr;
        StudioBoundCheckBox *pairStrips = nullptr;
        QLabel *unpairedNote = nullptr;
        QWidget *pairSection = nullptr;
        StudioPicker *pairSheetPicker = nullptr;
        QWidget *sizingRow = nullptr;
        StudioPicker *sizingPicker = nullptr;
        StripCuttingPreview *cutting = nullptr;
        StyledButton *testStrip = nullptr;
        QLabel *sharedPrinterWarning = nullptr;
        QLabel *stripFamilyNote = nullptr;
        QCheckBox *nudgeToggle = nullptr;
        QLabel *nudgeLabel = nullptr;
        QWidget *nudgeContent = nullptr;
        QList<StudioSlider *> nudgeSliders; // inset, X, Y
        QList<QLabel *> nudgeValues;
        QWidget *nudgeWarning = nullptr;
        QLabel *nudgeWarningText = nullptr;
        StyledButton *nudgeReset = nullptr;
        // Card three
        StudioBoundCheckBox *trackPaper = nullptr;
        QWidget *counterRow = nullptr;
        QLabel *counterLabel = nullptr;
        StudioStepper *counter = nullptr;
        StyledButton *refill = nullptr;
        StyledButton *zero = nullptr;
        QLabel *trackingText = nullptr;
        StudioBoundCheckBox *autoPrint = nullptr;
        QLabel *copiesLabel = nullptr;
        StudioStepper *copies = nullptr;
        QLabel *maxCopiesLabel = nullptr;
        StudioStepper *maxCopies = nullptr;
        QWidget *cloudNote = nullptr;
        StyledButton *printQueue = nullptr;
        StyledButton *testSilent = nullptr;
        StyledButton *testDialog = nullptr;
        StyledButton *testPreview = nullptr;
    };
    const Controls &controls() const { return m_ui; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPrinterCard();
    QWidget *buildPaperCard();
    QWidget *buildKioskCard();
    void libraryChanged();
    void render();
    void renderPrinters();
    void renderPresets();
    void renderPaper();
    void renderNudge();
    void renderKiosk();
    void setPrinting(bool printing);
    // Prints the sample of a paper through printPhoto and books its sheets; the plan, or
    // none after a cancel or a failure (shown in the store's error).
    QCoro::Task<std::optional<PrintPlan>> printSample(Paper paper, QString prefix, bool dialog);
    void open(const QUrl &url);
    void openQueue();
    void openProfilesFolder();
    // The signal after which the page's bound editors show their values again.
    StudioRefresh edited() const;
    EventSettings settings() const;
    void writeSettings(const EventSettings &settings);

    RezarStore &m_store;
    PrintingSystem &m_printing;
    Opener m_opener;

    QList<PrinterDevice> m_printerDevices;
    QStringList m_availablePresets;
    QUuid m_presetStatusRefresh = QUuid::createUuid();
    std::optional<SavedSystemPrintMetadata> m_savedSystemMetadata;
    bool m_hasSavedSystemConfig = false;
    bool m_showAdvancedNudge = false;

    bool m_appeared = false;
    bool m_printRunning = false;
    bool m_rendering = false;
    QString m_seenPrimary;
    QString m_seenStrip;
    QUuid m_seenEvent;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Controls m_ui;
    QAction *m_deleteCustomPresetAction = nullptr;
};
