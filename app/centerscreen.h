/*
 * Fixes a window at its form size and centres it on the whole virtual
 * desktop, as every window of the panel does when it is built.
 */
#ifndef CENTERSCREEN_H
#define CENTERSCREEN_H

#include <QApplication>
#include <QDesktopWidget>
#include <QWidget>

inline void CenterOnDesktop(QWidget *window, bool closeButtonOnly)
{
    const int w = window->width();
    const int h = window->height();
    const QRect desktop = QApplication::desktop()->geometry();
    if (closeButtonOnly)
        window->setWindowFlags(Qt::WindowCloseButtonHint);
    window->setFixedSize(w, h);
    // Integer division truncates toward zero, also on desktops smaller than the window.
    window->move((desktop.width() - w) / 2, (desktop.height() - h) / 2);
}

#endif
