/*
 * Tray icon with its menu, the window's pictures, and the two system-wide hot
 * keys that toggle outlets 1 and 2 while the window is hidden.
 *
 * Minimize hides the window into the tray. With no tray there would be no
 * way back to a hidden window, so it is minimised to the task bar instead;
 * a close still hides it, so that the program ends with its last window.
 */
#include "ondrixgui.h"

#include "qxtglobalshortcut.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QtDebug>

namespace {
// Minimize is offered while the window is on the screen, Restore while it is
// hidden, minimised or maximized.
void followWindow(OndrixWindow *window, bool visible)
{
    // The toolkit can show or hide the window while the form is being built,
    // before the tray actions exist.
    if (window->minimizeAction == nullptr || window->restoreAction == nullptr)
        return;
    const bool minimized = window->isMinimized();
    window->minimizeAction->setEnabled(visible && !minimized);
    window->restoreAction->setEnabled(!visible || minimized || window->isMaximized());
}

// Keeps the menu in step when the window is minimised or restored from
// outside the program (task bar, window manager).
class WindowStateFollower : public QObject
{
public:
    explicit WindowStateFollower(OndrixWindow *window) : QObject(window), window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::WindowStateChange)
            followWindow(window, window->isVisible());
        return false;
    }

private:
    OndrixWindow *window;
};
} // namespace

void OndrixWindow::initSystemTray()
{
    createActions();
    createTrayIcon();
    setIcon();
    sysTrayIcon->setVisible(true);
    installEventFilter(new WindowStateFollower(this));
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
    if (!visible && isVisible() && !QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    followWindow(this, visible);
    QMainWindow::setVisible(visible);
}

void OndrixWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Hidden here, past the minimise above, the window no longer counts as
    // visible when the toolkit looks for the last window to quit with.
    if (event->isAccepted() && isVisible()) {
        followWindow(this, false);
        QMainWindow::setVisible(false);
    }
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
