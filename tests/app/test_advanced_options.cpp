// The Advanced Options form and dialog against a simulated strip.
#include "advancedoptionsgui.h"
#include "apptest.h"
#include "ondrixgui.h"

#include <QDesktopWidget>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// Hosts the bare form, counting what "Ok" asks for.
class FormHost : public QDialog
{
    Q_OBJECT
public:
    // Counts how many times the form's Ok button reaches the host. formFocusOrderAndButtons
    // expects exactly one count per click on Ok, and none from Cancel.
    int saves = 0;
public slots:
    // The slot has the name the form's Ok button is wired to on its host. It only counts and does
    // not close, so a test can check that Ok alone leaves the bare form open.
    void saveAdvancedOptions() { ++saves; }
};

// Replaces the static ping host with a copy on the heap, made with new[] to match the delete[]
// here and in cleanupTestCase. The copy is made before the old string is freed, so passing the
// current pingAddress itself still works. delete[] on a null pointer does nothing, so the first
// call is fine too.
void setHost(const char *host)
{
    char *copy = new char[std::strlen(host) + 1];
    std::strcpy(copy, host);
    delete[] OndrixWindow::pingAddress;
    OndrixWindow::pingAddress = copy;
}

// Reads the shared status line while holding pingStatusLock, so the read never overlaps another
// holder of that lock. The bytes are taken as Latin-1, one character per byte.
QString pingLine()
{
    std::lock_guard<std::mutex> hold(OndrixWindow::pingStatusLock);
    return QString::fromLatin1(OndrixWindow::pingStatusStr);
}

// Gives the visible text of each widget kind the form uses: a group box's title, a button's text,
// or a label's or line edit's text. Any other widget gives a null QString.
QString textOf(QWidget *w)
{
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return QString();
}

} // namespace

// Before every test function, init gives a fresh simulated bus with one opened strip and puts the
// static OndrixWindow options back to known values. Those options are static and shared by every
// dialog, so one test's changes would otherwise leak into the next.
class AdvancedOptionsTest : public QObject
{
    Q_OBJECT

    int strip = -1;

    // Builds the strip's power-up defaults (outletDefault) from the three flags. resetBus first
    // closes the library and fails the test on any hidapi misuse since the last reset.
    void plug(bool d1, bool d2, bool d3)
    {
        apptest::resetBus();
        ondrixsim::StripState st;
        st.outletDefault[0] = d1;
        st.outletDefault[1] = d2;
        st.outletDefault[2] = d3;
        strip = ondrixsim::attach(st);
        int one = 1;
        InitOndrix(&one);
        // Clears the records so that commands sent while the library opened the strip never show
        // up in a test's commandsOf.
        ondrixsim::clearRecords();
    }

private slots:
    // Qt Test runs this before each test function, including each data row.
    void init()
    {
        plug(false, false, false);
        // These values are what the dialog tests expect to read back, for example "2" failures,
        // "110" volts and "0.15" price.
        OndrixWindow::resetPort1OnPingFail = 0;
        OndrixWindow::resetPort2OnPingFail = 0;
        setHost("127.0.0.1");
        OndrixWindow::timeBetweenPingSec = 60;
        OndrixWindow::numberOfPingFailures = 2;
        OndrixWindow::voltage = 110;
        OndrixWindow::pricePerUnit = 0.15;
    }

    // Stops any ping worker before its host string is freed. The final resetBus also checks the
    // last test for hidapi faults.
    void cleanupTestCase()
    {
        OndrixWindow::stopPingIfRunning();
        delete[] OndrixWindow::pingAddress;
        OndrixWindow::pingAddress = nullptr;
        apptest::resetBus();
    }

    // Row tags "1" to "22" give each widget's position in creation order; formWidgets turns the
    // tag into an index. A null text (row 9) means the text is not compared.
    void formWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");

