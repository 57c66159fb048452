#pragma once
// The session detail sheet of the album: one session of the open event in full, looked up
// by id at every refresh (so a new share link or print count shows at once): its picture
// or film, its date and guest, buttons that open its files, a reprint with a number of
// copies (photo sessions), its Wi-Fi card and cloud link, and its deletion behind the
// operator PIN when one is stored (else behind a confirmation).
//
// Work that outlives the sheet (the reprint waiting for the print service, an upload)
// touches the sheet only through a guard; its result reaches the store in any case. The
// reprint never waits for the print service on the GUI thread.

#include "Album/AlbumViewSheet.h"
#include "RezarCore/ModelsSession.h"

#include "Sharing/SharingCoordinator.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>

class AlbumVideoPlayer;
class LocalSessionShareCard;
class MediaThumbnail;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class RezarStore;
class StudioStepper;
class StyledButton;

// The PIN sheet in front of a deletion.
class DeletePINSheet : public AlbumSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 340;
    explicit DeletePINSheet(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLine() const { return m_error; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *confirmButton() const { return m_confirm; }
    void setError(const QString &text);

Q_SIGNALS:
    void confirmed();

protected:
    void showEvent(QShowEvent *) override;

private:
    QLineEdit *m_field;
    QLabel *m_error;
    StyledButton *m_cancel;
    StyledButton *m_confirm;
};

class SessionDetail : public AlbumSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 820;

    SessionDetail(RezarStore &store, SharingCoordinator *sharing, QUuid recordID, QWidget *parent = nullptr);
    ~SessionDetail() override;

    QUuid recordID() const { return m_recordID; }
    // The session as the library holds it now (none once it is gone).
    std::optional<SessionRecord> record() const;

    // The cloud block's case: the link's code, the upload line and button, the line that
    // neither sharing is on, or nothing.
    enum class ShareBlock { link, cloud, none, nothing };
    ShareBlock shareBlock() const { return m_block; }
    static ShareBlock shareBlockFor(const SessionRecord &record, bool cloudEnabled, bool localSharingEnabled);

    qint64 copies() const { return m_copies; }
    bool uploading() const { return m_uploading; }
    bool reprinting() const { return m_reprinting; }

    // The actions of the buttons.
    void reprint();
    void upload();
    void copyLink();
    void requestDelete();

    // The parts tests and screenshots reach.
    QWidget *mediaPane() const { return m_media; }
    AlbumVideoPlayer *player() const { return m_player; }
    StudioStepper *copiesStepper() const { return m_stepper; }
    StyledButton *reprintButton() const { return m_reprint; }
    StyledButton *uploadButton() const { return m_upload; }
    StyledButton *copyLinkButton() const { return m_copyLink; }
    StyledButton *deleteButton() const { return m_delete; }
    StyledButton *closeButton() const { return m_close; }
    QLabel *shareLine() const { return m_shareLine; }
    QLabel *printCountLine() const { return m_printCount; }
    QWidget *shareCode() const { return m_code; }
    LocalSessionShareCard *wifiCard() const { return m_wifi; }
    QMessageBox *confirmation() const { return m_confirm; }
    DeletePINSheet *pinSheet() const { return m_pin; }
    QString pinError() const { return m_pinError; }

    // The PIN check of the PIN sheet (its button and Return).
    void verifyDeletePIN();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void build(const SessionRecord &record);
    void refresh();
    void rebuildShareBlock(const SessionRecord &record);
    void openFile(const QString &path);
    void deleteNow();

    RezarStore &m_store;
    QPointer<SharingCoordinator> m_sharing;
    QUuid m_recordID;
    qint64 m_copies = 1;
    bool m_uploading = false;
    bool m_reprinting = false;
    QString m_pinError;
    ShareBlock m_block = ShareBlock::nothing;
    QString m_blockKey;

    QWidget *m_content = nullptr;
    QWidget *m_media = nullptr;
    AlbumVideoPlayer *m_player = nullptr;
    StudioStepper *m_stepper = nullptr;
    StyledButton *m_reprint = nullptr;
    QLabel *m_printCount = nullptr;
    LocalSessionShareCard *m_wifi = nullptr;
    QWidget *m_shareHolder = nullptr;
    QVBoxLayout *m_shareLayout = nullptr;
    QWidget *m_code = nullptr;
    QLabel *m_shareLine = nullptr;
    StyledButton *m_upload = nullptr;
    StyledButton *m_copyLink = nullptr;
    StyledButton *m_delete = nullptr;
    StyledButton *m_close = nullptr;
    QPointer<QMessageBox> m_confirm;
    QPointer<DeletePINSheet> m_pin;
};
