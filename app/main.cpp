#include "ondrixgui.h"
#include "quitonsignals.h"
#include "singleinstance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // A second start only brings the running panel to the front.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopListening);

    QuitOnSignals quitOnSignals;
    OndrixWindow window;
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
