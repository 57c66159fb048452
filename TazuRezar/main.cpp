// The booth program.

#include "App/App.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("net.tazu"));
    QCoreApplication::setApplicationName(QStringLiteral("TazuRezar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAZU_VERSION));
    application.setStyle(QStringLiteral("Fusion"));
    TazuRezarApp app(QCoreApplication::arguments());
    app.window()->show();
    return application.exec();
}
