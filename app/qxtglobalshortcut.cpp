#include "qxtglobalshortcut.h"

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent) : QObject(parent) {}
QxtGlobalShortcut::~QxtGlobalShortcut() {}
QKeySequence QxtGlobalShortcut::shortcut() const
{
    return key;
}
bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    key = shortcut;
    return false;
}
