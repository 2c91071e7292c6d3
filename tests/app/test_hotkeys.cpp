// System-wide hot keys, driven by real key presses sent to this test's own X
// server with xdotool.
// ctest-timeout: 180
#include "apptest.h"
#include "ondrixgui.h"
#include "qxtglobalshortcut.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QX11Info>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {
using apptest::xdotool;

// Modifier and lock state of the keyboard as the X server has it now.
quint16 keyboardState()
{
    xcb_connection_t *c = QX11Info::connection();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, QX11Info::appRootWindow()), nullptr), &std::free);
    return reply ? reply->mask & 0xff : 0;
}

// Turns a lock key (Num_Lock, Caps_Lock) on or off and waits until the server
// shows it.
bool setLock(const QString &keyName, quint16 mask, bool on)
{
    if (((keyboardState() & mask) != 0) == on)
        return true;
    if (!xdotool({"key", keyName}))
        return false;
    for (int i = 0; i < 100; ++i) {
        if (((keyboardState() & mask) != 0) == on)
            return true;
        QTest::qWait(20);
    }
    return false;
}

quint16 lockMask(const QString &keyName)
{
    return keyName == "Num_Lock" ? XCB_MOD_MASK_2 : XCB_MOD_MASK_LOCK;
}

// The outlet switching commands among everything the strip received (the
// consumption poll's queries are left out).
QString outletCommands(int strip)
{
    std::vector<uint8_t> picked;
    for (uint8_t c : ondrixsim::commandsOf(strip))
        if ((c >= 0x41 && c <= 0x45) || c == 0x50)
            picked.push_back(c);
    return apptest::commandText(picked);
}

// A second X client of the same display, for keys held by someone else.
class OtherClient
{
public:
    OtherClient() : conn(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    }
    ~OtherClient() { xcb_disconnect(conn); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(conn);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }

