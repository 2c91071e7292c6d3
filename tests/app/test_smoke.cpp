// Builds the main window against the simulated bus.
#include "apptest.h"
#include "ondrixgui.h"

#include <QtTest>

class SmokeTest : public QObject
{
    Q_OBJECT
private slots:
    void windowBuilds()
    {
        apptest::resetBus();
        OndrixWindow w;
        QCOMPARE(w.size(), QSize(331, 485));
    }
};

QTEST_MAIN(SmokeTest)
#include "test_smoke.moc"
