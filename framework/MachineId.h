// The machine identifier carried in several requests (from the network adapters' hardware
// addresses, else a random identifier kept in the platform file) and the platform's paths
// that the platform file leads to.
#pragma once

#include "platform/ui/mfc.h"

// Writes a zero-terminated identifier of at most 31 characters into out (32 bytes).
void GetMachineId(char* out);
// Appends the hardware address of every Ethernet adapter to out (128 zero-filled bytes); the
// number of adapters found, -1 when the adapter list cannot be read.
int ReadMacAddresses(BYTE* out);
// "%s\\nirk.ini" on the system directory.
CString GetPlatformFilePath();
// "ExePath" of [SYSTEM] of the platform file: the hall program.
CString GetPlatformExePath();
// Drive and directory of the hall program, with a trailing backslash.
CString GetPlatformDir();
// "%sShare\\advert\\domain.dat" on the platform directory.
CString GetAdvertDomainFile();
// "%sShare\\Image\\face\\" on the platform directory.
CString GetFaceDir();
