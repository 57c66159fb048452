/*
 * Builds the dialog's widgets around one document object and keeps them in step with it. Clicks
 * call the document directly; its changed signal brings control back to sync(), which reads the
 * state afresh, sets labels and enabled states and rebuilds the layer rows. The build methods run
 * first and store the widgets sync() writes to, so the signal is connected, and sync() first
 * called, only after they have all returned. Closing depends on m_closing: the cancel button sets
 * it directly and apply() sets it after a successful save, while closeEvent() and reject() refuse
 * until it is set.
 */
#include "Welcome/WelcomeCanvasEditor.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"
#include "Welcome/WelcomeCanvasEditorArtboard.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *text(const QString &t, qreal points, QFont::Weight weight = QFont::Normal, const QColor &color = Theme::ink())
{
    return StudioText::label(t, StudioFont::system(points, weight), color, false);
}

// The frame starts without a parent; adding it to a layout that belongs to a widget gives it one,
// and with it an owner.
QFrame *line(Qt::Orientation orientation)
{
    auto *f = new QFrame;
    f->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    f->setStyleSheet(QStringLiteral("color: #E9DAD2;"));
    return f;
}

// The order of the tests decides what the operator sees: hidden beats locked, and locked beats the
// kind. A logo that is both hidden and locked shows "eye.slash", and once unhidden it shows
// "lock".
QString layerSymbol(const WelcomeCanvasElement &e)
{
    if (e.hidden) return QStringLiteral("eye.slash");
    if (e.locked) return QStringLiteral("lock");
    // There is no default case, so a compiler that checks switches can point out a kind added
    // later. The return after the switch covers a value outside the list.
    switch (e.kind.value()) {
    case WelcomeElementKind::logo: return QStringLiteral("photo");
    case WelcomeElementKind::modes: return QStringLiteral("square.grid.2x2");
    case WelcomeElementKind::startButton:
    case WelcomeElementKind::albumButton: return QStringLiteral("capsule");
    case WelcomeElementKind::eventName:
    case WelcomeElementKind::title:
    case WelcomeElementKind::subtitle:
    case WelcomeElementKind::hint:
    case WelcomeElementKind::text: return QStringLiteral("textformat");
    }
    return QStringLiteral("textformat");
}

// One row of the layers list: symbol and kind, the selected one on a tinted background.
class LayerRow : public QAbstractButton {
public:
    LayerRow(const WelcomeCanvasElement &element, bool selected) : m_element(element), m_selected(selected)
    {
        setFixedHeight(36);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Chọn ") + element.kind.displayTitle());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, Theme::withOpacity(Theme::action(), 0.10));
        }
        const QRectF symbol(8, 0, 16, height());
        StudioSymbols::paint(p, symbol, layerSymbol(m_element), Theme::ink(), StudioSymbols::pixelSizeForText(11));
        p.setFont(StudioFont::system(11, m_selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(Theme::ink());
        // The label begins after an 8 point inset, the 16 point symbol and a 7 point gap, and
        // stops 8 points before the right edge. In the 170 point column, with its 14 point margins
        // and no scroll bar taking room, a row is 142 wide and the label gets 142 − 39 = 103
        // points; longer names are elided.
        const QRectF label(8 + 16 + 7, 0, width() - 8 - 16 - 7 - 8, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_element.kind.displayTitle(), Qt::ElideRight, int(label.width())));
    }

private:
    // A copy, not a reference: the row outlives the document's list entry when the elements
    // change, because rows are deleted later than they are replaced.
    WelcomeCanvasElement m_element;
    bool m_selected;
};

}   // namespace

