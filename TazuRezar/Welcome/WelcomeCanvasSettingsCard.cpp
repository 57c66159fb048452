/*
 * Keeps the card in step with the store's current event. A change in the library runs refresh(),
 * which sets the caption and schedules a repaint; the repaint builds the guest screen afresh,
 * renders it to an image and fits that into the preview. previewImage() takes the same drawing
 * path into an image of its own. openEditor() blocks in a modal dialog and refreshes once it
 * closes, provided the card still exists.
 */
#include "Welcome/WelcomeCanvasSettingsCard.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Store/RezarStore.h"
#include "Welcome/KioskWelcomeView.h"
#include "Welcome/WelcomeCanvasEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The welcome screen of an event drawn at its design size and scaled into the preview.
class WelcomePreview : public QWidget {
public:
    explicit WelcomePreview(RezarStore &store) : m_store(store)
    {
        setFixedHeight(WelcomeCanvasSettingsCard::previewHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);   // clicks do nothing here
        setAccessibleName(QString());
        setFocusPolicy(Qt::NoFocus);
    }

    // A designed layout is normalised first and its size cut to whole pixels; without one, the
    // automatic screen is rendered at a fixed size.
    static QSize designSize(const RezarEvent &event)
    {
        if (event.settings.welcomeCanvas) {
            const WelcomeCanvasLayout l = event.settings.welcomeCanvas->normalized();
            return QSize(int(l.width), int(l.height));
        }
        return QSize(1200, 800);
    }

    // The guest screen of the event as the card shows it: the event's default mode, camera
    // ready, actions that do nothing, the album button exactly when guests have one.
    static QImage render(const RezarEvent &event)
    {
        const QSize size = designSize(event);
        std::optional<std::function<void()>> album;
        // Only the presence of a function matters here, so an empty one is enough to stand for an
        // album.
        if (event.settings.showGuestAlbum) album = [] {};
        // The getter returns a copy of the default mode and the setter drops its value, so
        // rendering can't change the event.
        KioskWelcomeView view(event, Binding<CaptureMode>{[mode = event.settings.defaultMode] { return mode; }, [](const CaptureMode &) {}},
                              KioskWelcomeView::CameraState::ready, [] {}, [] {}, [] {}, album);
        // Must be set before show(): the view then counts as shown, with its layout in place, but
        // no window appears.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size);
        view.show();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the view draws into it.
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    }

    void paintScaled(QPainter &p, const QRectF &area) const
    {
        QPainterPath clip;
        clip.addRoundedRect(area, 12, 12);
        p.setClipPath(clip);
        // Shows as bars beside or above and below the picture when its proportions differ from the
        // area's.
        p.fillRect(area, colorFromHex(u"F0ECE8"));
        const RezarEvent &event = m_store.currentEvent();
        const QImage image = render(event);
        // The smaller ratio keeps the entire screen visible. A 1200 x 800 screen in a 600 x 300
        // area gives min(0.5, 0.375) = 0.375, so it is drawn 450 x 300 with 75 free on either
        // side.
        const qreal s = std::min(area.width() / image.width(), area.height() / image.height());
        const QSizeF drawn(image.width() * s, image.height() * s);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintScaled(p, rect());
    }

private:
    RezarStore &m_store;
};

}   // namespace

WelcomeCanvasSettingsCard::WelcomeCanvasSettingsCard(RezarStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto *title = StudioText::label(QStringLiteral("Canvas màn chào"), StudioFont::system(17, QFont::Bold), Theme::ink(), false);
    auto *subtitle = StudioText::label(QStringLiteral("Kéo thả chữ, logo và nút; chỉnh bố cục riêng cho sự kiện."), StudioFont::system(12), Theme::muted());
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    // The stretch pushes the button to the right edge; the spacing after it keeps a gap when the
    // stretch has shrunk to nothing.
    header->addStretch(1);
    header->addSpacing(8);
    auto *open = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Mở canvas"), QStringLiteral("square.dashed")});
    open->setObjectName(QStringLiteral("welcome.canvas.open"));
    connect(open, &QAbstractButton::clicked, this, &WelcomeCanvasSettingsCard::openEditor);
    header->addWidget(open);
    column->addLayout(header);

    m_preview = new WelcomePreview(m_store);
    column->addWidget(m_preview);

    m_caption = StudioText::label(QString(), StudioFont::system(11, QFont::Normal), Theme::muted(), false);
    column->addWidget(m_caption);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content));

    connect(&m_store, &RezarStore::libraryChanged, this, &WelcomeCanvasSettingsCard::refresh);
    // The signal reports later changes only, so the first caption is set here, after both
    // m_caption and m_preview exist.
    refresh();
}

QString WelcomeCanvasSettingsCard::caption() const { return m_caption->text(); }

QImage WelcomeCanvasSettingsCard::previewImage(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The cast holds because the constructor is the only place that sets m_preview, and it puts a
    // WelcomePreview there.
    static_cast<WelcomePreview *>(m_preview)->paintScaled(p, QRectF(QPointF(0, 0), size));
    return image;
}

void WelcomeCanvasSettingsCard::refresh()
{
    m_caption->setText(m_store.currentEvent().settings.welcomeCanvas
                           ? QStringLiteral("Bố cục đã lưu được dùng trực tiếp trên màn hình khách.")
                           : QStringLiteral("Đang dùng bố cục tự động. Mở canvas để tạo bản thiết kế riêng."));
    m_preview->update();
}

void WelcomeCanvasSettingsCard::openEditor()
{
    // exec() runs an event loop, so this can be called again while the editor is open; the flag
    // stops a second editor.
    if (m_editing) return;
    m_editing = true;
    // The editor runs modally: whatever happens while it is open (a sign-out closing the
    // workspace) may delete this card before exec() returns.
    QPointer<WelcomeCanvasSettingsCard> self(this);
    WelcomeCanvasEditor editor(m_store, m_store.currentEvent(), window());
    editor.exec();
    // When the card is gone, no member may be touched, not even m_editing.
    if (!self) return;
    m_editing = false;
    refresh();
}
