/*
 * Builds the album page and keeps it in step with the store. User actions change the mode filter,
 * the search or the chosen clips through setters, which then redraw the parts that depend on them.
 * refresh() reads the store's sessions, narrows them with filtered() and shows either the grid or
 * the empty card; it also runs on the store's libraryChanged signal and there notices a change of
 * event. Dialogs are held by guarded pointers that double as "already open" flags. Merging clips
 * runs as a coroutine that reports back only if the page still exists.
 */
#include "Album/AlbumView.h"

#include "Album/AlbumViewDetail.h"
#include "Album/AlbumViewExport.h"
#include "Album/AlbumViewMasterQR.h"
#include "Album/AlbumViewMerge.h"
#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewSheet.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Controls in one row when they fit, else in a grid of adaptive columns at least
// `minimumCell` wide, leading-aligned.
class WrapRow : public QWidget {
public:
    WrapRow(QList<QWidget *> items, int spacing, int minimumCell, QWidget *parent)
        : QWidget(parent), m_items(std::move(items)), m_spacing(spacing), m_minimumCell(minimumCell)
    {
        // The loop goes through the member because the parameter has already been moved from.
        // Taking the items as children gives the row ownership and makes the geometry set in
        // place() relative to the row.
        for (QWidget *item : std::as_const(m_items))
            item->setParent(this);
        // The height follows from the number of grid rows a width yields, so the policy flag has
        // to agree with the hasHeightForWidth() override below.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // At its natural width place() takes the one-row branch, so the preferred height is that of a
    // single row.
    QSize sizeHint() const override { return {naturalWidth(), place(naturalWidth(), false)}; }
    // At one cell's width, items that do not fit side by side stack in one column: five of them
    // with spacing 10 need five row heights plus 40.
    QSize minimumSizeHint() const override { return {m_minimumCell, place(m_minimumCell, false)}; }
    bool wraps() const { return naturalWidth() > width(); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Sum of the preferred widths plus the gaps between them: five items of 150 with spacing 10
    // give 750 + 40 = 790. The max() keeps an empty list from counting a negative gap.
    int naturalWidth() const
    {
        int total = 0;
        for (QWidget *item : m_items)
            total += item->sizeHint().width();
        return total + m_spacing * std::max<int>(0, int(m_items.size()) - 1);
    }
    // Measures and, with `apply`, also positions. Both go through the same arithmetic so that the
    // height promised to the layout matches the geometry set in resizeEvent(). The return value is
    // the height used.
    int place(int width, bool apply) const
    {
        int rowHeight = 0;
        for (QWidget *item : m_items)
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        // An empty list has natural width 0 and leaves through this branch, so the row count below
        // is at least 1.
        if (naturalWidth() <= width) {
            int x = 0;
            for (QWidget *item : m_items) {
                if (apply)
                    item->setGeometry(x, 0, item->sizeHint().width(), rowHeight);
                x += item->sizeHint().width() + m_spacing;
            }
            return rowHeight;
        }
        // n cells need n * minimum + (n - 1) * spacing; adding one spacing to both sides turns
        // that into a plain division. Width 500, minimum 155 and spacing 10 give 510 / 165 = 3
        // columns, and each cell is then (500 - 20) / 3 = 160 wide. The lower bound of 1 avoids a
        // division by zero in a very narrow row.
        const int columns = std::max(1, (width + m_spacing) / (m_minimumCell + m_spacing));
        const int cell = std::max(1, (width - (columns - 1) * m_spacing) / columns);
        int rows = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            const int column = i % columns, row = i / columns;
            // The last item decides the count: with 3 columns, item 4 lands in row 1, so there are
            // 2 rows.
            rows = row + 1;
            if (apply)
                m_items[i]->setGeometry(column * (cell + m_spacing), row * (rowHeight + m_spacing),
                                        std::min(cell, m_items[i]->sizeHint().width()), rowHeight);
        }
        return rows * rowHeight + (rows - 1) * m_spacing;
    }

    // Display order, left to right and then downwards.
    QList<QWidget *> m_items;
    int m_spacing;
    int m_minimumCell;
};

// The mode picker, the search field and the merge button: one row when they fit (the
// search at least 200 points), else the picker alone and under it the other two.
class FilterRow : public QWidget {
public:
    // Reparenting matters beyond ownership here: AlbumView::refreshMerge() finds this row again
    // through the merge button's parent.
    FilterRow(QWidget *picker, QWidget *search, QWidget *merge, QWidget *parent)
        : QWidget(parent), m_picker(picker), m_search(search), m_merge(merge)
    {
        for (QWidget *item : {picker, search, merge})
            item->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {oneRowWidth(), place(oneRowWidth(), false)}; }
    QSize minimumSizeHint() const override { return {260, place(260, false)}; }
    // To be called after the merge button changes its label or visibility. updateGeometry() only
    // tells the outer layout that the hints changed; if the row keeps its size no resize event
    // follows, so the children are placed here directly.
    void relayout()
    {
        updateGeometry();
        place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Includes the gap of 12 before the button. isVisibleTo() answers correctly even while the
    // page itself is not shown yet, which isVisible() would not.
    int mergeWidth() const { return m_merge->isVisibleTo(this) ? m_merge->sizeHint().width() + 12 : 0; }
    // A picker of 420 and a visible merge button of 130 need 420 + 12 + 200 + 142 = 774; with the
    // button hidden, 632 is enough.
    int oneRowWidth() const { return m_picker->sizeHint().width() + 12 + 200 + mergeWidth(); }
    // Same contract as WrapRow::place(): returns the height for `width` and moves the children
    // only with `apply`.
    int place(int width, bool apply) const
    {
        const int pickerHeight = m_picker->sizeHint().height();
        const int searchHeight = std::max(m_search->sizeHint().height(), m_search->minimumHeight());
        // Counted even while the button is hidden, so choosing the first clip does not change the
        // height of the line it appears in.
        const int mergeHeight = m_merge->sizeHint().height();
        if (oneRowWidth() <= width) {
            const int height = std::max({pickerHeight, searchHeight, mergeHeight});
            if (apply) {
                const int pickerWidth = m_picker->sizeHint().width();
                m_picker->setGeometry(0, (height - pickerHeight) / 2, pickerWidth, pickerHeight);
                // The search takes what is left over: with width 900 and the sizes above, 900 -
                // 420 - 12 - 142 = 326. The branch condition guarantees at least 200.
                const int searchWidth = width - pickerWidth - 12 - mergeWidth();
                m_search->setGeometry(pickerWidth + 12, (height - searchHeight) / 2, searchWidth, searchHeight);
                m_merge->setGeometry(width - m_merge->sizeHint().width(), (height - mergeHeight) / 2,
                                     m_merge->sizeHint().width(), mergeHeight);
            }
            return height;
        }
        // Search and merge button share the second line and are each centred in the taller of the
        // two heights.
        const int second = std::max(searchHeight, mergeHeight);
        if (apply) {
            m_picker->setGeometry(0, 0, std::min(width, m_picker->sizeHint().width()), pickerHeight);
            const int top = pickerHeight + 10;
            m_search->setGeometry(0, top + (second - searchHeight) / 2, width - mergeWidth(), searchHeight);
            m_merge->setGeometry(width - m_merge->sizeHint().width(), top + (second - mergeHeight) / 2,
                                 m_merge->sizeHint().width(), mergeHeight);
        }
        return pickerHeight + 10 + second;
    }

    QWidget *m_picker;
    QWidget *m_search;
    QWidget *m_merge;
};

// The search group: panel fill, line border, radius 10.
class SearchGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen one unit wide is centred on its path; the inset of half a unit keeps the whole
        // border inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::line(), 1));
        p.setBrush(Theme::panel());
        p.drawPath(StudioPaint::continuousRect(r, 10));
    }
};

