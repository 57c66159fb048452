#pragma once
// Everything an operator sets for one event: capture, guest screen, printing, welcome
// screen, sharing and cloud. Stored under "settings" in each event of the library.
//
// JSON: every field under its own name, written even at its default, the optional ones
// only when present. Reading is tolerant: a missing key or null keeps the default, a value
// of the wrong kind fails the whole read. The two secrets (`eventToken`, `ftpPassword`)
// are never written; they are read from an older file that still holds them, and the
// store keeps them in the keychain. The type enforces no ranges; the editing screens and
// the store's library check do.

#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsPaper.h"
#include "RezarCore/StripPairLayout.h"
#include "RezarCore/WelcomeCanvas.h"

#include <QUuid>

#include <optional>

// The base URL of the cloud gallery service (an https origin without a path): a setting
// of the installation. Its default is fixed at build time (TAZU_GATEWAY_BASE_URL); the
// program may replace it once at start, before the store is created.
QString cloudGatewayBaseURL();
// Makes `text` the gateway base URL when it is an acceptable gateway address (see below);
// returns false and keeps the previous value otherwise. A trailing "/" is dropped.
bool setCloudGatewayBaseURL(const QString &text);
// Whether `text` may serve as the gateway base URL: an absolute https URL with a host, or
// plain http to a loopback host (localhost, 127.0.0.0/8, ::1); no user, query or fragment.
bool isAcceptableGatewayURL(const QString &text);
// Whether `host` names this machine's loopback interface.
bool isLoopbackHost(const QString &host);

struct EventSettings {
    // Capture
    qint64 countdown = 3;       // seconds before each shot
    qint64 extraShots = 0;      // shots beyond what the frame needs
    qint64 videoSeconds = 10;   // length of a video or guestbook recording
    double gifDelay = 0.35;     // seconds per GIF picture
    bool createGIF = true;
    bool mirror = true;
    bool sound = true;
    bool review = true;
    // Printing
    qint64 copies = 1;
    qint64 maxCopies = 4;
    bool autoPrint = false;
    QString primaryPrinter;     // empty: the default printer
    QString stripPrinter;       // empty: the primary printer
    bool pairStrips = true;
    Paper pairSheet = Paper::postcard;
    StripPairSizing stripPairSizing = StripPairSizing::fillHeight;
    double printInset = 0;      // points on every side
    double printOffsetX = 0;    // points, positive moves right
    double printOffsetY = 0;    // points, positive moves up
    qint64 paperRemaining = 0;
    // Welcome screen
    QString welcome = QStringLiteral("Một khoảnh khắc.\nMột kỷ niệm.");
    QString subtitle = QStringLiteral("Cười thật tươi, phần còn lại để chúng mình.");
    QString accent = QStringLiteral("CF5839");
    std::optional<QString> backgroundPath;
    std::optional<QString> logoPath;
    // The designed welcome screen; absent: the automatic layout. Read leniently (see
    // unreadableWelcomeCanvas) and always kept normalised after reading.
    std::optional<WelcomeCanvasLayout> welcomeCanvas;
    QString guestPrompt = QStringLiteral("Gửi một lời chúc tới chủ nhân bữa tiệc nhé!");
    // Guest screen
    QList<CaptureMode> enabledModes{CaptureMode::photo, CaptureMode::gif, CaptureMode::boomerang,
                                    CaptureMode::video, CaptureMode::guestbook};
    bool showModeSelector = true;
    CaptureMode defaultMode = CaptureMode::photo;
    std::optional<QUuid> presetID; // absent or unknown: the library's first preset
    // Sharing and cloud
    QString instantExportPath;     // empty or blank: no export copy
    QString cloudURL = cloudGatewayBaseURL(); // never empty after reading
    bool cloudEnabled = false;
    bool localSharingEnabled = false;
    QString localWiFiName;
    QString localSharingInterface; // empty: chosen automatically
    QString slug;                  // empty: not linked to a cloud album
    QString cloudAlbumURL;
    QString eventToken;            // secret: never written to the library file
    QString ftpUsername;
    QString ftpPassword;           // secret: never written to the library file
    bool printQR = false;          // carried in the document only
    bool cloudHTTPUpload = true;   // carried in the document only
    bool showFrameSelector = true;
    bool allowGuestBeauty = true;
    std::optional<QUuid> defaultFrameID;
    QString paperType = QStringLiteral("epson_premium_glossy"); // printer-driver values carried
    QString paperSource = QStringLiteral("rear_feed");          // in the document only
    QString printQuality = QStringLiteral("high");
    QString printPresetMode = QStringLiteral("epson_vivid");
    bool borderless = true;
    Paper defaultPaper = Paper::postcard; // paper loaded in the primary printer
    QString selectedPrintPreset;          // empty: the driver's defaults
    bool useSystemPrintConfig = true;
    bool hideCursor = true;
    bool autoLaunchRezar = false;
    bool showGuestAlbum = true;
    bool trackPaper = false;
    qint64 idleReturnSeconds = 90;        // 0 or less: never returns by itself
    bool readyScreen = true;
    qint64 readyAutoStartSeconds = 0;     // 0 or less: never starts by itself

