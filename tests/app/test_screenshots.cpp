// Saves pictures of the main window, with no strip and with each model, for
// a reviewer to look at: <build>/tests/app/screenshots/main-*.png.
#include "apptest.h"
#include "ondrixgui.h"

#include <QDir>
#include <QtTest>

class ScreenshotsTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { apptest::resetBus(); }

    void mainWindow_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("file");
        QTest::newRow("no strip") << 0 << "main-nostrip.png";
        QTest::newRow("model 1") << 1 << "main-model1.png";
        QTest::newRow("model 2") << 2 << "main-model2.png";
        QTest::newRow("model 3") << 3 << "main-model3.png";
        QTest::newRow("model 4") << 4 << "main-model4.png";
    }

    void mainWindow()
    {
        QFETCH(int, model);
        QFETCH(QString, file);
        if (model != 0) {
            ondrixsim::StripState st;
            st.model = model;
            st.outlet[0] = true;
            st.current = 523;
            st.counter = 3600000;
            st.watchdogRunning = model == TorvikModel;
            ondrixsim::attach(st);
        }
        OndrixWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Wait for the first consumption poll and status refresh.
        QTRY_VERIFY_WITH_TIMEOUT(!w.formUi.statusMsgBox->toPlainText().isEmpty(), 6000);
        QTRY_VERIFY_WITH_TIMEOUT(w.formUi.powerConsumedLbl->text().contains("ma]"), 6000);

        const QString base = qEnvironmentVariable("ONDRIX_TEST_BINARY_DIR", QDir::tempPath());
        QDir dir(base);
        QVERIFY(dir.mkpath("screenshots"));
        const QString path = dir.filePath("screenshots/" + file);
        const QPixmap shot = w.grab();
        QCOMPARE(shot.size(), QSize(331, 485));
        QVERIFY(shot.save(path, "PNG"));
        qInfo("saved %s", qPrintable(path));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "test_screenshots.moc"