// Composing comes first so that a letter typed as base plus combining mark equals its
// single-character form. Diacritics are kept, so "an" does not find "ân".
QString nfcLower(const QString &text) { return QLocale().toLower(text.normalized(QString::NormalizationForm_C)); }

} // namespace

// m_eventID starts with the event that is open now, so the first refresh() does not mistake it for
// a change of event.
AlbumView::AlbumView(RezarStore &store, SharingCoordinator *sharing, QWidget *parent)
    : QWidget(parent), m_store(store), m_sharing(sharing), m_eventID(store.currentEvent().id)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(20);
    m_heading = new SectionHeading(u"Album sự kiện"_s, QString(), this);
    header->addWidget(m_heading, 1, Qt::AlignVCenter);
    m_export = new StyledButton(PrimaryStyle{}, ButtonLabel{u"Xuất sự kiện…"_s, u"square.and.arrow.up"_s}, this);
    header->addWidget(m_export, 0, Qt::AlignVCenter);
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_store.exportEvent(); });
    column->addLayout(header);
    m_exportProgress = new EventExportProgress(m_store.eventExport(), m_export, this);
    column->addWidget(m_exportProgress);

    // 2. Actions.
    auto *qr = new StyledButton(SecondaryStyle{}, ButtonLabel{u"Mã QR album"_s, u"qrcode"_s});
    auto *web = new StyledButton(SecondaryStyle{}, ButtonLabel{u"Web album"_s, u"safari"_s});
    auto *slideshow = new StyledButton(SecondaryStyle{}, ButtonLabel{u"Trình chiếu"_s, u"play.rectangle"_s});
    auto *folders = new StyledButton(StudioMenuChrome{}, ButtonLabel{u"Thư mục ảnh"_s, u"folder"_s});
    auto *create = new StyledButton(SecondaryStyle{}, ButtonLabel{u"Tạo sự kiện…"_s, u"plus"_s});
    // The buttons have no parent yet; the WrapRow created below adopts them.
    m_actions = {qr, web, slideshow, folders, create};
    m_folderMenu = new QMenu(this);
    // The storage path is read when the menu item is clicked, so the same menu follows a change of
    // event. An empty `sub` opens the event folder itself.
    const auto folderAction = [this](const QString &title, const QString &sub) {
        m_folderMenu->addAction(title, this, [this, sub] {
            const QString base = m_store.currentStorageURL();
            m_store.openPhotoFolder(sub.isEmpty() ? base : QDir(base).filePath(sub));
        });
    };
    folderAction(u"Ảnh có khung"_s, u"Anh_Co_Khung"_s);
    folderAction(u"Ảnh không khung"_s, u"Anh_Khong_Khung"_s);
    folderAction(u"Toàn bộ thư mục sự kiện"_s, QString());
    folders->setMenu(m_folderMenu);
    connect(qr, &QAbstractButton::clicked, this, &AlbumView::showMasterQR);
    connect(web, &QAbstractButton::clicked, this, [this] { m_store.openMasterAlbum(); });
    connect(slideshow, &QAbstractButton::clicked, this, [this] { m_store.showSlideshow(); });
    connect(create, &QAbstractButton::clicked, this, &AlbumView::showNewEvent);
    column->addWidget(new WrapRow({qr, web, slideshow, folders, create}, 10, 155, this));

    // 3. Filters.
    QList<StudioSegment> segments{StudioSegment::of(u"all"_s, u"Tất cả"_s)};
    // Segment values are the modes' raw values because filtered() compares exactly these strings;
    // "all" is the extra value that switches the mode check off.
    for (const CaptureMode mode : CaptureMode::allCases())
        segments.append(StudioSegment::of(mode.rawValue(), mode.title()));
    m_filterPicker = new StudioSegmentedPicker(u"Loại nội dung album"_s, segments, QVariant(m_filter));
    connect(m_filterPicker, &StudioSegmentedPicker::selectionChanged, this,
            [this](const QVariant &value) { setFilter(value.toString()); });
    auto *search = new SearchGroup;
    search->setMinimumHeight(42);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(StudioText::symbol(u"magnifyingglass"_s, 13, Theme::muted(), search));
    m_searchField = new QLineEdit(search);
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(u"Tìm theo tên khách…"_s);
    m_searchField->setAccessibleName(u"Tìm theo tên khách"_s);
    m_searchField->setFont(StudioFont::system(13));
    // A transparent base lets the panel painted by SearchGroup show through the field.
    QPalette fieldPalette = m_searchField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Theme::ink());
    m_searchField->setPalette(fieldPalette);
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new StyledButton(StudioIconStyle{28}, ButtonLabel{QString(), u"xmark"_s}, search);
    m_clearSearch->setAccessibleName(u"Xóa từ khóa tìm kiếm"_s);
    // Without a retained size the layout would give the hidden button's room to the field, and the
    // text field would change width with the first letter typed.
    QSizePolicy keepRoom = m_clearSearch->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_clearSearch->setSizePolicy(keepRoom);
    searchRow->addWidget(m_clearSearch);
    // textEdited reports typing but not setText(), so refreshSearch() can write to the field
    // without calling back into setSearch().
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) { setSearch(text); });
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { setSearch(QString()); });
    // The label stays empty until refreshMerge() at the end of the constructor.
    m_merge = new StyledButton(PrimaryStyle{}, QString());
    connect(m_merge, &QAbstractButton::clicked, this, &AlbumView::merge);
    auto *filters = new FilterRow(m_filterPicker, search, m_merge, this);
    column->addWidget(filters);

    // 4. Content.
    m_grid = new AlbumGrid([this](const QUuid &id) { return m_clips.contains(id); },
                           [this](const QUuid &id, bool on) { setClipChosen(id, on); }, this);
    connect(m_grid, &AlbumGrid::opened, this, &AlbumView::openSession);
    column->addWidget(m_grid);
    auto *emptyContent = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyContent);
    emptyColumn->setContentsMargins(0, 60, 0, 60);
    emptyColumn->setSpacing(16);
    m_emptySymbol = StudioText::symbol(u"photo.on.rectangle.angled"_s, 46, Theme::green(), emptyContent);
    m_emptyTitle = StudioText::label(QString(), StudioFont::system(23, QFont::DemiBold), Theme::ink(), true, emptyContent);
    m_emptyText = StudioText::label(QString(), StudioFont::system(13), Theme::muted(), true, emptyContent);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_clearFilter = new StyledButton(SecondaryStyle{}, u"Xóa bộ lọc"_s, emptyContent);
    emptyColumn->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_clearFilter, 0, Qt::AlignHCenter);
    connect(m_clearFilter, &QAbstractButton::clicked, this, &AlbumView::clearFilters);
    m_empty = new Card(emptyContent, this);
    column->addWidget(m_empty);
    column->addStretch(1);

    // The initial calls come last because they touch widgets created above. refresh() updates the
    // search and merge controls only when the event changes, so both need a call of their own
    // here.
    connect(&m_store, &RezarStore::libraryChanged, this, &AlbumView::refresh);
    refresh();
    refreshSearch();
    refreshMerge();
}

