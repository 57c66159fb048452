#pragma once
// Helpers of the album sheets' tests: a real store in a temporary storage root, the
// sharing services against the local gateway on 127.0.0.1 with the session token in the
// real secret store, and a 1360 × 900 window behind a sheet, as the workspace shows it.

#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"

#include "LocalGateway.h"
#include "TazuRezar/Sharing/CloudTestSupport.h"
#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace AlbumTest {

// Types `text` into `widget` one key at a time, letters with diacritics included (as an
// input method hands them over: a key event carrying the text).
inline void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The window behind a sheet: the page background dimmed, the sheet centred at its height.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QSize size = {1360, 900}) { resize(size); }
    void place()
    {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const int w = std::min(child->minimumWidth() > 0 ? child->minimumWidth() : 520, width() - 32);
            const int h = std::min(std::max(child->sizeHint().height(), child->heightForWidth(w)), height() - 32);
            child->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        }
    }
    // Lays the sheet out, shows the window and writes <build>/screenshots/Album/<name>.png.
    QString save(const QString &name)
    {
        place();
        return Screenshot::save(this, QStringLiteral("Album/") + name);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::background());
        p.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255)));
    }
};

struct CloudSheets : ::testing::Test {
    static QString email() { return QStringLiteral("album@tazu.vn"); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(gateway.listen());
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        accountID = gateway.addAccount(email(), QStringLiteral("mat-khau"));
        CloudTest::waitForSecretStore();
        Secrets::remove(Secrets::nuvoSession);
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        SharingCoordinator::Options options;
        options.addresses = [] { return QList<LocalNetworkAddress>(); };
        options.port = 0;
        options.loopbackOnly = true;
        options.client = &client;
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
    }
    void TearDown() override
    {
        sharing.reset();
        store.reset();
        Secrets::remove(Secrets::nuvoSession);
        setCloudGatewayBaseURL(QStringLiteral("https://nuvo.tazu.vn"));
    }

    void signIn() { ASSERT_TRUE(store->writeNuvoToken(gateway.issueToken(email()))); }

    // The account's albums on the gateway: (name, slug) pairs, in this order.
    void setAlbums(const QList<std::pair<QString, QString>> &albums)
    {
        QJsonArray events;
        for (const auto &[name, slug] : albums)
            events.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("slug"), slug},
                                      {QStringLiteral("token"), QStringLiteral("token-") + slug}});
        gateway.setEvents(email(), events);
    }

    // The next album list the gateway gives, `delayMs` late: these (name, slug) pairs.
    void enqueueSlowAlbums(int delayMs, const QList<std::pair<QString, QString>> &albums)
    {
        QJsonArray events;
        for (const auto &[name, slug] : albums)
            events.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("slug"), slug},
                                      {QStringLiteral("tenant_id"), accountID}});
        gateway.enqueue(QStringLiteral("/api/events"),
                        LocalGateway::Answer::slow(delayMs, LocalGateway::Answer::json(
                                                                200, QJsonObject{{QStringLiteral("events"), events}})));
    }

    // The open event, changed by `change` and saved.
    void changeOpenEvent(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store->library();
        change(library.events[store->eventIndex()]);
        store->setLibrary(library);
        ASSERT_TRUE(store->save());
    }

    QTemporaryDir dir;
    LocalGateway gateway;
    GatewayClient client;
    QString accountID;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SharingCoordinator> sharing;
};

} // namespace AlbumTest
