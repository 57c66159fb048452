#pragma once
// The cloud project picker "Chọn dự án trên web": the signed-in account's projects, a
// search of their names that ignores case and diacritics, a retry after a failed refresh,
// and a pick that opens (or makes) the project's event on this Mac through the sharing
// services.

#include "Album/AlbumViewSheet.h"
#include "Store/RezarStore.h"

#include <QPointer>

#include <QCoroTask>

#include <optional>

class AlbumSpinner;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SharingCoordinator;
class StyledButton;

// The picker's state and logic, without widgets. The refresh outlives the sheet when the
// sheet closes during it: it then changes nothing here, while the store still gets the list.
class WebProjectPickerModel : public QObject {
    Q_OBJECT
public:
    explicit WebProjectPickerModel(SharingCoordinator &sharing, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The progress indicator shows only while a refresh runs and no project is known yet.
    bool showsProgress() const;

    // The account's projects whose name holds the query (all of them for an empty query),
    // in the store's order. The query is not trimmed; the album code is never searched.
    QList<RezarStore::KnownNuvoEvent> matches() const;
    // Whether `name` holds `query`, both compared without case and diacritics.
    static bool nameMatches(const QString &name, const QString &query);

    // Refreshes the account's projects through the store's one refresh in flight; `loading`
    // is set meanwhile and `error` holds the refresh's sentence (none after a success).
    static QCoro::Task<void> refresh(QPointer<WebProjectPickerModel> model);
    // Opens (or makes) the project's event and links it to the album.
    void pick(const RezarStore::KnownNuvoEvent &project);

Q_SIGNALS:
    void changed();

private:
    QPointer<SharingCoordinator> m_sharing;
    QPointer<RezarStore> m_store;
    QString m_query;
    bool m_loading = false;
    std::optional<QString> m_error;
};

class WebProjectPickerSheet : public AlbumSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    static constexpr int listHeight = 330;

    explicit WebProjectPickerSheet(SharingCoordinator &sharing, QWidget *parent = nullptr);

    WebProjectPickerModel &model() { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    StyledButton *closeButton() const { return m_close; }
    StyledButton *retryButton() const { return m_retry; }
    QLabel *errorLine() const { return m_errorLine; }
    QWidget *progress() const { return m_progress; }
    // The project rows, in the order shown.
    QList<QAbstractButton *> rows() const;

protected:
    void showEvent(QShowEvent *) override;

private:
    void refreshView();
    void rebuildRows();

    WebProjectPickerModel m_model;
    bool m_started = false;
    QLineEdit *m_search;
    QLabel *m_errorLine;
    StyledButton *m_retry;
    StyledButton *m_close;
    QWidget *m_progress;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<RezarStore::KnownNuvoEvent> m_shown;
};
