#pragma once

#include "app/platform.h"

#include <string>

namespace app {

// The serial-port component files that the companion files stand in for: RCS.dat is copied as
// MSCOMM32.OCX and RTA.dat as MScomctl.OCX into the system folder of every drive C: to Y: that
// has one and lacks them. A and B (floppy drives) and Z are never looked at.
inline constexpr char kFirstDrive = 'C';
inline constexpr char kLastDrive = 'Y';

// The system folder of a drive letter: "C:\WINDOWS\system32".
std::string systemFolderOf(char driveLetter);

// For each drive letter from C to Y: when its system folder exists, copies each companion file
// from the application folder whose component file is missing there, each independently of the
// other. An existing target is never overwritten, whatever it holds. A refused copy throws (the
// copies made before it stay); start-up does not trap it.
void provisionComponents(Platform& platform, const std::string& rcsPath,
                         const std::string& rtaPath);

} // namespace app
