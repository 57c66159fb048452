// Dragging one layer of a postcard design in the layered frame editor, shown in a
// 1360 × 900 window: an artwork with four openings over the page, four photo layers, two
// text layers with tracking and shadow, a colour block and a QR layer. 120 QTest moves;
// each is timed from the move to the end of the stage's repaint (target: 95th percentile at
// most 16.7 ms). Beside it, the same-run floor: the page composed once into one image and
// repainted in a widget of the stage's size. Run with a 1200 × 1800 and a 5000 × 7500
// artwork; with the large one the release (commit into the store, save, and the template
// strip's thumbnail) is timed as well (target: at most 50 ms on the GUI thread).
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorStage.h"
#include "Studio/FrameCanvasEditorView.h"
#include "Studio/FrameThumbnailCache.h"

#include "BenchLibrary.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

QString artwork(const QTemporaryDir &dir, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(90, 40, 30));
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    const int w = size.width(), h = size.height();
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            p.fillRect(QRect(w / 20 + col * w / 2, h / 20 + row * h * 4 / 10, w * 4 / 10, h * 3 / 10), Qt::transparent);
    p.end();
    const QString path = dir.filePath(QStringLiteral("art-%1.png").arg(w));
    image.save(path, "PNG");
    return path;
}

FrameCanvas design(const QString &art)
{
    FrameCanvas c;
    for (int i = 0; i < 4; ++i)
        c.layers.append(FrameLayer(FrameLayerKind::photo, 0.05 + (i % 2) * 0.5, 0.05 + (i / 2) * 0.4, 0.4, 0.3));
    FrameLayer image(FrameLayerKind::image, 0, 0, 1, 1);
    image.imagePath = art;
    c.layers.append(image);
    for (int i = 0; i < 2; ++i) {
        FrameLayer text(FrameLayerKind::text, 0.08, 0.8 + i * 0.08, 0.84, 0.07);
        text.text = i ? QStringLiteral("{{ten_su_kien}}") : QStringLiteral("Chúc mừng đám cưới");
        text.tracking = 80;
        text.shadowOpacity = 0.4;
        text.fontSize = 0.035;
        c.layers.append(text);
    }
    FrameLayer block(FrameLayerKind::rectangle, 0.0, 0.76, 1, 0.24);
    block.fillColor = QStringLiteral("F3E7DA");
    block.opacity = 0.7;
    c.layers.insert(5, block);
    c.layers.append(FrameLayer(FrameLayerKind::qr, 0.76, 0.86, 0.2, 0.1333));
    return c;
}

double percentile95(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qsizetype(std::ceil(0.95 * values.size())) - 1];
}

// The floor: a widget that repaints one finished picture of the stage.
class Picture : public QWidget {
public:
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
};

void BM_DragOnTheStage(benchmark::State &state)
{
    Secrets::setBackend(std::make_unique<QuietSecrets>());
    const QSize artSize = state.range(0) == 0 ? QSize(1200, 1800) : QSize(5000, 7500);
    QTemporaryDir root;
    RezarStore store(root.path(), false, std::nullopt, StoreServices{}, QStringList{QStringLiteral("bench")});
    const QString art = artwork(root, artSize);

    // The template the card would edit: its canvas in the store's library.
    Library library = store.library();
    FrameTemplate frame = library.events[store.eventIndex()].templates.value(0);
    frame.canvas = design(art);
    library.events[store.eventIndex()].templates[0] = frame;
    store.setLibrary(library);
    const QUuid id = frame.id;
    auto templateOf = [&store, id]() -> FrameTemplate {
        for (const FrameTemplate &t : store.currentEvent().templates)
            if (t.id == id)
                return t;
        return {};
    };
    FrameCanvasHostInputs inputs;
    inputs.templateID = id;
    inputs.canvas = {[&] { return templateOf().canvas.value_or(FrameCanvas{}); },
                     [&](const FrameCanvas &c) {
                         Library l = store.library();
                         for (FrameTemplate &t : l.events[store.eventIndex()].templates)
                             if (t.id == id)
                                 t.canvas = c;
                         store.setLibrary(l);
                     }};
    inputs.paperAspect = 2.0 / 3;
    inputs.paperPixels = QSize(1200, 1800);
    inputs.onChange = [&] {
        store.save();
        FrameThumbnailCache::shared().image(templateOf(), store.currentEvent().name, 0.16);
    };

    FrameCanvasEditorView view(inputs, nullptr, &store);
    view.resize(1360, 900);
    view.show();
    FrameCanvasEditorStage *stage = view.stage();
    // Let the artwork's scaled copy arrive.
    QElapsedTimer wait;
    wait.start();
    do {
        QTest::qWait(20);
    } while ((stage->pictures().scalings() == 0 || stage->pictures().waiting()) && wait.elapsed() < 60000);
    view.model().setSnapToOpenings(false);

    const QRectF page = stage->pageRect();
    const FrameLayer dragged = frame.canvas->layers.last();   // the QR layer, on top
    const QPoint start = stage->viewportPoint(QPointF((dragged.x + dragged.width / 2) * page.width(),
                                                      (dragged.y + dragged.height / 2) * page.height()))
                             .toPoint();
    QWidget *viewport = stage->viewport();

    Picture floor;
    floor.resize(viewport->size());
    floor.image = viewport->grab().toImage();
    floor.show();
    QApplication::processEvents();

    QList<double> moves, floors, releases;
    bool moved = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 120; ++i) {
            clock.start();
            QTest::mouseMove(viewport, start - QPoint(i, i / 2));
            viewport->repaint();
            moves.append(double(clock.nsecsElapsed()) / 1e6);
            clock.start();
            floor.repaint();
            floors.append(double(clock.nsecsElapsed()) / 1e6);
        }
        clock.start();
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start - QPoint(120, 60));
        viewport->repaint();
        releases.append(double(clock.nsecsElapsed()) / 1e6);
        // The drag really moved the layer (one undo step, the layer elsewhere).
        moved = view.model().history().size() == 1 && templateOf().canvas->layers.last().x != dragged.x;
        state.SetIterationTime(0.001);
        view.model().undo();
        QApplication::processEvents();
    }
    state.counters["moveP95Ms"] = percentile95(moves);      // target: at most 16.7
    state.counters["floorP95Ms"] = percentile95(floors);    // the same run's floor
    state.counters["releaseMaxMs"] = *std::max_element(releases.begin(), releases.end());   // target: at most 50 (large art)
    state.counters["moved"] = moved;
    state.counters["artworkPixels"] = double(artSize.width()) * artSize.height();
}
BENCHMARK(BM_DragOnTheStage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
