// Every text of every window fits the width its form gives it, with the
// families the program really draws with on this machine (the stand-ins
// where "Ubuntu" or "Times New Roman" is missing), at 96 DPI and, with the
// window scaled by two, at 192 DPI.
// ctest-dpis: 96 192
#include "apptest.h"
#include "panelsetup.h"
#include "textfit.h"

#include <QFontDatabase>
#include <QtTest>

class TextFitTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { apptest::resetBus(); }

    void screenScalesByWholeSteps()
    {
        QCOMPARE(qApp->devicePixelRatio(), qreal(panelsetup::expectedScale()));
        // The window keeps its form size in its own units and covers that
        // many device pixels times the scale on the screen.
        OndrixWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(331, 485));
        QCOMPARE(panelsetup::xWindowSize(w.winId()), QSize(331, 485) * panelsetup::expectedScale());
    }

    void missingFamiliesAreStoodInFor()
    {
        const QFontDatabase fonts;
        for (const FontStandIn &s : PanelFontStandIns()) {
            const QString drawn = QFontInfo(QFont(s.named, 9)).family();
            const QString expected = fonts.hasFamily(s.named) ? s.named : s.standIn;
            QVERIFY2(drawn == expected,
                     qPrintable(QString("\"%1\" is drawn in \"%2\", not \"%3\" (is the package "
                                        "fonts-liberation installed?)")
                                    .arg(s.named, drawn, expected)));
        }
    }

    void installedFamiliesAreUsedAsTheyAre()
    {
        // Some listed names carry a foundry ("Name [foundry]") and are no
        // family name a form could give; take the first plain one.
        const QFontDatabase fonts;
        QString installed;
        for (const QString &family : fonts.families()) {
            if (fonts.hasFamily(family)) {
                installed = family;
                break;
            }
        }
        QVERIFY(!installed.isEmpty());
        const QString missing = "No Such Family Anywhere";
        InstallFontStandIns({{installed, "Liberation Serif"}, {missing, "Liberation Serif"}});
        const QStringList forInstalled = QFont::substitutes(installed);
        const QStringList forMissing = QFont::substitutes(missing);
        QFont::removeSubstitutions(missing);
        QVERIFY(forInstalled.isEmpty());
        QCOMPARE(forMissing.join(',').toLower(), QString("liberation serif")); // kept in lower case
    }

    void everyTextFits_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *form : textfit::Forms)
            QTest::newRow(form) << QString(form);
    }

    void everyTextFits()
    {
        QFETCH(QString, form);
        const std::unique_ptr<QWidget> window = textfit::buildForm(form);
        QVERIFY(window);
        const QVector<textfit::Fit> fits = textfit::measureWindow(window.get(), textfit::runTimeTexts());
        QStringList tooNarrow;
        for (const textfit::Fit &f : fits) {
            qDebug("%s", qPrintable(textfit::describe(f)));
            if (!f.fits())
                tooNarrow << textfit::describe(f);
        }
        qInfo("%s at scale %g: %d texts, %d too narrow", qPrintable(form), qApp->devicePixelRatio(),
              int(fits.size()), int(tooNarrow.size()));
        QVERIFY2(tooNarrow.isEmpty(), qPrintable("too narrow:\n  " + tooNarrow.join("\n  ")));
    }

    // The measures agree with what the toolkit does: a push button's need
    // is its size hint wherever the style's minimum width plays no part, and
    // a read-only line edit exactly as wide as its need shows its whole
    // text, one pixel narrower it scrolls.
    void measuresMatchTheToolkit()
    {
        QDialog dialog;
        QPushButton button("Set On-Off Mode For Selected Outlets, and more", &dialog);
        QCOMPARE(textfit::pushButtonNeed(&button, button.text()), button.sizeHint().width());

        QLineEdit edit;
        edit.setReadOnly(true);
        edit.setText("Computer Controlled Power Strip               ondrix.example");
        edit.resize(800, 20);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const auto cursorX = [&edit] {
            edit.grab(); // the scroll position is worked out when painting
            return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        };
        const int unscrolled = cursorX();
        const int need = textfit::lineEditNeed(&edit, edit.text());
        edit.resize(need, 20);
        QCOMPARE(cursorX(), unscrolled);
        edit.resize(need - 1, 20);
        QVERIFY(cursorX() < unscrolled);
    }
};

PANEL_TEST_MAIN(TextFitTest)
#include "test_textfit.moc"
