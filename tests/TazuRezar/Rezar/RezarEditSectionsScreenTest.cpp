// The edit step's beauty and fine-tuning sections inside a whole guest screen at the kiosk
// sizes, hosted by a plain edit step of the test (the preview composed from the placements
// beside a column of the two sections), to be looked at: <build>/screenshots/Rezar/.

#include "RezarFaceFakes.h"
#include "RezarScreensBench.h"

#include "Rezar/RezarBeautySection.h"
#include "GuestFlow/RezarEditing.h"
#include "Rezar/RezarSlotTuning.h"
#include "support/Screenshot.h"

#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Step = RezarViewModel::Step;
using Adjustment = RezarViewModel::SlotAdjustment;
using namespace Qt::StringLiterals;

// A plain edit step: the preview at 0.55 of the print, recomposed when the placements or the
// renderer's images change, beside the header and the two sections in a scroll area.
class EditHost : public QWidget {
public:
    // The two sections come from the factories in parts, so the host shows whatever sections it is
    // handed. Both stay reachable through public pointers, while the preview is redrawn by
    // recompose() alone.
    EditHost(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent) : QWidget(parent), m_model(model)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(48, 16, 48, 16);
        row->setSpacing(60);
        m_preview = new QLabel(this);
        m_preview->setAlignment(Qt::AlignCenter);
        m_preview->setMaximumWidth(580);
        row->addWidget(m_preview, 1);
        auto *right = new QWidget(this);
        right->setMaximumWidth(760);
        auto *column = new QVBoxLayout(right);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);
        auto *title = new QLabel(u"TÙY CHỈNH BỨC ẢNH"_s, right);
        title->setFont(StudioFont::serif(36, QFont::Bold));
        column->addWidget(title);
        auto *scroll = new QScrollArea(right);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        // Made without a parent because setWidget() below takes ownership. The sections get this
        // widget as their parent, so they are deleted together with the scroll area.
        auto *sections = new QWidget;
        sections->setAutoFillBackground(false);
        auto *list = new QVBoxLayout(sections);
        list->setContentsMargins(0, 4, 8, 4);
        list->setSpacing(20);
        beauty = parts.beautySection(model, sections);
        tuning = parts.slotTuningSection(model, sections);
        list->addWidget(beauty);
        list->addWidget(tuning);
        list->addStretch();
        scroll->setWidget(sections);
        column->addWidget(scroll, 1);
        row->addWidget(right, 1);
        // A tuned or reassigned slot changes the placements and a finished render changes the
        // images. Either one alone makes the picture stale, so both lead to the same recompose().
        connect(&model.session(), &RezarGuestSession::placementsChanged, this, &EditHost::recompose);
        connect(&model.renderer(), &PhotoRenderer::imagesChanged, this, &EditHost::recompose);
        recompose();
    }
    QWidget *beauty;
    QWidget *tuning;

