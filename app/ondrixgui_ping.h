/*
 * Durations the ping monitor waits for. They keep their real values in the
 * program; only tests shorten them, and only while no worker runs.
 */
#ifndef ONDRIXGUI_PING_H
#define ONDRIXGUI_PING_H

namespace pingtiming {
extern int offTimeMs;     // an outlet stays off this long in a power cycle (2000)
extern int restartWaitMs; // wait for the equipment to restart before the re-ping (120000)
extern int secondMs;      // one second of the pause between attempts (1000)
} // namespace pingtiming

#endif
