// The Digital IO Options and Scheduled On-Off dialogs: their forms, where
// they open, and what their buttons send.
#include "apptest.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "scheduledonoffgui.h"

#include <QtTest>

#include <memory>

namespace {
// One expected widget of a form: its object name, class name, the object name of its parent
// widget, its geometry relative to that parent, and the text that textOf reads from it.
struct WidgetRow {
    const char *name;
    const char *className;
    const char *parent;
    QRect geometry;
    const char *text; // title, text or display format
};

// The rows must stay in the order widgetTree walks the dialog, because scheduledForm compares the
// list of names as a whole. Each group box's children follow it directly, and the time edits are
// listed as 2, 4, 6, 8, 7, 5, 3, not by number.
const WidgetRow ScheduledWidgets[] = {
    {"groupBox", "QGroupBox", "ScheduledOnOffWindow", QRect(10, 10, 301, 45), "Outlet"},
    {"radioButton", "QRadioButton", "groupBox", QRect(4, 16, 81, 22), "All Outlets"},
    {"radioButton_2", "QRadioButton", "groupBox", QRect(86, 16, 71, 22), "Outlet 1"},
    {"radioButton_3", "QRadioButton", "groupBox", QRect(154, 16, 71, 22), "Outlet 2"},
    {"radioButton_4", "QRadioButton", "groupBox", QRect(224, 16, 71, 22), "Outlet 3"},
    {"groupBox_2", "QGroupBox", "ScheduledOnOffWindow", QRect(10, 56, 301, 156), "Timed Switch On-Off"},
    {"label", "QLabel", "groupBox_2", QRect(10, 23, 71, 17), "Weekday On1"},
    {"label_2", "QLabel", "groupBox_2", QRect(172, 23, 31, 17), "Off1"},
    {"label_3", "QLabel", "groupBox_2", QRect(172, 46, 31, 17), "Off2"},
    {"label_4", "QLabel", "groupBox_2", QRect(10, 46, 71, 17), "Weekday On2"},
    {"label_5", "QLabel", "groupBox_2", QRect(172, 69, 31, 17), "Off1"},
    {"label_6", "QLabel", "groupBox_2", QRect(10, 69, 71, 17), "Weekend On1"},
    {"label_7", "QLabel", "groupBox_2", QRect(172, 92, 31, 17), "Off2"},
    {"label_8", "QLabel", "groupBox_2", QRect(10, 92, 71, 17), "Weekend On2"},
    {"pushButton", "QPushButton", "groupBox_2", QRect(60, 120, 188, 27), "Set Times For Selected Outlets"},
    {"timeEdit", "QTimeEdit", "groupBox_2", QRect(86, 20, 83, 23), "hh:mm:ss"},
    {"timeEdit_2", "QTimeEdit", "groupBox_2", QRect(200, 20, 83, 23), "hh:mm:ss"},
    {"timeEdit_4", "QTimeEdit", "groupBox_2", QRect(200, 43, 83, 23), "hh:mm:ss"},
    {"timeEdit_6", "QTimeEdit", "groupBox_2", QRect(200, 66, 83, 23), "hh:mm:ss"},
    {"timeEdit_8", "QTimeEdit", "groupBox_2", QRect(200, 89, 83, 23), "hh:mm:ss"},
    {"timeEdit_7", "QTimeEdit", "groupBox_2", QRect(86, 89, 83, 23), "hh:mm:ss"},
    {"timeEdit_5", "QTimeEdit", "groupBox_2", QRect(86, 66, 83, 23), "hh:mm:ss"},
    {"timeEdit_3", "QTimeEdit", "groupBox_2", QRect(86, 43, 83, 23), "hh:mm:ss"},
    {"groupBox_3", "QGroupBox", "ScheduledOnOffWindow", QRect(10, 214, 301, 104), "Frequency Time"},
    {"label_9", "QLabel", "groupBox_3", QRect(10, 20, 81, 17), "On Time (sec)"},
    {"lineEdit", "QLineEdit", "groupBox_3", QRect(90, 18, 55, 22), ""},
    {"label_10", "QLabel", "groupBox_3", QRect(152, 20, 81, 17), "Off Time (sec)"},
    {"lineEdit_2", "QLineEdit", "groupBox_3", QRect(234, 18, 55, 22), ""},
    {"label_11", "QLabel", "groupBox_3", QRect(40, 46, 132, 17), "Start time Offset (sec)"},
    {"lineEdit_3", "QLineEdit", "groupBox_3", QRect(171, 44, 55, 22), ""},
    {"pushButton_2", "QPushButton", "groupBox_3", QRect(50, 70, 215, 27),
     "Set Frequency For Selected Outlets"},
    {"groupBox_4", "QGroupBox", "ScheduledOnOffWindow", QRect(10, 320, 301, 72), "On-Off Mode"},
    {"radioButton_5", "QRadioButton", "groupBox_4", QRect(30, 16, 51, 22), "Off"},
    {"radioButton_6", "QRadioButton", "groupBox_4", QRect(82, 16, 101, 22), "Timed On-Off"},
    {"radioButton_7", "QRadioButton", "groupBox_4", QRect(190, 16, 91, 22), "Frequency"},
    {"pushButton_3", "QPushButton", "groupBox_4", QRect(38, 38, 228, 27),
     "Set On-Off Mode For Selected Outlets"},
    {"cancelBtn", "QPushButton", "ScheduledOnOffWindow", QRect(60, 400, 97, 27), "Cancel"},
    {"saveBtn", "QPushButton", "ScheduledOnOffWindow", QRect(170, 400, 97, 27), "Ok"},
};

// The casts are tried in turn, and the first that fits gives the text. Group boxes give their
// title, and any button gives its text. Time edits give their display format, not the time shown,
// which is why their rows read "hh:mm:ss".
QString textOf(const QWidget *w)
{
    if (auto g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto t = qobject_cast<const QTimeEdit *>(w))
        return t->displayFormat();
    if (auto e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    // Any other class yields "?", which matches no row's text, so a widget of an unlisted kind
    // fails the text check.
    return "?";
}

// Form widgets of a dialog in creation order, group boxes entered.
QStringList widgetTree(const QWidget *parent)
{
    // Depth-first walk that keeps the order of children(). For the Digital IO dialog this yields
    // groupBox, port2ChkBox, port1ChkBox, cancelBtn, okBtn.
    QStringList names;
    // Non-widget children are skipped. Only group boxes are entered, so widgets that a QTimeEdit
    // or other widget holds inside itself never appear.
    for (const QObject *child : parent->children())
        if (auto w = qobject_cast<const QWidget *>(child)) {
            names << w->objectName();
            if (qobject_cast<const QGroupBox *>(w))
                names << widgetTree(w);
        }
    return names;
}

void verifyGroupFont(const QWidget *w)
{
    // A failed check here returns only from this helper. QtTest still records the failure against
    // the calling test, which then goes on running.
    QCOMPARE(w->font().family(), QString("Ubuntu"));
    QCOMPARE(w->font().pointSize(), 9);
    QVERIFY(w->font().bold());
}

// An open strip for the dialogs, which need no main window.
int openStrip()
{
    // The strip is plugged before InitOndrix so that the init call finds it. The returned number
    // is what reportsOf and state are later asked about.
    const int strip = apptest::plugStrip(Quillet_Model);
    int status = 1;
    InitOndrix(&status);
    return strip;
}

void showAndWait(QWidget *w)
{
    // Shown and exposed before any click, so that QTest::mouseClick reaches a mapped widget.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}
} // namespace

class SmallDialogsTest : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from an empty bus. A test that calls no openStrip or plugStrip therefore
    // runs with no strip at all.
    void init() { apptest::resetBus(); }

    void digitalIOForm()
    {
        DigitalIOOptionsWindow d;
        QCOMPARE(d.objectName(), QString("DigitalIOOptionsWindow"));
        QCOMPARE(d.windowTitle(), QString("Digital IO Options"));
        QCOMPARE(d.windowModality(), Qt::ApplicationModal);
        QCOMPARE(d.size(), QSize(256, 87));
        QCOMPARE(d.minimumSize(), QSize(256, 87));
        QCOMPARE(d.maximumSize(), QSize(256, 87));
        // Centred on a 1024x768 screen: (1024 - 256) / 2 = 384 and (768 - 87) / 2 = 340, with
        // integer division dropping the half pixel.
        QCOMPARE(d.pos(), QPoint((1024 - 256) / 2, (768 - 87) / 2));
        QVERIFY(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        // Creation order is also the focus order: Port2 before Port1.
        QCOMPARE(widgetTree(&d),
                 QStringList({"groupBox", "port2ChkBox", "port1ChkBox", "cancelBtn", "okBtn"}));
        // Geometries of the check boxes are relative to groupBox, and those of the buttons to the
        // dialog.
        QCOMPARE(d.formUi.groupBox->geometry(), QRect(10, 10, 241, 35));
        QVERIFY(d.formUi.groupBox->title().isEmpty());
        QCOMPARE(d.formUi.port2ChkBox->geometry(), QRect(80, 8, 61, 22));
        QCOMPARE(d.formUi.port1ChkBox->geometry(), QRect(10, 8, 61, 22));
        QCOMPARE(d.formUi.cancelBtn->geometry(), QRect(60, 50, 70, 27));
        QCOMPARE(d.formUi.okBtn->geometry(), QRect(140, 50, 70, 27));
        QCOMPARE(d.formUi.port1ChkBox->text(), QString("Port1"));
        QCOMPARE(d.formUi.port2ChkBox->text(), QString("Port2"));
        QCOMPARE(d.formUi.cancelBtn->text(), QString("Cancel"));
        QCOMPARE(d.formUi.okBtn->text(), QString("Ok"));
        for (QWidget *w : std::initializer_list<QWidget *>{d.formUi.port1ChkBox, d.formUi.port2ChkBox,
                                                           d.formUi.cancelBtn, d.formUi.okBtn})
            verifyGroupFont(w);
        // Both boxes are two-state and start unticked, so a fresh dialog sends nothing until the
        // user ticks one.
        for (QCheckBox *box : {d.formUi.port1ChkBox, d.formUi.port2ChkBox}) {
            QVERIFY(!box->isTristate());
            QCOMPARE(box->checkState(), Qt::Unchecked);
        }
    }

    void digitalIOOk_data()
    {
        QTest::addColumn<bool>("port1");
        QTest::addColumn<bool>("port2");
        QTest::addColumn<bool>("sends");
        // Only the row with neither box ticked expects no report. Any tick, on either port or
        // both, makes Ok send.
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("port1") << true << false << true;
        QTest::newRow("port2") << false << true << true;
        QTest::newRow("both") << true << true << true;
    }

    void digitalIOOk()
    {
        QFETCH(bool, port1);
        QFETCH(bool, port2);
        QFETCH(bool, sends);
        const int strip = openStrip();
        // Cleared after openStrip so that traffic from plugging and InitOndrix is not counted,
        // only what the dialog's Ok sends.
        ondrixsim::clearRecords();
        DigitalIOOptionsWindow d;
        showAndWait(&d);
        d.formUi.port1ChkBox->setChecked(port1);
        d.formUi.port2ChkBox->setChecked(port2);
        QTest::mouseClick(d.formUi.okBtn, Qt::LeftButton);
        // Ok closes the dialog in every row, whether or not it sent anything.
        QVERIFY(!d.isVisible());
        const auto reports = ondrixsim::reportsOf(strip);
        if (!sends) {
            QVERIFY(reports.empty());
            return;
        }
        // Every sending row expects the same single report, with command 0xD1 and the same value
        // 0x07 in byte 1, whichever ports were ticked. The simulated strip's ioDirection then
        // holds that same value.
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(int(reports[0].command()), 0xD1);
        QCOMPARE(int(reports[0].bytes[1]), 0x07);
        QCOMPARE(int(ondrixsim::state(strip).ioDirection), 0x07);
    }

    void digitalIOCancelSendsNothing()
    {
        // The strip is open and both boxes are ticked, so only Cancel's choice keeps the record
        // list empty. reports() covers every strip, not just this one.
        openStrip();
        ondrixsim::clearRecords();
        DigitalIOOptionsWindow d;
        showAndWait(&d);
        d.formUi.port1ChkBox->setChecked(true);
        d.formUi.port2ChkBox->setChecked(true);
        QTest::mouseClick(d.formUi.cancelBtn, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(ondrixsim::reports().empty());
    }

    void digitalIOOkWithoutStripCloses()
    {
        // No strip was plugged after init's resetBus. Ok must still close the dialog rather than
        // leave it open on a failed send.
        DigitalIOOptionsWindow d;
        showAndWait(&d);
        d.formUi.port1ChkBox->setChecked(true);
        QTest::mouseClick(d.formUi.okBtn, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(ondrixsim::reports().empty());
    }

    // From the main window of a digital I/O strip: each opening is a new,
    // unticked, application-modal dialog.
    void digitalIOFromMainWindow()
    {
        // A Quillet_Model strip is plugged so that the main window shows its Digital IO Options
        // button, which the next line checks.
        const int strip = apptest::plugStrip(Quillet_Model);
        OndrixWindow w;
        showAndWait(&w);
        QVERIFY(w.formUi.digitalIOOptionsBtn->isVisible());
        w.formUi.digitalIOOptionsBtn->click();
        // diogui is the dialog the button opened. It is read right after the click, before
        // anything else can replace it.
        DigitalIOOptionsWindow *first = diogui;
        QVERIFY(first != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(first));
        first->formUi.port2ChkBox->setChecked(true);
        ondrixsim::clearRecords();
        first->formUi.okBtn->click();
        // commandsOf gives the strip's recorded commands as text, which here is the single D1
        // report sent by Ok.
        QCOMPARE(apptest::commandsOf(strip), QString("D1"));

        w.formUi.digitalIOOptionsBtn->click();
        // A second click opens a new dialog rather than reusing the first, so the tick set on the
        // first one is gone.
        QVERIFY(diogui != nullptr && diogui != first);
        QCOMPARE(diogui->formUi.port1ChkBox->checkState(), Qt::Unchecked);
        QCOMPARE(diogui->formUi.port2ChkBox->checkState(), Qt::Unchecked);
        // Closed here so that no modal dialog is still open when the next test starts.
        diogui->close();
    }

    void scheduledForm()
    {
        ScheduledOnOffWindow d;
        QCOMPARE(d.objectName(), QString("ScheduledOnOffWindow"));
        QCOMPARE(d.windowTitle(), QString("Scheduled On-Off"));
        QCOMPARE(d.windowModality(), Qt::ApplicationModal);
        QCOMPARE(d.size(), QSize(321, 444));
        QCOMPARE(d.minimumSize(), QSize(321, 444));
        QCOMPARE(d.maximumSize(), QSize(321, 444));
        // Also centred on 1024x768: (1024 - 321) / 2 = 351 and (768 - 444) / 2 = 162.
        QCOMPARE(d.pos(), QPoint(351, 162));
        // Its window flags are a plain dialog's.
        QDialog plain;
        // Unlike the Digital IO dialog, whose close and help hints are checked one by one, this
        // dialog must carry exactly a default QDialog's flags.
        QCOMPARE(d.windowFlags(), plain.windowFlags());

        QStringList expected;
        for (const WidgetRow &row : ScheduledWidgets)
            expected << row.name;
        QCOMPARE(widgetTree(&d), expected);
        for (const WidgetRow &row : ScheduledWidgets) {
            // findChild searches all descendants by name, so each row is found even inside a group
            // box. Its parent is then checked separately.
            QWidget *w = d.findChild<QWidget *>(row.name);
            QVERIFY2(w != nullptr, row.name);
            QCOMPARE(QString(w->metaObject()->className()), QString(row.className));
            QCOMPARE(w->parentWidget()->objectName(), QString(row.parent));
            QCOMPARE(w->geometry(), row.geometry);
            QCOMPARE(textOf(w), QString(row.text));
        }

        const Ui_ScheduledOnOffWindow &ui = d.formUi;
        // A sample covering all four group boxes, both dialog buttons, and one label, push button
        // and radio button inside them.
        for (QWidget *w : std::initializer_list<QWidget *>{ui.groupBox, ui.groupBox_2, ui.groupBox_3,
                                                           ui.groupBox_4, ui.cancelBtn, ui.saveBtn, ui.label,
                                                           ui.pushButton_3, ui.radioButton_5})
            verifyGroupFont(w);
        // The outlet choices are a point smaller, family and weight inherited.
        for (QRadioButton *r : {ui.radioButton, ui.radioButton_2, ui.radioButton_3, ui.radioButton_4}) {
            // The outlet radios differ from the other widgets only in point size, 8 instead of 9.
            QCOMPARE(r->font().pointSize(), 8);
            QCOMPARE(r->font().family(), QString("Ubuntu"));
            QVERIFY(r->font().bold());
        }

        // Only the first outlet choice, All Outlets, starts checked. No On-Off Mode is chosen yet.
        QVERIFY(ui.radioButton->isChecked());
        for (QRadioButton *r : {ui.radioButton_5, ui.radioButton_6, ui.radioButton_7})
            QVERIFY(!r->isChecked());
        for (QTimeEdit *t : {ui.timeEdit, ui.timeEdit_2, ui.timeEdit_3, ui.timeEdit_4, ui.timeEdit_5,
                             ui.timeEdit_6, ui.timeEdit_7, ui.timeEdit_8}) {
            // Every time edit starts at midnight, shown through its hh:mm:ss format.
            QCOMPARE(t->time(), QTime(0, 0, 0));
            QCOMPARE(t->text(), QString("00:00:00"));
        }
    }

    void scheduledButtonsDoNothing()
    {
        openStrip();
        ondrixsim::clearRecords();
        ScheduledOnOffWindow d;
        showAndWait(&d);
        const Ui_ScheduledOnOffWindow &ui = d.formUi;
        // None of the four buttons closes the dialog, not even Ok (saveBtn). The reports check
        // that follows shows none of them sends anything either.
        for (QPushButton *b : {ui.pushButton, ui.pushButton_2, ui.pushButton_3, ui.saveBtn}) {
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY2(d.isVisible(), qPrintable(b->objectName()));
        }
        QVERIFY(ondrixsim::reports().empty());

        // The two radio groups are independent; line edits take any text.
        QTest::mouseClick(ui.radioButton_3, Qt::LeftButton);
        // Auto-exclusive radio buttons exclude only siblings under the same parent. Choosing
        // Outlet 2 therefore unchecks All Outlets, while a pick in the On-Off Mode box leaves it
        // set.
        QVERIFY(ui.radioButton_3->isChecked() && !ui.radioButton->isChecked());
        QTest::mouseClick(ui.radioButton_7, Qt::LeftButton);
        QVERIFY(ui.radioButton_7->isChecked() && ui.radioButton_3->isChecked());
        QTest::keyClicks(ui.lineEdit, "abc 12");
        QCOMPARE(ui.lineEdit->text(), QString("abc 12"));

        // Cancel is the only button here that closes the dialog.
        QTest::mouseClick(ui.cancelBtn, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(ondrixsim::reports().empty());
    }

    void scheduledNeverOffered_data()
    {
        QTest::addColumn<int>("model");
        // Model 0 stands for no strip at all, as the guard in scheduledNeverOffered shows.
        for (int model : {0, 1, 2, 3, 4})
            QTest::newRow(qPrintable(QString::number(model))) << model;
    }

    void scheduledNeverOffered()
    {
        QFETCH(int, model);
        if (model != 0)
            apptest::plugStrip(model);
        OndrixWindow w;
        // isHidden, not isVisible, because the window is never shown. The button must be
        // explicitly hidden for every model, and with no strip.
        QVERIFY(w.formUi.scheduledOnOffBtn->isHidden());
    }
};

// QTEST_MAIN with QApplication, since these tests build and show widgets.
QTEST_MAIN(SmallDialogsTest)
#include "test_smalldialogs.moc"
