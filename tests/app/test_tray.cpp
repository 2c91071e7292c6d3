// Tray icon and tray menu, with and without a real system tray (trayer) on
// this test's own X server.
// ctest-timeout: 180
#include "apptest.h"
#include "ondrixgui.h"
#include "x11test.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
using apptest::xdotool;

using namespace x11test;

qint64 windowPid(xcb_window_t w)
{
    // The pid counts only if the property is exactly one 32-bit value; anything else gives -1,
    // which matches no process.
    const QByteArray v = property(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return v.size() == 4 ? *reinterpret_cast<const quint32 *>(v.constData()) : -1;
}

QVector<xcb_window_t> children(xcb_window_t w)
{
    QVector<xcb_window_t> out;
    // If the tree query fails the reply is null and the list stays empty, so recursive walks
    // simply stop at that window.
    XReply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(xconn(), xcb_query_tree(xconn(), w), nullptr),
                                     &std::free);
    if (r) {
        const xcb_window_t *c = xcb_query_tree_children(r.get());
        out = QVector<xcb_window_t>(c, c + xcb_query_tree_children_length(r.get()));
    }
    return out;
}

// Both flags default to false, so a window whose attributes cannot be read counts as neither
// viewable nor override-redirect.
struct Attributes {
    bool viewable = false;
    bool overrideRedirect = false;
};

Attributes attributes(xcb_window_t w)
{
    Attributes a;
    XReply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(xconn(), xcb_get_window_attributes(xconn(), w), nullptr), &std::free);
    if (r) {
        a.viewable = r->map_state == XCB_MAP_STATE_VIEWABLE;
        a.overrideRedirect = r->override_redirect != 0;
    }
    return a;
}

// Depth-first: a matching child is returned before its own subtree is searched, and 0 (no window)
// means none was found anywhere below.
xcb_window_t findViewableOfPid(xcb_window_t under, qint64 pid)
{
    for (xcb_window_t c : children(under)) {
        if (windowPid(c) == pid && attributes(c).viewable)
            return c;
        if (xcb_window_t found = findViewableOfPid(c, pid))
            return found;
    }
    return 0;
}

// The window that a process shows inside the tray's panel, or 0.
xcb_window_t trayIconOf(qint64 pid)
{
    // Only top-level windows whose WM_CLASS contains "trayer" are searched, so the program's own
    // main window is never taken for its icon.
    for (xcb_window_t top : children(QX11Info::appRootWindow()))
        if (property(top, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).contains("trayer"))
            if (xcb_window_t icon = findViewableOfPid(top, pid))
                return icon;
    return 0;
}

// Whether the process shows a popup (its tray menu) on the screen.
bool popupShownBy(qint64 pid)
{
    // Only direct children of the root are checked, because a popup menu is an override-redirect
    // window mapped straight under the root.
    for (xcb_window_t top : children(QX11Info::appRootWindow())) {
        const Attributes a = attributes(top);
        if (a.viewable && a.overrideRedirect && windowPid(top) == pid)
            return true;
    }
    return false;
}

// Records the debug lines written while it lives.
class DebugLog
{
public:
    // Clears the shared list so counts cover only this object's lifetime, and keeps the old
    // handler both to forward to and to restore.
    DebugLog()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&DebugLog::handle);
    }
    ~DebugLog() { qInstallMessageHandler(previous()); }
    int count(const QString &line) const { return lines().count(line); }

private:
    // Function-local statics, because handle is installed as a plain function pointer and has no
    // object to reach.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        // Only debug messages are recorded, but every message is forwarded, so normal output is
        // not lost.
        if (type == QtDebugMsg)
            lines() << msg;
        if (previous() != nullptr)
            previous()(type, context, msg);
    }
};

// Counted as a whole line: a message with extra text around it does not match.
const char NoTray[] = "System Tray not available";

} // namespace

class TrayTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QX11Info::isPlatformX11(), "needs an X server"); }
    // Resets the bus after each test so no test sees strips or records left by the one before.
    void cleanup() { apptest::resetBus(); }

    // Runs first, before any tray has been started on this display.
    void withoutTray()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // Installed before the window is built, so the message from construction, show, hide and
        // show again is all counted.
        DebugLog log;
        {
            OndrixWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.hide();
            w.show();
            QCoreApplication::processEvents();

            // The icon reports itself visible even though no tray exists to show it.
            QVERIFY(w.sysTrayIcon->isVisible());
            QCOMPARE(w.sysTrayIcon->toolTip(), QString("Ondrix"));
            QVERIFY(!w.sysTrayIcon->icon().isNull());
            QCOMPARE(w.sysTrayIcon->contextMenu(), w.trayIconMenu);
            QVERIFY(!w.windowIcon().isNull());
            QCOMPARE(w.formUi.bannerLbl->pixmap(Qt::ReturnByValue).size(), QSize(320, 58));

            const QList<QAction *> entries = w.trayIconMenu->actions();
            QCOMPARE(entries.size(), 4);
            QCOMPARE(entries[0], w.minimizeAction);
            QCOMPARE(entries[1], w.restoreAction);
            QVERIFY(entries[2]->isSeparator());
            QCOMPARE(entries[3], w.quitAction);
            QCOMPARE(w.minimizeAction->text(), QString("Mi&nimize"));
            QCOMPARE(w.restoreAction->text(), QString("&Restore"));
            QCOMPARE(w.quitAction->text(), QString("&Quit"));
        }
        // Although the window was shown twice, the message must appear exactly once.
        QCOMPARE(log.count(NoTray), 1);
    }

    // No tray here: minimising leaves the window on the task bar.
    void menuFollowsWindow_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("minimizeEnabled");
        QTest::addColumn<bool>("restoreEnabled");

        // Each row gives the steps in order, then the expected minimised state and which of the
        // two menu entries is enabled afterwards.
        QTest::newRow("shown") << QStringList{"show"} << false << true << false;
        QTest::newRow("minimized") << QStringList{"show", "minimize"} << true << false << true;
        QTest::newRow("restored") << QStringList{"show", "minimize", "restore"} << false << true << false;
        // A maximised window expects both entries enabled: it can be minimised and also restored
        // to its normal size.
        QTest::newRow("maximized") << QStringList{"show", "maximize"} << false << true << true;
        QTest::newRow("maximized, restored")
            << QStringList{"show", "maximize", "restore"} << false << true << false;
        QTest::newRow("minimize button") << QStringList{"show", "button"} << true << false << true;
        // A show after the minimise button is expected to leave the window minimised.
        QTest::newRow("shown again") << QStringList{"show", "button", "show"} << true << false << true;
    }

    void menuFollowsWindow()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, minimized);
        QFETCH(bool, minimizeEnabled);
        QFETCH(bool, restoreEnabled);

        OndrixWindow w;
        for (const QString &step : steps) {
            // Steps run back to back with no event processing between them; the checks follow
            // straight after the last one.
            if (step == "show")
                w.show();
            else if (step == "minimize")
                w.minimizeAction->trigger();
            else if (step == "restore")
                w.restoreAction->trigger();
            else if (step == "maximize")
                w.showMaximized();
            else if (step == "button")
                w.formUi.minimizePushButton->click();
        }
        // In every row the window stays visible, because without a tray it has nowhere to hide.
        QVERIFY(w.isVisible());
        QCOMPARE(w.isMinimized(), minimized);
        QCOMPARE(w.minimizeAction->isEnabled(), minimizeEnabled);
        QCOMPARE(w.restoreAction->isEnabled(), restoreEnabled);
        QVERIFY(w.quitAction->isEnabled());
    }

    void iconSitsInRunningTray()
    {
        Tray tray;
        QVERIFY(tray.start());
        // The toolkit notices the new tray asynchronously, so availability is polled for up to 20
        // s.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);

        DebugLog log;
        OndrixWindow w;
        // With a tray already available at construction, the no-tray message must not be written
        // at all.
        QCOMPARE(log.count(NoTray), 0);
        QVERIFY(w.sysTrayIcon->isVisible());
        // Embedding the icon also happens asynchronously; the search uses this test's own pid, as
        // the window lives in this process.
        QTRY_VERIFY_WITH_TIMEOUT(trayIconOf(getpid()) != 0, 20000);
    }

    // The real program, quit through its tray menu: the event loop ends and
    // the shutdown puts every outlet back to its power-up default.
    void quitFromTrayMenu()
    {
        // Path of the simulated program, relative to the directory given in the environment
        // variable.
        const QString program =
            QString::fromLocal8Bit(qgetenv("ONDRIX_TEST_BINARY_DIR")) + "/../../app/ondrix-simulated";
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        Tray tray;
        QVERIFY(tray.start());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logPath = dir.filePath("strip.log");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child's strip log goes to the temporary directory and is read after it ends.
        env.insert("ONDRIX_SIM_LOG", logPath);
        child.setProcessEnvironment(env);
        child.start(program, QStringList());
        QVERIFY(child.waitForStarted(10000));
        const qint64 pid = child.processId();

        // The toolkit may replace its icon window once after embedding it, so
        // a click that finds the window gone is tried again.
        bool menuShown = false;
        // Up to five tries: each finds the icon again (up to 30 s), right-clicks it at 5,5, then
        // polls for the popup up to 100 times 30 ms.
        for (int attempt = 0; attempt < 5 && !menuShown; ++attempt) {
            xcb_window_t icon = 0;
            QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(pid)) != 0, 30000);
            // A failed click, such as one on a window just replaced, goes straight to the next
            // try.
            if (!xdotool({"mousemove", "--window", QString::number(icon), "5", "5", "click", "3"}))
                continue;
            for (int i = 0; i < 100 && !menuShown; ++i) {
                menuShown = popupShownBy(pid);
                if (!menuShown)
                    QTest::qWait(30);
            }
        }
        QVERIFY2(menuShown, "the tray menu did not open");
        // The menu holds the focus, so q reaches its "&Quit" entry.
        QVERIFY(xdotool({"key", "q"}));

        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // On a non-zero exit code the child's error output becomes the failure message.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList commands;
        // Each line is whitespace-collapsed and split on spaces; its fourth field is the command,
        // in upper case; lines with fewer fields are skipped.
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3)
                commands << QString::fromLatin1(fields[3]).toUpper();
        }
        QVERIFY(commands.size() >= 6);
        const QString tail = commands.mid(commands.size() - 6).join(' ');
        // For example the tail "A3 41 A4 43 AD 45" matches: only the last six commands, sent at
        // shutdown, are checked.
        QVERIFY2(QRegularExpression("^A3 4[12] A4 4[34] AD (45|50)$").match(tail).hasMatch(),
                 qPrintable(tail));
    }
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
