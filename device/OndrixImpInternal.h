/*
 * Library state and helpers of OndrixImp, for the library itself and for
 * white-box tests. Applications use OndrixImp.h only.
 */
#ifndef ONDRIX_IMP_INTERNAL_H
#define ONDRIX_IMP_INTERNAL_H

#include "OndrixImp.h"

#include <hidapi/hidapi.h>

#ifdef __cplusplus
#include <mutex>
extern std::mutex LibraryLock;
extern "C" {
#endif

enum { DeviceVendorId = 0x04D8, DeviceProductId = 0x003F };
enum { MaxAttachedDevices = 4, ReportLength = 65 };

extern hid_device *AttachedDeviceHandles[MaxAttachedDevices];
extern int AttachedDeviceCount;
extern int AttachedState;
extern int CurrentDevice;
extern unsigned char OUTBuffer[ReportLength];
extern unsigned char INBuffer[ReportLength];

/* Run only under the hold of LibraryLock. */
int WriteData(int frameLength);
int USBRead(void);
int CheckOndrixConnected(void);

#ifdef __cplusplus
}
#endif

#endif