    // A stored welcome canvas that could not be read, kept as it stood so that saving the
    // library does not lose it: while `welcomeCanvas` is absent it is written back under
    // "welcomeCanvas" unchanged. A canvas saved into `welcomeCanvas` replaces it in the
    // file. Not one of the settings: nothing in the booth shows or edits it.
    std::optional<QJsonValue> unreadableWelcomeCanvas;

    friend bool operator==(const EventSettings &, const EventSettings &) = default;

    static constexpr JsonReading jsonReading = JsonReading::tolerant;
    static void jsonFields(auto &self, auto &v)
    {
        v("countdown", self.countdown)("extraShots", self.extraShots)("videoSeconds", self.videoSeconds)
         ("gifDelay", self.gifDelay)("createGIF", self.createGIF)("mirror", self.mirror)("sound", self.sound)
         ("review", self.review)("copies", self.copies)("maxCopies", self.maxCopies)("autoPrint", self.autoPrint)
         ("primaryPrinter", self.primaryPrinter)("stripPrinter", self.stripPrinter)("pairStrips", self.pairStrips)
         ("pairSheet", self.pairSheet)("stripPairSizing", self.stripPairSizing)("printInset", self.printInset)
         ("printOffsetX", self.printOffsetX)("printOffsetY", self.printOffsetY)
         ("paperRemaining", self.paperRemaining)("welcome", self.welcome)("subtitle", self.subtitle)
         ("accent", self.accent)("backgroundPath", self.backgroundPath)("logoPath", self.logoPath);
        codeWelcomeCanvas(self, v);
        v("guestPrompt", self.guestPrompt)("enabledModes", self.enabledModes)
         ("showModeSelector", self.showModeSelector)("defaultMode", self.defaultMode)("presetID", self.presetID)
         ("instantExportPath", self.instantExportPath)("cloudURL", self.cloudURL)("cloudEnabled", self.cloudEnabled)
         ("localSharingEnabled", self.localSharingEnabled)("localWiFiName", self.localWiFiName)
         ("localSharingInterface", self.localSharingInterface)("slug", self.slug)("cloudAlbumURL", self.cloudAlbumURL);
        v.readOnly("eventToken", self.eventToken);
        v("ftpUsername", self.ftpUsername);
        v.readOnly("ftpPassword", self.ftpPassword);
        v("printQR", self.printQR)("cloudHTTPUpload", self.cloudHTTPUpload)
         ("showFrameSelector", self.showFrameSelector)("allowGuestBeauty", self.allowGuestBeauty)
         ("defaultFrameID", self.defaultFrameID)("paperType", self.paperType)("paperSource", self.paperSource)
         ("printQuality", self.printQuality)("printPresetMode", self.printPresetMode)("borderless", self.borderless)
         ("defaultPaper", self.defaultPaper)("selectedPrintPreset", self.selectedPrintPreset)
         ("useSystemPrintConfig", self.useSystemPrintConfig)("hideCursor", self.hideCursor)
         ("autoLaunchRezar", self.autoLaunchRezar)("showGuestAlbum", self.showGuestAlbum)
         ("trackPaper", self.trackPaper)("idleReturnSeconds", self.idleReturnSeconds)
         ("readyScreen", self.readyScreen)("readyAutoStartSeconds", self.readyAutoStartSeconds);
        finishReading(self, v);
    }

private:
    // "welcomeCanvas": written when present (else the kept unreadable canvas); read
    // leniently, normalised, an unreadable value kept as it stood.
    // (Every writer visitor takes the const form.)
    static void codeWelcomeCanvas(const EventSettings &self, auto &writer)
    {
        if (self.welcomeCanvas)
            writer("welcomeCanvas", *self.welcomeCanvas);
        else if (self.unreadableWelcomeCanvas)
            writer("welcomeCanvas", *self.unreadableWelcomeCanvas);
    }
    static void codeWelcomeCanvas(EventSettings &self, JsonObjectReader &reader);
    // After reading: `cloudURL` trimmed, a blank one replaced by the gateway's base URL.
    static void finishReading(const EventSettings &, auto &) {}
    static void finishReading(EventSettings &self, JsonObjectReader &reader);
};

// The capture modes the guest screen offers, switched one at a time by the operator pages.
// Enabling appends `mode` at the end unless it is on already. Disabling removes every entry
// of `mode`, and when it was the default the first remaining mode becomes the default; it
// changes nothing while fewer than two different modes are on, so the booth always keeps
// one mode (a list that holds one mode twice counts as one).
EventSettings setCaptureMode(EventSettings settings, CaptureMode mode, bool enabled);
// How many different modes `settings` has on.
qsizetype distinctCaptureModes(const EventSettings &settings);
// Whether switching `mode` off would change anything (the operator's switch is greyed otherwise).
bool canDisableCaptureMode(const EventSettings &settings, CaptureMode mode);
