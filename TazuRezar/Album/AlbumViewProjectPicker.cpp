/*
 * Lists the known web projects, narrows them by a typed name and opens the one clicked. The store
 * holds the list; the model adds the query, the loading flag and the last error, and sends one
 * changed signal for all of them. The sheet answers each signal in refreshView, which reads the
 * model afresh and rebuilds the rows only if the matches differ. The first show and the retry
 * button start a fetch through the sharing coordinator, and a click passes the project to that
 * coordinator before the sheet asks to be closed.
 */
#include "Album/AlbumViewProjectPicker.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ModelsText.h"
#include "Sharing/SharingCoordinator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A name or a query as the search compares it: decomposed, marks dropped, case folded.
QString searchForm(const QString &text) { return withoutMarks(text).toCaseFolded(); }

// One project of the list: a plain button (no chrome) on a white rounded panel.
class ProjectRow : public QAbstractButton {
public:
    static constexpr int padding = 14;
    static constexpr int gap = 12;
    static constexpr qreal symbolPoints = 15;

    ProjectRow(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        StudioText::setButtonText(this, name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(name);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The 10000 is only a height large enough not to limit the wrapping.
        const QRect text = textRect(QRect(0, 0, width, 10000));
        const QFontMetrics metrics(AlbumFont::body());
        const int lines = metrics.boundingRect(text, Qt::TextWordWrap, this->text()).height();
        return std::max(lines, int(symbolSide())) + 2 * padding;
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::panel();
        if (isDown())
            fill = Theme::line();
        p.fillPath(StudioPaint::continuousRect(QRectF(rect()), 12), fill);
        if (hasFocus()) {
            p.setPen(QPen(Theme::action(), 2));
            // A pen 2 wide reaches 1 to each side of its path, so the ring is inset by 1 to stay
            // inside the row; the radius shrinks with it, from 12 to 11.
            p.drawPath(StudioPaint::continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11));
        }
        const qreal side = symbolSide();
        const qreal mid = height() / 2.0;
        const qreal pixels = StudioSymbols::pixelSizeForText(symbolPoints);
        StudioSymbols::paint(p, QRectF(padding, mid - side / 2, side, side), u"folder", Theme::accent(), pixels);
        StudioSymbols::paint(p, QRectF(width() - padding - side, mid - side / 2, side, side), u"arrow.up.right",
                             Theme::muted(), pixels);
        p.setFont(AlbumFont::body());
        p.setPen(Theme::ink());
        p.drawText(textRect(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }

private:
    static qreal symbolSide() { return 20; }
    static QRect textRect(const QRect &r)
    {
        const int side = int(symbolSide());
        // Each side gives up 14 + 20 + 12 = 46 for a symbol and its gaps, so a row 400 wide leaves
        // 308 for the name.
        return r.adjusted(padding + side + gap, padding, -(padding + side + gap), -padding);
    }
};

} // namespace

// ---- Model

WebProjectPickerModel::WebProjectPickerModel(SharingCoordinator &sharing, QObject *parent)
    : QObject(parent), m_sharing(&sharing), m_store(sharing.store())
{
    // A list changed in the store by anyone reaches the sheet this way, not only one fetched here.
    connect(m_store, &RezarStore::nuvoAlbumsChanged, this, &WebProjectPickerModel::changed);
}

void WebProjectPickerModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT changed();
}

// Only a first load shows progress; once projects are known they stay on screen while a new fetch
// runs.
bool WebProjectPickerModel::showsProgress() const { return m_loading && m_store && m_store->nuvoAlbums().isEmpty(); }

bool WebProjectPickerModel::nameMatches(const QString &name, const QString &query)
{
    // Both sides go through searchForm, so "ha" finds "Hà Anh" and "HÀ" finds "ha". An empty query
    // matches every name.
    return query.isEmpty() || searchForm(name).contains(searchForm(query));
}

// Keeps the store's order. With no store the result is empty.
QList<RezarStore::KnownNuvoEvent> WebProjectPickerModel::matches() const
{
    QList<RezarStore::KnownNuvoEvent> found;
    if (!m_store)
        return found;
    for (const RezarStore::KnownNuvoEvent &project : m_store->nuvoAlbums()) {
        if (nameMatches(project.name, m_query))
            found.append(project);
    }
    return found;
}

// Static and given a guarded pointer, because the sheet and its model can be destroyed while the
// fetch is awaited; no member may be touched after the await without the test.
QCoro::Task<void> WebProjectPickerModel::refresh(QPointer<WebProjectPickerModel> model)
{
    if (!model || !model->m_sharing)
        co_return;
    QPointer<SharingCoordinator> sharing = model->m_sharing;
    model->m_loading = true;
    // Sent before the await so progress appears at once. An error from an earlier try stays
    // visible until this fetch answers.
    Q_EMIT model->changed();
    const SharingCoordinator::AlbumList result = co_await sharing->fetchNuvoEvents();
    if (!model)
        co_return;
    // Error and flag are both set before the signal, so the view never sees one without the other.
    // The projects are not taken from the result here: matches() reads them from the store.
    model->m_error = result.error;
    model->m_loading = false;
    Q_EMIT model->changed();
}

