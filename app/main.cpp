#include "ondrixgui.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    OndrixWindow window;
    window.show();
    return app.exec();
}
