#pragma once
// The done screen's test bench: the guest screens' bench at 1920 × 1080, and finished
// sessions of every kind in the real store with their files (print, GIF, clip).

#include "Rezar/RezarDoneScreen.h"
#include "Rezar/RezarView.h"

#include "RezarScreensBench.h"
#include "support/Screenshot.h"
#include "support/TestMedia.h"

#include "Imaging/Imaging.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

namespace RezarTest {

class DoneBench : public ViewBench {
protected:
    void SetUp() override
    {
        ViewBench::SetUp();
        editEvent([](RezarEvent &e) { e.name = QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo"); });
    }
    void TearDown() override
    {
        ViewBench::TearDown();
        qApp->setProperty("tazuReduceMotion", QVariant());
    }
    void buildView(QSize size = QSize(1920, 1080)) { ViewBench::buildView(size); }

    // A print-like picture of the given size: a warm card with a frame and a big number.
    static QImage printPicture(QSize size, int number)
    {
        QImage image = Imaging::demoPhoto(number).scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                           size.height());
        QPainter p(&image);
        p.setPen(QPen(QColor(0xF3, 0xED, 0xE2), size.width() / 20));
        p.drawRect(image.rect());
        return image;
    }

    // A finished session of `mode` in the library (its files written), shown on the done step
    // of the bench's model (`target`, default: the view's).
    SessionRecord finish(CaptureMode mode, RezarViewModel *target = nullptr, Paper paper = Paper::postcard)
    {
        RezarViewModel &model = target ? *target : *m;
        const QUuid id = model.session().sessionID();
        const QString folder = store->sessionDirectory(id);
        const QString print = QDir(folder).filePath(QStringLiteral("print.jpg"));
        const QImage picture = printPicture(QSize(600, std::max(1, 600 * paper.height() / std::max(1, paper.width()))), 3);
        Imaging::saveJPEG(picture, print);
        SessionRecord record(id, store->currentEvent().id, mode, folder, print, {}, paper, std::nullopt, std::nullopt,
                             std::nullopt);
        record.localShareToken = QString(64, QLatin1Char('c'));
        QImage output = picture;
        QImage printImage = picture;
        if (mode == CaptureMode::gif || mode == CaptureMode::boomerang) {
            const QString gif = QDir(folder).filePath(QStringLiteral("animation.gif"));
            QList<QImage> frames;
            for (int i = 0; i < 4; ++i)
                frames.append(printPicture(QSize(400, 300), i));
            Imaging::gif(frames, gif, 0.3, mode == CaptureMode::boomerang);
            record.gif = gif;
            record.output = gif;
            output = frames.first();
        } else if (mode == CaptureMode::video || mode == CaptureMode::guestbook) {
            const QString clip = QDir(folder).filePath(QStringLiteral("video.mp4"));
            TestMedia::writeClip(clip, clipSpec);
            record.output = clip;
            output = printPicture(QSize(480, 270), 5);
            printImage = QImage();
        }
        store->addSession(record);
        model.session().setResult(record);
        model.session().setOutputImage(output);
        model.session().setPrintImage(printImage);
        model.session().setPrintPaper(paper);
        model.setStep(RezarViewModel::Step::done);
        model.enterDoneScreen();
        QCoreApplication::processEvents();
        return record;
    }

    // The clip a video or guestbook session records.
    TestMedia::Clip clipSpec = [] {
        TestMedia::Clip spec;
        spec.width = 480;
        spec.height = 270;
        spec.frames = 10;
        return spec;
    }();

    RezarDoneScreen *doneScreen() const
    {
        return view ? view->stepScreen()->findChild<RezarDoneScreen *>() : nullptr;
    }
    QString shot(const QString &name) { return Screenshot::save(view.get(), QStringLiteral("Rezar/") + name); }
};

} // namespace RezarTest
