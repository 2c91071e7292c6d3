#include "fontstandins.h"
#include "ondrixgui.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // On a high-DPI screen the fixed form geometry scales with the text.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    InstallFontStandIns();
    OndrixWindow window;
    window.show();
    return app.exec();
}
