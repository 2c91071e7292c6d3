/*
 * Global hot keys through passive key grabs on the X root window.
 *
 * The X server reports a grabbed key only when the modifier state matches
 * exactly, so every key is grabbed four times: plain, with Caps Lock, with
 * Num Lock and with both, and presses are compared with those two locks
 * masked out. Num Lock is taken to be Mod2, as on every usual keymap.
 *
 * The X server refuses a grab that another client holds (BadAccess) but lets
 * one client grab the same key twice, so the program keeps its own table of
 * held keys to refuse a second hot key on a combination it already uses.
 */
#include "qxtglobalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QX11Info>
#include <QtDebug>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

const quint16 NumLockMask = XCB_MOD_MASK_2;
const quint16 CapsLockMask = XCB_MOD_MASK_LOCK;
const quint16 LockVariants[] = {0, CapsLockMask, NumLockMask, CapsLockMask | NumLockMask};
// The modifier bits of a key event's state; the rest are pointer buttons.
const quint16 ModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                             XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

quint32 tableKey(quint8 keycode, quint16 modifiers)
{
    return (quint32(keycode) << 16) | modifiers;
}

quint16 xModifiers(Qt::KeyboardModifiers mods)
{
    quint16 mask = 0;
    if (mods & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The X keysym of a Qt key, or 0 when it has none here.
xcb_keysym_t xKeysym(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    // The rest of Latin-1 has the same codes in both worlds.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backtab: return XK_ISO_Left_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_SysReq: return XK_Sys_Req;
    case Qt::Key_Clear: return XK_Clear;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Menu: return XK_Menu;
    case Qt::Key_Help: return XK_Help;
    default: return 0;
    }
}

} // namespace

// One filter for all hot keys of the program, installed while any is held.
class GlobalShortcutFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Press and release events share one layout.
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        return type == XCB_KEY_PRESS ? pressed(*key) : released(*key);
    }

    static GlobalShortcutFilter &instance()
    {
        static GlobalShortcutFilter filter;
        return filter;
    }

    void add(quint8 keycode, quint16 mods, QxtGlobalShortcut *owner)
    {
        if (table.isEmpty() && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->installNativeEventFilter(this);
        table.insert(tableKey(keycode, mods), owner);
    }

    void remove(quint8 keycode, quint16 mods)
    {
        table.remove(tableKey(keycode, mods));
        down.remove(keycode);
        if (table.isEmpty() && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool contains(quint8 keycode, quint16 mods) const { return table.contains(tableKey(keycode, mods)); }

private:
    // One physical press activates once. While a hot key is held the keyboard
    // repeats it: with detectable auto-repeat as further presses alone, and
    // otherwise as a release and a press with the same time stamp. The grab
    // sends the key's release to us whatever the modifiers are by then (Ctrl
    // is often let go first), so a key is down from its press to the next
    // release of its key code.
    bool pressed(const xcb_key_press_event_t &press)
    {
        const quint16 mods = press.state & ModifierBits & ~(NumLockMask | CapsLockMask);
        QxtGlobalShortcut *owner = table.value(tableKey(press.detail, mods), nullptr);
        const bool repeated = down.contains(press.detail) ||
                              (press.detail == lastRelease.keycode && press.time == lastRelease.time);
        if (owner == nullptr && !repeated)
            return false;
        down.insert(press.detail);
        if (!repeated && owner != nullptr)
            emit owner->activated();
        return true;
    }

    bool released(const xcb_key_release_event_t &release)
    {
        if (!down.remove(release.detail))
            return false;
        lastRelease = {release.detail, release.time};
        return true;
    }

    QHash<quint32, QxtGlobalShortcut *> table;
    QSet<quint8> down;
    struct {
        quint8 keycode;
        xcb_timestamp_t time;
    } lastRelease = {0, 0};
};

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent) : QObject(parent) {}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    release();
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    return key;
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    release();
    key = shortcut;
    if (shortcut.isEmpty())
        return false;

    const QString name = shortcut.toString();
    const auto fail = [&name](const char *why) {
        qWarning("QxtGlobalShortcut failed to register: %s (%s)", qPrintable(name), why);
        return false;
    };

    xcb_connection_t *conn = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    if (conn == nullptr)
        return fail("no X11 display");
    const xcb_window_t root = QX11Info::appRootWindow();

    const int combined = shortcut[0];
    const xcb_keysym_t keysym = xKeysym(combined & ~int(Qt::KeyboardModifierMask));
    const quint16 mods = xModifiers(Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask)));
    if (keysym == 0)
        return fail("key not supported");

    QVector<quint8> keycodes;
    if (xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(conn)) {
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
            for (xcb_keycode_t *c = codes; *c != XCB_NO_SYMBOL; ++c)
                if (!keycodes.contains(*c))
                    keycodes.append(*c);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }
    if (keycodes.isEmpty())
        return fail("key not on the keyboard");

    GlobalShortcutFilter &filter = GlobalShortcutFilter::instance();
    for (quint8 code : keycodes)
        if (filter.contains(code, mods))
            return fail("already in use by this program");

    // Send every grab first, then collect the answers, so the whole set costs
    // one round trip.
    struct Pending {
        quint8 keycode;
        quint16 modifiers;
        xcb_void_cookie_t cookie;
    };
    QVector<Pending> pending;
    for (quint8 code : keycodes)
        for (quint16 lock : LockVariants)
            pending.append({code, quint16(mods | lock),
                            xcb_grab_key_checked(conn, 1, root, mods | lock, code, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC)});
    bool refused = false;
    QVector<Pending> held;
    for (const Pending &p : pending) {
        if (xcb_generic_error_t *error = xcb_request_check(conn, p.cookie)) {
            refused = true;
            std::free(error);
        } else {
            held.append(p);
        }
    }
    if (refused) {
        for (const Pending &p : held)
            xcb_ungrab_key(conn, p.keycode, root, p.modifiers);
        xcb_flush(conn);
        return fail("refused by the X server, another client probably holds the key");
    }

    for (quint8 code : keycodes) {
        grabs.append({code, mods});
        filter.add(code, mods, this);
    }
    return true;
}

void QxtGlobalShortcut::release()
{
    if (grabs.isEmpty())
        return;
    GlobalShortcutFilter &filter = GlobalShortcutFilter::instance();
    xcb_connection_t *conn = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    for (const Grab &g : grabs) {
        filter.remove(g.keycode, g.modifiers);
        if (conn != nullptr)
            for (quint16 lock : LockVariants)
                xcb_ungrab_key(conn, g.keycode, QX11Info::appRootWindow(), g.modifiers | lock);
    }
    if (conn != nullptr)
        xcb_flush(conn);
    grabs.clear();
}
