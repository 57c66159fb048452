#pragma once
// The master album QR sheet "MÃ QR ALBUM TỔNG" of one event: the code of the event's album
// address, the address with a copy and an open button, and the print of a 10 × 15 cm table
// standee. The presenter passes a copy of the event, taken when the sheet is made.
//
// On the guest screen, while leaving the kiosk asks for a PIN, the sheet offers neither the
// browser nor the standee print: a browser window over the kiosk would lead a guest to the
// desktop without the PIN, and the print panel is the operator's.

#include "Album/AlbumViewSheet.h"
#include "RezarCore/Async.h"
#include "RezarCore/ModelsLibrary.h"

#include <QImage>
#include <QPointer>

class QAbstractButton;
class QLabel;
class RezarStore;
class StyledButton;

// The sheet's state and logic, without widgets.
class MasterAlbumQRModel : public QObject {
    Q_OBJECT
public:
    // How long the copy button shows its confirmation.
    static constexpr Async::Duration copiedFor{2000};

    explicit MasterAlbumQRModel(RezarEvent event, Async::Sleeper &sleeper = Async::systemSleeper(),
                                QObject *parent = nullptr);
    ~MasterAlbumQRModel() override;

    const RezarEvent &event() const { return m_event; }
    // The event's master album address (never empty).
    QString link() const;
    // The event's date in the long style without weekday, then " • " and the place when
    // the event has one.
    QString caption() const;
    // The code of the link; null when no code can be made for it.
    QImage code() const;

    bool copied() const { return m_copied; }
    // Clears the clipboard, puts the link on it as plain text and shows the confirmation
    // for two seconds (each copy times its own two seconds; the first to end clears it).
    void copyLink();

Q_SIGNALS:
    void copiedChanged();

private:
    static QCoro::Task<void> resetCopied(QPointer<MasterAlbumQRModel> model, Async::Sleeper *sleeper,
                                         Async::CancellationToken token);
    void setCopied(bool copied);

    RezarEvent m_event;
    Async::Sleeper *m_sleeper;
    Async::CancellationToken m_alive;
    bool m_copied = false;
};

class MasterAlbumQRSheet : public AlbumSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;
    static constexpr int codeSide = 220;

    struct Options {
        // Shown on the guest screen while leaving the kiosk asks for the PIN.
        bool kioskPINRequired = false;
        Async::Sleeper *sleeper = &Async::systemSleeper();
    };

    MasterAlbumQRSheet(RezarStore &store, RezarEvent event, QWidget *parent = nullptr);
    MasterAlbumQRSheet(RezarStore &store, RezarEvent event, Options options, QWidget *parent = nullptr);

    MasterAlbumQRModel &model() { return m_model; }
    QWidget *codeView() const { return m_codeView; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *openButton() const { return m_open; }          // none while the kiosk asks for the PIN
    StyledButton *standeeButton() const { return m_standee; }       // none while the kiosk asks for the PIN
    QAbstractButton *closeSymbol() const { return m_closeSymbol; }
    StyledButton *closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent *) override;

private:
    void refreshCopy();

    RezarStore &m_store;
    MasterAlbumQRModel m_model;
    QWidget *m_codeView = nullptr;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_open = nullptr;
    StyledButton *m_standee = nullptr;
    QAbstractButton *m_closeSymbol = nullptr;
    StyledButton *m_close = nullptr;
};
