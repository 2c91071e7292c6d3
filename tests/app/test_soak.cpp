// A long session squeezed into a minute or so: the strip plugged and pulled
// many times, thousands of polls, the ping monitor restarted over and over
// and the option dialogs opened again and again. Memory must stay flat and
// no thread or child process may be left behind; under AddressSanitizer,
// LeakSanitizer checks for leaks at exit.
// ctest-labels: soak
// ctest-timeout: 900
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "scheduledonoffgui.h"
#include "watchdogoptionsgui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/wait.h>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif

namespace {

// Resident set size in kB, from /proc/self/status.
long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// No child at all, running or a zombie waiting to be reaped.
bool noChildLeft()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

QString pingLine()
{
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}

void setPingHost(const char *host)
{
    const size_t n = std::strlen(host) + 1;
    char *copy = new char[n];
    std::memcpy(copy, host, n);
    delete[] OndrixWindow::pingAddress;
    OndrixWindow::pingAddress = copy;
}

// Lets dialogs released with deleteLater go.
void releaseDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray savedPath;
    int strip = -1;
    std::unique_ptr<OndrixWindow> window;

    void invoke(const char *slot)
    {
        QVERIFY2(QMetaObject::invokeMethod(window.get(), slot, Qt::DirectConnection), slot);
    }

    // Pulled out and plugged in again, noticed by direct polls.
    void plugCycle()
    {
        ondrixsim::unplug(strip);
        window->checkOndrixConnectivity();
        QCOMPARE(window->connectedState, 0);
        ondrixsim::replug(strip);
        window->checkOndrixConnectivity();
        QCOMPARE(window->connectedState, 1);
    }

    void openAndCloseDialogs()
    {
        invoke("showAdvancedOptionsWindow");
        invoke("showWatchDogOptions");
        invoke("showDigitalIOOptions");
        invoke("showScheduledOnOffWindow");
        QVERIFY(advgui != nullptr && wdgui != nullptr && diogui != nullptr && schdgui != nullptr);
        QVERIFY(advgui->isVisible());
        advgui->close();
        wdgui->close();
        diogui->close();
        schdgui->close();
        releaseDeferred();
    }

    void restartPingMonitor(int times)
    {
        for (int i = 0; i < times; ++i) {
            OndrixWindow::pingToHost();
            QVERIFY(OndrixWindow::pingThread != 0);
            // Now and then let the worker get as far as running `ping`.
            if (i % 5 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(pingLine().startsWith("Pinging"), 10000);
        }
        OndrixWindow::stopPingIfRunning();
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QVERIFY2(noChildLeft(), "a ping process was left behind");
    }

    // One stretch of use: every kind of activity, a few times over.
    void round(int n)
    {
        for (int i = 0; i < 8; ++i) {
            // Sometimes a dialog is open when the strip goes, and the
            // connection change has to close it.
            if (i % 4 == 0)
                invoke("showAdvancedOptionsWindow");
            if (i % 4 == 1)
                invoke("showWatchDogOptions");
            // And sometimes the ping monitor runs then; the strip that comes
            // back is the same, so the monitor runs again after the change.
            if (i % 4 == 2)
                OndrixWindow::pingToHost();
            const bool monitoring = OndrixWindow::pingThread != 0;
            plugCycle();
            QVERIFY(advgui == nullptr && wdgui == nullptr);
            QCOMPARE(OndrixWindow::pingThread != 0, monitoring);
            OndrixWindow::stopPingIfRunning();
            releaseDeferred();
        }
        for (int i = 0; i < 200; ++i) {
            window->checkOndrixConnectivity();
            invoke("dispStatusMessages");
        }
        for (int i = 0; i < 20; ++i)
            invoke("checkForCurrentConsumption");
        QVERIFY(window->formUi.powerConsumedLbl->text().startsWith("[Power:"));

        restartPingMonitor(15);
        for (int i = 0; i < 3; ++i)
            openAndCloseDialogs();

        // The real timers, and one change that only the timer notices.
        if (n % 2 == 0) {
            ondrixsim::unplug(strip);
            QTRY_COMPARE_WITH_TIMEOUT(window->connectedState, 0, 10000);
            ondrixsim::replug(strip);
            QTRY_COMPARE_WITH_TIMEOUT(window->connectedState, 1, 10000);
        } else {
            QTest::qWait(2100);
        }
        QTRY_VERIFY_WITH_TIMEOUT(window->formUi.statusMsgBox->toPlainText().startsWith("Ondrix Connected"),
                                 10000);

        // The simulated strip keeps a record of every report; that is the
        // test's memory, not the program's.
        ondrixsim::clearRecords();
    }

private slots:
    void initTestCase()
    {
        // Dialogs shown without a window manager make the toolkit warn about
        // focus on every opening; that says nothing about the program.
        QLoggingCategory::setFilterRules("qt.qpa.xcb.warning=false");
        QVERIFY(dir.isValid());
        QFile stub(dir.filePath("ping"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nexit 0\n");
        stub.close();
        QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ":" + savedPath);

        apptest::resetBus();
        strip = apptest::plugStrip(3);
        window = std::make_unique<OndrixWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->connectedState, 1);

        setPingHost("127.0.0.1");
        OndrixWindow::resetPort1OnPingFail = Qt::Checked;
        OndrixWindow::resetPort2OnPingFail = Qt::Unchecked;
        OndrixWindow::numberOfPingFailures = 2;
        OndrixWindow::timeBetweenPingSec = 60;
    }

    void cleanupTestCase()
    {
        OndrixWindow::stopPingIfRunning();
        window.reset();
        releaseDeferred();
        OndrixWindow::resetPort1OnPingFail = Qt::Unchecked;
        apptest::resetBus();
        qputenv("PATH", savedPath);
    }

    void longSession()
    {
        QElapsedTimer clock;
        clock.start();

        // Warm-up: every code path once, so caches, fonts and the toolkit's
        // lazily started threads are in place before anything is measured.
        round(0);
        round(1);
        OndrixWindow::stopPingIfRunning();
        releaseDeferred();
        const int threads = threadCount();
        // Each opening replaces the dialog of its kind; the old ones must go
        // rather than pile up hidden.
        const int topLevels = QApplication::topLevelWidgets().size();

        const int rounds = 10;
        long middleKb = 0;
        for (int n = 0; n < rounds; ++n) {
            round(n);
            if (QTest::currentTestFailed())
                return;
            if (n == rounds / 2 - 1)
                middleKb = residentKb();
        }
        const long endKb = residentKb();

        OndrixWindow::stopPingIfRunning();
        QVERIFY(noChildLeft());
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threads, 5000);
        releaseDeferred();
        QVERIFY2(QApplication::topLevelWidgets().size() <= topLevels,
                 qPrintable(QString("%1 top-level widgets, %2 after the warm-up")
                                .arg(QApplication::topLevelWidgets().size())
                                .arg(topLevels)));

        qInfo("soak: %d rounds in %lld ms; resident %ld kB after the first half, %ld kB at the end", rounds,
              static_cast<long long>(clock.elapsed()), middleKb, endKb);
        QVERIFY(middleKb > 0 && endKb > 0);
#ifndef SOAK_UNDER_ASAN
        // Over the second half the program must not keep growing. (Under
        // AddressSanitizer freed memory sits in quarantine, so the resident
        // size says nothing there; LeakSanitizer covers leaks instead.)
        QVERIFY2(endKb - middleKb < 8 * 1024,
                 qPrintable(QString("grew by %1 kB over the second half").arg(endKb - middleKb)));
#endif
    }
};

QTEST_MAIN(SoakTest)
#include "test_soak.moc"
