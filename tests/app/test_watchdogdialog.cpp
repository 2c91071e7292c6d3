// The Watchdog Options dialog: what it shows, refuses, stores and applies.
#include "apptest.h"
#include "ondrixgui.h"
#include "watchdogoptionsgui.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QtTest>

#include <memory>

namespace {
// Snapshot of the five watchdog settings the main window keeps, so that a test can compare them as
// one value before and after the dialog runs.
struct Options {
    int period, interval, misses, resetTime, enabled;
};

// Reads the settings straight from the window's fields, not from the dialog. This lets a test see
// what a click on OK or Cancel actually stored.
Options optionsOf(const OndrixWindow &w)
{
    return {w.heartbeatFrequencySec, w.monitorInterval, w.heartbeatMissCount, w.watchdogResetTime,
            w.watchdogEnabled};
}

// QCOMPARE on Options needs this field-by-field equality. It lives in the anonymous namespace next
// to the struct.
bool operator==(const Options &a, const Options &b)
{
    return a.period == b.period && a.interval == b.interval && a.misses == b.misses &&
           a.resetTime == b.resetTime && a.enabled == b.enabled;
}
} // namespace

// Registers Options with the meta-type system so that QTest::addColumn<Options> can hold it as a
// data-driven column.
Q_DECLARE_METATYPE(Options)

namespace QTest {
// On a failed QCOMPARE, QTest prints this text for each side. QTest frees the returned string with
// delete[], so it must come from qstrdup.
template <> char *toString(const Options &o)
{
    return qstrdup(qPrintable(QString::asprintf("period %d interval %d misses %d reset %d enabled %d",
                                                o.period, o.interval, o.misses, o.resetTime, o.enabled)));
}
} // namespace QTest

// Each test slot gets a fresh bus, a plugged strip and a new main window from init(), and
// cleanup() tears them down again.
class WatchdogDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<OndrixWindow> window;
    // Stays -1 until init() plugs a strip. After that it is the handle given to
    // apptest::commandsOf and ondrixsim::state.
    int strip = -1;

    // Invokes the window's slot by name, then returns whatever the global wdgui holds afterwards.
    // A second call therefore hands back the dialog as the slot leaves it, with fields reloaded
    // from the window.
    WatchDogOptionsWindow *open()
    {
        QMetaObject::invokeMethod(window.get(), "showWatchDogOptions");
        return wdgui;
    }

    // Writes raw text into the edits, so a test can enter values the form would otherwise accept
    // or reject, such as letters or empty strings.
    static void fill(WatchDogOptionsWindow *d, const QString &period, const QString &interval,
                     const QString &misses, const QString &resetTime, bool ticked)
    {
        d->formUi.hearbeatFrequency->setText(period);
        d->formUi.timeIntervalToMonitor->setText(interval);
        d->formUi.noOfHeartbeatMisses->setText(misses);
        d->formUi.resetTime->setText(resetTime);
        d->formUi.startWtDgTimInONDRIX->setChecked(ticked);
    }

    static void clickOk(WatchDogOptionsWindow *d) { QTest::mouseClick(d->formUi.okBtn, Qt::LeftButton); }

