#include "fontstandins.h"
#include "ondrixgui.h"
#include "quitonsignals.h"
#include "singleinstance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // On a high-DPI screen the fixed form geometry scales with the text.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    InstallFontStandIns();

    // A second start only brings the running panel to the front.
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::Run: break;
    case SingleInstance::Claim::Served: return 0;
    case SingleInstance::Claim::Refused: return 1;
    }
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
