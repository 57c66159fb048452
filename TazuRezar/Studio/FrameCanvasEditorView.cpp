/*
 * Builds the editor's widgets once, in the constructor, around a single model that the view owns.
 * Buttons call the model directly, and check boxes read and write it through bindings, so the view
 * keeps no copy of the design. The model's changed signal leads back to sync(), which sets only
 * what depends on state outside the check boxes: undo, the QR button, the hint and the legend. The
 * stage, the layer list and the inspector receive the same model by reference. The widgets sync()
 * touches are kept in members, and these must be assigned before its first call.
 */
#include "Studio/FrameCanvasEditorView.h"

#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorParts.h"
#include "Studio/FrameCanvasEditorStage.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {

// The legend's swatch: a dashed red outline 22 × 13, 2 points below the top.
class LegendSwatch : public QWidget {
public:
    LegendSwatch() { setFixedSize(22, 15); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The alpha is int(255 * 0.7) = 178. Dash lengths count in pen widths, so with a pen of 1
        // the pattern is 5 on and 4 off.
        QPen pen(QColor(255, 0, 0, int(255 * 0.7)), 1, Qt::CustomDashLine);
        pen.setDashPattern({5.0, 4.0});
        p.setPen(pen);
        // The half offsets put the 1-wide stroke on whole pixels: it covers x from 0 to 22 and y
        // from 2 to 15, which reaches exactly to the widget's fixed size.
        p.drawRect(QRectF(0.5, 2.5, 21, 12));
    }
};

// Makes one toggle of the second toolbar line. The box gets no parent here; the layout it is added
// to supplies one.
StudioBoundCheckBox *toolbarCheck(const QString &title, const QString &tooltip, Binding<bool> binding,
                                  const StudioRefresh &refresh)
{
    auto *box = new StudioBoundCheckBox(title, std::move(binding), refresh);
    box->setFont(StudioFont::system(12));
    box->setToolTip(tooltip);
    return box;
}

} // namespace

