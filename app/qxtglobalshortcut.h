/*
 * A system-wide hot key on the X server: the key is grabbed on the root
 * window, so it reaches the program whichever window has the focus, and
 * activated() is emitted once for each press; the presses the keyboard
 * repeats while the key is held are ignored.
 */
#ifndef QXTGLOBALSHORTCUT_H
#define QXTGLOBALSHORTCUT_H

#include <QKeySequence>
#include <QObject>
#include <QVector>

class QxtGlobalShortcut : public QObject
{
    Q_OBJECT

public:
    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    // Gives up the present key and grabs the new one. False when the key
    // cannot be grabbed (unknown key, no X server, or the combination is
    // already held by another client or another hot key of this program);
    // a warning names the sequence then.
    bool setShortcut(const QKeySequence &shortcut);

signals:
    void activated();

private:
    void release();

    QKeySequence key;
    // Key code and modifier mask pairs held by this object, without the
    // lock variants that are grabbed alongside each.
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };
    QVector<Grab> grabs;

    friend class GlobalShortcutFilter;
};

#endif