// The document is created in the initializer list because the build methods read it while they
// make their widgets. It is a child of the dialog and goes with it. The store is kept for apply()
// and also handed to the inspector.
WelcomeCanvasEditor::WelcomeCanvasEditor(RezarStore &store, const RezarEvent &event, QWidget *parent)
    : QDialog(parent), m_store(store), m_doc(new WelcomeCanvasEditorDocument(event, this))
{
    setModal(true);
    setWindowTitle(QStringLiteral("Thiết kế màn chào"));
    setMinimumSize(1020, 700);
    resize(1280, 840);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::panel());
    pal.setColor(QPalette::WindowText, Theme::ink());
    pal.setColor(QPalette::Highlight, Theme::action());
    setPalette(pal);

    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildHeader());
    body->addWidget(line(Qt::Horizontal));
    body->addWidget(buildToolbar());
    body->addWidget(line(Qt::Horizontal));

    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    QWidget *layers = buildLayers();
    QFrame *leftLine = line(Qt::Vertical);
    m_artboard = new WelcomeCanvasEditorArtboard(*m_doc);
    QFrame *rightLine = line(Qt::Vertical);
    auto *scroll = new QScrollArea;
    scroll->setFixedWidth(252);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always visible scroll bar keeps the inspector's usable width constant while its content
    // grows or shrinks.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_inspector = new WelcomeCanvasEditorInspector(*m_doc, &m_store);
    m_inspector->setAutoFillBackground(true);
    m_inspector->setPalette(pal);
    scroll->setWidget(m_inspector);
    main->addWidget(layers);
    main->addWidget(leftLine);
    // Only the artboard has a stretch factor, so it takes the spare width, including what the side
    // panels give up when preview hides them.
    main->addWidget(m_artboard, 1);
    main->addWidget(rightLine);
    main->addWidget(scroll);
    // The separators are listed with the panels they border; otherwise preview would leave two
    // stray vertical lines beside the artboard.
    m_editingOnly = {layers, leftLine, rightLine, scroll};
    body->addLayout(main, 1);
    body->addWidget(line(Qt::Horizontal));
    body->addWidget(buildFooter());

    // This connection has to follow the build methods, since sync() uses their widgets without
    // null checks. The direct call then fills what was created empty: the preview and ratio
    // labels, the footer message and the layer rows.
    connect(m_doc, &WelcomeCanvasEditorDocument::changed, this, &WelcomeCanvasEditor::sync);
    sync();
}

WelcomeCanvasEditor::~WelcomeCanvasEditor() = default;

QWidget *WelcomeCanvasEditor::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(text(QStringLiteral("Thiết kế màn chào"), 20, QFont::Bold));
    titles->addWidget(text(m_doc->draft().name, 12, QFont::Normal, Theme::muted()));
    row->addLayout(titles);
    row->addStretch(1);
    m_undo = new StyledButton(StudioIconStyle{32}, ButtonLabel{{}, QStringLiteral("arrow.uturn.backward")});
    m_undo->setToolTip(QStringLiteral("Hoàn tác"));
    m_undo->setAccessibleName(QStringLiteral("Hoàn tác canvas"));
    connect(m_undo, &QAbstractButton::clicked, m_doc, &WelcomeCanvasEditorDocument::undo);
    m_redo = new StyledButton(StudioIconStyle{32}, ButtonLabel{{}, QStringLiteral("arrow.uturn.forward")});
    m_redo->setToolTip(QStringLiteral("Làm lại"));
    m_redo->setAccessibleName(QStringLiteral("Làm lại canvas"));
    connect(m_redo, &QAbstractButton::clicked, m_doc, &WelcomeCanvasEditorDocument::redo);
    // The label stays empty until sync() writes it. The button holds no state of its own: a click
    // negates the document's current preview flag, so the two cannot drift apart.
    m_previewSwitch = new StyledButton(SecondaryStyle{StudioControlSize::compact, false}, ButtonLabel{});
    connect(m_previewSwitch, &QAbstractButton::clicked, this, [this] { m_doc->setPreview(!m_doc->preview()); });
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(m_previewSwitch);
    return header;
}