private:
    // Composes from the session and from images the renderer already holds, and asks for no render
    // itself. It can therefore run on every resize and every tuning click.
    void recompose()
    {
        const QImage print = Imaging::composite(m_model.session().frame(), m_model.renderer().images(), m_model.session().placements(),
                                                m_model.event().name, 0.55);
        // The box is at most 580 by 780, and the 32 taken from the height is the row's 16 pixel
        // margin above and below. At a height of 1080 that leaves 1048, cut to 780, so a 330 by
        // 990 strip is shown 260 by 780. The lower limit of 1 keeps the target size from being
        // empty before the first layout.
        const QSize box(std::min(580, std::max(1, m_preview->width())), std::min(780, std::max(1, height() - 32)));
        m_preview->setPixmap(QPixmap::fromImage(print.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    void resizeEvent(QResizeEvent *) override { recompose(); }
    RezarViewModel &m_model;
    QLabel *m_preview;
};

class RezarEditSectionsScreen : public RezarTest::ViewBench {
protected:
    void SetUp() override
    {
        ViewBench::SetUp();
        scope = std::make_unique<RezarTest::DetectorScope>();
        editEvent([](RezarEvent &e) {
            e.name = u"Tiệc cưới Minh Anh & Quốc Bảo"_s;
            e.settings.allowGuestBeauty = true;
            // One template only, so open() finds this frame at index 0 of the enabled frames.
            e.templates = {FrameTemplate::defaults().value(1)};
        });
    }
    void TearDown() override
    {
        // The bench goes down first and the detector scope last, so the fake detector is still in
        // place while the view and its renderer are being torn down.
        ViewBench::TearDown();
        scope.reset();
    }
    // Builds a fresh view for one kiosk size and brings it to the edit step with a finished render
    // of four shots. A failed ASSERT in here leaves only this function, so the tests check the
    // host or the section again themselves.
    void open(QSize size, int faces)
    {
        RezarView::Parts parts = RezarView::withStandIns({});
        // Copied before editContent is replaced, and captured by value. The host then takes its
        // sections from the untouched set, and the factory does not depend on the local variable
        // after open() returns.
        const RezarView::Parts standIns = parts;
        parts.editContent = [this, standIns](RezarViewModel &model, QWidget *parent) -> QWidget * {
            host = new EditHost(model, standIns, parent);
            return host;
        };
        // The bench's own view, with this test's edit step.
        view.reset();
        RezarViewModel::Services services;
        services.camera = camera.get();
        services.sound = &sound;
        services.cursor = &cursor;
        services.chooser = &chooser;
        services.sharing = sharing.get();
        services.clock = &time;
        services.sleeper = &time;
        parts.cameraConnected = [this] { return camera->connectedValue; };
        view = std::make_unique<RezarView>(std::make_unique<RezarViewModel>(*store, services), parts, &cursor);
        view->resize(size);
        view->show();
        // The old model died with the old view, so the shortcut must point at the new one before
        // anything below uses it.
        m = &view->model();
        m->session().setMode(CaptureMode::photo);
        m->session().setFrame(store->enabledFrames().value(0));
        // Set before the step change and the refresh, because the count is taken during the render
        // that the last checks of open() wait for.
        scope->detector->faces = faces;
        QList<QImage> shots;
        for (int i = 0; i < 4; ++i)
            shots.append(Imaging::demoPhoto(i).copy());   // pictures of their own: faces are counted anew
        m->session().setPhotos(shots);
        // Needs the frame and the photos already in the session: the slots give the number of
        // placements and the shots give their photo indexes.
        RezarEditing::setPlacements(*m);
        m->guestBeauty().rebaseOn(m->session().preset(), true);
        m->setStep(Step::edit);
        RezarEditing::refreshPreview(*m);
        ASSERT_TRUE(runUntil([&] { return !m->renderer().busy(); }));
        ASSERT_EQ(m->renderer().faceCount(), faces);
        QCoreApplication::processEvents();
    }
    QString shot(const QString &name) { return Screenshot::save(view.get(), u"Rezar/edit-sections-"_s + name); }
    template<class T>
    T *section() const
    {
        // The host belongs to the widget tree of the view. The QPointer turns null when that tree
        // is deleted, so a lookup after that gives null instead of reaching a dead widget.
        return host ? host->findChild<T *>() : nullptr;
    }

    std::unique_ptr<RezarTest::DetectorScope> scope;
    QPointer<EditHost> host;
};

TEST_F(RezarEditSectionsScreen, SeveralFacesAndATunedSlotAtBothKioskSizes)
{
    // open() rebuilds the view on each pass, so the tuning done at the landscape size does not
    // carry over into the portrait one.
    for (QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
        open(size, 3);
        ASSERT_TRUE(host);
        auto *beauty = section<RezarBeautySection>();
        auto *tuning = section<RezarSlotTuningSection>();
        ASSERT_TRUE(beauty && tuning);
        EXPECT_TRUE(beauty->isVisible());
        EXPECT_TRUE(tuning->isVisible());
        // One chip more than there are faces. The first is not a face of its own, so chip 2,
        // clicked below, sets the look stored at index 1.
        EXPECT_EQ(beauty->shownTargetChips().size(), 4);
        // The sections fit the width the step gives them.
        EXPECT_LE(beauty->width(), 760);
        EXPECT_GE(beauty->width(), 300);

        QTest::mouseClick(beauty->levelButtons()[int(RezarViewModel::BeautyLevel::medium)], Qt::LeftButton);
        // The switch toggles, so it is clicked only when makeup is off. A click in the other state
        // would turn it off again.
        if (!m->guestBeauty().makeup())
            QTest::mouseClick(beauty->makeupSwitch(), Qt::LeftButton);
        QTest::mouseClick(beauty->shownTargetChips()[2], Qt::LeftButton);
        for (QAbstractButton *b : beauty->lookButtons())
            if (b->text() == u"Tiệc tối"_s)
                QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(m->guestBeauty().faceLooks().value(1), u"Tiệc tối"_s);

        m->session().setSelectedSlot(0);
        // Placements start at zoom 1, so four presses that end at 180% mean 20 points a press. The
        // rotation is read only after the mirror click, so the expected -10° is the joint result
        // of two right turns and the mirror.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(tuning->button(Adjustment::zoomIn), Qt::LeftButton);
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(tuning->button(Adjustment::rotateRight), Qt::LeftButton);
        QTest::mouseClick(tuning->button(Adjustment::mirror), Qt::LeftButton);
        EXPECT_EQ(tuning->zoomValue()->text(), u"180%"_s);
        EXPECT_EQ(tuning->rotationValue()->text(), u"-10°"_s);
        // The clicks on level, makeup and look leave renders pending. The picture is taken only
        // after the last one has ended.
        ASSERT_TRUE(runUntil([&] { return !m->renderer().busy(); }));
        EXPECT_FALSE(shot(u"faces-"_s + QString::number(size.width()) + u"x"_s + QString::number(size.height()))
                         .isEmpty());
    }
}

TEST_F(RezarEditSectionsScreen, OneFaceAndBeautyNotOffered)
{
    for (QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
        open(size, 1);
        auto *beauty = section<RezarBeautySection>();
        ASSERT_TRUE(beauty);
        // With a single face there is nobody to choose between, so the target chips stay away
        // altogether instead of showing one.
        EXPECT_TRUE(beauty->shownTargetChips().isEmpty());
        QTest::mouseClick(beauty->levelButtons()[int(RezarViewModel::BeautyLevel::light)], Qt::LeftButton);
        if (!m->guestBeauty().makeup())
            QTest::mouseClick(beauty->makeupSwitch(), Qt::LeftButton);
        EXPECT_TRUE(beauty->looksBlock()->isEnabled());
        EXPECT_FALSE(shot(u"one-face-"_s + QString::number(size.width())).isEmpty());
        // The setting changes while the screen is open, and the section has to hide at once. The
        // pointer fetched earlier is still used afterwards, so the section must be hidden and not
        // deleted.
        edit([](EventSettings &s) { s.allowGuestBeauty = false; });
        EXPECT_FALSE(beauty->isVisible());
        EXPECT_TRUE(section<RezarSlotTuningSection>()->isVisible());
        EXPECT_FALSE(shot(u"beauty-not-offered-"_s + QString::number(size.width())).isEmpty());
        // The store outlives the view that open() replaces. Without this the portrait pass would
        // start with beauty switched off.
        edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    }
}

} // namespace