// Closes what the page opened. The guarded pointers are null for dialogs already gone, and
// deleteLater() lets a signal still being delivered from a dialog finish first.
AlbumView::~AlbumView()
{
    if (m_sheet)
        m_sheet->deleteLater();
    if (m_detailDialog)
        m_detailDialog->deleteLater();
}

// Keeps the order of `sessions`, so "newest first" holds only if the caller passes them that way.
// Uses no page state.
QList<SessionRecord> AlbumView::filtered(const QList<SessionRecord> &sessions, const QString &filter, const QString &search)
{
    // Spaces and tabs only: a line break stays part of the search.
    qsizetype begin = 0, end = search.size();
    // For two spaces, "lan" and a tab, begin stops at 2 and end at 5, leaving "lan". Input of
    // blanks alone moves begin up to end, the second loop does nothing, and the empty needle lets
    // every name pass.
    while (begin < end && (search[begin] == u' ' || search[begin] == u'\t'))
        ++begin;
    while (end > begin && (search[end - 1] == u' ' || search[end - 1] == u'\t'))
        --end;
    const QString needle = nfcLower(search.mid(begin, end - begin));
    QList<SessionRecord> list;
    for (const SessionRecord &record : sessions) {
        if (filter != u"all" && record.mode.rawValue() != filter)
            continue;
        if (!needle.isEmpty() && !nfcLower(record.guestName).contains(needle))
            continue;
        list.append(record);
    }
    return list;
}

