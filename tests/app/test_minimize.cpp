// Minimize and close of the main window under a real window manager
// (openbox) on this test's own X server, without and with a system tray
// (trayer).
// ctest-timeout: 240
#include "apptest.h"
#include "ondrixgui.h"
#include "x11test.h"

#include <QAction>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

namespace {
using apptest::xdotool;
using namespace x11test;

// ICCCM WM_STATE of a client window: 0 withdrawn (or none), 1 normal, 3 iconic.
int wmState(xcb_window_t w)
{
    const xcb_atom_t wmStateAtom = atom("WM_STATE");
    const QByteArray v = property(w, wmStateAtom, wmStateAtom);
    return v.size() >= 4 ? int(*reinterpret_cast<const quint32 *>(v.constData())) : 0;
}

bool netWmStateHas(xcb_window_t w, const char *state)
{
    const QByteArray v = property(w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const xcb_atom_t wanted = atom(state);
    for (int i = 0; i + 4 <= v.size(); i += 4)
        if (*reinterpret_cast<const quint32 *>(v.constData() + i) == wanted)
            return true;
    return false;
}

bool windowManagerRunning()
{
    return property(QX11Info::appRootWindow(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).size() == 4;
}

// What a window manager's close button does: asks the client to close.
void sendDeleteWindow(xcb_window_t w)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(xconn(), 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    xcb_flush(xconn());
}

// A window of the panel shown and managed by the window manager.
bool showManaged(OndrixWindow &w)
{
    // The window manager can be slow to take its first window on a busy
    // machine.
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 20000))
        return false;
    for (int i = 0; i < 1000; ++i) {
        if (wmState(w.winId()) == 1)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// openbox announces itself before its start-up is over, and a window mapped
// in between can be lost to it for good. A probe window, mapped again until
// openbox manages it, tells that the start-up is over.
bool windowManagerTakesWindows()
{
    QWidget probe;
    probe.resize(50, 50);
    for (int attempt = 0; attempt < 20; ++attempt) {
        probe.show();
        for (int i = 0; i < 50; ++i) {
            if (wmState(probe.winId()) == 1)
                return true;
            QTest::qWait(20);
        }
        probe.hide();
        QTest::qWait(50);
    }
    return false;
}

void minimize(OndrixWindow &w, const QString &how)
{
    if (how == "button")
        w.formUi.minimizePushButton->click();
    else if (how == "tray menu")
        w.minimizeAction->trigger();
    else
        w.hide();
}

// Starts a tray for the rows that want one, and waits until the toolkit
// sees the tray come or go.
bool trayAsWanted(Tray &tray, bool wanted)
{
    if (wanted && !tray.start())
        return false;
    for (int i = 0; i < 1000; ++i) {
        if (QSystemTrayIcon::isSystemTrayAvailable() == wanted)
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class MinimizeTest : public QObject
{
    Q_OBJECT

    Helper windowManager;

private slots:
    void initTestCase()
    {
        QVERIFY2(QX11Info::isPlatformX11(), "needs an X server");
        QVERIFY2(windowManager.start("openbox", {"--sm-disable"}), "openbox is missing");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 20000);
        QVERIFY2(windowManagerTakesWindows(), "openbox does not manage windows");
    }

    void cleanup()
    {
        apptest::resetBus();
        // The next test starts from no tray.
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    }

    // Without a tray nothing could bring a hidden window back: every way to
    // minimise leaves it on the task bar, from where it can be restored. With
    // a tray, Minimize hides the window into it as before.
    void minimizeAndRestore_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("restore");
        QTest::newRow("no tray, button, task bar") << false << "button"
                                                   << "task bar";
        QTest::newRow("no tray, button, tray menu") << false << "button"
                                                    << "tray menu";
        QTest::newRow("no tray, tray menu, task bar") << false << "tray menu"
                                                      << "task bar";
        QTest::newRow("no tray, hide(), tray menu") << false << "hide()"
                                                    << "tray menu";
        QTest::newRow("tray, button, tray menu") << true << "button"
                                                 << "tray menu";
        QTest::newRow("tray, tray menu, tray menu") << true << "tray menu"
                                                    << "tray menu";
    }

    void minimizeAndRestore()
    {
        QFETCH(bool, withTray);
        QFETCH(QString, how);
        QFETCH(QString, restore);
        Tray tray;
        QVERIFY(trayAsWanted(tray, withTray));
        OndrixWindow w;
        QVERIFY(showManaged(w));
        const xcb_window_t id = w.winId();

        minimize(w, how);
        QCOMPARE(w.isHidden(), withTray);
        QCOMPARE(w.isMinimized(), !withTray);
        QTRY_COMPARE(wmState(id), withTray ? 0 : 3);
        if (!withTray)
            QVERIFY(netWmStateHas(id, "_NET_WM_STATE_HIDDEN"));
        QTest::qWait(100);
        QCOMPARE(w.isHidden(), withTray);
        QVERIFY(!w.minimizeAction->isEnabled());
        QVERIFY(w.restoreAction->isEnabled());

        if (restore == "task bar")
            QVERIFY(xdotool({"windowactivate", QString::number(id)}));
        else
            w.restoreAction->trigger();
        QTRY_COMPARE(wmState(id), 1);
        QTRY_VERIFY(!w.isMinimized());
        QVERIFY(!netWmStateHas(id, "_NET_WM_STATE_HIDDEN"));
        QVERIFY(w.isVisible());
        QVERIFY(w.minimizeAction->isEnabled());
        QVERIFY(!w.restoreAction->isEnabled());
    }

    // A close ends the event loop, as the last window closed, with or without
    // a tray and from a minimised window too: through the window manager's
    // close button, or through close() as at the end of a session.
    void closeEndsEventLoop_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("no tray, shown, close button") << false << false << true;
        QTest::newRow("no tray, minimised, close button") << false << true << true;
        QTest::newRow("no tray, shown, close()") << false << false << false;
        QTest::newRow("no tray, minimised, close()") << false << true << false;
        QTest::newRow("tray, shown, close button") << true << false << true;
        QTest::newRow("tray, shown, close()") << true << false << false;
    }

    void closeEndsEventLoop()
    {
        QFETCH(bool, withTray);
        QFETCH(bool, minimized);
        QFETCH(bool, closeButton);
        Tray tray;
        QVERIFY(trayAsWanted(tray, withTray));
        OndrixWindow w;
        QVERIFY(showManaged(w));
        const xcb_window_t id = w.winId();
        if (minimized) {
            w.formUi.minimizePushButton->click();
            QTRY_COMPARE(wmState(id), 3);
        }

        QSignalSpy lastClosed(qApp, SIGNAL(lastWindowClosed()));
        QTimer::singleShot(0, &w, [&w, id, closeButton] {
            if (closeButton)
                sendDeleteWindow(id);
            else
                w.close();
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(lastClosed.count(), 1);
        QVERIFY(w.isHidden());
        QVERIFY(!w.minimizeAction->isEnabled());
        QVERIFY(w.restoreAction->isEnabled());
    }
};

QTEST_MAIN(MinimizeTest)
#include "test_minimize.moc"
