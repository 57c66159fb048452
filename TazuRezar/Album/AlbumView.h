#pragma once
// The album page "Album sự kiện": the open event's sessions as a lazy grid of tiles,
// narrowed by capture mode and guest name, with the event's actions (master album code,
// web album, slideshow, photo folders, export with its progress, new event) and the merge of
// chosen clips.
// A tile's picture opens the session's detail sheet.
//
// The page keeps only view state (filter, search, chosen clips, the open sheets) and
// refreshes itself in place from the store: an upload result or a new print count
// updates the tiles (their pictures stay) and an open sheet stays open. Opening another
// event empties the search and the chosen clips and closes the detail sheet; the mode
// filter stays.

#include "DesignSystem/StudioDesignSurfaces.h"
#include "RezarCore/ModelsSession.h"
#include "Sharing/SharingCoordinator.h"

#include <QDialog>

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class AlbumGrid;
class AlbumSessionTile;
class EventExportProgress;
class QLabel;
class QLineEdit;
class QMenu;
class RezarStore;
class SectionHeading;
class SessionDetail;
class StudioSegmentedPicker;
class StyledButton;

class AlbumView : public QWidget {
    Q_OBJECT
public:
    AlbumView(RezarStore &store, SharingCoordinator *sharing, QWidget *parent = nullptr);
    ~AlbumView() override;

    // The open event's sessions (newest first) that pass the mode filter and the search:
    // the search is trimmed of spaces and tabs, compared in NFC form without regard to
    // case, with diacritics counting, and only against the guest name.
    static QList<SessionRecord> filtered(const QList<SessionRecord> &sessions, const QString &filter,
                                         const QString &search);
    QList<SessionRecord> records() const;

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    const QSet<QUuid> &clips() const { return m_clips; }
    void setClipChosen(const QUuid &id, bool chosen);
    bool merging() const { return m_merging; }
    std::optional<QUuid> selected() const { return m_selected; }

    // The actions of the page's controls.
    void openSession(const QUuid &id);
    void showMasterQR();
    void showNewEvent();
    void merge();
    void clearFilters();

    // The parts tests and screenshots reach.
    SectionHeading *heading() const { return m_heading; }
    StyledButton *exportButton() const { return m_export; }
    // Shown while the event is exported (the export button is disabled meanwhile).
    EventExportProgress *exportProgress() const { return m_exportProgress; }
    QList<StyledButton *> actionButtons() const { return m_actions; }
    QMenu *folderMenu() const { return m_folderMenu; }
    StudioSegmentedPicker *filterPicker() const { return m_filterPicker; }
    QLineEdit *searchField() const { return m_searchField; }
    StyledButton *clearSearchButton() const { return m_clearSearch; }
    StyledButton *mergeButton() const { return m_merge; }
    AlbumGrid *grid() const { return m_grid; }
    QWidget *emptyCard() const { return m_empty; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *emptyText() const { return m_emptyText; }
    StyledButton *clearFilterButton() const { return m_clearFilter; }
    AlbumSessionTile *tile(const QUuid &id) const;
    SessionDetail *detail() const;
    QDialog *openSheet() const { return m_sheet; }

private:
    void refresh();
    void refreshSearch();
    void refreshMerge();
    QDialog *present(QWidget *sheet);

    RezarStore &m_store;
    QPointer<SharingCoordinator> m_sharing;
    QString m_filter = QStringLiteral("all");
    QString m_search;
    std::optional<QUuid> m_selected;
    QSet<QUuid> m_clips;
    bool m_merging = false;
    QUuid m_eventID;

    SectionHeading *m_heading;
    StyledButton *m_export;
    EventExportProgress *m_exportProgress;
    QList<StyledButton *> m_actions;
    QMenu *m_folderMenu;
    StudioSegmentedPicker *m_filterPicker;
    QLineEdit *m_searchField;
    StyledButton *m_clearSearch;
    StyledButton *m_merge;
    AlbumGrid *m_grid;
    Card *m_empty;
    QLabel *m_emptySymbol;
    QLabel *m_emptyTitle;
    QLabel *m_emptyText;
    StyledButton *m_clearFilter;
    QPointer<QDialog> m_sheet;
    QPointer<QDialog> m_detailDialog;
    QPointer<SessionDetail> m_detail;
};