QList<SessionRecord> AlbumView::records() const { return filtered(m_store.sessions(), m_filter, m_search); }

void AlbumView::setFilter(const QString &filter)
{
    // Also ends a round trip: m_filter is stored before the picker is told, so a selectionChanged
    // caused by setSelection() returns here.
    if (m_filter == filter)
        return;
    m_filter = filter;
    m_filterPicker->setSelection(QVariant(filter));
    refresh();
}

void AlbumView::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    // Stored untrimmed, so the field and the clear button reflect exactly what was typed; only
    // filtered() trims.
    m_search = search;
    refreshSearch();
    refresh();
}

void AlbumView::refreshSearch()
{
    // setText() moves the cursor to the end and drops the undo history, so it must not run when
    // the text came from the field itself.
    if (m_searchField->text() != m_search)
        m_searchField->setText(m_search);
    // While nothing is typed (spaces count as typed) the button keeps its room but is
    // transparent, disabled and hidden from accessibility.
    const bool typed = !m_search.isEmpty();
    m_clearSearch->setEnabled(typed);
    m_clearSearch->setVisible(typed);
}

void AlbumView::setClipChosen(const QUuid &id, bool chosen)
{
    if (chosen)
        m_clips.insert(id);
    else
        m_clips.remove(id);
    // The set is changed first because the grid asks for a clip's state through a callback that
    // reads m_clips.
    m_grid->refreshChoices();
    refreshMerge();
}