private slots:
    // The bus is reset before the strip is plugged, and the window is built only after that, so it
    // sees the strip. Records are cleared last, so later command checks see only what the test
    // itself triggers.
    void init()
    {
        apptest::resetBus();
        strip = apptest::plugStrip(4);
        window = std::make_unique<OndrixWindow>();
        ondrixsim::clearRecords();
    }

    // The window is destroyed before the bus is reset, so it is gone before the strip it used is
    // removed.
    void cleanup()
    {
        window.reset();
        apptest::resetBus();
    }

    void form()
    {
        WatchDogOptionsWindow *d = open();
        QVERIFY(d->isVisible());
        QCOMPARE(d->getReferenceToMainWindow(), window.get());
        QCOMPARE(d->objectName(), QString("WatchDogOptionsWindow"));
        QCOMPARE(d->windowTitle(), QString("Watchdog Options"));
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QCOMPARE(d->size(), QSize(282, 252));
        QCOMPARE(d->minimumSize(), QSize(282, 252));
        QCOMPARE(d->maximumSize(), QSize(282, 252));
        const QRect screen = QApplication::desktop()->geometry();
        QCOMPARE(screen.size(), QSize(1024, 768));
        // The dialog is centred on the 1024x768 screen: (1024-282)/2 = 371 and (768-252)/2 = 258.
        QCOMPARE(d->pos(), QPoint((1024 - 282) / 2, (768 - 252) / 2));
        // Close button only (the toolkit adds the title and menu a close button needs).
        const Qt::WindowFlags flags = d->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QVERIFY(d->font().bold());
        QCOMPARE(d->font().pointSize(), 9);

        // Creation order decides keyboard focus.
        QStringList names;
        for (QWidget *w : d->findChildren<QWidget *>())
            names << w->objectName();
        QCOMPARE(names,
                 QStringList({"groupBox", "label", "hearbeatFrequency", "heartBeatFrequencyMsg", "groupBox_2",
                              "label_2", "label_3", "label_4", "timeIntervalToMonitor", "noOfHeartbeatMisses",
                              "resetTime", "startWtDgTimInONDRIX", "cancelBtn", "okBtn"}));

        // The hint label exists from the start but stays hidden until a refused period shows it.
        QLabel *hint = d->formUi.heartBeatFrequencyMsg;
        QVERIFY(hint->isHidden());
        QCOMPARE(hint->text(), QString("Should Be Greater Than Zero"));
        QCOMPARE(hint->font().pointSize(), 8);
        QCOMPARE(hint->styleSheet(), QString("color: rgb(170, 0, 0);"));
        QVERIFY(!d->formUi.startWtDgTimInONDRIX->isTristate());
    }

    void showsTheWindowsOptions()
    {
        WatchDogOptionsWindow *d = open();
        QCOMPARE(d->formUi.hearbeatFrequency->text(), QString("2"));
        QCOMPARE(d->formUi.timeIntervalToMonitor->text(), QString("60"));
        QCOMPARE(d->formUi.noOfHeartbeatMisses->text(), QString("2"));
        QCOMPARE(d->formUi.resetTime->text(), QString("10"));
        QVERIFY(!d->formUi.startWtDgTimInONDRIX->isChecked());

        // With the box ticked, these values pass validation. A reopen must then show them, which
        // proves OK stored them in the window.
        fill(d, "7", "120", "3", "20", true);
        clickOk(d);
        QVERIFY(!d->isVisible());

        d = open();
        QCOMPARE(d->formUi.hearbeatFrequency->text(), QString("7"));
        QCOMPARE(d->formUi.timeIntervalToMonitor->text(), QString("120"));
        QCOMPARE(d->formUi.noOfHeartbeatMisses->text(), QString("3"));
        QCOMPARE(d->formUi.resetTime->text(), QString("20"));
        QVERIFY(d->formUi.startWtDgTimInONDRIX->isChecked());
        QVERIFY(d->formUi.heartBeatFrequencyMsg->isHidden());
    }

    // Each period in turn with the box ticked: every one is refused, and the
    // hint names what is wrong with the last.
    void refusedPeriods_data()
    {
        const QString notPositive = "Should Be Greater Than Zero";
        const QString tooLong = "Should Be At Most 2147483";
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<QString>("hint");
        QTest::newRow("zero") << QStringList{"0"} << notPositive;
        QTest::newRow("negative") << QStringList{"-3"} << notPositive;
        QTest::newRow("letters") << QStringList{"abc"} << notPositive;
        QTest::newRow("empty") << QStringList{""} << notPositive;
        // A value outside the int range is judged by its sign. Negative ones count as not
        // positive, and positive ones as too long.
        QTest::newRow("below the int range") << QStringList{"-99999999999"} << notPositive;
        // 2147484 seconds is 2147484000 ms, which is past INT_MAX (2147483647). So 2147483 is the
        // largest period accepted.
        QTest::newRow("ms overflow int") << QStringList{"2147484"} << tooLong;
        QTest::newRow("signed, ms overflow int") << QStringList{"+2147484"} << tooLong;
        QTest::newRow("largest int") << QStringList{"2147483647"} << tooLong;
        QTest::newRow("not an int") << QStringList{"99999999999"} << tooLong;
        QTest::newRow("past any integer") << QStringList{"123456789012345678901234567890"} << tooLong;
        // The label always shows the hint for the most recent refusal, whichever order the
        // refusals came in.
        QTest::newRow("zero after too long") << QStringList{"2147484", "0"} << notPositive;
        QTest::newRow("too long after zero") << QStringList{"0", "2147484"} << tooLong;
    }

    void refusedPeriods()
    {
        QFETCH(QStringList, periods);
        QFETCH(QString, hint);
        // Taken before the dialog opens, so any change made by the refused clicks would show up in
        // the final comparison.
        const Options before = optionsOf(*window);
        WatchDogOptionsWindow *d = open();
        for (const QString &period : periods) {
            fill(d, period, "90", "4", "30", true);
            clickOk(d);
            // The dialog must stay open after every refused click, not just the first.
            QVERIFY(d->isVisible());
            QVERIFY(!d->formUi.heartBeatFrequencyMsg->isHidden());
        }
        QLabel *label = d->formUi.heartBeatFrequencyMsg;
        QCOMPARE(label->text(), hint);
        // The label is sized for the form's own hint; no hint may be wider.
        const QFontMetrics metrics = label->fontMetrics();
        QVERIFY2(metrics.horizontalAdvance(hint) <= metrics.horizontalAdvance("Should Be Greater Than Zero"),
                 qPrintable(QString("%1 px").arg(metrics.horizontalAdvance(hint))));
        // A refusal must leave the window's settings untouched and send nothing to the strip.
        QCOMPARE(optionsOf(*window), before);
        QCOMPARE(apptest::commandsOf(strip), QString());
    }

    void refusalThenAcceptance()
    {
        WatchDogOptionsWindow *d = open();
        fill(d, "0", "60", "2", "10", true);
        clickOk(d);
        QVERIFY(d->isVisible());
        QVERIFY(!d->formUi.heartBeatFrequencyMsg->isHidden());

        // A valid period is now in place. The other fields are left as the refused attempt filled
        // them.
        d->formUi.hearbeatFrequency->setText("2147483"); // longest accepted
        clickOk(d);
        QVERIFY(!d->isVisible());
        QVERIFY(!d->formUi.heartBeatFrequencyMsg->isHidden()); // not taken back before closing
        QCOMPARE(window->heartbeatFrequencySec, 2147483);
        QCOMPARE(window->watchdogEnabled, 1);
        QCOMPARE(apptest::commandsOf(strip), QString("93 90 93"));
        QCOMPARE(QByteArray(OndrixWindow::watchDogStatusStr), QByteArray("WatchDog Started\n"));
    }

    // With the box unticked, the period is not validated. Whatever the text converts to is stored,
    // including zero, negative and too-long values.
    void untickedStoresAsTyped_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<Options>("stored");
        QTest::newRow("zero period") << "0"
                                     << "60" << Options{0, 60, 5, 6, 0};
        QTest::newRow("negative period") << "-3"
                                         << "60" << Options{-3, 60, 5, 6, 0};
        // Both texts are stored as 0, since neither converts to a number as a whole.
        QTest::newRow("letters") << "x1"
                                 << "1x" << Options{0, 0, 5, 6, 0};
        QTest::newRow("too long for the timer") << "2147484"
                                                << "400" << Options{2147484, 400, 5, 6, 0};
    }

    // Each row stores its values, stops the strip's watchdog and closes the dialog. The reopen
    // then shows the stored number rather than the typed text, so "x1" comes back as "0".
    void untickedStoresAsTyped()
    {
        QFETCH(QString, period);
        QFETCH(QString, interval);
        QFETCH(Options, stored);
        WatchDogOptionsWindow *d = open();
        fill(d, period, interval, "5", "6", false);
        clickOk(d);
        QVERIFY(!d->isVisible());
        QVERIFY(d->formUi.heartBeatFrequencyMsg->isHidden());
        QCOMPARE(optionsOf(*window), stored);
        QCOMPARE(apptest::commandsOf(strip), QString("93")); // strip's watchdog was off
        QCOMPARE(QByteArray(OndrixWindow::watchDogStatusStr), QByteArray("WatchDog Stopped\n"));

        d = open();
        QCOMPARE(d->formUi.hearbeatFrequency->text(), QString::number(stored.period));
        QVERIFY(!d->formUi.startWtDgTimInONDRIX->isChecked());
    }

    // Only the period is checked for letters. A non-numeric miss count is stored as 0 and still
    // sent to the strip, while the watchdog starts.
    void lettersInParametersSentAsZero()
    {
        WatchDogOptionsWindow *d = open();
        fill(d, "5", "60", "x", "10", true);
        clickOk(d);
        QVERIFY(!d->isVisible());
        QCOMPARE(window->heartbeatMissCount, 0);
        const ondrixsim::StripState st = ondrixsim::state(strip);
        QVERIFY(st.watchdogRunning);
        QCOMPARE(st.watchdogInterval, 60);
        QCOMPARE(st.watchdogMisses, 0);
        QCOMPARE(st.watchdogResetTime, 10);
    }

    void unconfirmedStartStillCloses()
    {
        ondrixsim::StripBehaviour bh = ondrixsim::behaviour(strip);
        // Overrides the watchdog status the simulated strip reports, so the start that follows is
        // not confirmed.
        bh.watchdogStatusOverride = 2;
        ondrixsim::setBehaviour(strip, bh);
        WatchDogOptionsWindow *d = open();
        // The first OK stores the defaults with the box unticked, and the records are then
        // cleared. This way only the commands of the ticked attempt below are checked.
        clickOk(d); // defaults, ticked below
        QVERIFY(!d->isVisible());
        ondrixsim::clearRecords();

        d = open();
        d->formUi.startWtDgTimInONDRIX->setChecked(true);
        clickOk(d);
        QVERIFY(!d->isVisible());
        QCOMPARE(apptest::commandsOf(strip), QString("93 91 90 93"));
        QCOMPARE(window->watchdogEnabled, 1);
        // Even unconfirmed, the start keeps enabled set to 1. No active watchDogTimer may run
        // afterwards.
        QVERIFY(watchDogTimer == nullptr || !watchDogTimer->isActive());
        QVERIFY(open()->formUi.startWtDgTimInONDRIX->isChecked());
    }

    // Cancel must close the dialog and discard every edited field, and no command may reach the
    // strip.
    void cancelStoresNothing()
    {
        const Options before = optionsOf(*window);
        WatchDogOptionsWindow *d = open();
        fill(d, "9", "1", "1", "1", true);
        QTest::mouseClick(d->formUi.cancelBtn, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QCOMPARE(optionsOf(*window), before);
        QCOMPARE(apptest::commandsOf(strip), QString());
    }
};

// Creates the QApplication and runs every private slot as a test. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WatchdogDialogTest)
#include "test_watchdogdialog.moc"
