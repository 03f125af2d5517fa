/*
 * Copies the two companion files into the Windows system folders that lack them, going through the
 * platform for each test and copy, so that a repeated start leaves existing files alone.
 */
#include "app/provisioning.h"

namespace app {

std::string systemFolderOf(char driveLetter) {
    return std::string(1, driveLetter) + ":\\WINDOWS\\system32";
}

void provisionComponents(Platform& platform, const std::string& rcsPath,
                         const std::string& rtaPath) {
    for (char letter = kFirstDrive; letter <= kLastDrive; ++letter) {
        const std::string folder = systemFolderOf(letter);
        // A missing system folder is passed over, not created.
        if (!platform.folderExists(folder))
            continue;
        const std::string mscomm = folder + "\\MSCOMM32.OCX";
        if (!platform.fileExists(mscomm))
            platform.copyFile(rcsPath, mscomm);
        const std::string mscomctl = folder + "\\MScomctl.OCX";
        if (!platform.fileExists(mscomctl))
            platform.copyFile(rtaPath, mscomctl);
    }
}

} // namespace app
