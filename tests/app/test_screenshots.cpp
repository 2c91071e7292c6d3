// Saves pictures of the main window, with no strip and with each model, and
// of every dialog, for a reviewer to look at, at the screen density the test
// runs at: <build>/tests/app/screenshots/<N>dpi/*.png. At 192 DPI every
// picture has twice the form's size.
// ctest-dpis: 96 192
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "panelsetup.h"
#include "scheduledonoffgui.h"
#include "watchdogoptionsgui.h"

#include <QDir>
#include <QtTest>

class ScreenshotsTest : public QObject
{
    Q_OBJECT

    // Shows the window, checks its picture covers its form size at the
    // screen's scale and saves it.
    static bool save(QWidget *w, const QSize &formSize, const QString &file)
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        QTest::qWait(50);
        const QPixmap shot = w->grab();
        const int scale = panelsetup::expectedScale();
        if (shot.size() != formSize * scale) {
            qWarning("%s: picture is %dx%d, not %dx%d", qPrintable(file), shot.width(), shot.height(),
                     formSize.width() * scale, formSize.height() * scale);
            return false;
        }
        const int dpi = panelsetup::screenDpi();
        const QString sub = dpi > 0 ? QString("screenshots/%1dpi").arg(dpi) : QString("screenshots");
        QDir dir(qEnvironmentVariable("ONDRIX_TEST_BINARY_DIR", QDir::tempPath()));
        if (!dir.mkpath(sub))
            return false;
        const QString path = dir.filePath(sub + "/" + file);
        if (!shot.save(path, "PNG"))
            return false;
        qInfo("saved %s", qPrintable(path));
        return true;
    }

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
        QTest::newRow("unknown model") << 9 << "main-model9.png";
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
        QVERIFY(save(&w, QSize(331, 485), file));
    }

    void dialogs()
    {
        apptest::plugStrip(TorvikModel);
        OndrixWindow w;
        {
            AdvancedOptionsWindow d;
            QVERIFY(save(&d, QSize(283, 381), "advanced-options.png"));
        }
        {
            // With the hint a refused Ok shows, so every text is in the picture.
            WatchDogOptionsWindow d;
            d.setReferenceToMainWindow(&w);
            d.formUi.startWtDgTimInONDRIX->setCheckState(Qt::Checked);
            d.formUi.hearbeatFrequency->setText("0");
            d.formUi.okBtn->click();
            QVERIFY(d.formUi.heartBeatFrequencyMsg->isVisibleTo(&d));
            QVERIFY(save(&d, QSize(282, 252), "watchdog-options.png"));
        }
        {
            DigitalIOOptionsWindow d;
            QVERIFY(save(&d, QSize(256, 87), "digitalio-options.png"));
        }
        {
            ScheduledOnOffWindow d;
            QVERIFY(save(&d, QSize(321, 444), "scheduled-onoff.png"));
        }
    }
};

PANEL_TEST_MAIN(ScreenshotsTest)
#include "test_screenshots.moc"