    bool grab(xcb_keysym_t sym, quint16 mods)
    {
        xcb_generic_error_t *error =
            xcb_request_check(conn, xcb_grab_key_checked(conn, 1, root, mods, keycode(sym),
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    void ungrab(xcb_keysym_t sym, quint16 mods)
    {
        xcb_ungrab_key(conn, keycode(sym), root, mods);
        xcb_flush(conn);
    }

    // Whether a press of the key has reached this client so far.
    bool receivedPress(xcb_keysym_t sym)
    {
        const xcb_keycode_t code = keycode(sym);
        while (xcb_generic_event_t *ev = xcb_poll_for_event(conn)) {
            if ((ev->response_type & 0x7f) == XCB_KEY_PRESS)
                pressed.append(reinterpret_cast<xcb_key_press_event_t *>(ev)->detail);
            std::free(ev);
        }
        return pressed.contains(code);
    }

private:
    xcb_connection_t *conn;
    xcb_window_t root;
    QVector<xcb_keycode_t> pressed;
};

const quint16 CtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

xcb_keycode_t keycodeOf(xcb_keysym_t sym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(QX11Info::connection());
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// Counts the presses of one key code that reach the program, before any
// filter installed earlier can take them.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    explicit PressCounter(xcb_keycode_t code) : code(code) { qApp->installNativeEventFilter(this); }
    ~PressCounter() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        const auto *ev = static_cast<const xcb_key_press_event_t *>(message);
        if (eventType == "xcb_generic_event_t" && (ev->response_type & 0x7f) == XCB_KEY_PRESS &&
            ev->detail == code)
            ++presses;
        return false;
    }
    int presses = 0;

private:
    xcb_keycode_t code;
};

} // namespace

class HotKeyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QX11Info::isPlatformX11(), "needs an X server");
        QVERIFY2(xdotool({"version"}), "xdotool is missing");
    }

    void cleanup()
    {
        QVERIFY(setLock("Num_Lock", XCB_MOD_MASK_2, false));
        QVERIFY(setLock("Caps_Lock", XCB_MOD_MASK_LOCK, false));
        apptest::resetBus();
    }

    void hotKeyTogglesOutlet_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("outlet");
        QTest::addColumn<QString>("onOff");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("attached");

        QTest::newRow("outlet 1, window shown") << "ctrl+shift+p" << 1 << "41 42" << false << "" << true;
        QTest::newRow("outlet 1, window hidden") << "ctrl+shift+p" << 1 << "41 42" << true << "" << true;
        QTest::newRow("outlet 2, window shown") << "ctrl+shift+a" << 2 << "43 44" << false << "" << true;
        QTest::newRow("outlet 2, window hidden") << "ctrl+shift+a" << 2 << "43 44" << true << "" << true;
        QTest::newRow("outlet 1, Num Lock on")
            << "ctrl+shift+p" << 1 << "41 42" << true << "Num_Lock" << true;
        QTest::newRow("outlet 2, Num Lock on")
            << "ctrl+shift+a" << 2 << "43 44" << false << "Num_Lock" << true;
        QTest::newRow("outlet 1, Caps Lock on")
            << "ctrl+shift+p" << 1 << "41 42" << false << "Caps_Lock" << true;
        QTest::newRow("outlet 2, no strip") << "ctrl+shift+a" << 2 << "" << false << "" << false;
    }

    void hotKeyTogglesOutlet()
    {
        QFETCH(QString, keys);
        QFETCH(int, outlet);
        QFETCH(QString, onOff);
        QFETCH(bool, hidden);
        QFETCH(QString, lock);
        QFETCH(bool, attached);

        apptest::resetBus();
        const int strip = attached ? apptest::plugStrip(1) : -1;
        OndrixWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (hidden)
            w.hide();
        if (!lock.isEmpty())
            QVERIFY2(setLock(lock, lockMask(lock), true), qPrintable(lock));
        QCheckBox *box = outlet == 1 ? w.formUi.port1CheckBox : w.formUi.port2CheckBox;
        QCheckBox *other = outlet == 1 ? w.formUi.port2CheckBox : w.formUi.port1CheckBox;
        QVERIFY(!box->isChecked());
        ondrixsim::clearRecords();

        const QStringList expected = onOff.split(' ', Qt::SkipEmptyParts);
        QVERIFY(xdotool({"key", keys}));
        QTRY_VERIFY(box->isChecked());
        if (attached) {
            QTRY_COMPARE(outletCommands(strip), expected.value(0));
            QVERIFY(ondrixsim::state(strip).outlet[outlet - 1]);
        }

        QVERIFY(xdotool({"key", keys}));
        QTRY_VERIFY(!box->isChecked());
        if (attached) {
            QTRY_COMPARE(outletCommands(strip), onOff);
            QVERIFY(!ondrixsim::state(strip).outlet[outlet - 1]);
        } else {
            QCOMPARE(ondrixsim::reports().size(), size_t(0));
        }
        QVERIFY(!other->isChecked());
        // Put away (minimised here, with no tray) and left there.
        QCOMPARE(w.isHidden() || w.isMinimized(), hidden);
    }

    // A key that another program holds costs only that hot key: the warning
    // names it, the other key and the check box still switch their outlets,
    // and the presses go to the program that holds the key.
    void keyHeldByAnotherClient()
    {
        OtherClient holder;
        QVERIFY(holder.grab(XK_p, CtrlShift));
        apptest::resetBus();
        const int strip = apptest::plugStrip(1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^QxtGlobalShortcut failed to register: Ctrl\\+Shift\\+P"));
        OndrixWindow w;
        ondrixsim::clearRecords();

        QVERIFY(xdotool({"key", "ctrl+shift+p"}));
        QVERIFY(xdotool({"key", "ctrl+shift+a"}));
        QTRY_VERIFY(w.formUi.port2CheckBox->isChecked());
        QTRY_VERIFY(holder.receivedPress(XK_p));
        QVERIFY(!w.formUi.port1CheckBox->isChecked());
        QTRY_COMPARE(outletCommands(strip), QString("43"));

        w.formUi.port1CheckBox->click();
        QCOMPARE(outletCommands(strip), QString("43 41"));
    }

    // With none of the partial grabs left behind: once the other program lets
    // go, a new window gets the key.
    void failedRegistrationLeavesNoGrab()
    {
        OtherClient holder;
        // Only the Num Lock variant is taken, so the plain grab succeeds first.
        QVERIFY(holder.grab(XK_a, CtrlShift | XCB_MOD_MASK_2));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^QxtGlobalShortcut failed to register: Ctrl\\+Shift\\+A"));
        QxtGlobalShortcut refused;
        QVERIFY(!refused.setShortcut(QKeySequence("Ctrl+Shift+A")));

        OtherClient second;
        QVERIFY2(second.grab(XK_a, CtrlShift), "the plain grab was left behind");
        second.ungrab(XK_a, CtrlShift);
        holder.ungrab(XK_a, CtrlShift | XCB_MOD_MASK_2);

        QxtGlobalShortcut accepted;
        QVERIFY(accepted.setShortcut(QKeySequence("Ctrl+Shift+A")));
    }

    // Several hot keys side by side, one key per object in the program, and
    // grabs released when an object goes or takes another key. (Ctrl+Alt with
    // an F-key would switch consoles in the server's keymap.)
    void severalShortcuts()
    {
        const QKeySequence f7("Alt+Shift+F7");
        const QKeySequence nine("Meta+Shift+9");
        auto first = std::make_unique<QxtGlobalShortcut>();
        QxtGlobalShortcut second;
        QSignalSpy firstSpy(first.get(), SIGNAL(activated()));
        QSignalSpy secondSpy(&second, SIGNAL(activated()));

        QVERIFY(first->setShortcut(f7));
        QCOMPARE(first->shortcut(), f7);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^QxtGlobalShortcut failed to register: Alt\\+Shift\\+F7"));
        QVERIFY(!second.setShortcut(f7));
        QVERIFY(second.setShortcut(nine));

        QVERIFY(xdotool({"key", "alt+shift+F7"}));
        QVERIFY(xdotool({"key", "super+shift+9"}));
        QTRY_COMPARE(secondSpy.count(), 1);
        QTRY_COMPARE(firstSpy.count(), 1);

        // Gone: the key is free for another client and for a new object.
        first.reset();
        {
            OtherClient other;
            QVERIFY(other.grab(XK_F7, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT));
        }
        QxtGlobalShortcut third;
        QVERIFY(third.setShortcut(f7));

        // Re-set: the old key is given up.
        QVERIFY(second.setShortcut(QKeySequence("Ctrl+Shift+F8")));
        {
            OtherClient other;
            QVERIFY(other.grab(XK_9, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
        }
        QVERIFY(xdotool({"key", "ctrl+shift+F8"}));
        QTRY_COMPARE(secondSpy.count(), 2);
    }

    void unusableSequences()
    {
        QxtGlobalShortcut s;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^QxtGlobalShortcut failed to register: Ctrl\\+"));
        QVERIFY(!s.setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_LaunchMedia))));
        QVERIFY(!s.setShortcut(QKeySequence()));
        QVERIFY(s.shortcut().isEmpty());
    }

    // A hot key held past the keyboard's auto-repeat delay switches its
    // outlet once, however the keys are let go; a second press switches it
    // back.
    void heldKeyTogglesOnce_data()
    {
        QTest::addColumn<QStringList>("release");
        QTest::newRow("all keys let go together") << QStringList{"ctrl+shift+p"};
        QTest::newRow("Ctrl let go first") << QStringList{"ctrl", "shift+p"};
        QTest::newRow("P let go first") << QStringList{"p", "ctrl+shift"};
    }

    void heldKeyTogglesOnce()
    {
        QFETCH(QStringList, release);
        apptest::resetBus();
        const int strip = apptest::plugStrip(1);
        OndrixWindow w;
        ondrixsim::clearRecords();
        PressCounter counter(keycodeOf(XK_p));

        QVERIFY(xdotool({"keydown", "ctrl+shift+p"}));
        QTest::qWait(1500); // the X server repeats after 660 ms
        for (const QString &keys : release) {
            QVERIFY(xdotool({"keyup", keys}));
            QTest::qWait(300);
        }
        QTRY_VERIFY(counter.presses > 5); // the key did repeat
        QTest::qWait(200);
        QCOMPARE(outletCommands(strip), QString("41"));
        QVERIFY(w.formUi.port1CheckBox->isChecked());

        QVERIFY(xdotool({"key", "ctrl+shift+p"}));
        QTRY_COMPARE(outletCommands(strip), QString("41 42"));
        QVERIFY(!w.formUi.port1CheckBox->isChecked());
    }

    // The same rule on key events as either kind of X server sends them: with
    // detectable auto-repeat a held key gives presses alone, without it each
    // repeat is a release and a press with one time stamp.
    void repeatForms_data()
    {
        // Events: "press T", "release T", optionally followed by the modifier
        // state ("shift", default Ctrl+Shift) or "other" for another key.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("activations");
        QTest::newRow("one press") << QStringList{"press 100", "release 180"} << 1;
        QTest::newRow("detectable auto-repeat")
            << QStringList{"press 100", "press 760", "press 800", "press 840", "release 900"} << 1;
        QTest::newRow("release and press per repeat")
            << QStringList{"press 100", "release 760", "press 760", "release 800", "press 800", "release 900"}
            << 1;
        QTest::newRow("Ctrl let go, then repeats")
            << QStringList{"press 100",         "release 760 shift", "press 760 shift",
                           "release 800 shift", "press 800 shift",   "release 900 shift"}
            << 1;
        QTest::newRow("another key's release does not end it")
            << QStringList{"press 100", "release 150 other", "press 760", "release 900"} << 1;
        QTest::newRow("two presses") << QStringList{"press 100", "release 180", "press 300", "release 380"}
                                     << 2;
        QTest::newRow("two presses, repeats between")
            << QStringList{"press 100",   "release 760", "press 760",
                           "release 900", "press 1000",  "release 1080"}
            << 2;
        QTest::newRow("press right after release")
            << QStringList{"press 100", "release 180", "press 181"} << 2;
    }

    void repeatForms()
    {
        QFETCH(QStringList, events);
        QFETCH(int, activations);
        QxtGlobalShortcut hotKey;
        QVERIFY(hotKey.setShortcut(QKeySequence("Ctrl+Shift+P")));
        QSignalSpy spy(&hotKey, SIGNAL(activated()));
        const xcb_keycode_t p = keycodeOf(XK_p);
        const xcb_keycode_t other = keycodeOf(XK_a);

        for (const QString &text : events) {
            const QStringList f = text.split(' ');
            xcb_key_press_event_t ev{};
            ev.response_type = f[0] == "press" ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            ev.time = f[1].toUInt();
            ev.detail = f.value(2) == "other" ? other : p;
            ev.state = f.value(2) == "shift" ? quint16(XCB_MOD_MASK_SHIFT) : CtrlShift;
            ev.root = ev.event = QX11Info::appRootWindow();
            ev.same_screen = 1;
            long result = 0;
            QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &ev, &result);
        }
        QCOMPARE(spy.count(), activations);
    }

    void partiallyCheckedBoxIsLeftAlone()
    {
        apptest::resetBus();
        const int strip = apptest::plugStrip(1);
        OndrixWindow w;
        w.formUi.port1CheckBox->setTristate(true);
        w.formUi.port1CheckBox->setCheckState(Qt::PartiallyChecked);
        ondrixsim::clearRecords();
        QVERIFY(QMetaObject::invokeMethod(&w, "port1CheckBoxShortCut"));
        QCOMPARE(w.formUi.port1CheckBox->checkState(), Qt::PartiallyChecked);
        QCOMPARE(outletCommands(strip), QString());
    }
};

QTEST_MAIN(HotKeyTest)
#include "test_hotkeys.moc"
