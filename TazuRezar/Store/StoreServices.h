#pragma once
// What the store asks of the subsystems built on top of it (printing, imaging, sharing,
// the slideshow window, file panels, the desktop). The application fills these in when
// it creates the store; a service left empty does nothing (or answers "none").

#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/ModelsPaper.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The slideshow window of the current event, owned by the store while it exists.
class SlideshowWindow {
public:
    virtual ~SlideshowWindow() = default;
    // Shows the window again when it was closed, brings it to the front and makes it the
    // key window.
    virtual void present() = 0;
    virtual void close() = 0;
};

struct StoreServices {
    // What a print job used.
    using PrintPlan = ::PrintPlan;

    // Printing. `printPhoto` prints on the GUI thread's event loop and calls `done` there
    // once: with the plan when the job was accepted, with neither plan nor error when the
    // operator cancelled the print panel, or with the error's sentence.
    using PrintCompletion = std::function<void(std::optional<PrintPlan> plan, std::optional<QString> error)>;
    std::function<void(const QImage &image, Paper paper, qint64 copies, const EventSettings &settings,
                       const QString &root, bool dialog, std::optional<qint64> availableSheets, PrintCompletion done)>
        printPhoto;
    std::function<QString(const EventSettings &)> primaryPrinter;
    std::function<QString(Paper, const EventSettings &)> printerForPaper;
    // Whether the driver of `printer` can print `paper` (or the pair sheet of paired strips).
    std::function<bool(const QString &printer, Paper paper, bool pairStrips, Paper pairSheet)> printerSupports;
    // The settings with their papers switched to choices the two printers support.
    std::function<EventSettings(const EventSettings &, const QString &primaryPrinter, const QString &stripPrinter)>
        reconcilePapers;
    std::function<bool(Paper, const EventSettings &, bool stripUsesPrimaryPrinter)> loadedPaperAllows;
    std::function<int()> installedPrinterCount;

    // Imaging: the 1200 × 1800 table standee of an event's album address.
    std::function<QImage(const RezarEvent &, const QString &url)> generateEventStandee;

    // Sharing and cloud.
    std::function<void()> syncLocalSharing;
    // Starts the background sharing services (a call while they run does nothing).
    std::function<void()> startSharingServices;
    std::function<void()> stopSharingServices;
    // Refreshes the account's cloud events (`nuvoAlbums`); `done` runs on the GUI thread
    // with the error text, none on success. A call during a refresh joins that refresh.
    std::function<void(std::function<void(std::optional<QString> error)> done)> fetchNuvoEvents;
    std::function<void()> cancelAlbumRefresh;
    // Creates or links the album; `done` runs on the GUI thread with the success flag, an
    // optional error text and an optional gallery address.
    std::function<void(const QString &name, const QString &slug, const std::optional<QString> &eventToken,
                       std::function<void(bool ok, std::optional<QString> error, std::optional<QString> url)> done)>
        syncEventToNuvo;

    // Windows and panels.
    std::function<std::unique_ptr<SlideshowWindow>()> makeSlideshowWindow;
    // Each panel is modal and answers the chosen path, or none when it was cancelled.
    std::function<std::optional<QString>()> chooseFolder;      // folders only, may create folders
    std::function<std::optional<QString>()> chooseImageFile;   // PNG, JPEG, HEIC, TIFF
    // A file to write, proposed as `proposedName`; `filter` is a name filter such as
    // "Video MPEG-4 (*.mp4)".
    std::function<std::optional<QString>(const QString &proposedName, const QString &filter)> chooseSaveFile;
    // An existing file matching the name filter `filter`.
    std::function<std::optional<QString>(const QString &filter)> chooseOpenFile;
    std::function<void(const QUrl &)> openURL;                 // the default web browser (http and https only)
    std::function<void(const QString &)> openFolder;           // the file browser
    std::function<void(const QString &)> openFile;             // a regular file, with its default application
};
