/*
 * Command set of the Ondrix USB power strip.
 *
 * Plain C functions over hidapi. Every function returns an int; -1
 * (NotAttached) means no usable strip. All functions are serialised by one
 * library-wide lock, so they may be called from several threads.
 */
#ifndef ONDRIX_IMP_H
#define ONDRIX_IMP_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    NotAttached = -1,

    PortUnchanged = -1,
    PortOff = 0,
    PortOn = 1,
    PortSelect = 1,

    WatchdogStopped = 0,
    WatchdogRunning = 1,

    VarnelModel = 1,
    Quillet_Model = 2,
    TorvikModel = 3,
    BriselModel = 4
};

/* Opening, selection, presence */
int InitOndrix(int *status);
int CheckStatusOndrix(void);
int SetCurrentOndrix(int index);
int CloseOndrix(void);

/* Outlets */
int SetPortOndrix(int port1, int port2, int port3);
int SetDefaultStateOndrix(int port1, int port2, int port3);
int ReadPortStateOndrix(int *port1, int *port2, int *port3);
int ReadDefaultPortStateOndrix(int *port1, int *port2, int *port3);

/* Watchdog */
int SendHeartBeatOndrix(void);
int StartWatchdogTimerOndrix(int monitorInterval, int heartbeatMisses, int resetTime);
int StopWatchdogTimerOndrix(void);
int GetWatchdogStatusOndrix(void);
int PowerCycleOndrix(int value);

/* Measurement and board */
int ReadCurrentOndrix(int *current);
int ReadCurrentCumOndrix(int *counter);
int ResetCurrentCounterOndrix(void);
int SetOverloadOndrix(int limit);
int GetOverloadOndrix(void);
int SetCurrentSensRatioOndrix(int ratio);
int ResetBoard(void);
int SetCurrentOffset(void);
int GetFirmwareVersionOndrix(void);
int GetModelOndrix(void);

/* Digital I/O: seven ints, lines 0 to 6 */
int SetIODirectionOndrix(const int *directions);
int SetOutputStateOndrix(const int *outputs);
int GetInputStateOndrix(int *inputs);
int GenerateClockOndrix(int a, int b, int c);
int GetOutputStateOndrix(int *outputs);
int SetInputTriggerOndrix(int value);

#ifdef __cplusplus
}
#endif

#endif
