// Start-up of the main window with and without a strip, the layout per
// model, the option dialogs it remembers, centring, and the shutdown that
// returns every outlet to its power-up default.
#include "apptest.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "scheduledonoffgui.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {
// Name of the one option button shown, or "" when none is.
QString shownOptionButton(const OndrixWindow &w)
{
    // Uses isHidden rather than isVisible because most checks run before the window is shown, when
    // isVisible is false for every child. Joining with commas means two shown buttons give "a,b"
    // and fail any comparison against one name.
    QStringList shown;
    for (QPushButton *b :
         {w.formUi.scheduledOnOffBtn, w.formUi.watchdogOptionsBtn, w.formUi.digitalIOOptionsBtn})
        if (!b->isHidden())
            shown << b->objectName();
    return shown.join(',');
}

using apptest::stripState;
} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and before every data row, so each starts from a freshly
    // reset simulated bus with no strip carried over.
    void init() { apptest::resetBus(); }
    // Runs after every test function and data row, including failed ones, so the HID fault check
    // covers each of them.
    void cleanup() { apptest::expectNoHidFaults(); }

    // No strip is plugged after init, so this shows the "unknown model" layout: no option button,
    // the minimize button at y 410, port 3 enabled, every box unticked and nothing sent to the
    // bus.
    void withoutStrip()
    {
        OndrixWindow w;
        QCOMPARE(w.connectedState, 0);
        QCOMPARE(w.windowTitle(), QString("Ondrix 2.2 UnknownModel"));
        QCOMPARE(shownOptionButton(w), QString());
        QVERIFY(w.formUi.watchdogCheckBox->isHidden());
        QVERIFY(!w.formUi.advancedOptionsButton->isHidden());
        QCOMPARE(w.formUi.minimizePushButton->geometry(), QRect(60, 410, 214, 27));
        QVERIFY(w.formUi.port3CheckBox->isEnabled());
        for (QCheckBox *box : {w.formUi.port1CheckBox, w.formUi.port2CheckBox, w.formUi.port3CheckBox})
            QCOMPARE(box->checkState(), Qt::Unchecked);
        // ondrixStatusStr is a static that the constructor already fills, so it can be read at
        // once; the status box only copies it at the timed refresh checked below.
        QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString("Ondrix Not Connected\n"));
        QVERIFY(ondrixsim::reports().empty());
        // Defaults set after the first presence handling.
        QCOMPARE(OndrixWindow::voltage, 110);
        QCOMPARE(OndrixWindow::pricePerUnit, 0.15);
        QCOMPARE(OndrixWindow::timeBetweenPingSec, 60);
        QCOMPARE(OndrixWindow::numberOfPingFailures, 2);
        // Only requires that some non-empty host is set; the host itself is not pinned.
        QVERIFY(OndrixWindow::pingAddress != nullptr && OndrixWindow::pingAddress[0] != '\0');
        // The status box fills at the first refresh, two seconds in.
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.statusMsgBox->toPlainText(), QString("Ondrix Not Connected\n"),
                                  6000);
    }

    // Models 1 to 4 each get their own title. Rows 0, 5 and 255 cover bytes outside that range and
    // must look exactly like the no-strip case. A shown option button pushes the minimize button
    // 30 pixels down, from 410 to 440. Only model 3 shows the watchdog box and disables port 3.
    void layoutPerModel_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("minimizeY");
        QTest::addColumn<bool>("watchdogBox");
        QTest::addColumn<bool>("port3Enabled");
        QTest::newRow("1") << 1 << "Ondrix 2.2 VarnelModel_1"
                           << "" << 410 << false << true;
        QTest::newRow("2") << 2 << "Ondrix 2.2 Quillet_Model_2"
                           << "digitalIOOptionsBtn" << 440 << false << true;
        QTest::newRow("3") << 3 << "Ondrix 2.2 TorvikModel_3"
                           << "watchdogOptionsBtn" << 440 << true << false;
        QTest::newRow("4") << 4 << "Ondrix 2.2 BriselModel_4"
                           << "watchdogOptionsBtn" << 440 << false << true;
        QTest::newRow("0") << 0 << "Ondrix 2.2 UnknownModel"
                           << "" << 410 << false << true;
        QTest::newRow("5") << 5 << "Ondrix 2.2 UnknownModel"
                           << "" << 410 << false << true;
        QTest::newRow("255") << 255 << "Ondrix 2.2 UnknownModel"
                             << "" << 410 << false << true;
    }

    void layoutPerModel()
    {
        QFETCH(int, model);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(int, minimizeY);
        QFETCH(bool, watchdogBox);
        QFETCH(bool, port3Enabled);
        // The strip is plugged before the window is built, because the checks right after
        // construction expect the model's layout already in place.
        apptest::plugStrip(model);
        OndrixWindow w;
        QCOMPARE(w.connectedState, 1);
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(shownOptionButton(w), button);
        QCOMPARE(w.formUi.minimizePushButton->geometry(), QRect(60, minimizeY, 214, 27));
        QCOMPARE(!w.formUi.watchdogCheckBox->isHidden(), watchdogBox);
        QCOMPARE(w.formUi.port3CheckBox->isEnabled(), port3Enabled);
        QVERIFY(!w.formUi.advancedOptionsButton->isHidden());
        QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString("Ondrix Connected\n"));

        // What the user sees once shown: the one visible button in the shared place.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Probes (160, 423), inside the rect (60, 410, 214, 27) where the minimize button sits
        // when no option button is shown. With a button shown, the minimize button has moved to
        // 440, so the widget found there must be the option button. The null guard turns an empty
        // spot into a failed comparison rather than a crash.
        QWidget *atButtonPlace = w.childAt(QPoint(60 + 100, 410 + 13));
        if (button.isEmpty())
            QCOMPARE(atButtonPlace != nullptr ? atButtonPlace->objectName() : QString(),
                     QString("minimizePushButton"));
        else
            QCOMPARE(atButtonPlace != nullptr ? atButtonPlace->objectName() : QString(), button);
    }

    // The read-back sends each changed box's state back; the second layout
    // finds nothing to change.
    void outletReadBack_data()
    {
        // o1 to o3 are the outlet states the simulated strip starts with, commands the bytes it
        // records while the window is built, and ticked the box states afterwards, which the
        // strip's outlets must also match. Rows for models 0 and 5 end at "000" even with outlets
        // on. The Torvik rows always tick port 3.
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("o1");
        QTest::addColumn<bool>("o2");
        QTest::addColumn<bool>("o3");
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("varnel 1 and 3 on") << 1 << true << false << true << "A1 A2 AC 41 45 AA AA"
                                           << "101";
        QTest::newRow("varnel all off") << 1 << false << false << false << "A1 A2 AC AA AA"
                                        << "000";
        QTest::newRow("brisel 2 on") << 4 << false << true << false << "A1 A2 AC 43 AA AA"
                                     << "010";
        QTest::newRow("unknown model all on")
            << 5 << true << true << true << "A1 A2 AC 41 43 45 AA 42 44 50 AA"
            << "000";
        QTest::newRow("model 0, outlet 2 on") << 0 << false << true << false << "A1 A2 AC 43 AA 44 AA"
                                              << "000";
        QTest::newRow("torvik outlet 3 off") << 3 << true << false << false << "A1 A2 AC 41 AA 45 93 AA 93"
                                             << "101";
        QTest::newRow("torvik outlet 3 on") << 3 << false << false << true << "A1 A2 AC 45 AA 93 AA 93"
                                            << "001";
    }

    void outletReadBack()
    {
        QFETCH(int, model);
        QFETCH(bool, o1);
        QFETCH(bool, o2);
        QFETCH(bool, o3);
        QFETCH(QString, commands);
        QFETCH(QString, ticked);
        // Commands are compared right after construction, so the whole read-back and any
        // correcting writes happen inside the constructor.
        const int strip = ondrixsim::attach(stripState(model, o1, o2, o3));
        OndrixWindow w;
        QCOMPARE(apptest::commandsOf(strip), commands);
        QString shown;
        for (QCheckBox *box : {w.formUi.port1CheckBox, w.formUi.port2CheckBox, w.formUi.port3CheckBox})
            shown += box->checkState() == Qt::Checked ? '1' : '0';
        QCOMPARE(shown, ticked);
        const ondrixsim::StripState st = ondrixsim::state(strip);
        // Builds the same "101" style string from the strip's own outlets, so box state and strip
        // state are checked against one expected value.
        QCOMPARE(QString("%1%2%3").arg(int(st.outlet[0])).arg(int(st.outlet[1])).arg(int(st.outlet[2])),
                 ticked);
    }

    // answer is the byte the simulated strip returns for the watchdog status. The 0x80 row shows
    // that a nonzero byte other than 1 also ticks the box.
    void torvikShowsWatchdogState_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("stopped") << 0 << false;
        QTest::newRow("running") << 1 << true;
        QTest::newRow("odd byte") << 0x80 << true;
    }

    void torvikShowsWatchdogState()
    {
        QFETCH(int, answer);
        QFETCH(bool, ticked);
        ondrixsim::StripBehaviour bh;
        bh.watchdogStatusOverride = answer;
        // All outlets start off, yet port 3 must come out ticked and disabled, as in the Torvik
        // read-back rows.
        ondrixsim::attach(stripState(TorvikModel, false, false, false), bh);
        OndrixWindow w;
        QVERIFY(!w.formUi.watchdogCheckBox->isHidden());
        // The watchdog box is shown but disabled, so it reports state and cannot be toggled here.
        QVERIFY(!w.formUi.watchdogCheckBox->isEnabled());
        QCOMPARE(w.formUi.watchdogCheckBox->checkState(), ticked ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(w.formUi.port3CheckBox->checkState(), Qt::Checked);
        QVERIFY(!w.formUi.port3CheckBox->isEnabled());
    }

    void centredAndFixed()
    {
        OndrixWindow w;
        // (346, 141) is where a 331×485 window sits centred on a 1024×768 screen: (1024 − 331) / 2
        // and (768 − 485) / 2, each rounded down. The position is checked again after show so the
        // window system does not move it.
        QCOMPARE(w.pos(), QPoint(346, 141));
        QCOMPARE(w.minimumSize(), QSize(331, 485));
        QCOMPARE(w.maximumSize(), QSize(331, 485));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pos(), QPoint(346, 141));
        // Minimum and maximum sizes are equal, so the resize request is clamped back to 331×485.
        w.resize(500, 600);
        QCOMPARE(w.size(), QSize(331, 485));
    }

    // d1 to d3 are the strip's stored power-up defaults; commands is what the window's destruction
    // must send.
    void shutdownRestoresDefaults_data()
    {
        QTest::addColumn<bool>("d1");
        QTest::addColumn<bool>("d2");
        QTest::addColumn<bool>("d3");
        QTest::addColumn<QString>("commands");
        QTest::newRow("on off on") << true << false << true << "A3 41 A4 44 AD 45";
        QTest::newRow("all off") << false << false << false << "A3 42 A4 44 AD 50";
        QTest::newRow("all on") << true << true << true << "A3 41 A4 43 AD 45";
    }

    void shutdownRestoresDefaults()
    {
        QFETCH(bool, d1);
        QFETCH(bool, d2);
        QFETCH(bool, d3);
        QFETCH(QString, commands);
        // Outlets start as the inverse of their defaults, so every outlet really has to change at
        // shutdown.
        ondrixsim::StripState st = stripState(VarnelModel, !d1, !d2, !d3);
        st.outletDefault[0] = d1;
        st.outletDefault[1] = d2;
        st.outletDefault[2] = d3;
        const int strip = ondrixsim::attach(st);
        // Held on the heap so destruction happens at a chosen moment. clearRecords beforehand
        // leaves only the shutdown traffic for commandsOf.
        auto w = std::make_unique<OndrixWindow>();
        QVERIFY(ondrixsim::openHandleCount() > 0);
        ondrixsim::clearRecords();
        w.reset();
        QCOMPARE(apptest::commandsOf(strip), commands);
        const ondrixsim::StripState after = ondrixsim::state(strip);
        QCOMPARE(after.outlet[0], d1);
        QCOMPARE(after.outlet[1], d2);
        QCOMPARE(after.outlet[2], d3);
        // The open handle count going from above zero to zero shows that the destructor releases
        // the device.
        QCOMPARE(ondrixsim::openHandleCount(), 0);
    }

    void shutdownWithoutStripSendsNothing()
    {
        // With no strip attached, construction and destruction together must record no report at
        // all.
        auto w = std::make_unique<OndrixWindow>();
        w.reset();
        QVERIFY(ondrixsim::reports().empty());
    }

    void dialogsAreRememberedAndClosed()
    {
        OndrixWindow w;
        // Closing with nothing open must simply leave both dialog pointers null.
        w.closeSubWindowsIfOpen(); // nothing opened yet
        QVERIFY(schdgui == nullptr && diogui == nullptr);

        QVERIFY(QMetaObject::invokeMethod(&w, "showScheduledOnOffWindow"));
        // QPointer becomes null when its object is destroyed, so QTRY_VERIFY below can wait for a
        // deferred delete to happen.
        QPointer<ScheduledOnOffWindow> first = schdgui;
        QVERIFY(first && first->isVisible());
        first->close();
        QVERIFY(QMetaObject::invokeMethod(&w, "showScheduledOnOffWindow"));
        QPointer<ScheduledOnOffWindow> second = schdgui;
        QVERIFY(second && second != first && second->isVisible());
        // With WA_QuitOnClose off, closing this dialog does not count towards the application
        // quitting on its last window; the hidden-window test below relies on that.
        QVERIFY(!second->testAttribute(Qt::WA_QuitOnClose));
        // The replaced dialog is released.
        QTRY_VERIFY(first.isNull());

        QVERIFY(QMetaObject::invokeMethod(&w, "showDigitalIOOptions"));
        QPointer<DigitalIOOptionsWindow> dio = diogui;
        QVERIFY(dio && dio->isVisible());
        // The digital I/O dialog is modal, unlike the scheduled one, which stays open next to it.
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(dio.data()));

        // Clears both pointers and hides both dialogs at once. Deletion follows later, hence the
        // QTRY wait, and the bus still records nothing.
        w.closeSubWindowsIfOpen();
        QVERIFY(schdgui == nullptr && diogui == nullptr);
        QVERIFY(!second || !second->isVisible());
        QVERIFY(!dio || !dio->isVisible());
        QTRY_VERIFY(second.isNull() && dio.isNull());
        QVERIFY(ondrixsim::reports().empty());
    }

    // A dialog closed while the main window is hidden must not end the run.
    // Qt quits on the last window closed only inside QApplication::exec(),
    // so the steps run there, driven by a timer.
    void closingDialogWhileHiddenKeepsRunning()
    {
        // Steps advance on a 20 ms timer inside QApplication::exec. Each step waits until the
        // window it acts on is exposed, because showing a window is asynchronous. lastWindowClosed
        // is recorded to prove it never fires.
        OndrixWindow w;
        QSignalSpy lastClosed(qApp, SIGNAL(lastWindowClosed()));
        QPointer<DigitalIOOptionsWindow> dialog;
        int step = 0;
        bool reachedEnd = false;
        QElapsedTimer sinceClose;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            switch (step) {
            case 0:
                w.show();
                ++step;
                break;
            case 1: // the window is on screen: open a dialog, then hide the window
                if (w.windowHandle() == nullptr || !w.windowHandle()->isExposed())
                    break;
                QMetaObject::invokeMethod(&w, "showDigitalIOOptions");
                dialog = diogui;
                w.hide();
                ++step;
                break;
            case 2: // the dialog is the only window shown: close it
                // The dialog may already be gone, so the QPointer is checked before its window
                // handle.
                if (!dialog || dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed())
                    break;
                w.closeSubWindowsIfOpen();
                sinceClose.start();
                ++step;
                break;
            default: // the loop went on after the close
                // Keeps the loop running 300 ms after the close, so a quit triggered by that close
                // would end exec before reachedEnd is set.
                if (sinceClose.elapsed() < 300)
                    break;
                reachedEnd = true;
                QApplication::quit();
            }
        });
        driver.start();
        // If a step never completes, this quit ends exec after 15 s. The checks below then show
        // how far the steps got instead of the run hanging.
        QTimer::singleShot(15000, qApp, &QApplication::quit); // never hang
        QApplication::exec();
        driver.stop();
        QCOMPARE(step, 3);
        QVERIFY2(reachedEnd, "the event loop ended when the dialog closed");
        QCOMPARE(lastClosed.count(), 0);
        QVERIFY(!dialog || !dialog->isVisible());
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
