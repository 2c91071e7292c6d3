/*
 * For tests whose measures or pictures must be the program's own: the
 * application is prepared as main() prepares it (high-DPI scaling, then the
 * font stand-ins), and the screen density the test runs at is known.
 */
#ifndef PANELSETUP_H
#define PANELSETUP_H

#include "fontstandins.h"

#include <QApplication>
#include <QProcess>
#include <QSize>
#include <QtTest>

namespace panelsetup {

// Dots per inch of the test's X server (tests/run-with-xvfb.sh), 0 if it
// keeps the server's default.
inline int screenDpi()
{
    return qEnvironmentVariableIntValue("ONDRIX_XVFB_DPI");
}

// The scale the program should take from the screen: whole steps of 96 DPI.
inline int expectedScale()
{
    const int dpi = screenDpi();
    return dpi > 0 ? qMax(1, qRound(dpi / 96.0)) : 1;
}

// Size of an X window in device pixels, as the X server has it.
inline QSize xWindowSize(WId id)
{
    QProcess p;
    p.start("xdotool", {"getwindowgeometry", "--shell", QString::number(id)});
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QSize();
    }
    QSize size;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("WIDTH="))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith("HEIGHT="))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

} // namespace panelsetup

#define PANEL_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);                                             \
        QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);                                                \
        QApplication app(argc, argv);                                                                        \
        InstallFontStandIns();                                                                               \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#endif