        const QString d = "AdvancedOptionsWindow";
        QTest::newRow("1") << "groupBox_3"
                           << "QGroupBox" << d << QRect(10, 10, 261, 51) << "Default PowerUp State";
        QTest::newRow("2") << "port1DefaultStateCheckBox"
                           << "QCheckBox"
                           << "groupBox_3" << QRect(16, 20, 75, 22) << "Outlet 1";
        QTest::newRow("3") << "port2DefaultStateCheckBox"
                           << "QCheckBox"
                           << "groupBox_3" << QRect(98, 20, 75, 22) << "Outlet 2";
        QTest::newRow("4") << "port3DefaultStateCheckBox"
                           << "QCheckBox"
                           << "groupBox_3" << QRect(178, 20, 75, 22) << "Outlet 3";
        QTest::newRow("5") << "groupBox"
                           << "QGroupBox" << d << QRect(10, 170, 261, 161) << "Ping Reset Options";
        QTest::newRow("6") << "port1CheckBoxOnPingFail"
                           << "QCheckBox"
                           << "groupBox" << QRect(50, 20, 184, 22) << "Reset Outlet1 On Ping Fail";
        QTest::newRow("7") << "port2CheckBoxOnPingFail"
                           << "QCheckBox"
                           << "groupBox" << QRect(50, 40, 184, 22) << "Reset Outlet2 On Ping Fail";
        QTest::newRow("8") << "label"
                           << "QLabel"
                           << "groupBox" << QRect(10, 70, 81, 17) << "Ping Address";
        QTest::newRow("9") << "pingAddress"
                           << "QLineEdit"
                           << "groupBox" << QRect(90, 70, 161, 21) << QString();
        QTest::newRow("10") << "label_2"
                            << "QLabel"
                            << "groupBox" << QRect(10, 100, 145, 17) << "Time Between Ping (Sec)";
        QTest::newRow("11") << "timeBetweenPingSec"
                            << "QLineEdit"
                            << "groupBox" << QRect(164, 100, 85, 21) << "40";
        QTest::newRow("12") << "label_3"
                            << "QLabel"
                            << "groupBox" << QRect(10, 130, 145, 17) << "Number Of Ping Failures";
        QTest::newRow("13") << "noOfPingFailures"
                            << "QLineEdit"
                            << "groupBox" << QRect(164, 130, 85, 21) << "2";
        QTest::newRow("14") << "advancedOptionsCancelButton"
                            << "QPushButton" << d << QRect(40, 340, 81, 27) << "Cancel";
        QTest::newRow("15") << "advancedOptionsSaveButton"
                            << "QPushButton" << d << QRect(160, 340, 81, 27) << "Ok";
        QTest::newRow("16") << "groupBox_2"
                            << "QGroupBox" << d << QRect(10, 60, 261, 111) << "Power Options";
        QTest::newRow("17") << "cumulativePowerResetCheckBox"
                            << "QCheckBox"
                            << "groupBox_2" << QRect(50, 60, 174, 22) << "Cumulative Power Reset";
        QTest::newRow("18") << "resetOndrixCheckBox"
                            << "QCheckBox"
                            << "groupBox_2" << QRect(50, 80, 174, 22) << "Reset Ondrix";
        QTest::newRow("19") << "label_4"
                            << "QLabel"
                            << "groupBox_2" << QRect(50, 20, 81, 17) << "Voltage";
        QTest::newRow("20") << "label_5"
                            << "QLabel"
                            << "groupBox_2" << QRect(50, 40, 81, 17) << "Price per Unit";
        QTest::newRow("21") << "voltage"
                            << "QLineEdit"
                            << "groupBox_2" << QRect(130, 15, 75, 21) << "110";
        QTest::newRow("22") << "pricePerUnit"
                            << "QLineEdit"
                            << "groupBox_2" << QRect(130, 37, 75, 21) << "0.15";
    }
    // The bare form, before the dialog class fills it.
    void formWidgets()
    {
        // Row "1" reads created.at(0), and so on up to row "22".
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);

        FormHost host;
        Ui_AdvancedOptionsWindow ui;
        ui.setupUi(&host);

        // Creation order: the widgets appear in this order among all of the
        // dialog's descendants.
        QList<QWidget *> created;
        // Walks depth-first, each widget before its own children, in children() order, which
        // follows creation order. Only widgets are collected, so other child objects are skipped.
        std::function<void(QObject *)> walk = [&](QObject *o) {
            for (QObject *c : o->children()) {
                if (auto *w = qobject_cast<QWidget *>(c)) {
                    created << w;
                    walk(w);
                }
            }
        };
        walk(&host);
        // The form must create exactly 22 widgets, one for each data row.
        QCOMPARE(created.size(), 22);
        // Turns the row tag into a zero-based index, so tag "10" gives 9.
        const int index = QString(QTest::currentDataTag()).toInt() - 1;
        QWidget *w = created.at(index);
        QCOMPARE(w->objectName(), name);
        QCOMPARE(QString(w->metaObject()->className()), cls);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        if (!text.isNull())
            QCOMPARE(textOf(w), text);
        // Every widget of the form must be 9 point and bold.
        QCOMPARE(w->font().pointSize(), 9);
        QVERIFY(w->font().bold());
        if (auto *box = qobject_cast<QCheckBox *>(w))
            QCOMPARE(box->checkState(), Qt::Unchecked);
        // The ping address field starts with some text, even though row 9 does not check what it
        // is.
        QVERIFY(!ui.pingAddress->text().isEmpty());
    }

    // Checks the dialog-level properties setupUi sets. A weight of 75 is Qt 5's bold weight.
    void formDialogProperties()
    {
        FormHost host;
        Ui_AdvancedOptionsWindow ui;
        ui.setupUi(&host);
        QCOMPARE(host.objectName(), QString("AdvancedOptionsWindow"));
        QCOMPARE(host.windowModality(), Qt::ApplicationModal);
        QCOMPARE(host.size(), QSize(283, 381));
        QCOMPARE(host.windowTitle(), QString("Advanced Options"));
        QCOMPARE(host.font().family(), QString("Ubuntu"));
        QCOMPARE(host.font().weight(), 75);
        QVERIFY(ui.voltage->font().bold());
        QCOMPARE(ui.groupBox_3, host.findChild<QGroupBox *>("groupBox_3"));
        QCOMPARE(ui.pricePerUnit, host.findChild<QLineEdit *>("pricePerUnit"));

        // setupUi sets the object name only when the host has none, so "kept" survives.
        FormHost named;
        named.setObjectName("kept");
        Ui_AdvancedOptionsWindow ui2;
        ui2.setupUi(&named);
        QCOMPARE(named.objectName(), QString("kept"));
    }

    // The tab order must be exactly this list. Clicking Ok only calls the host's slot, while
    // Cancel hides the host.
    void formFocusOrderAndButtons()
    {
        FormHost host;
        Ui_AdvancedOptionsWindow ui;
        ui.setupUi(&host);
        const QList<QWidget *> expected{ui.port1DefaultStateCheckBox,
                                        ui.port2DefaultStateCheckBox,
                                        ui.port3DefaultStateCheckBox,
                                        ui.port1CheckBoxOnPingFail,
                                        ui.port2CheckBoxOnPingFail,
                                        ui.pingAddress,
                                        ui.timeBetweenPingSec,
                                        ui.noOfPingFailures,
                                        ui.advancedOptionsCancelButton,
                                        ui.advancedOptionsSaveButton,
                                        ui.cumulativePowerResetCheckBox,
                                        ui.resetOndrixCheckBox,
                                        ui.voltage,
                                        ui.pricePerUnit};
        // Follows nextInFocusChain from the host until it comes back round, keeping only widgets
        // that take Tab focus. This drops the labels and group boxes.
        QList<QWidget *> chain;
        for (QWidget *w = host.nextInFocusChain(); w != &host; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w;
        QCOMPARE(chain, expected);

        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mouseClick(ui.advancedOptionsSaveButton, Qt::LeftButton);
        QCOMPARE(host.saves, 1);
        QVERIFY(host.isVisible());
        QTest::mouseClick(ui.advancedOptionsCancelButton, Qt::LeftButton);
        QVERIFY(!host.isVisible());
        QCOMPARE(host.saves, 1);
    }

    void dialogFilledFromStripAndOptions_data()
    {
        QTest::addColumn<bool>("d1");
        QTest::addColumn<bool>("d2");
        QTest::addColumn<bool>("d3");
        QTest::newRow("1 on") << true << false << false;
        QTest::newRow("2 and 3 on") << false << true << true;
        QTest::newRow("none") << false << false << false;
    }
    // The outlet boxes come from the strip's stored power-up defaults. The ping boxes, host and
    // numbers come from the static options.
    void dialogFilledFromStripAndOptions()
    {
        QFETCH(bool, d1);
        QFETCH(bool, d2);
        QFETCH(bool, d3);
        plug(d1, d2, d3);
        // Any nonzero value ticks the second ping box; 2 checks that it is not tested against 1.
        OndrixWindow::resetPort2OnPingFail = 2;
        OndrixWindow::timeBetweenPingSec = 60;
        // Byte 0xE9 must come back as the Latin-1 character, not be lost in a UTF-8 decode.
        setHost("h\xe9st");

        AdvancedOptionsWindow dialog;
        const Ui_AdvancedOptionsWindow &ui = dialog.formUi;
        QCOMPARE(ui.port1DefaultStateCheckBox->isChecked(), d1);
        QCOMPARE(ui.port2DefaultStateCheckBox->isChecked(), d2);
        QCOMPARE(ui.port3DefaultStateCheckBox->isChecked(), d3);
        QVERIFY(!ui.port1CheckBoxOnPingFail->isChecked());
        QVERIFY(ui.port2CheckBoxOnPingFail->isChecked());
        QCOMPARE(ui.pingAddress->text(), QString::fromLatin1("h\xe9st"));
        QCOMPARE(ui.timeBetweenPingSec->text(), QString("60"));
        QCOMPARE(ui.noOfPingFailures->text(), QString("2"));
        QCOMPARE(ui.voltage->text(), QString("110"));
        QCOMPARE(ui.pricePerUnit->text(), QString("0.15"));
        QVERIFY(!ui.cumulativePowerResetCheckBox->isChecked());
        QVERIFY(!ui.resetOndrixCheckBox->isChecked());
        // Only the three default queries went to the strip.
        QCOMPARE(apptest::commandsOf(strip), QString("A3 A4 AD"));

        // The dialog has a fixed size (minimum equals maximum) and is centred on the desktop with
        // integer division. On a 1024x768 desktop that is ((1024-283)/2, (768-381)/2) = (370,
        // 193).
        QCOMPARE(dialog.size(), QSize(283, 381));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        const QRect desk = QApplication::desktop()->geometry();
        QCOMPARE(dialog.pos(), QPoint((desk.width() - 283) / 2, (desk.height() - 381) / 2));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    }

    // With no strip plugged, all three default boxes stay unticked.
    void noStripLeavesDefaultsUnticked()
    {
        apptest::resetBus();
        AdvancedOptionsWindow dialog;
        QVERIFY(!dialog.formUi.port1DefaultStateCheckBox->isChecked());
        QVERIFY(!dialog.formUi.port2DefaultStateCheckBox->isChecked());
        QVERIFY(!dialog.formUi.port3DefaultStateCheckBox->isChecked());
    }

    // The price is shown with six significant digits in %g style: 1.2345678 shows as 1.23457 and
    // 1e6 as 1e+06.
    void priceShown_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << 0.15 << "0.15";
        QTest::newRow("0.2") << 0.2 << "0.2";
        QTest::newRow("million") << 1e6 << "1e+06";
        QTest::newRow("small") << 0.00005 << "5e-05";
        QTest::newRow("seven digits") << 1.2345678 << "1.23457";
    }
    void priceShown()
    {
        QFETCH(double, price);
        QFETCH(QString, shown);
        OndrixWindow::pricePerUnit = price;
        AdvancedOptionsWindow dialog;
        QCOMPARE(dialog.formUi.pricePerUnit->text(), shown);
    }

    // Three default commands, then the chosen resets, nothing else.
    void saveCommandOrder_data()
    {
        // These rows fix one byte per outlet default state: outlet 1 sends 4E on and 46 off,
        // outlet 2 sends 47 on and 51 off, and outlet 3 sends 4F on and 48 off. B3 (counter reset)
        // and then C1 (board reset) follow only when their boxes are ticked.
        QTest::addColumn<bool>("d1");
        QTest::addColumn<bool>("d2");
        QTest::addColumn<bool>("d3");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("commands");
        QTest::newRow("all on") << true << true << true << false << false << "4E 47 4F";
        QTest::newRow("all off") << false << false << false << false << false << "46 51 48";
        QTest::newRow("1 on") << true << false << false << false << false << "4E 51 48";
        QTest::newRow("counter reset") << false << true << false << true << false << "46 47 48 B3";
        QTest::newRow("board reset") << false << false << true << false << true << "46 51 4F C1";
        QTest::newRow("both resets") << false << false << false << true << true << "46 51 48 B3 C1";
    }
    // All three default commands are sent on every save, in outlet order, whatever changed. Ok
    // then hides the dialog.
    void saveCommandOrder()
    {
        QFETCH(bool, d1);
        QFETCH(bool, d2);
        QFETCH(bool, d3);
        QFETCH(bool, counter);
        QFETCH(bool, board);
        QFETCH(QString, commands);
        plug(d1, d2, d3);
        AdvancedOptionsWindow dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.formUi.cumulativePowerResetCheckBox->setChecked(counter);
        dialog.formUi.resetOndrixCheckBox->setChecked(board);
        // Clears the records so that the queries sent while the dialog was built do not appear in
        // the expected list.
        ondrixsim::clearRecords();
        QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);
        QCOMPARE(apptest::commandsOf(strip), commands);
        QVERIFY(!dialog.isVisible());
    }

    // The boxes are changed in code after the dialog has read the strip. Saving sends their
    // current states, and the simulated firmware stores them: outlet 1's default is cleared and
    // outlet 3's is set.
    void toggledDefaultIsSent()
    {
        plug(true, false, false);
        AdvancedOptionsWindow dialog;
        dialog.formUi.port1DefaultStateCheckBox->setChecked(false);
        dialog.formUi.port3DefaultStateCheckBox->setChecked(true);
        ondrixsim::clearRecords();
        QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);
        QCOMPARE(apptest::commandsOf(strip), QString("46 51 4F"));
        const ondrixsim::StripState st = ondrixsim::state(strip);
        QVERIFY(!st.outletDefault[0] && !st.outletDefault[1] && st.outletDefault[2]);
    }

    // Text that is not a number is stored as 0, and so is "99999999999", which does not fit in an
    // int. Negative numbers are kept as they are. The host is stored as Latin-1, so U+0100, which
    // Latin-1 cannot hold, becomes '?'.
    void saveStoresOptions_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("failures");
        QTest::addColumn<QString>("volts");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QByteArray>("storedHost");
        QTest::addColumn<int>("storedPause");
        QTest::addColumn<int>("storedFailures");
        QTest::addColumn<int>("storedVolts");
        QTest::addColumn<double>("storedPrice");
        QTest::newRow("numbers") << "127.0.0.1"
                                 << "5000"
                                 << "3"
                                 << "230"
                                 << "0.2" << QByteArray("127.0.0.1") << 5000 << 3 << 230 << 0.2;
        QTest::newRow("letters are 0") << "localhost"
                                       << "abc"
                                       << "x1"
                                       << "volts"
                                       << "cheap" << QByteArray("localhost") << 0 << 0 << 0 << 0.0;
        QTest::newRow("empty and out of range") << ""
                                                << ""
                                                << "99999999999"
                                                << "-7"
                                                << "-1.5" << QByteArray() << 0 << 0 << -7 << -1.5;
        QTest::newRow("latin-1 host") << QString::fromUtf8("h\u00e9st\u0100") << "12"
                                      << "-1"
                                      << "0"
                                      << "1e6" << QByteArray("h\xe9st?") << 12 << -1 << 0 << 1e6;
    }
    // An empty host compares equal to the empty expected array whether pingAddress holds an empty
    // string or null.
    void saveStoresOptions()
    {
        QFETCH(QString, host);
        QFETCH(QString, pause);
        QFETCH(QString, failures);
        QFETCH(QString, volts);
        QFETCH(QString, price);
        QFETCH(QByteArray, storedHost);
        QFETCH(int, storedPause);
        QFETCH(int, storedFailures);
        QFETCH(int, storedVolts);
        QFETCH(double, storedPrice);

        // A known status line is set first, so the test can check that saving with both ping boxes
        // unticked neither starts a ping thread nor rewrites the line.
        ReplacePingStatusLine("Ping Succeeded\n");
        AdvancedOptionsWindow dialog;
        dialog.formUi.pingAddress->setText(host);
        dialog.formUi.timeBetweenPingSec->setText(pause);
        dialog.formUi.noOfPingFailures->setText(failures);
        dialog.formUi.voltage->setText(volts);
        dialog.formUi.pricePerUnit->setText(price);
        QTest::mouseClick(dialog.formUi.advancedOptionsSaveButton, Qt::LeftButton);

        QCOMPARE(QByteArray(OndrixWindow::pingAddress), storedHost);
        QCOMPARE(OndrixWindow::timeBetweenPingSec, storedPause);
        QCOMPARE(OndrixWindow::numberOfPingFailures, storedFailures);
        QCOMPARE(OndrixWindow::voltage, storedVolts);
        QCOMPARE(OndrixWindow::pricePerUnit, storedPrice);
        QCOMPARE(OndrixWindow::resetPort1OnPingFail, 0);
        QCOMPARE(OndrixWindow::resetPort2OnPingFail, 0);
        // Both ping boxes unticked and no worker: the line stays.
        QCOMPARE(OndrixWindow::pingThread, pthread_t(0));
        QCOMPARE(pingLine(), QString("Ping Succeeded\n"));

        // A new dialog shows the stored values, which shows that they went into the static options
        // and not only into the old dialog.
        AdvancedOptionsWindow next;
        QCOMPARE(next.formUi.timeBetweenPingSec->text(), QString::number(storedPause));
        QCOMPARE(next.formUi.voltage->text(), QString::number(storedVolts));
    }

    // Cancel discards every edited field and box: no command reaches the strip and no static
    // option changes.
    void cancelStoresNothing()
    {
        AdvancedOptionsWindow dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.formUi.pingAddress->setText("elsewhere");
        dialog.formUi.voltage->setText("230");
        dialog.formUi.port1DefaultStateCheckBox->setChecked(true);
        dialog.formUi.resetOndrixCheckBox->setChecked(true);
        ondrixsim::clearRecords();
        QTest::mouseClick(dialog.formUi.advancedOptionsCancelButton, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(apptest::commandsOf(strip), QString());
        QCOMPARE(QByteArray(OndrixWindow::pingAddress), QByteArray("127.0.0.1"));
        QCOMPARE(OndrixWindow::voltage, 110);

        AdvancedOptionsWindow next;
        QCOMPARE(next.formUi.voltage->text(), QString("110"));
    }

    // Return in a field presses "Cancel", the default button; Escape closes.
    void keysCloseWithoutSaving_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    // The window is activated and the voltage field focused so the key event goes to a field of
    // the active dialog. Closing may happen after keyClick returns, so QTRY_VERIFY keeps polling
    // until the dialog hides or times out.
    void keysCloseWithoutSaving()
    {
        QFETCH(int, key);
        AdvancedOptionsWindow dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        dialog.formUi.voltage->setFocus();
        dialog.formUi.voltage->setText("230");
        ondrixsim::clearRecords();
        QTest::keyClick(dialog.formUi.voltage, Qt::Key(key));
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(OndrixWindow::voltage, 110);
        QCOMPARE(apptest::commandsOf(strip), QString());
    }

    void mainWindowButtonOpensDialog()
    {
        OndrixWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setHost("127.0.0.1");
        QTest::mouseClick(w.formUi.advancedOptionsButton, Qt::LeftButton);
        QVERIFY(advgui != nullptr);
        QVERIFY(advgui->isVisible());
        QCOMPARE(advgui->windowTitle(), QString("Advanced Options"));
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(advgui));
        QCOMPARE(advgui->formUi.pingAddress->text(), QString("127.0.0.1"));
    }
};

// QTEST_MAIN supplies a main() that creates the QApplication these widget tests need. At exit,
// apptest's hidFaultsAtExit still fails the run on any hidapi fault left after the last reset.
QTEST_MAIN(AdvancedOptionsTest)
#include "test_advanced_options.moc"
