/*
 * Small helpers shared by the panel's tests: a clean simulated bus, and the
 * command bytes the strip received.
 */
#ifndef APPTEST_H
#define APPTEST_H

#include "OndrixImp.h"
#include "ondrixsim.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace apptest {

// Unplug everything, forget every record and close the library.
inline void resetBus()
{
    CloseOndrix();
    ondrixsim::reset();
}

// Firmware state of a strip of the given model with the given outlet states.
inline ondrixsim::StripState stripState(int model, bool o1 = false, bool o2 = false, bool o3 = false)
{
    ondrixsim::StripState st;
    st.model = model;
    st.outlet[0] = o1;
    st.outlet[1] = o2;
    st.outlet[2] = o3;
    return st;
}

// Plug in one strip of the given model with the given outlet states.
inline int plugStrip(int model, bool o1 = false, bool o2 = false, bool o3 = false)
{
    return ondrixsim::attach(stripState(model, o1, o2, o3));
}

// Command bytes the strip received, as "41 A1 ..." for readable failures.
inline QString commandText(const std::vector<uint8_t> &commands)
{
    QStringList parts;
    for (uint8_t c : commands)
        parts << QString::asprintf("%02X", c);
    return parts.join(' ');
}

inline QString commandsOf(int strip)
{
    return commandText(ondrixsim::commandsOf(strip));
}

// Runs xdotool against the test's own X server; false on failure or hang.
inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("xdotool", args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    qWarning("xdotool %s: exit %d, %s", qPrintable(args.join(' ')), p.exitCode(), p.readAll().constData());
    return false;
}

} // namespace apptest

#endif