void WebProjectPickerModel::pick(const RezarStore::KnownNuvoEvent &project)
{
    if (m_sharing)
        m_sharing->openNuvoProject(project);
}

// ---- Sheet

WebProjectPickerSheet::WebProjectPickerSheet(SharingCoordinator &sharing, QWidget *parent)
    : AlbumSheet(sheetWidth, parent), m_model(sharing)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->addWidget(StudioText::label(QStringLiteral("Chọn dự án trên web"), AlbumFont::title2(), Theme::ink(), false, this));
    header->addStretch(1);
    m_close = new StyledButton(SecondaryStyle{}, QStringLiteral("Đóng"), this);
    header->addWidget(m_close);
    column->addLayout(header);

    column->addWidget(StudioText::label(
        QStringLiteral("Bấm tên dự án để mở. Ảnh chụp, link album và QR sẽ tự nối đúng dự án đó."),
        StudioFont::system(13), Theme::muted(), true, this));

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Tìm tên sự kiện…"));
    StudioTextFieldStyle::apply(m_search);
    column->addWidget(m_search);

    m_errorLine = StudioText::label({}, AlbumFont::caption(), QColor(0xE0, 0x7A, 0x1F), true, this);
    column->addWidget(m_errorLine);
    m_retry = new StyledButton(SecondaryStyle{}, QStringLiteral("Thử lại"), this);
    column->addWidget(m_retry, 0, Qt::AlignLeft);

    m_progress = new QWidget(this);
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    progressColumn->addWidget(new AlbumSpinner(m_progress), 0, Qt::AlignHCenter);
    progressColumn->addWidget(StudioText::label(QStringLiteral("Đang lấy dự án…"), AlbumFont::body(), Theme::muted(), false,
                                                m_progress),
                              0, Qt::AlignHCenter);
    column->addWidget(m_progress);

    m_scroll = new QScrollArea(this);
    m_scroll->setFixedHeight(listHeight);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // The stretch stays last and pushes a short list to the top; rebuildRows inserts its rows in
    // front of it.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);   // (setWidget turned it on)
    column->addWidget(m_scroll);

    connect(m_search, &QLineEdit::textChanged, &m_model, &WebProjectPickerModel::setQuery);
    connect(&m_model, &WebProjectPickerModel::changed, this, &WebProjectPickerSheet::refreshView);
    connect(m_close, &QAbstractButton::clicked, this, &AlbumSheet::closeRequested);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_retry, &QAbstractButton::clicked, this, [this] { WebProjectPickerModel::refresh(&m_model); });
    // Brings the error line, the retry button and the progress into line with the model before its
    // first signal.
    refreshView();
}

QList<QAbstractButton *> WebProjectPickerSheet::rows() const
{
    QList<QAbstractButton *> found;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        // The stretch item has no widget, so the cast yields null and it is passed over.
        if (auto *row = qobject_cast<QAbstractButton *>(m_listLayout->itemAt(i)->widget()))
            found.append(row);
    }
    return found;
}

void WebProjectPickerSheet::showEvent(QShowEvent *event)
{
    AlbumSheet::showEvent(event);
    // A sheet hidden and shown again neither fetches a second time nor takes the focus back to the
    // search field.
    if (m_started)
        return;
    m_started = true;
    m_search->setFocus(Qt::OtherFocusReason);
    WebProjectPickerModel::refresh(&m_model);
}

void WebProjectPickerSheet::refreshView()
{
    const std::optional<QString> &error = m_model.error();
    m_errorLine->setText(error.value_or(QString()));
    m_errorLine->setVisible(error.has_value());
    m_retry->setVisible(error.has_value());
    m_progress->setVisible(m_model.showsProgress());
    const QList<RezarStore::KnownNuvoEvent> matches = m_model.matches();
    // Loading and error changes arrive here too; leaving equal rows alone keeps their focus and
    // avoids needless rebuilding.
    if (matches != m_shown) {
        m_shown = matches;
        rebuildRows();
    }
}

void WebProjectPickerSheet::rebuildRows()
{
    // rows() returns a separate list, so taking rows out of the layout does not disturb the loop.
    for (QAbstractButton *row : rows()) {
        m_listLayout->removeWidget(row);
        // Deletion waits for the event loop because a row may still be inside its own click when
        // pick() changes the list. Hiding it keeps it from being drawn until then.
        row->deleteLater();
        row->hide();
    }
    int at = 0;
    for (const RezarStore::KnownNuvoEvent &project : std::as_const(m_shown)) {
        auto *row = new ProjectRow(project.name, m_list);
        // The project is captured by value, as m_shown can be replaced while the row lives.
        connect(row, &QAbstractButton::clicked, this, [this, project] {
            m_model.pick(project);
            Q_EMIT closeRequested();
        });
        // Rows take places 0, 1, 2 and so on, each ahead of the stretch.
        m_listLayout->insertWidget(at++, row);
    }
}