QWidget *WelcomeCanvasEditor::buildToolbar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(12);

    m_add = new StyledButton(StudioMenuChrome{}, ButtonLabel{QStringLiteral("Thêm thành phần"), QStringLiteral("text.badge.plus")});
    auto *addMenu = new QMenu(m_add);
    // The menu is refilled each time it opens because canAdd() has to be asked against the
    // elements present at that moment. clear() also removes the previous entries, so they don't
    // pile up from one opening to the next.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] {
        addMenu->clear();
        addMenu->addAction(QStringLiteral("Văn bản mới"), m_doc, [this] { m_doc->addElement(WelcomeElementKind::text); });
        addMenu->addSeparator();
        for (WelcomeElementKind kind : WelcomeElementKind::allCases()) {
            // New text already has its own entry at the top, and the start button is not offered
            // here at all.
            if (kind == WelcomeElementKind::startButton || kind == WelcomeElementKind::text) continue;
            QAction *a = addMenu->addAction(kind.displayTitle(), m_doc, [this, kind] { m_doc->addElement(kind); });
            a->setEnabled(m_doc->canAdd(kind));
        }
    });
    m_add->setMenu(addMenu);

    auto *samples = new StyledButton(StudioMenuChrome{}, ButtonLabel{QStringLiteral("Bố cục mẫu"), {}});
    auto *samplesMenu = new QMenu(samples);
    // The flag selects the left-aligned arrangement: false centres, true aligns left.
    samplesMenu->addAction(QStringLiteral("Cân giữa"), m_doc, [this] { m_doc->applyTemplate(false); });
    samplesMenu->addAction(QStringLiteral("Căn trái"), m_doc, [this] { m_doc->applyTemplate(true); });
    samples->setMenu(samplesMenu);

    m_ratio = new StyledButton(StudioMenuChrome{}, ButtonLabel{});
    m_ratio->setAccessibleName(QStringLiteral("Tỷ lệ canvas"));
    // A fixed width keeps the controls to the right from shifting when sync() changes the ratio
    // text.
    m_ratio->setFixedWidth(154);
    auto *ratioMenu = new QMenu(m_ratio);
    // The loop variable refers to a temporary list that is gone after the loop, so each action
    // captures its own copy of the ratio string.
    for (const QString &r : {QStringLiteral("3:2"), QStringLiteral("16:9"), QStringLiteral("9:16")})
        ratioMenu->addAction(r, m_doc, [this, r] { m_doc->setRatio(r); });
    m_ratio->setMenu(ratioMenu);

    auto *snap = new QCheckBox(QStringLiteral("Bắt dính"));
    snap->setFont(StudioFont::system(12));
    // The box is set before toggled is connected, so the initial value is not sent back to the
    // document as if the operator had changed it. After that the value flows from box to document;
    // sync() does not write it back.
    snap->setChecked(m_doc->snap());
    connect(snap, &QCheckBox::toggled, m_doc, &WelcomeCanvasEditorDocument::setSnap);

    auto plain = [](const QString &symbol, const QString &name) {
        auto *b = new StyledButton(StudioIconStyle{28}, ButtonLabel{{}, symbol});
        b->setAccessibleName(name);
        return b;
    };
    auto *zoomOut = plain(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Thu nhỏ canvas"));
    connect(zoomOut, &QAbstractButton::clicked, m_doc, &WelcomeCanvasEditorDocument::zoomOut);
    auto *readout = new QPushButton;
    readout->setFlat(true);
    readout->setObjectName(QStringLiteral("welcome.canvas.zoom"));
    readout->setToolTip(QStringLiteral("Vừa khung"));
    // Digits of the system font are tabular, so the readout keeps its width.
    readout->setFont(StudioFont::system(12));
    connect(readout, &QPushButton::clicked, m_doc, &WelcomeCanvasEditorDocument::zoomToFit);
    auto *zoomIn = plain(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Phóng to canvas"));
    connect(zoomIn, &QAbstractButton::clicked, m_doc, &WelcomeCanvasEditorDocument::zoomIn);
    // The readout has its own connection to changed, with the label as context, so sync() needs no
    // pointer to it and the connection ends with the label. A zoom of 1.25 gives qRound(125) and
    // reads "125%"; the last percent sign is literal because only %1 is a placeholder.
    connect(m_doc, &WelcomeCanvasEditorDocument::changed, readout,
            [this, readout] { readout->setText(QStringLiteral("%1%").arg(qRound(m_doc->zoom() * 100))); });
    // The signal has not fired yet, so the first value is written by hand.
    readout->setText(QStringLiteral("%1%").arg(qRound(m_doc->zoom() * 100)));

    row->addWidget(m_add);
    row->addWidget(samples);
    row->addWidget(m_ratio);
    row->addWidget(snap);
    row->addStretch(1);
    row->addWidget(zoomOut);
    row->addWidget(readout);
    row->addWidget(zoomIn);
    // The zoom buttons and the readout are left out of this list on purpose: zooming keeps working
    // in preview.
    m_editingTools = {m_add, samples, m_ratio, snap};
    return bar;
}

QWidget *WelcomeCanvasEditor::buildLayers()
{
    auto *column = new QWidget;
    column->setFixedWidth(170);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(12);
    QFont heading = StudioFont::tracked(10, QFont::Bold, 1);
    auto *title = text(QStringLiteral("THÀNH PHẦN"), 10, QFont::Bold, Theme::muted());
    title->setFont(heading);
    v->addWidget(title);
    auto *background = new StyledButton(SecondaryStyle{StudioControlSize::compact, false},
                                        ButtonLabel{QStringLiteral("Hình nền"), QStringLiteral("photo")});
    // The background is not an element and has no id, so choosing it means clearing the selection.
    connect(background, &QAbstractButton::clicked, this, [this] { m_doc->select(std::nullopt); });
    v->addWidget(background, 0, Qt::AlignLeft);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    // syncLayers() empties and refills this layout. The list widget around it stays, so the scroll
    // area keeps its content widget across rebuilds.
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(5);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    auto *hint = text(QStringLiteral("Kéo để di chuyển. Kéo ô vuông ở góc để đổi cỡ."), 11, QFont::Normal, Theme::muted());
    hint->setWordWrap(true);
    v->addWidget(hint);
    return column;
}

QWidget *WelcomeCanvasEditor::buildFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_message = text(QString(), 11);
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    row->addSpacing(8);
    auto *cancel = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("Hủy"), {}});
    // The flag is set before QDialog::reject() so that the guards in closeEvent() and reject() let
    // the close through. This path does not call the document's apply().
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_closing = true;
        QDialog::reject();
    });
    auto *save = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Lưu & áp dụng"), {}});
    save->setObjectName(QStringLiteral("welcome.canvas.save"));
    connect(save, &QAbstractButton::clicked, this, &WelcomeCanvasEditor::apply);
    row->addWidget(cancel);
    row->addWidget(save);
    return footer;
}

