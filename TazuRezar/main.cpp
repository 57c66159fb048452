// The booth program.

#include "App/App.h"
#include "App/AppSwitches.h"
#include "Imaging/Imaging.h"
#include "Sharing/HTTPSUploadVerification.h"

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
    TazuRezarApp app(QCoreApplication::arguments());
    app.window()->show();
    return application.exec();
}
