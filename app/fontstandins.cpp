#include "fontstandins.h"

#include <QFont>
#include <QFontDatabase>

QVector<FontStandIn> PanelFontStandIns()
{
    // Chosen by width: Liberation Sans Narrow leaves every text of every
    // form inside its widget, with a few pixels to spare at 96 DPI; the
    // wider Liberation Sans, Arimo or DejaVu Sans cut labels in the dialogs.
    // Liberation Serif has the widths of "Times New Roman".
    return {
        {"Ubuntu", "Liberation Sans Narrow"},
        {"Times New Roman", "Liberation Serif"},
    };
}

void InstallFontStandIns(const QVector<FontStandIn> &standIns)
{
    const QFontDatabase fonts;
    for (const FontStandIn &s : standIns) {
        if (!fonts.hasFamily(s.named))
            QFont::insertSubstitution(s.named, s.standIn);
    }
}
