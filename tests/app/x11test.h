/*
 * X11 helpers for the panel's window tests: properties of windows on the
 * test's own X server, and a system tray or window manager started for a
 * test.
 */
#ifndef X11TEST_H
#define X11TEST_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x11test {

template <class T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

inline xcb_connection_t *xconn()
{
    return QX11Info::connection();
}

inline xcb_atom_t atom(const char *name)
{
    XReply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(xconn(), xcb_intern_atom(xconn(), 0, uint16_t(strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

inline QByteArray property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    XReply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(xconn(), xcb_get_property(xconn(), 0, w, prop, type, 0, 256), nullptr),
        &std::free);
    if (!r)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

// A helper program (a tray, a window manager) on this display for as long as
// the object lives.
class Helper
{
public:
    bool start(const QString &program, const QStringList &args)
    {
        proc.start(program, args);
        return proc.waitForStarted(10000);
    }
    ~Helper()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }

private:
    QProcess proc;
};

// A system tray on this display for as long as the object lives.
class Tray : public Helper
{
public:
    bool start() { return Helper::start("trayer", {"--edge", "top", "--align", "right"}); }
};

} // namespace x11test

#endif
