/*
 * Main window of the control panel: outlet switches, status box, consumption
 * line, presence polling with model layout, tray icon and hot keys, the ping
 * monitor and the watchdog heartbeat.
 *
 * Its behaviour is spread over several sources by concern:
 *   ondrixgui.cpp           start-up, outlet switches, dialogs, shutdown
 *   ondrixgui_presence.cpp  presence polling and model layout
 *   ondrixgui_status.cpp    status box and consumption line
 *   ondrixgui_tray.cpp      tray icon, tray menu and global hot keys
 *   ondrixgui_ping.cpp      ping monitor worker
 *   ondrixgui_watchdog.cpp  watchdog heartbeat
 */
#ifndef ONDRIXGUI_H
#define ONDRIXGUI_H

#include "ui_ondrixwindow.h"

#include <QByteArray>
#include <QMainWindow>
#include <QSystemTrayIcon>

#include <atomic>
#include <mutex>
#include <pthread.h>

class QAction;
class QCloseEvent;
class QMenu;
class QTimer;
class AdvancedOptionsWindow;
class ScheduledOnOffWindow;
class WatchDogOptionsWindow;
class DigitalIOOptionsWindow;

class OndrixWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit OndrixWindow(QMainWindow *parent = nullptr);
    ~OndrixWindow() override;

    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent *event) override;

    // Watchdog options (edited by the Watchdog Options dialog).
    int heartbeatFrequencySec;
    int monitorInterval;
    int heartbeatMissCount;
    int watchdogResetTime;
    int heartbeatCount;
    int watchdogEnabled;
    // Last presence answer acted on: 1 connected, 0 not.
    int connectedState;
    // The model the open strip answered at the last layout; NotAttached when
    // the library holds no strip open. Connected but not open means the
    // strip is on the bus and the open failed: it is tried again every poll.
    int stripModel;
    bool stripOpen() const { return stripModel >= 0; }
    // True while the panel itself sets the outlet boxes (read-back, model
    // layout); false for the user's own clicks and hot keys.
    bool boxesSetByPanel;

    QSystemTrayIcon *sysTrayIcon;
    QMenu *trayIconMenu;
    QAction *minimizeAction;
    QAction *restoreAction;
    QAction *quitAction;

    Ui_OndrixWindow formUi;

    // Ping, voltage and price options, for this run only.
    static int resetPort1OnPingFail; // check state: 0 unticked, 2 ticked
    static int resetPort2OnPingFail;
    static char *pingAddress; // heap text owned by the class
    static int timeBetweenPingSec;
    static int numberOfPingFailures;
    static int voltage;
    static double pricePerUnit;
    static pthread_t pingThread; // 0 when no worker is recorded

    // The four status lines, joined in this order into the status box.
    static const char *ondrixStatusStr;
    static const char *watchDogStatusStr;
    static char *watchDogCounterStr; // 100-character buffer
    static char *pingStatusStr;      // guarded by pingStatusLock
    static std::mutex pingStatusLock;

    static void pingToHost();
    static void *pingHost(void *options);
    static void stopPingIfRunning();

    // Start-up, dialogs and shutdown.
    void setVisibility();
    void initOndrix();
    void setDefaultCurrentAndPriceParameters();
    void centerScreen();
    void closeSubWindowsIfOpen();
    void resetPortsToDefaultState();
    void userSwitchedOutlet(int outlet, int state);
    // Stops the ping worker, puts every outlet back to its default and
    // closes the strip; run once as the program ends, however it ends.
    void shutDownStrip();

    // Presence polling and model layout.
    void checkOndrixConnected();
    int initOndrixConnected();
    void checkOndrixConnectivity();
    void setStatusOndrixConnected(int connected);
    void setMainWindowSettingsAccordingToModel();
    bool readBackOpenedStrip();
    void retryOpeningStrip();
    void finishConnectionChange();
    void noteStripCannotOpen();
    void noteRunningAtLoss();
    void resumeRunningAtLoss();

    // Status box and consumption line.
    void getOndrixCurrentConsumption();
    void ondrixStatusMessages();

    // Tray icon and hot keys.
    void initSystemTray();
    void createActions();
    void createTrayIcon();
    void setIcon();
    void setGlobalShortCuts();

    // Watchdog heartbeat.
    void startWatchDog();
    void stopWatchDogIfMonitoring();
    void setDefaultWatchDogOptions();

private slots:
    void port1CheckBoxToggled(int state);
    void port2CheckBoxToggled(int state);
    void port3CheckBoxToggled(int state);
    void port1CheckBoxShortCut();
    void port2CheckBoxShortCut();
    void showAdvancedOptionsWindow();
    void checkForDeviceConnection();
    void checkForCurrentConsumption();
    void startMonitoringWatchDog();
    void showScheduledOnOffWindow();
    void showWatchDogOptions();
    void showDigitalIOOptions();
    void dispStatusMessages();
};

// File-level globals of the main window's source.
extern AdvancedOptionsWindow *advgui;
extern ScheduledOnOffWindow *schdgui;
extern WatchDogOptionsWindow *wdgui;
extern DigitalIOOptionsWindow *diogui;
extern QTimer *connectivityTimer;
extern QTimer *powerUsageTimer;
extern QTimer *statusMessgaesTimer;
extern QTimer *watchDogTimer;
extern std::atomic<int> runThread; // the ping worker's stop flag

// Replaces pingAddress with a copy of host, releasing the text it held.
void ReplacePingAddress(const QByteArray &host);

// Replaces the whole ping status line with a copy of text, under
// pingStatusLock, releasing the text it replaces.
void ReplacePingStatusLine(const char *text);

// Passes a device command's result through. A -1 from a write or a read to
// the open strip means its handle is dead (the strip was pulled out, or
// reset, and may already be back); the next presence poll then handles it
// as an unplug, and the poll after reopens it. Any thread may call it.
int WatchStripResult(int result);
extern std::atomic<bool> stripLost;

// What the user had running when the open strip was lost. When a strip of
// the same model is opened again, the heartbeat and the ping monitor are
// started again as the user's own save would start them.
struct RunningAtLoss {
    bool pending = false; // a loss is recorded and no strip has been opened since
    int model = 0;        // the model of the strip that was lost
    bool heartbeat = false;
    bool pingMonitor = false;
};
extern RunningAtLoss runningAtLoss;

// True while a ping monitor worker runs and has not ended by itself (empty
// host, failed re-ping). GUI thread only.
bool PingMonitorRunning();

// Starts the ping monitor again after a loss, as pingToHost() does; when
// the loss stopped the last worker in the middle of a failure (its power
// cycle made, the re-ping not yet judged), the new one carries on with the
// restart wait and the re-ping instead of counting failures afresh.
// GUI thread only.
void ResumePingMonitor();

// Outlets (bit 0 for outlet 1) whose power cycle lost its "on" command to a
// strip that was gone after the "off" went out. Set by the ping worker;
// cleared once the "on" goes out, when a strip of another model is opened,
// and when the user switches that outlet off.
extern std::atomic<int> outletsOwedOn;

// Right after an open, before the read-back: when an outlet is owed, asks
// the strip its model and switches the owed outlets on if it is the model
// that was lost; another model gets nothing and is owed nothing. A failed
// "on" keeps the outlets owed and counts as a loss. False when the strip
// did not answer as an open strip (nothing owed is touched). GUI thread only.
bool CompleteOwedPowerCycles();

#endif
