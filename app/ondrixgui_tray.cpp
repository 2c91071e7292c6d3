/*
 * Tray icon with its menu, the window's pictures, and the two system-wide hot
 * keys that toggle outlets 1 and 2 while the window is hidden.
 */
#include "ondrixgui.h"

#include "qxtglobalshortcut.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QtDebug>

void OndrixWindow::initSystemTray()
{
    createActions();
    createTrayIcon();
    setIcon();
    sysTrayIcon->setVisible(true);
}

void OndrixWindow::createActions()
{
    minimizeAction = new QAction(tr("Mi&nimize"), this);
    connect(minimizeAction, SIGNAL(triggered()), this, SLOT(hide()));
    restoreAction = new QAction(tr("&Restore"), this);
    connect(restoreAction, SIGNAL(triggered()), this, SLOT(showNormal()));
    quitAction = new QAction(tr("&Quit"), this);
    connect(quitAction, SIGNAL(triggered()), qApp, SLOT(quit()));
}

void OndrixWindow::createTrayIcon()
{
    trayIconMenu = new QMenu(this);
    trayIconMenu->addAction(minimizeAction);
    trayIconMenu->addAction(restoreAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(quitAction);
    sysTrayIcon = new QSystemTrayIcon(this);
    sysTrayIcon->setContextMenu(trayIconMenu);
}

void OndrixWindow::setIcon()
{
    formUi.bannerLbl->setPixmap(QPixmap(":/images/ondrixbanner.png"));
    // Without a tray the icon is still made and shown, so it appears as soon
    // as a tray turns up.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qDebug("System Tray not available");
    const QIcon icon(":/images/ondrixico.png");
    sysTrayIcon->setIcon(icon);
    setWindowIcon(icon);
    sysTrayIcon->setToolTip("Ondrix");
}

void OndrixWindow::setVisible(bool visible)
{
    // The toolkit can show or hide the window while the form is being built,
    // before the tray actions exist.
    if (minimizeAction != nullptr)
        minimizeAction->setEnabled(visible);
    if (restoreAction != nullptr)
        restoreAction->setEnabled(isMaximized() || !visible);
    QMainWindow::setVisible(visible);
}

void OndrixWindow::setGlobalShortCuts()
{
    // A key another program already holds only costs that hot key; the
    // check box still switches the outlet.
    QxtGlobalShortcut *port1 = new QxtGlobalShortcut(this);
    connect(port1, SIGNAL(activated()), this, SLOT(port1CheckBoxShortCut()));
    port1->setShortcut(QKeySequence("Ctrl+Shift+P"));

    QxtGlobalShortcut *port2 = new QxtGlobalShortcut(this);
    connect(port2, SIGNAL(activated()), this, SLOT(port2CheckBoxShortCut()));
    port2->setShortcut(QKeySequence("Ctrl+Shift+A"));
}

namespace {
// Flips a two-state box; its stateChanged signal then switches the outlet.
void toggle(QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Unchecked: box->setCheckState(Qt::Checked); break;
    case Qt::Checked: box->setCheckState(Qt::Unchecked); break;
    default: break;
    }
}
} // namespace

void OndrixWindow::port1CheckBoxShortCut()
{
    toggle(formUi.port1CheckBox);
}

void OndrixWindow::port2CheckBoxShortCut()
{
    toggle(formUi.port2CheckBox);
}
