#pragma once
// The operator's sharing page and its album link card.
//
//  - NuvoAlbumLink: the current event's name, its master album address, whether the event
//    is connected to its web album (it has an event token), and "Chọn dự án", which
//    presents the cloud project picker; a pick opens that project as the current event and
//    the card simply shows the new current event.
//  - SharingView: the Wi-Fi sharing card; the cloud account and project card with the
//    album link; the upload of every session (the switch, the operator's own server with
//    its access token when the event does not use the gateway, the upload queue and its
//    retry); the automatic photo folders with the event export.
//
// The event's values are edited through the store's setting bindings. The access token is
// typed into a password field, goes to the secret store as typed ("cloud-token") and is
// never shown back, logged or kept after a successful save. Whether a token and a cloud
// session are stored is read when the page is shown and again after a save of the token
// or a sign-in or sign-out, never while painting (the secret store answers over D-Bus).
// The page is built when it is shown and shows every change of the library, the upload
// queue and the running upload in place. GUI thread.

#include <QDialog>
#include <QPointer>
#include <QWidget>

class EventExportProgress;
class NuvoAlbumLink;
class LocalSharingSettingsCard;
class QLabel;
class QLineEdit;
class RezarStore;
class SharingCoordinator;
class StudioBoundCheckBox;
class StudioBoundTextField;
class StyledButton;

class NuvoAlbumLink : public QWidget {
    Q_OBJECT
public:
    NuvoAlbumLink(RezarStore &store, SharingCoordinator &sharing, QWidget *parent = nullptr);

    // "Chọn dự án": presents the cloud project picker over the window.
    void showProjects();
    // The picker while it is shown.
    QDialog *projects() const { return m_projects; }

    QLabel *nameLabel() const { return m_name; }
    QLabel *addressLabel() const { return m_address; }
    QLabel *stateLabel() const { return m_state; }
    StyledButton *chooseButton() const { return m_choose; }

private:
    void refresh();

    RezarStore &m_store;
    SharingCoordinator &m_sharing;
    QLabel *m_name;
    QLabel *m_address;
    QLabel *m_state;
    StyledButton *m_choose;
    QPointer<QDialog> m_projects;
};

class SharingView : public QWidget {
    Q_OBJECT
public:
    SharingView(RezarStore &store, SharingCoordinator &sharing, QWidget *parent = nullptr);

    // The queue line: "N lượt đã tải lên • M lượt đang chờ".
    static QString queueLine(qsizetype uploaded, qsizetype waiting);

    // "Lưu khóa": stores the typed token as typed.
    void saveToken();
    // "Thử tải lại lượt chưa có link": starts the retry; the page does not wait for it.
    void retryUploads();
    // "Chọn thư mục…": the folder panel; a chosen folder becomes the export folder.
    void chooseExportFolder();

    // ---- What the page shows, for tests
    struct Controls {
        LocalSharingSettingsCard *wifi = nullptr;
        QWidget *signedIn = nullptr;              // "Đã đăng nhập"
        NuvoAlbumLink *albumLink = nullptr;
        StudioBoundCheckBox *cloudEnabled = nullptr;
        QWidget *serverBlock = nullptr;           // server field, token row and token caption
        StudioBoundTextField *serverField = nullptr;
        QLineEdit *tokenField = nullptr;
        StyledButton *saveToken = nullptr;
        QLabel *tokenCaption = nullptr;
        QLabel *queue = nullptr;
        StyledButton *retry = nullptr;
        QLabel *libraryPath = nullptr;
        QLabel *eventFolder = nullptr;
        StudioBoundTextField *exportField = nullptr;
        StyledButton *chooseFolder = nullptr;
        StyledButton *openData = nullptr;
        StyledButton *exportEvent = nullptr;
        EventExportProgress *exportProgress = nullptr;   // shown while an export runs
        StyledButton *framedFolder = nullptr;
        StyledButton *unframedFolder = nullptr;
    };
    const Controls &controls() const { return m_ui; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildAccountCard();
    QWidget *buildCloudCard();
    QWidget *buildSavingCard();
    // What the secret store holds: the session (signed in) and the server's token.
    void readSecrets();
    void refresh();
    void refreshQueue();

    RezarStore &m_store;
    SharingCoordinator &m_sharing;
    Controls m_ui;
};
