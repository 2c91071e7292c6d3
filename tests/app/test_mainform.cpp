// The main window's form: widgets, geometry, fonts, texts, initial states,
// the eight connections, and the two embedded images.
#include "apptest.h"
#include "ondrixgui.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

// A bare main window carrying the form's slots, so the form can be built
// and its connections counted without the rest of the panel.
class FormHost : public QMainWindow
{
    Q_OBJECT
public:
    // The generated form under test. setupUi wires the form's signals to slots on the window it is
    // given, which is why FormHost declares the seven slots below under the form's names.
    Ui_OndrixWindow ui;
    // Records each slot call in the order it arrives, and tests compare the whole list. A checkbox
    // entry carries the int state it got, so "port1:2" means Qt::Checked and "port1:0" means
    // Qt::Unchecked.
    QStringList calls;

private slots:
    void port1CheckBoxToggled(int state) { calls << QString("port1:%1").arg(state); }
    void port2CheckBoxToggled(int state) { calls << QString("port2:%1").arg(state); }
    void port3CheckBoxToggled(int state) { calls << QString("port3:%1").arg(state); }
    // The button slots log only a fixed tag, so two clicks show up as two equal entries, as with
    // "scheduled" in connectionsReachTheirSlots.
    void showAdvancedOptionsWindow() { calls << "advanced"; }
    void showScheduledOnOffWindow() { calls << "scheduled"; }
    void showWatchDogOptions() { calls << "watchdog"; }
    void showDigitalIOOptions() { calls << "digitalio"; }
};

namespace {
// One expected widget. className is matched exactly against the meta-object, so a subclass would
// fail. The parent is given by object name, and the geometry is relative to that parent.
struct WidgetRow {
    const char *name;
    const char *className;
    const char *parent;
    QRect geometry;
};

// The last three buttons share QRect(60, 410, 214, 27). Which of them is on top is checked
// separately through the creation order of centralwidget's children.
const WidgetRow Widgets[] = {
    {"groupBox_2", "QGroupBox", "centralwidget", QRect(10, 216, 311, 150)},
    {"outputFrame", "QFrame", "groupBox_2", QRect(10, 22, 291, 21)},
    {"powerConsumedLbl", "QLabel", "outputFrame", QRect(7, 3, 277, 16)},
    {"statusMsgBox", "QTextEdit", "groupBox_2", QRect(10, 50, 291, 90)},
    {"minimizePushButton", "QPushButton", "centralwidget", QRect(60, 440, 214, 27)},
    {"groupBox_4", "QGroupBox", "centralwidget", QRect(10, 110, 311, 108)},
    {"port1CheckBox", "QCheckBox", "groupBox_4", QRect(38, 20, 251, 22)},
    {"port2CheckBox", "QCheckBox", "groupBox_4", QRect(38, 40, 251, 22)},
    {"port3CheckBox", "QCheckBox", "groupBox_4", QRect(38, 60, 251, 22)},
    {"watchdogCheckBox", "QCheckBox", "groupBox_4", QRect(38, 80, 251, 22)},
    {"bannerLbl", "QLabel", "centralwidget", QRect(10, 10, 311, 71)},
    {"advancedOptionsButton", "QPushButton", "centralwidget", QRect(60, 380, 214, 27)},
    {"lineEdit", "QLineEdit", "centralwidget", QRect(10, 86, 311, 20)},
    {"scheduledOnOffBtn", "QPushButton", "centralwidget", QRect(60, 410, 214, 27)},
    {"watchdogOptionsBtn", "QPushButton", "centralwidget", QRect(60, 410, 214, 27)},
    {"digitalIOOptionsBtn", "QPushButton", "centralwidget", QRect(60, 410, 214, 27)},
};

// children() lists siblings in creation order, which is also their stacking order. Layouts,
// actions and other non-widget children are skipped, so only widget names are compared.
QStringList childNames(const QObject *parent)
{
    QStringList names;
    for (const QObject *child : parent->children())
        if (child->isWidgetType())
            names << child->objectName();
    return names;
}

// A failing QCOMPARE here returns from this helper only, while the calling test goes on with the
// failure recorded. Weight 75 is Qt 5's QFont::Bold value.
void verifyFont(const QWidget *w, const QString &family, int pointSize)
{
    QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pointSize(), pointSize);
    QVERIFY(w->font().bold());
    QCOMPARE(w->font().weight(), 75);
}
} // namespace

class MainFormTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each one starts from a fresh bus and strips plugged by
    // an earlier test are gone.
    void init() { apptest::resetBus(); }

    void widgetsInCreationOrderWithGeometry()
    {
        FormHost host;
        // A FormHost is used instead of OndrixWindow, so only the form's own code runs and no
        // panel logic can add widgets or calls.
        host.ui.setupUi(&host);
        // setupUi sets this name only when the window has none yet; existingObjectNameIsKept
        // covers the other case.
        QCOMPARE(host.objectName(), QString("OndrixWindow"));
        QCOMPARE(host.size(), QSize(331, 485));
        QCOMPARE(host.centralWidget(), host.ui.centralwidget);
        QCOMPARE(host.ui.centralwidget->objectName(), QString("centralwidget"));
        for (const WidgetRow &row : Widgets) {
            // findChild searches recursively, so nested widgets such as powerConsumedLbl inside
            // outputFrame are found. QVERIFY2 stops the test before a missing widget is
            // dereferenced.
            QWidget *w = host.findChild<QWidget *>(row.name);
            QVERIFY2(w != nullptr, row.name);
            QCOMPARE(QString(w->metaObject()->className()), QString(row.className));
            QCOMPARE(w->parentWidget()->objectName(), QString(row.parent));
            QCOMPARE(w->geometry(), row.geometry);
        }
        // Later siblings lie on top: of the three buttons sharing one place
        // the digital I/O button is uppermost.
        QCOMPARE(childNames(host.ui.centralwidget),
                 QStringList({"groupBox_2", "minimizePushButton", "groupBox_4", "bannerLbl",
                              "advancedOptionsButton", "lineEdit", "scheduledOnOffBtn", "watchdogOptionsBtn",
                              "digitalIOOptionsBtn"}));
        QCOMPARE(childNames(host.ui.groupBox_4),
                 QStringList({"port1CheckBox", "port2CheckBox", "port3CheckBox", "watchdogCheckBox"}));
        // The form creates no menu bar.
        QVERIFY(host.menuWidget() == nullptr);
    }

    void existingObjectNameIsKept()
    {
        FormHost host;
        host.setObjectName("panel");
        // Here the name is set before setupUi, and setupUi must leave it alone.
        host.ui.setupUi(&host);
        QCOMPARE(host.objectName(), QString("panel"));
    }

    void textsFontsAndInitialStates()
    {
        FormHost host;
        host.ui.setupUi(&host);
        const Ui_OndrixWindow &ui = host.ui;
        QCOMPARE(host.windowTitle(), QString("Ondrix"));
        QCOMPARE(host.toolTip(), QString("Ondrix"));
        QCOMPARE(ui.groupBox_2->title(), QString("Output"));
        QCOMPARE(ui.powerConsumedLbl->text(), QString("[Power:0 ma] [Total: Kwh(units):0   Cost:0]"));
        QCOMPARE(ui.minimizePushButton->toolTip(), QString("Minimize to System Tray"));
        QCOMPARE(ui.minimizePushButton->text(), QString("Minimize"));
        QCOMPARE(ui.groupBox_4->title(), QString("Outlet Details"));
        QCOMPARE(ui.port1CheckBox->toolTip(), QString("Power On / Off Port1"));
        QCOMPARE(ui.port1CheckBox->text(), QString("Power Outlet 1 (Printer) (Ctrl-Shift-P)"));
        QCOMPARE(ui.port2CheckBox->toolTip(), QString("Power On / Off Port2"));
        QCOMPARE(ui.port2CheckBox->text(), QString("Power Outlet 2 (Aux) (Ctrl-Shift-A)"));
        QCOMPARE(ui.port3CheckBox->text(), QString("Power Outlet 3"));
        QVERIFY(ui.port3CheckBox->toolTip().isEmpty());
        QCOMPARE(ui.watchdogCheckBox->text(), QString("Watchdog Status"));
        QVERIFY(ui.bannerLbl->text().isEmpty());
        QCOMPARE(ui.advancedOptionsButton->text(), QString("Advanced Options"));
        QVERIFY(ui.advancedOptionsButton->toolTip().isEmpty());
        QCOMPARE(ui.scheduledOnOffBtn->text(), QString("Scheduled On-Off"));
        QCOMPARE(ui.watchdogOptionsBtn->text(), QString("Watchdog Options"));
        QCOMPARE(ui.digitalIOOptionsBtn->text(), QString("Digital IO Options"));
        QVERIFY(ui.statusMsgBox->toPlainText().isEmpty());

        const QString tagline = ui.lineEdit->text();
        // "Computer Controlled Power Strip" is 31 characters, so index 31 + 15 = 46 is the first
        // character after the padding. Requiring it to be non-blank pins the padding at exactly 15
        // spaces.
        QVERIFY(tagline.startsWith("Computer Controlled Power Strip" + QString(15, ' ')));
        QVERIFY(!tagline.at(31 + 15).isSpace());
        QVERIFY(ui.lineEdit->isReadOnly());
        QCOMPARE(ui.lineEdit->focusPolicy(), Qt::NoFocus);
        QVERIFY(!ui.lineEdit->acceptDrops());
        QVERIFY(ui.lineEdit->hasFrame());

        QVERIFY(ui.statusMsgBox->isReadOnly());
        QVERIFY(!ui.statusMsgBox->acceptDrops());
        QCOMPARE(ui.outputFrame->styleSheet(), QString("background-color: rgb(0, 0, 0);"));
        QCOMPARE(ui.outputFrame->frameShape(), QFrame::StyledPanel);
        QCOMPARE(ui.outputFrame->frameShadow(), QFrame::Sunken);
        QCOMPARE(ui.powerConsumedLbl->styleSheet(), QString("color: rgb(0, 180, 0);"));
        QVERIFY(!ui.bannerLbl->hasScaledContents());

        for (QCheckBox *box : {ui.port1CheckBox, ui.port2CheckBox, ui.port3CheckBox, ui.watchdogCheckBox}) {
            QVERIFY(!box->isTristate());
            QCOMPARE(box->checkState(), Qt::Unchecked);
        }
        QVERIFY(ui.port1CheckBox->isEnabled());
        // The watchdog box is read-only state: it starts disabled while the outlet boxes are
        // enabled.
        QVERIFY(!ui.watchdogCheckBox->isEnabled());

        // The window's own font is Ubuntu 8 bold. Other widgets either set 8 or 9 explicitly or
        // inherit it.
        verifyFont(&host, "Ubuntu", 8);
        verifyFont(ui.powerConsumedLbl, "Ubuntu", 8);
        verifyFont(ui.lineEdit, "Ubuntu", 8);
        for (QWidget *w :
             {static_cast<QWidget *>(ui.groupBox_2), static_cast<QWidget *>(ui.groupBox_4),
              static_cast<QWidget *>(ui.minimizePushButton), static_cast<QWidget *>(ui.advancedOptionsButton),
              static_cast<QWidget *>(ui.digitalIOOptionsBtn), static_cast<QWidget *>(ui.port1CheckBox),
              static_cast<QWidget *>(ui.statusMsgBox)})
            verifyFont(w, "Ubuntu", 9);
        verifyFont(ui.scheduledOnOffBtn, "Times New Roman", 9);
        verifyFont(ui.watchdogOptionsBtn, "Times New Roman", 9);
        // The banner has no font of its own and takes the window's.
        QCOMPARE(ui.bannerLbl->font().pointSize(), 8);
        QVERIFY(host.calls.isEmpty());
    }

    void connectionsReachTheirSlots()
    {
        FormHost host;
        host.ui.setupUi(&host);
        const Ui_OndrixWindow &ui = host.ui;
        // Going from Unchecked to Checked emits the state 2 once.
        ui.port1CheckBox->setCheckState(Qt::Checked);
        ui.port1CheckBox->setCheckState(Qt::Checked); // no change, no call
        ui.port2CheckBox->click();
        ui.port3CheckBox->click();
        // A third toggle of port1 takes it from Checked back to Unchecked and logs "port1:0".
        ui.port1CheckBox->click();
        ui.advancedOptionsButton->click();
        ui.scheduledOnOffBtn->click();
        ui.scheduledOnOffBtn->click();
        ui.watchdogOptionsBtn->click();
        ui.digitalIOOptionsBtn->click();
        QCOMPARE(host.calls, QStringList({"port1:2", "port2:2", "port3:2", "port1:0", "advanced", "scheduled",
                                          "scheduled", "watchdog", "digitalio"}));

        // The eighth connection, from minimizePushButton, is checked through visibility. The
        // window must therefore be shown and exposed first, or hiding it would prove nothing.
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        ui.minimizePushButton->click();
        QVERIFY(!host.isVisible());
    }

    void outletBoxSendsExactlyOneCommand_data()
    {
        // For outlets 1 to 3, the exact command strings expected on the strip when the box is
        // ticked and when it is unticked.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("outlet 1") << 1 << "41"
                                  << "42";
        QTest::newRow("outlet 2") << 2 << "43"
                                  << "44";
        QTest::newRow("outlet 3") << 3 << "45"
                                  << "50";
    }

    void outletBoxSendsExactlyOneCommand()
    {
        QFETCH(int, box);
        QFETCH(QString, on);
        QFETCH(QString, off);
        // Returns the id under which the simulator keeps this strip's commands and state.
        const int strip = apptest::plugStrip(VarnelModel);
        // A full OndrixWindow is used, so its own handlers react to the boxes and talk to the
        // plugged strip.
        OndrixWindow w;
        QCheckBox *boxes[3] = {w.formUi.port1CheckBox, w.formUi.port2CheckBox, w.formUi.port3CheckBox};
        // Turns the 1-based row number into an index into boxes.
        QCheckBox *target = boxes[box - 1];
        // Cleared after the window is built, so any commands sent while the window was constructed
        // are not counted.
        ondrixsim::clearRecords();

        target->click();
        QCOMPARE(target->checkState(), Qt::Checked);
        QCOMPARE(apptest::commandsOf(strip), on);
        QVERIFY(ondrixsim::state(strip).outlet[box - 1]);

        ondrixsim::clearRecords();
        // setCheckState is used instead of click, so the command must follow from the state change
        // itself.
        target->setCheckState(Qt::Unchecked);
        QCOMPARE(apptest::commandsOf(strip), off);
        QVERIFY(!ondrixsim::state(strip).outlet[box - 1]);

        // The other outlets are left alone: every byte after the command is fill.
        const auto reports = ondrixsim::reportsOf(strip);
        QCOMPARE(reports.size(), std::size_t(1));
        for (std::size_t i = 1; i < reports[0].bytes.size(); ++i)
            QCOMPARE(int(reports[0].bytes[i]), 0xFF);
    }

    void outletBoxWithoutStripKeepsItsState()
    {
        // init reset the bus and nothing is plugged here, so the click has no strip to reach. The
        // box still takes the new state.
        OndrixWindow w;
        w.formUi.port2CheckBox->click();
        QCOMPARE(w.formUi.port2CheckBox->checkState(), Qt::Checked);
        QVERIFY(ondrixsim::reports().empty());
    }

    void embeddedImages()
    {
        // Loaded from the compiled-in Qt resources. The 32×32 icon keeps an alpha channel, and the
        // opaque banner is 320×58.
        const QImage icon(":/images/ondrixico.png");
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(icon.hasAlphaChannel());
        const QImage banner(":/images/ondrixbanner.png");
        QCOMPARE(banner.size(), QSize(320, 58));
        QVERIFY(!banner.hasAlphaChannel());
    }
};

QTEST_MAIN(MainFormTest)
#include "test_mainform.moc"
