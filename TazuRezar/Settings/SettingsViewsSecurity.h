#pragma once
// The operator's security page: whether leaving the guest screen asks for the operator PIN
// (this computer's "require-kiosk-pin", on while unset), setting or changing the operator
// PIN of this computer, and what the PIN and this release do and do not cover.
//
// A PIN change fails closed: a stored PIN that cannot be read counts as stored, so the
// current PIN is asked for and checked, and the check's failure is reported instead of a
// new PIN being written; a locked secret store refuses the change with its own sentence.
// Both PINs are typed into password fields and are emptied only after a success. Whether a
// PIN is stored is read when the page is shown and after every save attempt, never while
// painting. A change whose write was cut off without showing whether it landed (the
// keyring went away or locked in the middle) is read back every few seconds until the
// keyring answers, and the page then tells which PIN is in force. GUI thread.

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class RezarStore;
class StudioBoundCheckBox;
class StyledButton;

class SecurityView : public QWidget {
    Q_OBJECT
public:
    // What the page says of this build.
    struct Release {
        QString version;          // the short version in the heading
        bool sonyVendorSDK = false; // this build links an adapter over the vendor's Sony SDK
    };

    SecurityView(RezarStore &store, Release release, QWidget *parent = nullptr);

    // The texts of the release scope card.
    static QString implementedLine();
    static QString notImplementedLine(bool sonyVendorSDK);
    static QString hardwareLine();

    // "Lưu PIN".
    void savePIN();

    // ---- What the page shows, for tests
    struct Controls {
        StudioBoundCheckBox *requirePIN = nullptr;
        QLabel *requireCaption = nullptr;
        QLabel *pinCaption = nullptr;
        QLineEdit *current = nullptr;   // shown while a PIN is stored (or cannot be read)
        QLineEdit *pin = nullptr;
        StyledButton *save = nullptr;
        QLabel *notImplemented = nullptr;
    };
    const Controls &controls() const { return m_ui; }
    // Whether the page takes a PIN to be stored (after its last read).
    bool pinStored() const { return m_pinStored; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPINCard();
    QWidget *buildScopeCard(bool sonyVendorSDK);
    void readPIN();
    void refreshSwitch();
    void settleUnknownChange();
    void changed();

    RezarStore &m_store;
    Controls m_ui;
    bool m_pinStored = false;
    QTimer m_settle;   // while a change's outcome is not known
};