FrameCanvasEditorView::FrameCanvasEditorView(const FrameCanvasHostInputs &inputs, QWidget *parent, RezarStore *store)
    : QWidget(parent), m_model(std::make_unique<FrameCanvasEditorModel>(inputs, store))
{
    // The lambdas below capture this reference, not the unique_ptr. It stays valid while m_model
    // keeps the same object, so m_model must not be reset or replaced later.
    FrameCanvasEditorModel &model = *m_model;
    // Names the model and its changed signal for the bound check boxes. sync() leaves those boxes
    // alone, so a new one needs this pair too.
    const StudioRefresh refresh{m_model.get(), &FrameCanvasEditorModel::changed};

    // In a card lower than the editor's least height (the stage alone keeps 260 points) the
    // editor scrolls rather than squeezing its regions over one another.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content follows the viewport's width, and no horizontal bar appears if its minimum width
    // is larger than that.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    content->setAutoFillBackground(false);   // setWidget turned it on
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // ---- left column
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    // The left column takes the width that remains beside the fixed right one: of 1000 points it
    // gets 1000 - 290 - 16 = 694.
    row->addLayout(left, 1);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    for (const FrameLayerKind kind : FrameLayerKind::allCases()) {
        auto *b = new StyledButton(SecondaryStyle{}, ButtonLabel{kind.title(), kind.symbol(), 5});
        b->setToolTip(QStringLiteral("Thêm lớp ") + kind.title().toLower());
        b->setObjectName(QStringLiteral("add.") + kind.rawValue());
        // The kind is captured by value because the loop variable is gone when the click comes.
        connect(b, &QAbstractButton::clicked, this, [&model, kind] { model.add(kind); });
        toolbar->addWidget(b);
    }
    toolbar->addStretch();
    auto *undo = new StyledButton(SecondaryStyle{}, ButtonLabel{QString(), QStringLiteral("arrow.uturn.backward"), 5});
    undo->setToolTip(QStringLiteral("Hoàn tác"));
    // The button has an icon and an empty title, so assistive tools need this name to announce it.
    undo->setAccessibleName(QStringLiteral("Hoàn tác"));
    connect(undo, &QAbstractButton::clicked, this, [&model] { model.undo(); });
    m_undo = undo;
    toolbar->addWidget(undo);
    // The toggles on a second line: one line of every control is wider than the card at
    // 1360 points.
    left->addLayout(toolbar);
    // From here the variable names a second layout; the first already belongs to the left column.
    // Boxes added to this one get their parent when left->addLayout(toolbar) attaches it below.
    toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    toolbar->addWidget(toolbarCheck(QStringLiteral("Bắt lưới"), QStringLiteral("Kéo thả bám theo lưới 1% tờ giấy, để các lớp thẳng hàng nhau"),
                                    {[&model] { return model.gridOn(); }, [&model](const bool &on) { model.setGrid(on); }},
                                    refresh));
    toolbar->addWidget(toolbarCheck(QStringLiteral("Giữ tỉ lệ"),
                                    QStringLiteral("Kéo tay cầm ở góc hoặc gõ số đều giữ nguyên tỉ lệ hai cạnh, ảnh không bị bóp méo"),
                                    {[&model] { return model.keepAspect(); }, [&model](const bool &on) { model.setKeepAspect(on); }},
                                    refresh));
    toolbar->addWidget(toolbarCheck(QStringLiteral("Bắt vùng trống"),
                                    QStringLiteral("Thả ô ảnh gần một lỗ trống của ảnh nền thì ô tự khớp vừa lỗ đó"),
                                    {[&model] { return model.snapToOpenings(); },
                                     [&model](const bool &on) { model.setSnapToOpenings(on); }},
                                    refresh));
    // Besides its own setting, this toggle decides which of the two legends sync() shows.
    toolbar->addWidget(toolbarCheck(QStringLiteral("Vùng an toàn"),
                                    QStringLiteral("Hiện đường gạch đỏ cách mép giấy 5 mm — phần máy in có thể xén mất"),
                                    {[&model] { return model.showSafeArea(); },
                                     [&model](const bool &on) { model.setShowSafeArea(on); }},
                                    refresh));
    auto *snapAll = new StyledButton(SecondaryStyle{}, ButtonLabel{QStringLiteral("Bắt hết ô ảnh"), QStringLiteral("rectangle.3.group"), 5});
    snapAll->setToolTip(QStringLiteral("Đặt mọi ô ảnh vừa khít các vùng trong suốt của ảnh nền, mỗi vùng một ô"));
    connect(snapAll, &QAbstractButton::clicked, this, [&model] { model.snapAllPhotos(); });
    // The stretch separates the toggles from the one-off action, which sits at the right end.
    toolbar->addStretch();
    toolbar->addWidget(snapAll);
    left->addLayout(toolbar);

    // The QR printing row.
    auto *qrPanel = new FrameCanvasEditorParts::Panel(false);
    auto *qrRow = new QHBoxLayout(qrPanel);
    qrRow->setContentsMargins(12, 12, 12, 12);
    qrRow->setSpacing(14);
    auto *qrText = new QVBoxLayout;
    qrText->setSpacing(4);
    // The tick has no flag of its own: it is read from whether the bound canvas has a QR layer,
    // and a click goes through setQRPrinting().
    auto *print = new StudioBoundCheckBox(QStringLiteral("In QR trên khung này"),
                                          {[&model] { return model.bound().hasQRLayer(); },
                                           [&model](const bool &on) { model.setQRPrinting(on); }},
                                          refresh);
    print->setFont(StudioFont::system(12, QFont::DemiBold));
    qrText->addWidget(print);
    qrText->addWidget(StudioText::label(QStringLiteral("Kéo QR để đặt vị trí, chỉnh cỡ ở bảng bên phải. Mã trong canvas là "
                                                       "mẫu; ảnh khách tải về không có QR."),
                                        StudioFont::system(10), Theme::muted()));
    qrRow->addLayout(qrText, 1);
    auto *qrButton = new StyledButton(SecondaryStyle{}, QStringLiteral("Chỉnh vị trí QR"));
    connect(qrButton, &QAbstractButton::clicked, this, [&model] { model.selectPrintedQR(); });
    // Kept so that sync() can hide the button while the canvas has no QR layer to select.
    m_qrButton = qrButton;
    qrRow->addWidget(qrButton);
    left->addWidget(qrPanel);

    m_hint = StudioText::label(QString(), StudioFont::system(11), Theme::muted());
    left->addWidget(m_hint);

    m_stage = new FrameCanvasEditorStage(model);
    // The only stretch among the left column's rows, so spare height goes to the stage while the
    // other rows keep their own.
    left->addWidget(m_stage, 1);

    // The legend.
    auto *legend = new QWidget;
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(8);
    // Both legends share one row and sync() shows exactly one of them, so each can take the full
    // width.
    auto *on = new QWidget;
    auto *onRow = new QHBoxLayout(on);
    onRow->setContentsMargins(0, 0, 0, 0);
    onRow->setSpacing(8);
    onRow->addWidget(new LegendSwatch, 0, Qt::AlignTop);
    auto *onText = new QLabel;
    onText->setTextFormat(Qt::RichText);
    onText->setWordWrap(true);
    onText->setFont(StudioFont::system(11));
    // The colour is written into the markup as #rrggbb, a form that carries no alpha.
    onText->setText(QStringLiteral("<span style=\"color:%1\">Đường gạch đỏ là <b>vùng an toàn</b>, cách mép giấy 5 mm. "
                                   "Máy in ảnh xén mép nên phần nằm ngoài đường này có thể mất. Chữ, logo và mặt người "
                                   "nên nằm trong; ảnh nền thì cứ cho tràn ra hết mép giấy.</span>")
                        .arg(Theme::muted().name()));
    onRow->addWidget(onText, 1);
    m_legendOn = on;
    legendRow->addWidget(on, 1);
    m_legendOff = StudioText::label(QStringLiteral("Bật “Vùng an toàn” để thấy đường gạch đỏ đánh dấu 5 mm mép giấy máy in "
                                                   "có thể xén mất."),
                                    StudioFont::system(11), Theme::muted());
    legendRow->addWidget(m_legendOff, 1);
    left->addWidget(legend);

    // ---- right column
    auto *right = new QVBoxLayout;
    right->setSpacing(14);
    auto *rightBox = new QWidget;
    rightBox->setFixedWidth(290);
    rightBox->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    m_layers = new FrameCanvasEditorLayerList(model);
    // Maximum keeps the list from growing past its size hint, which leaves the remaining height to
    // the inspector.
    m_layers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    right->addWidget(m_layers);
    m_inspector = new FrameCanvasEditorInspector(model);
    right->addWidget(m_inspector, 1);
    // With factor 0 this spacer gets no extra height while the inspector, with factor 1, can take
    // it. If the inspector is hidden, the spacer fills the column and holds the list at the top.
    right->addStretch(0);
    row->addWidget(rightBox);

    // Connected last, because sync() dereferences members that the header leaves uninitialised.
    // The direct call then sets the first state without waiting for a change.
    connect(m_model.get(), &FrameCanvasEditorModel::changed, this, &FrameCanvasEditorView::sync);
    sync();
}

// Defined here because unique_ptr needs the complete model type to delete it, and the header only
// declares that type. Members go before the QWidget base deletes the children, so child
// destructors must not use the model.
FrameCanvasEditorView::~FrameCanvasEditorView() = default;

const FrameCanvasHostInputs &FrameCanvasEditorView::inputs() const { return m_model->inputs(); }

bool FrameCanvasEditorView::drawing() const { return m_stage->pictures().waiting(); }

void FrameCanvasEditorView::sync()
{
    m_undo->setEnabled(m_model->canUndo());
    m_qrButton->setVisible(m_model->bound().hasQRLayer());
    const std::optional<QString> &hint = m_model->hint();
    m_hint->setVisible(hint.has_value());
    // The text is set only when it differs, which spares needless label updates. Without a hint
    // the old text stays in the hidden label.
    if (hint && m_hint->text() != *hint)
        m_hint->setText(*hint);
    m_legendOn->setVisible(m_model->showSafeArea());
    m_legendOff->setVisible(!m_model->showSafeArea());
}
