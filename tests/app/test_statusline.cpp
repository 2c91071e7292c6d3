// The ping status line handed between a worker thread and the GUI thread.
// No window here: the toolkit's own helper threads are not instrumented.
// ctest-labels: threaded
#include "ondrixgui.h"

#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

class StatusLineTest : public QObject
{
    Q_OBJECT
private slots:
    // Empties the shared line after each test, so text left by one test never reaches the next.
    void cleanup() { ReplacePingStatusLine(""); }

    void replacedWhileRead()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        // The worker rewrites the line as fast as it can, with a new count each time, until stop
        // is set.
        std::thread worker([&] {
            char text[40];
            for (int i = 0; !stop.load(); ++i) {
                std::snprintf(text, sizeof text, "Ping failures: %d\n", i);
                ReplacePingStatusLine(text);
                ++written;
            }
        });
        // A copy taken under the lock must be either empty or exactly one whole line; text torn
        // between two writes fails this match.
        QRegularExpression whole("^(Ping failures: \\d+\\n)?$");
        int reads = 0;
        // Both bounds must be met, so the reads overlap at least 100 writes and not only the
        // worker's first ones.
        while (reads < 20000 || written.load() < 100) {
            std::string copy;
            {
                // The lock is held just for the copy; matching happens outside it.
                std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
                copy = OndrixWindow::pingStatusStr;
            }
            QVERIFY2(whole.match(QString::fromStdString(copy)).hasMatch(), copy.c_str());
            ++reads;
        }
        stop = true;
        worker.join();
    }

    void twoWritersAndAClear()
    {
        std::thread a([] {
            for (int i = 0; i < 2000; ++i)
                ReplacePingStatusLine("Pinging host\n");
        });
        std::thread b([] {
            for (int i = 0; i < 2000; ++i)
                ReplacePingStatusLine(i % 2 ? "" : "Host not answering\n");
        });
        a.join();
        b.join();
        // Which thread wrote last is not fixed, so an explicit clear after both joins is what the
        // check relies on.
        ReplacePingStatusLine("");
        std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
        QCOMPARE(std::strlen(OndrixWindow::pingStatusStr), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(StatusLineTest)
#include "test_statusline.moc"