// Resets both fields directly and refreshes once, where the two setters would refresh twice.
// Chosen clips are kept.
void AlbumView::clearFilters()
{
    m_filter = u"all"_s;
    m_filterPicker->setSelection(QVariant(m_filter));
    m_search.clear();
    refreshSearch();
    refresh();
}

void AlbumView::refreshMerge()
{
    // Visibility and label have to be set before relayout(), which measures the button from both.
    // Three chosen clips read "Ghép 3 clip…".
    m_merge->setVisible(!m_clips.isEmpty());
    m_merge->setLabel(ButtonLabel{m_merging ? u"Đang ghép…"_s : u"Ghép "_s + QString::number(m_clips.size()) + u" clip…"_s});
    m_merge->setEnabled(!m_merging);
    if (auto *row = dynamic_cast<FilterRow *>(m_merge->parentWidget()))
        row->relayout();
}

void AlbumView::refresh()
{
    const RezarEvent &event = m_store.currentEvent();
    // Compared by id, so a renamed event keeps its search and chosen clips and only the subtitle
    // changes.
    if (event.id != m_eventID) {
        // Another event: its own search and clips; the open session goes.
        m_eventID = event.id;
        m_clips.clear();
        m_search.clear();
        refreshSearch();
        refreshMerge();
        // Closing the dialog emits finished, whose handler clears m_selected too; the reset below
        // also covers the case of no dialog.
        if (m_detailDialog)
            m_detailDialog->reject();
        m_selected.reset();
    }
    const QList<SessionRecord> all = m_store.sessions();
    // Counts the event's sessions before filtering: with 12 sessions and 3 tiles shown, the
    // heading still says 12.
    m_heading->setSubtitle(QString::number(all.size()) + u" lượt chụp · "_s + event.name);
    const QList<SessionRecord> shown = filtered(all, m_filter, m_search);
    m_grid->setRecords(shown);
    m_grid->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // Separates the two reasons for an empty grid: nothing captured yet, or nothing that passes
    // the filters. Clearing the filters is offered only for the second.
    const bool none = all.isEmpty();
    m_emptySymbol->setText(StudioSymbols::glyph(none ? u"photo.on.rectangle.angled" : u"line.3.horizontal.decrease.circle"));
    m_emptyTitle->setText(none ? u"Album đang chờ những nụ cười."_s : u"Chưa có nội dung phù hợp"_s);
    m_emptyText->setText(none ? u"Mở booth và hoàn thành lượt chụp đầu tiên. Ảnh sẽ xuất hiện ở đây."_s
                              : u"Thử loại ảnh khác hoặc thay từ khóa tìm kiếm."_s);
    m_clearFilter->setVisible(!none);
}

