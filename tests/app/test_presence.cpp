// Plugging the strip in and pulling it out while the panel runs: the
// connection line, the outlet read-back, the remembered dialogs and the
// layout, and that an unchanged answer leaves everything alone.
#include "apptest.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "scheduledonoffgui.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {
// Commands the strip received, without the consumption poll's two reads,
// which may fall anywhere between presence handlings.
QString commandsBesidesConsumption(int strip)
{
    std::vector<uint8_t> kept;
    for (uint8_t c : ondrixsim::commandsOf(strip))
        if (c != 0xB1 && c != 0xB2)
            kept.push_back(c);
    return apptest::commandText(kept);
}

bool anyOutletCommand()
{
    for (const ondrixsim::OutputReport &r : ondrixsim::reports()) {
        const uint8_t c = r.command();
        if (c == 0x41 || c == 0x42 || c == 0x43 || c == 0x44 || c == 0x45 || c == 0x50)
            return true;
    }
    return false;
}

// Returns once the connection poll has run at least n more times.
bool waitForPolls(int n)
{
    const int start = ondrixsim::enumerationCount();
    return QTest::qWaitFor([&] { return ondrixsim::enumerationCount() >= start + n; }, 5000);
}

using apptest::stripState;

const char WatchdogLine[] = "Watchdog Started\n";
const char CannotOpenLine[] = "Ondrix Found, Cannot Be Opened\n";

// Counts the warnings that begin with a text, passing every message on.
class WarningCount
{
public:
    explicit WarningCount(const char *prefix)
    {
        counted = prefix;
        seen = 0;
        previous = qInstallMessageHandler(handler);
    }
    ~WarningCount() { qInstallMessageHandler(previous); }
    int count() const { return seen; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && text.startsWith(QLatin1String(counted)))
            ++seen;
        previous(type, context, text);
    }
    static inline const char *counted = "";
    static inline int seen = 0;
    static inline QtMessageHandler previous = nullptr;
};
} // namespace

class PresenceTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { apptest::resetBus(); }

    void cleanup()
    {
        OndrixWindow::watchDogStatusStr = "";
        OndrixWindow::watchDogCounterStr[0] = '\0';
        ReplacePingStatusLine("");
    }

    void plugInThenPullOut()
    {
        OndrixWindow w;
        QCOMPARE(w.windowTitle(), QString("Ondrix 2.2 UnknownModel"));
        // Lines written by the heartbeat and the ping monitor meanwhile.
        OndrixWindow::watchDogStatusStr = WatchdogLine;
        std::strcpy(OndrixWindow::watchDogCounterStr, "Heartbeats Sent: 5\n");
        ReplacePingStatusLine("Pinging host\n");

        const int strip = ondrixsim::attach(stripState(VarnelModel, true, false, true));
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 VarnelModel_1"), 3000);
        QCOMPARE(w.connectedState, 1);
        QCOMPARE(commandsBesidesConsumption(strip), QString("A1 A2 AC 41 45 AA"));
        QCOMPARE(w.formUi.port1CheckBox->checkState(), Qt::Checked);
        QCOMPARE(w.formUi.port2CheckBox->checkState(), Qt::Unchecked);
        QCOMPARE(w.formUi.port3CheckBox->checkState(), Qt::Checked);
        QCOMPARE(w.formUi.minimizePushButton->geometry(), QRect(60, 410, 214, 27));
        QVERIFY(w.formUi.digitalIOOptionsBtn->isHidden() && w.formUi.watchdogOptionsBtn->isHidden() &&
                w.formUi.scheduledOnOffBtn->isHidden());
        // The watchdog and ping lines are cleared, the count line stays.
        QCOMPARE(QString(OndrixWindow::watchDogStatusStr), QString());
        {
            std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
            QCOMPARE(QString(OndrixWindow::pingStatusStr), QString());
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.statusMsgBox->toPlainText(),
                                  QString("Ondrix Connected\nHeartbeats Sent: 5\n"), 5000);

        QVERIFY(QMetaObject::invokeMethod(&w, "showScheduledOnOffWindow"));
        QVERIFY(QMetaObject::invokeMethod(&w, "showDigitalIOOptions"));
        QPointer<ScheduledOnOffWindow> schd = schdgui;
        QPointer<DigitalIOOptionsWindow> dio = diogui;
        QVERIFY(schd && dio && dio->isVisible());

        ondrixsim::unplug(strip);
        ondrixsim::clearRecords();
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 UnknownModel"), 3000);
        QCOMPARE(w.connectedState, 0);
        QVERIFY(schdgui == nullptr && diogui == nullptr);
        QVERIFY(!schd || !schd->isVisible());
        QVERIFY(!dio || !dio->isVisible());
        for (QCheckBox *box : {w.formUi.port1CheckBox, w.formUi.port2CheckBox, w.formUi.port3CheckBox})
            QCOMPARE(box->checkState(), Qt::Unchecked);
        QVERIFY(!anyOutletCommand());
        QCOMPARE(ondrixsim::openHandleCount(), 0);
        const ondrixsim::StripState st = ondrixsim::state(strip);
        QVERIFY(st.outlet[0] && st.outlet[2]);
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.statusMsgBox->toPlainText(),
                                  QString("Ondrix Not Connected\nHeartbeats Sent: 5\n"), 5000);
    }

    void unchangedAnswerDoesNothing()
    {
        const int strip = apptest::plugStrip(BriselModel, true);
        OndrixWindow w;
        QVERIFY(QMetaObject::invokeMethod(&w, "showScheduledOnOffWindow"));
        QPointer<ScheduledOnOffWindow> schd = schdgui;
        w.setWindowTitle("untouched");
        OndrixWindow::watchDogStatusStr = WatchdogLine;
        ondrixsim::clearRecords();

        QVERIFY(waitForPolls(2));
        QCOMPARE(w.windowTitle(), QString("untouched"));
        QVERIFY(schd && schd->isVisible() && schdgui == schd);
        QCOMPARE(commandsBesidesConsumption(strip), QString());
        QCOMPARE(QString(OndrixWindow::watchDogStatusStr), QString(WatchdogLine));
    }

    // Pulled out and plugged in again between two polls (a loose cable, a USB
    // reset): presence answers "connected" both times, but the first command
    // that finds the old handle dead makes the next poll handle it as an
    // unplug, and the poll after that opens the strip again.
    void outAndInBetweenPollsIsReopened()
    {
        const int strip = apptest::plugStrip(TorvikModel);
        OndrixWindow w;
        w.watchdogEnabled = 1;
        w.startWatchDog();
        QVERIFY(watchDogTimer != nullptr && watchDogTimer->isActive());

        ondrixsim::unplug(strip);
        ondrixsim::replug(strip);
        // Seen through the heartbeat or the consumption poll, both every 2 s.
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 0, 6000);
        QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString("Ondrix Not Connected\n"));
        QVERIFY(!watchDogTimer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w.connectedState, 1, 3000);
        QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString("Ondrix Connected\n"));
        QCOMPARE(w.windowTitle(), QString("Ondrix 2.2 TorvikModel_3"));

        // The reopened strip takes commands again: an outlet switch, and the
        // heartbeat once the user starts the watchdog again.
        ondrixsim::clearRecords();
        w.formUi.port1CheckBox->click();
        QVERIFY(ondrixsim::state(strip).outlet[0]);
        const int beats = ondrixsim::state(strip).heartbeats;
        w.startWatchDog();
        QTRY_VERIFY_WITH_TIMEOUT(ondrixsim::state(strip).heartbeats > beats, 4000);
        for (const ondrixsim::OutputReport &r : ondrixsim::reports())
            QCOMPARE(r.result, 65);
        w.watchdogEnabled = 0;
    }

    void torvikThenVarnel()
    {
        const int torvik = apptest::plugStrip(TorvikModel);
        OndrixWindow w;
        QVERIFY(!w.formUi.port3CheckBox->isEnabled());
        QVERIFY(!w.formUi.watchdogCheckBox->isHidden());
        QVERIFY(!w.formUi.watchdogOptionsBtn->isHidden());

        ondrixsim::unplug(torvik);
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 UnknownModel"), 3000);
        apptest::plugStrip(VarnelModel);
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 VarnelModel_1"), 3000);
        QVERIFY(w.formUi.port3CheckBox->isEnabled());
        QVERIFY(w.formUi.watchdogCheckBox->isHidden());
        QVERIFY(w.formUi.watchdogOptionsBtn->isHidden());
        QCOMPARE(w.formUi.minimizePushButton->geometry(), QRect(60, 410, 214, 27));
    }

    void quilletPluggedInShowsDigitalIO()
    {
        OndrixWindow w;
        apptest::plugStrip(Quillet_Model);
        QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QString("Ondrix 2.2 Quillet_Model_2"), 3000);
        QVERIFY(!w.formUi.digitalIOOptionsBtn->isHidden());
        QVERIFY(w.formUi.watchdogOptionsBtn->isHidden());
        QCOMPARE(w.formUi.minimizePushButton->geometry(), QRect(60, 440, 214, 27));
    }

    void stripThatCannotBeOpened_data()
    {
        QTest::addColumn<bool>("atStartUp");
        QTest::newRow("at start-up") << true;
        QTest::newRow("plugged in later") << false;
    }

    // Found on the bus but not openable (no access to it yet, or another
    // program holds it): the connection line says so, never "Ondrix
    // Connected", and standard error says once what to do. Every poll tries
    // the open again without closing dialogs or laying the window out; the
    // first open that succeeds is handled as a plug-in.
    void stripThatCannotBeOpened()
    {
        QFETCH(bool, atStartUp);
        const WarningCount warnings("Ondrix: the strip is found but cannot be opened; another program");
        ondrixsim::StripBehaviour refuses;
        refuses.openFails = true;
        std::unique_ptr<OndrixWindow> w;
        int strip = -1;
        if (!atStartUp)
            w = std::make_unique<OndrixWindow>();
        strip = ondrixsim::attach(stripState(VarnelModel, true, false, true), refuses);
        if (atStartUp)
            w = std::make_unique<OndrixWindow>();
        QTRY_COMPARE_WITH_TIMEOUT(QString(OndrixWindow::ondrixStatusStr), QString(CannotOpenLine), 3000);
        QCOMPARE(w->connectedState, 1);
        QCOMPARE(w->windowTitle(), QString("Ondrix 2.2 UnknownModel"));
        for (QCheckBox *box : {w->formUi.port1CheckBox, w->formUi.port2CheckBox, w->formUi.port3CheckBox})
            QCOMPARE(box->checkState(), Qt::Unchecked);

        // While the open keeps failing: a click answered NotAttached is no
        // lost strip, nothing is laid out again and a dialog stays open.
        QVERIFY(QMetaObject::invokeMethod(w.get(), "showScheduledOnOffWindow"));
        QPointer<ScheduledOnOffWindow> schd = schdgui;
        QVERIFY(schd && schd->isVisible());
        w->setWindowTitle("untouched");
        w->formUi.port1CheckBox->click();
        const int polls = ondrixsim::enumerationCount();
        QElapsedTimer watching;
        watching.start();
        while (watching.elapsed() < 3500) {
            QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString(CannotOpenLine));
            QTest::qWait(20);
        }
        // Each poll is a presence check and one more open.
        QVERIFY(ondrixsim::enumerationCount() - polls >= 6);
        QCOMPARE(w->windowTitle(), QString("untouched"));
        QVERIFY(schd && schd->isVisible() && schdgui == schd);
        QVERIFY(ondrixsim::reports().empty());
        QCOMPARE(warnings.count(), 1);

        // Access granted: within two polls the strip is open and laid out.
        ondrixsim::StripBehaviour allows;
        ondrixsim::setBehaviour(strip, allows);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QString("Ondrix 2.2 VarnelModel_1"), 2000);
        QCOMPARE(QString(OndrixWindow::ondrixStatusStr), QString("Ondrix Connected\n"));
        QVERIFY(schdgui == nullptr && (!schd || !schd->isVisible()));
        QCOMPARE(w->formUi.port1CheckBox->checkState(), Qt::Checked);
        QCOMPARE(w->formUi.port3CheckBox->checkState(), Qt::Checked);
        w->formUi.port2CheckBox->click();
        QVERIFY(ondrixsim::state(strip).outlet[1]);

        // A new episode is told again.
        ondrixsim::unplug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(w->connectedState, 0, 3000);
        ondrixsim::setBehaviour(strip, refuses);
        ondrixsim::replug(strip);
        QTRY_COMPARE_WITH_TIMEOUT(QString(OndrixWindow::ondrixStatusStr), QString(CannotOpenLine), 3000);
        QCOMPARE(warnings.count(), 2);
    }
};

QTEST_MAIN(PresenceTest)
#include "test_presence.moc"