// The flag is set only after the document reports success. On false the dialog stays open and
// still refuses to close by other routes, and the footer takes its explanation from saveError() in
// sync().
void WelcomeCanvasEditor::apply()
{
    if (m_doc->apply(m_store)) {
        m_closing = true;
        accept();
    }
}

// Safe to call repeatedly: it derives each value from the document and keeps nothing between
// calls. A control whose state depends on the document should be updated here, not in its click
// handler.
void WelcomeCanvasEditor::sync()
{
    const bool preview = m_doc->preview();
    for (QWidget *w : std::as_const(m_editingOnly)) w->setVisible(!preview);
    for (QWidget *w : std::as_const(m_editingTools)) w->setEnabled(!preview);
    // This must come after the loop above, which enables the add button with the other tools. Here
    // the element limit is applied too: at maximumElements the button is off even while editing.
    m_add->setEnabled(!preview && m_doc->layout().elements.size() < WelcomeCanvasLayout::maximumElements);
    m_undo->setEnabled(m_doc->undoCount() > 0);
    m_redo->setEnabled(m_doc->redoCount() > 0);
    m_previewSwitch->setLabel(preview ? ButtonLabel{QStringLiteral("Chỉnh sửa"), QStringLiteral("pencil")}
                                      : ButtonLabel{QStringLiteral("Xem trước"), QStringLiteral("play")});
    m_ratio->setLabel(ButtonLabel{m_doc->ratio(), {}});
    // One label serves both purposes: an empty error shows the standing hint in the muted colour,
    // any other text replaces it in the danger colour.
    const QString error = m_doc->saveError();
    m_message->setText(error.isEmpty() ? QStringLiteral("Thay đổi chỉ áp dụng sau khi lưu • Camera và làm đẹp nằm ở bước chuẩn bị.") : error);
    QPalette p = m_message->palette();
    p.setColor(QPalette::WindowText, error.isEmpty() ? Theme::muted() : Theme::danger());
    m_message->setPalette(p);
    syncLayers();
}

void WelcomeCanvasEditor::syncLayers()
{
    // takeAt() hands over the layout item but not its widget, so both need disposing of. The
    // trailing stretch has no widget and is simply deleted. On an empty layout takeAt(0) returns
    // null, which ends the loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();          // gone at once; deleted later, since it may be the row just clicked
            w->deleteLater();
        }
        delete item;
    }
    const auto &elements = m_doc->layout().elements;
    const auto selected = m_doc->selectedID();
    // Rows run from the last element to the first: a list of a, b, c appears as c, b, a.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) {
        // The optional is tested before it is read; with nothing selected, no row is tinted.
        auto *row = new LayerRow(*it, selected && *selected == it->id);
        // The id is copied for the click handler because the iterator is only good during this
        // loop, and the elements may have changed by the time of the click.
        const QUuid id = it->id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_doc->select(id); });
        m_rows->addWidget(row);
    }
    // The stretch holds a short list at the top. It sits in the same layout, so the next rebuild
    // removes it along with the rows.
    m_rows->addStretch(1);
}

// QDialog would turn Esc into reject(). Returning here leaves the event accepted, so it does not
// travel on to a parent widget; other keys keep the dialog's usual handling.
void WelcomeCanvasEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) return;   // only the footer's buttons close the editor
    QDialog::keyPressEvent(event);
}

// Ignoring the event keeps the window open. Once m_closing is set, the base class may handle it,
// and its own call to reject() passes the guard below.
void WelcomeCanvasEditor::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Guards the virtual call, which Qt itself makes from several places, so a dismissal that bypasses
// the key and close handlers is dropped as well.
void WelcomeCanvasEditor::reject()
{
    if (m_closing) QDialog::reject();
}
