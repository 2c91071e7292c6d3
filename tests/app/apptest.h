/*
 * Small helpers shared by the panel's tests: a clean simulated bus, and the
 * command bytes the strip received. Every reset of the bus, and the end of
 * the run, fails the test when the library used hidapi in a way that would
 * hang or crash with the real one (see ondrixsim::faults).
 */
#ifndef APPTEST_H
#define APPTEST_H

#include "OndrixImp.h"
#include "ondrixsim.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace apptest {

inline std::string hidFaultText()
{
    std::string text;
    for (const std::string &f : ondrixsim::faults())
        text += (text.empty() ? "" : "; ") + f;
    return text;
}

// Fails the running test on any hidapi fault recorded since the last reset.
inline void expectNoHidFaults()
{
    const std::string text = hidFaultText();
    if (!text.empty())
        QTest::qFail(("hidapi misused since the last bus reset: " + text).c_str(), __FILE__, __LINE__);
}

// Faults after the last reset of the run still fail it. The simulator is
// built before the check is registered, so it is still there when it runs.
struct HidFaultsAtExit {
    HidFaultsAtExit()
    {
        ondrixsim::faults();
        std::atexit([] {
            const std::string text = hidFaultText();
            if (text.empty())
                return;
            std::fprintf(stderr, "FAIL: hidapi misused after the last bus reset: %s\n", text.c_str());
            std::_Exit(1);
        });
    }
};
inline const HidFaultsAtExit hidFaultsAtExit;

// Close the library, check that it used hidapi soundly, then unplug
// everything and forget every record.
inline void resetBus()
{
    CloseOndrix();
    expectNoHidFaults();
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

// An executable script put first on PATH for the life of the object, in
// place of a system program (`ping`). Nothing of it leaves the machine.
class ProgramOnPath
{
public:
    ProgramOnPath(const QString &dir, const QString &name, const QString &script) : savedPath(qgetenv("PATH"))
    {
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir.toUtf8() + ":" + savedPath);
    }
    ~ProgramOnPath() { qputenv("PATH", savedPath); }
    ProgramOnPath(const ProgramOnPath &) = delete;
    ProgramOnPath &operator=(const ProgramOnPath &) = delete;

private:
    QByteArray savedPath;
};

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
