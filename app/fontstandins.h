/*
 * The forms name the families "Ubuntu" and "Times New Roman", which Debian
 * does not ship. Where one is missing, a packaged family whose widths fit
 * the forms' fixed geometry stands in for it, instead of whatever family
 * font matching would pick (DejaVu Sans, too wide for many of the labels).
 */
#ifndef FONTSTANDINS_H
#define FONTSTANDINS_H

#include <QString>
#include <QVector>

struct FontStandIn {
    QString named;   // as the forms name it
    QString standIn; // used where the named family is not installed
};

// The panel's stand-ins (all from the package fonts-liberation).
QVector<FontStandIn> PanelFontStandIns();

// Makes each stand-in replace its named family where that family is not
// installed; an installed family is used as it is. Call once, after the
// application object exists and before any window is built.
void InstallFontStandIns(const QVector<FontStandIn> &standIns = PanelFontStandIns());

#endif
