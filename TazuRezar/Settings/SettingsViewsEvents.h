#pragma once
// The events page "Sự kiện": the heading with the cloud project picker and the new event
// sheet, the open event's card (name, place, date, album code and page, where its photos
// are kept on this computer) and every event of the library, newest first, each with its
// open, master-album QR, web album and delete buttons. Everything shown is read from the
// store; every change goes through the store and is saved. The card's editors are bound
// editors. The list is built again only when its rows change (an event added, deleted or
// opened); an edit updates the texts of the rows it changed in place, so a keystroke in the
// card costs the same with hundreds of events and keeps the field's focus and cursor. The
// chosen photo location, which may hold thousands of entries, is listed when the page is
// built, when the operator chooses or opens it, and when the location or the open event
// changes; not at each keystroke in the event's name. GUI thread.

#include "RezarCore/ModelsLibrary.h"
#include "Store/RezarStore.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include <QMessageBox>

class Pill;
class QLabel;
class QVBoxLayout;
class SharingCoordinator;
class StudioBoundTextField;
class StudioDatePicker;
class StyledButton;

// The photo folder's path on one line, truncated in the middle, on a grey rounded box.
class PathBox : public QWidget {
    Q_OBJECT
public:
    explicit PathBox(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_path;
};

class EventsView : public QWidget {
    Q_OBJECT
public:
    EventsView(RezarStore &store, SharingCoordinator &sharing, QWidget *parent = nullptr);

    // The texts of the page.
    static QString gatewayHint();   // "Chưa tạo trên web — bấm “Tạo dự án mới” hoặc “Chọn dự án”."
    // The delete confirmation's message. The copies in the event's chosen photo location
    // are not deleted with the event, and the message says so.
    static QString deleteMessage(const QString &name);
    // An event's line of date, place and sessions, in the user's locale.
    static QString dateText(const RezarEvent &event);

    // One row of the event list, as drawn.
    struct EventRow {
        QUuid id;
        QWidget *card = nullptr;
        QLabel *calendar = nullptr;
        QLabel *name = nullptr;
        Pill *openPill = nullptr;       // none on other events' rows
        QStringList details;            // the parts of the date line, as shown
        QLabel *date = nullptr;
        QLabel *place = nullptr;        // hidden when the event has no place
        QLabel *sessions = nullptr;
        QLabel *url = nullptr;
        StyledButton *open = nullptr;   // none on the open event's row
        StyledButton *qr = nullptr;
        StyledButton *web = nullptr;
        StyledButton *remove = nullptr; // none while the library holds one event
    };
    struct Controls {
        StyledButton *pickProject = nullptr;
        StyledButton *newEvent = nullptr;
        QLabel *openName = nullptr;
        QLabel *openSessions = nullptr;
        StudioBoundTextField *name = nullptr;
        StudioBoundTextField *location = nullptr;
        StudioDatePicker *date = nullptr;
        QWidget *slugLabel = nullptr;
        StudioBoundTextField *slug = nullptr;
        QLabel *albumText = nullptr;              // gateway events
        StudioBoundTextField *albumField = nullptr; // other servers
        PathBox *path = nullptr;
        StyledButton *chooseFolder = nullptr;
        StyledButton *openFolder = nullptr;
        StyledButton *resetFolder = nullptr;
        QLabel *listCaption = nullptr;
        QList<EventRow> rows;                     // in the order shown
    };
    const Controls &controls() const { return m_ui; }

    // The page's state.
    const std::optional<RezarEvent> &eventToDelete() const { return m_eventToDelete; }
    // The confirmation shown while a delete waits for it (none otherwise).
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

    // ---- The buttons' operations
    void showWebProjects();
    void showNewEvent();
    void showQR(const RezarEvent &event);
    void askDelete(const RezarEvent &event);
    // The confirmation's buttons.
    void confirmDelete();
    void cancelDelete();
    void chooseLocation();
    void openPhotoFolder();
    void resetLocation();

private:
    QWidget *buildHeading();
    QWidget *buildOpenCard();
    void refresh();
    void refreshList();
    void rebuildList();
    QWidget *makeRow(const RezarEvent &event, bool open, bool deletable, EventRow &row);
    QHash<QUuid, qsizetype> sessionCounts() const;
    // What one row's texts are made of; a row's texts are made again only when it changed.
    struct RowInputs {
        QString name;
        Timestamp date;
        QString location;
        qsizetype sessions = 0;
        QString slug;
        QString albumURL;
        QString server;
        friend bool operator==(const RowInputs &, const RowInputs &) = default;
    };
    static RowInputs rowInputs(const RezarEvent &event, qsizetype sessions);
    static void showTexts(EventRow &row, const RezarEvent &event, qsizetype sessions);
    // What the list's rows are: the events in order, the open one, whether they can be deleted.
    struct ListShape {
        QList<QUuid> ids;
        QUuid open;
        bool deletable = false;
        friend bool operator==(const ListShape &, const ListShape &) = default;
    };
    ListShape listShape() const;

    RezarStore &m_store;
    SharingCoordinator &m_sharing;
    std::optional<RezarEvent> m_eventToDelete;
    QPointer<QMessageBox> m_confirmation;
    std::optional<ListShape> m_shownShape;
    QList<RowInputs> m_shownRows;     // beside m_ui.rows
    RezarStore::StorageListing m_storage;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_grid = nullptr;
    Controls m_ui;
};