AlbumSessionTile *AlbumView::tile(const QUuid &id) const { return m_grid->tile(id); }

SessionDetail *AlbumView::detail() const { return m_detail; }

// The cast is unchecked, so `sheet` must be an AlbumSheet, as it is for the callers in this class.
QDialog *AlbumView::present(QWidget *sheet)
{
    return presentSheet(static_cast<AlbumSheet *>(sheet), this);
}

void AlbumView::openSession(const QUuid &id)
{
    // One detail sheet at a time; the guarded pointer becomes null once the dialog is destroyed,
    // which allows the next one.
    if (m_detailDialog)
        return;
    m_selected = id;
    auto *detail = new SessionDetail(m_store, m_sharing, id);
    m_detail = detail;
    m_detailDialog = present(detail);
    connect(m_detailDialog, &QDialog::finished, this, [this] { m_selected.reset(); });
}

void AlbumView::showMasterQR()
{
    // m_sheet is shared with showNewEvent(), so the code sheet and the new event sheet exclude
    // each other, while a detail sheet has its own pointer.
    if (m_sheet)
        return;
    m_sheet = present(new MasterAlbumQRSheet(m_store, m_store.currentEvent()));
}

void AlbumView::showNewEvent()
{
    if (m_sheet)
        return;
    m_sheet = present(new NewEventSheet(m_store));
}

// Asks for a target file, then merges the chosen clips in the background. The choice itself is
// left as it is afterwards.
void AlbumView::merge()
{
    if (m_merging || m_clips.isEmpty())
        return;
    // The file chooser is a replaceable service; when none is set, or the operator cancels,
    // nothing has changed yet.
    const auto choose = m_store.services().chooseSaveFile;
    if (!choose)
        return;
    const std::optional<QString> target = choose(QString::fromLatin1(ClipMerge::proposedName), u"Video MPEG-4 (*.mp4)"_s);
    if (!target || target->isEmpty())
        return;
    // Resolved after the chooser returns, from the sessions as they are then.
    const QList<SessionRecord> clips = ClipMerge::orderedClips(m_store.sessions(), m_clips);
    // Raised before the coroutine starts: it blocks a second merge and turns the button into its
    // disabled "in progress" form.
    m_merging = true;
    refreshMerge();
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame,
    // whereas captures would vanish with the temporary lambda at the first suspension. The page
    // may go meanwhile, hence the QPointer; the store is a plain pointer and has to outlive the
    // run.
    [](QPointer<AlbumView> page, RezarStore *store, QList<SessionRecord> clips, QString target) -> QCoro::Task<void> {
        co_await ClipMerge::run(*store, std::move(clips), std::move(target));
        if (page) {
            page->m_merging = false;
            page->refreshMerge();
        }
    }(this, &m_store, clips, *target);
}
