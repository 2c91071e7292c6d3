// The program itself on a screen of 96 and of 192 DPI: its windows cover
// their form size times the screen's scale (one, or two), so the fixed
// geometry grows with the text.
// ctest-dpis: 96 192
#include "apptest.h"
#include "panelsetup.h"

#include <QProcess>
#include <QtTest>

namespace {

QString xdotoolOutput(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose title matches, waited for.
WId findWindow(const QString &title)
{
    const QString id =
        xdotoolOutput({"search", "--sync", "--onlyvisible", "--name", title}).section('\n', 0, 0);
    return id.toULongLong();
}

} // namespace

class ScalingTest : public QObject
{
    Q_OBJECT
    QProcess program;

private slots:
    void cleanup()
    {
        program.kill();
        program.waitForFinished();
    }

    void windowsScaleWithTheScreen()
    {
        const QString path = qEnvironmentVariable("ONDRIX_SIMULATED_PROGRAM");
        QVERIFY2(QFile::exists(path), qPrintable("no program at " + path));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ONDRIX_SIM_MODEL", "3");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(path, QStringList());
        QVERIFY(program.waitForStarted());

        const int scale = panelsetup::expectedScale();
        const WId main = findWindow("^Ondrix 2\\.2 TorvikModel_3$");
        QVERIFY(main != 0);
        QCOMPARE(panelsetup::xWindowSize(main), QSize(331, 485) * scale);

        // The Advanced Options button, at its form place times the scale.
        const QString at = QString::number(main);
        QVERIFY(apptest::xdotool({"mousemove", "--sync", "--window", at, QString::number(167 * scale),
                                  QString::number(393 * scale), "click", "1"}));
        const WId dialog = findWindow("^Advanced Options$");
        QVERIFY(dialog != 0);
        QCOMPARE(panelsetup::xWindowSize(dialog), QSize(283, 381) * scale);
    }
};

QTEST_GUILESS_MAIN(ScalingTest)
#include "test_scaling.moc"
