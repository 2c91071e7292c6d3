// The consumption line, the status box and the ping status line.
#include "apptest.h"
#include "ondrixgui.h"

#include <QtTest>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstring>

namespace {
// Invoked by name through the meta-object; with the default connection on an object in the same
// thread the slot runs before this returns.
void pollConsumption(OndrixWindow &w)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "checkForCurrentConsumption"));
}

void refreshStatus(OndrixWindow &w)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "dispStatusMessages"));
}

// Copies the line while holding pingStatusLock. A null pointer yields an empty QString, so the
// nullptr case in pingLineReplacement compares equal to QString().
QString pingLine()
{
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}
} // namespace

class StatusTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Expected texts use a point as the decimal separator.
        std::setlocale(LC_NUMERIC, "C");
    }

    void init() { apptest::resetBus(); }

    // These are statics shared by every window, so each is cleared after each test; otherwise one
    // test's lines would show in the next test's status box.
    void cleanup()
    {
        OndrixWindow::ondrixStatusStr = "";
        OndrixWindow::watchDogStatusStr = "";
        OndrixWindow::watchDogCounterStr[0] = '\0';
        ReplacePingStatusLine("");
    }

    // From these rows, kWh = counter × voltage / 60,000,000: 3,600,000 × 110 gives 6.60, and
    // 2,000,000,000 × 230 gives 7666.67. Cost = kWh × price / 100: 6.60 × 0.15 / 100 rounds to
    // 0.01. A counter with its top bit set shows 0.00. The current is padded to four characters
    // and grows to five for 65535.
    void consumptionLine_data()
    {
        QTest::addColumn<bool>("strip");
        QTest::addColumn<int>("current");
        QTest::addColumn<uint>("counter");
        QTest::addColumn<int>("voltage");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("line");
        QTest::newRow("no strip") << false << 0 << 0u << 110 << 0.15
                                  << "[Power:   0 ma] [Total: Kwh(units):   0.00   Cost:  0.00]";
        QTest::newRow("worked example") << true << 523 << 3600000u << 110 << 0.15
                                        << "[Power: 523 ma] [Total: Kwh(units):   6.60   Cost:  0.01]";
        QTest::newRow("price 100") << true << 523 << 3600000u << 110 << 100.0
                                   << "[Power: 523 ma] [Total: Kwh(units):   6.60   Cost:  6.60]";
        QTest::newRow("five-digit current") << true << 65535 << 0u << 110 << 0.15
                                            << "[Power:65535 ma] [Total: Kwh(units):   0.00   Cost:  0.00]";
        QTest::newRow("voltage 0") << true << 12 << 3600000u << 0 << 0.15
                                   << "[Power:  12 ma] [Total: Kwh(units):   0.00   Cost:  0.00]";
        QTest::newRow("counter top bit set") << true << 0 << 0xFFFFFFFFu << 110 << 0.15
                                             << "[Power:   0 ma] [Total: Kwh(units):   0.00   Cost:  0.00]";
        QTest::newRow("wide energy") << true << 1 << 2000000000u << 230 << 0.15
                                     << "[Power:   1 ma] [Total: Kwh(units):7666.67   Cost: 11.50]";
    }

    void consumptionLine()
    {
        QFETCH(bool, strip);
        QFETCH(int, current);
        QFETCH(uint, counter);
        QFETCH(int, voltage);
        QFETCH(double, price);
        QFETCH(QString, line);
        // Without a strip nothing is attached, so the poll reports zeros.
        if (strip) {
            ondrixsim::StripState st;
            st.current = static_cast<uint16_t>(current);
            st.counter = counter;
            ondrixsim::attach(st);
        }
        OndrixWindow w;
        // Set after construction, so they replace whatever the constructor put there; the poll
        // reads the statics when it runs.
        OndrixWindow::voltage = voltage;
        OndrixWindow::pricePerUnit = price;
        pollConsumption(w);
        QCOMPARE(w.formUi.powerConsumedLbl->text(), line);
    }

    // Whatever voltage and price are saved, the line stays within its storage.
    void hugeSettingsStayInBounds_data()
    {
        // Extreme and negative values that print far wider than normal settings.
        QTest::addColumn<int>("voltage");
        QTest::addColumn<double>("price");
        QTest::newRow("largest voltage") << INT_MAX << 0.15;
        QTest::newRow("huge price") << 110 << 1e300;
        QTest::newRow("both") << INT_MAX << DBL_MAX;
        QTest::newRow("negative") << INT_MIN << -DBL_MAX;
    }

    void hugeSettingsStayInBounds()
    {
        QFETCH(int, voltage);
        QFETCH(double, price);
        ondrixsim::StripState st;
        // 65535 is the largest 16-bit current. 0x7FFFFFFF is the largest counter without the top
        // bit, so it avoids the case that prints 0.00.
        st.current = 65535;
        st.counter = 0x7FFFFFFF;
        ondrixsim::attach(st);
        OndrixWindow w;
        OndrixWindow::voltage = voltage;
        OndrixWindow::pricePerUnit = price;
        pollConsumption(w);
        const QString text = w.formUi.powerConsumedLbl->text();
        QVERIFY(text.startsWith("[Power:65535 ma] [Total: Kwh(units):"));
        // However wide the numbers print, the whole line must not exceed 99 characters.
        QVERIFY2(text.size() <= 99, qPrintable(text));
    }

    void pollTimerFillsLineAndFollowsNewSettings()
    {
        ondrixsim::StripState st;
        st.current = 523;
        st.counter = 3600000;
        ondrixsim::attach(st);
        OndrixWindow w;
        // Before the first poll the label holds unpadded zeros; the timed poll then replaces them.
        QCOMPARE(w.formUi.powerConsumedLbl->text(), QString("[Power:0 ma] [Total: Kwh(units):0   Cost:0]"));
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.powerConsumedLbl->text(),
                                  QString("[Power: 523 ma] [Total: Kwh(units):   6.60   Cost:  0.01]"), 6000);
        // Changing only the static price is enough: the next timed poll picks it up.
        OndrixWindow::pricePerUnit = 100.0;
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.powerConsumedLbl->text(),
                                  QString("[Power: 523 ma] [Total: Kwh(units):   6.60   Cost:  6.60]"), 6000);
    }

    // The box shows the Ondrix line, then the watchdog status, then the heartbeat counter, then
    // the ping line, in that order.
    void statusBoxJoinsLines()
    {
        OndrixWindow w;
        OndrixWindow::ondrixStatusStr = "";
        refreshStatus(w);
        QCOMPARE(w.formUi.statusMsgBox->toPlainText(), QString());

        OndrixWindow::ondrixStatusStr = "Ondrix Connected\n";
        refreshStatus(w);
        QCOMPARE(w.formUi.statusMsgBox->toPlainText(), QString("Ondrix Connected\n"));

        OndrixWindow::watchDogStatusStr = "Watchdog Started\n";
        std::strcpy(OndrixWindow::watchDogCounterStr, "Heartbeats Sent: 7\n");
        ReplacePingStatusLine("Ping monitor running\n");
        refreshStatus(w);
        QCOMPARE(w.formUi.statusMsgBox->toPlainText(),
                 QString("Ondrix Connected\nWatchdog Started\nHeartbeats Sent: 7\nPing monitor running\n"));

        // Lines are joined as they are: no break is added between them.
        OndrixWindow::watchDogStatusStr = "A";
        OndrixWindow::watchDogCounterStr[0] = '\0';
        ReplacePingStatusLine("B");
        refreshStatus(w);
        QCOMPARE(w.formUi.statusMsgBox->toPlainText(), QString("Ondrix Connected\nAB"));

        // Cleared lines leave nothing behind.
        OndrixWindow::watchDogStatusStr = "";
        ReplacePingStatusLine("");
        refreshStatus(w);
        QCOMPARE(w.formUi.statusMsgBox->toPlainText(), QString("Ondrix Connected\n"));
    }

    void statusBoxIsCutAt249Characters()
    {
        OndrixWindow w;
        // Static so it outlives this function while watchDogStatusStr still points at it, until
        // cleanup resets it. Zero-initialised, so index 200 is its terminator.
        static char longWatchdogLine[201];
        std::memset(longWatchdogLine, 'w', 200);
        OndrixWindow::ondrixStatusStr = "Ondrix Connected\n";
        OndrixWindow::watchDogStatusStr = longWatchdogLine;
        std::memset(OndrixWindow::watchDogCounterStr, 'c', 98);
        OndrixWindow::watchDogCounterStr[98] = '\0';
        ReplacePingStatusLine("ping");
        refreshStatus(w);
        const QString text = w.formUi.statusMsgBox->toPlainText();
        // "Ondrix Connected\n" is 17 characters, plus 200 'w's, 98 'c's and "ping" gives 319. The
        // cut at 249 keeps 249 − 217 = 32 'c's and drops the ping line completely.
        QCOMPARE(text.size(), 249);
        QVERIFY(text.endsWith('c'));
    }

    void statusRefreshRunsOnItsTimer()
    {
        OndrixWindow w;
        QVERIFY(w.formUi.statusMsgBox->toPlainText().isEmpty());
        ReplacePingStatusLine("Ping monitor running\n");
        // With no strip, the timed refresh writes the not-connected line followed by the ping
        // line.
        QTRY_COMPARE_WITH_TIMEOUT(w.formUi.statusMsgBox->toPlainText(),
                                  QString("Ondrix Not Connected\nPing monitor running\n"), 6000);
    }

    void pingLineReplacement()
    {
        ReplacePingStatusLine("first\n");
        QCOMPARE(pingLine(), QString("first\n"));
        char buffer[] = "second\n";
        ReplacePingStatusLine(buffer);
        // Changing the caller's buffer afterwards must not alter the stored line.
        buffer[0] = 'X'; // the line holds its own copy
        QCOMPARE(pingLine(), QString("second\n"));
        // Both null and "" leave the line empty.
        ReplacePingStatusLine(nullptr);
        QCOMPARE(pingLine(), QString());
        ReplacePingStatusLine("");
        QCOMPARE(pingLine(), QString());
    }
};

QTEST_MAIN(StatusTest)
#include "test_status.moc"
