/*
 * Whether every text of a window fits the width its form gives it, with the
 * fonts the program resolves on this machine. Shared by the fit test at the
 * usual and at a doubled screen density.
 */
#ifndef TEXTFIT_H
#define TEXTFIT_H

#include "advancedoptionsgui.h"
#include "digitaliooptionsgui.h"
#include "ondrixgui.h"
#include "scheduledonoffgui.h"
#include "watchdogoptionsgui.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>
#include <QVector>
#include <QtMath>

#include <memory>

namespace textfit {

// One text of one widget: the width it needs and the width the form gives.
struct Fit {
    QString widget; // window/objectName
    QString kind;
    QString text;
    QString family; // the family that really draws it
    int needed;
    int given;
    bool fits() const { return needed <= given; }
};

// A QLineEdit keeps 2 pixels free on either side of its text inside the
// style's frame, and one more column for the cursor.
const int LineEditInnerMargin = 2;

// Width a push button needs for its text: the text, the style's button
// margin and frame, and the default-button ring of dialog buttons. The
// style's sizeHint also applies a minimum width, which says nothing about
// whether the text is cut.
inline int pushButtonNeed(const QPushButton *b, const QString &text)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    if (b->autoDefault() || b->isDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QStyle *s = b->style();
    int w = b->fontMetrics().size(Qt::TextShowMnemonic, text).width() +
            s->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) +
            2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    if (opt.features & QStyleOptionButton::AutoDefaultButton)
        w += 2 * s->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, b);
    return w;
}

// Width a line edit needs to show its whole text without scrolling: the
// text, the cursor, the edit's own margins and what the style's frame takes.
inline int lineEditNeed(const QLineEdit *e, const QString &text)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (e->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    const int chrome = e->width() - contents.width() + m.left() + m.right() + 2 * LineEditInnerMargin;
    return e->fontMetrics().horizontalAdvance(text) + 1 + chrome;
}

// The text a widget shows and the width it needs for it; false for widgets
// that show no text of their own or whose text the user edits.
inline bool measureWidget(QWidget *w, QString *kind, QString *text, int *needed)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty())
            return false;
        *kind = "label";
        *text = l->text();
        *needed = l->sizeHint().width();
    } else if (auto *b = qobject_cast<QPushButton *>(w)) {
        *kind = "push button";
        *text = b->text();
        *needed = pushButtonNeed(b, b->text());
    } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        *kind = qobject_cast<QCheckBox *>(w) ? "check box" : "radio button";
        *text = static_cast<QAbstractButton *>(w)->text();
        *needed = w->sizeHint().width();
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return false;
        // Without a layout the minimum size is the title's: its advance
        // plus the style's title margins.
        *kind = "group box title";
        *text = g->title();
        *needed = g->minimumSizeHint().width();
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // The edits inside spin boxes are measured with their spin box.
        if (!e->isReadOnly() || qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            return false;
        *kind = "read-only line edit";
        *text = e->text();
        *needed = lineEditNeed(e, e->text());
    } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) {
        // Room for its longest value, its buttons and its frame.
        *kind = "spin box";
        *text = sb->text();
        *needed = sb->sizeHint().width();
    } else {
        return false;
    }
    return true;
}

inline QString widgetName(const QWidget *root, const QWidget *w)
{
    return root->objectName() + "/" + w->objectName();
}

inline Fit fitOf(const QWidget *root, QWidget *w, const QString &kind, const QString &text, int needed)
{
    return Fit{widgetName(root, w), kind, text, QFontInfo(w->font()).family(), needed, w->width()};
}

// One line of a read-only text box, such as a status line: it must not wrap,
// even with the vertical scroll bar that more lines than fit bring.
inline Fit textBoxLineFit(const QWidget *root, QTextEdit *box, const QString &line)
{
    const int frame = 2 * box->frameWidth();
    const int scrollBar = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    const int margins = 2 * qCeil(box->document()->documentMargin());
    const int needed = box->fontMetrics().horizontalAdvance(line) + margins + 1;
    return Fit{widgetName(root, box),           "text box line", line,
               QFontInfo(box->font()).family(), needed,          box->width() - frame - scrollBar};
}

// Every text of the window and its children, in creation order. Labels named
// in runTimeTexts are measured with each of those texts as well, and keep
// their own text afterwards; text boxes named there, with each as a line.
inline QVector<Fit> measureWindow(QWidget *root, const QHash<QString, QStringList> &runTimeTexts = {})
{
    QVector<Fit> fits;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        QString kind, text;
        int needed = 0;
        if (measureWidget(w, &kind, &text, &needed))
            fits << fitOf(root, w, kind, text, needed);
        auto *label = qobject_cast<QLabel *>(w);
        if (!label)
            continue;
        const QString own = label->text();
        for (const QString &t : runTimeTexts.value(w->objectName())) {
            label->setText(t);
            fits << fitOf(root, w, "label at run time", t, label->sizeHint().width());
        }
        label->setText(own);
    }
    for (QTextEdit *box : root->findChildren<QTextEdit *>())
        for (const QString &line : runTimeTexts.value(box->objectName()))
            fits << textBoxLineFit(root, box, line);
    return fits;
}

// Consumption lines: one as in normal use (a few hundred milliamperes, some
// kilowatt-hours, a small cost) and one with every field at its full width.
const char *const ConsumptionLines[] = {"[Power: 523 ma] [Total: Kwh(units):   6.60   Cost:  0.01]",
                                        "[Power:9999 ma] [Total: Kwh(units):9999.99   Cost:999.99]"};

// Texts the program writes into labels after the forms are built.
inline QHash<QString, QStringList> runTimeTexts()
{
    return {
        {"powerConsumedLbl", {ConsumptionLines[0], ConsumptionLines[1]}},
        {"heartBeatFrequencyMsg", {"Should Be At Most 2147483"}},
        // Every status line of fixed text, the longest count among them.
        {"statusMsgBox",
         {"Ondrix Connected", "Ondrix Not Connected", "Ondrix Found, Cannot Be Opened", "WatchDog Started",
          "WatchDog Stopped", "Sending Heartbeat Count : 2147483647", "Ping Failed, Resetting Port 1",
          "Ping Failed, Resetting Port 2", "Ping : Waiting For The Device To Restart", "Ping Succeeded",
          "Re-Ping Failed, Ping Stopped", "Ping Stopped"}},
    };
}

// The panel's five windows, each built as the program builds it.
const char *const Forms[] = {"OndrixWindow", "AdvancedOptionsWindow", "WatchDogOptionsWindow",
                             "DigitalIOOptionsWindow", "ScheduledOnOffWindow"};

inline std::unique_ptr<QWidget> buildForm(const QString &form)
{
    if (form == "OndrixWindow")
        return std::make_unique<OndrixWindow>();
    if (form == "AdvancedOptionsWindow")
        return std::make_unique<AdvancedOptionsWindow>();
    if (form == "WatchDogOptionsWindow")
        return std::make_unique<WatchDogOptionsWindow>();
    if (form == "DigitalIOOptionsWindow")
        return std::make_unique<DigitalIOOptionsWindow>();
    if (form == "ScheduledOnOffWindow")
        return std::make_unique<ScheduledOnOffWindow>();
    return nullptr;
}

inline QString describe(const Fit &f)
{
    return QString("%1 (%2, %3): \"%4\" needs %5 px, has %6 px")
        .arg(f.widget, f.kind, f.family, f.text)
        .arg(f.needed)
        .arg(f.given);
}

} // namespace textfit

#endif
