// The booth program.

#include "App/App.h"
#include "App/AppSwitches.h"
#include "App/BoothTour.h"
#include "App/DataFolderLock.h"
#include "Imaging/Imaging.h"
#include "Sharing/HTTPSUploadVerification.h"
#include "Store/RezarStore.h"

#include <QApplication>
#include <QProcessEnvironment>

int main(int argc, char **argv)
{
    Imaging::keepWorkingBuffers();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("net.tazu"));
    QCoreApplication::setApplicationName(QStringLiteral("TazuRezar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAZU_VERSION));
    application.setStyle(QStringLiteral("Fusion"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--https-upload-test"))) {
        // The album upload end to end against an in-process stand-in of the gateway host.
        AppSwitches::applyGatewayURL(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
        return HTTPSUploadVerification::run();
    }
    // Before the store reads anything: a second copy on the same data folder leaves it
    // untouched. The lock is let go after the app, so its last saves are still covered.
    const DataFolderLock lock(RezarStore::storageRootFromArguments(QCoreApplication::arguments()));
    if (lock.state() == DataFolderLock::State::busy) {
        lock.tellRefusal();
        return 3;
    }
    TazuRezarApp app(QCoreApplication::arguments());
    app.window()->show();
    // scripts/run without a display: one guest session walked by the screens' controls.
    const std::unique_ptr<BoothTour> tour = BoothTour::fromArguments(app, QCoreApplication::arguments());
    if (tour)
        tour->start();
    return application.exec();
}
