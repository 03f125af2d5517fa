/*
 * Winds up a failed run: reports the reasons, then resets the window, closes the port and closes
 * the run files. The window and port steps each have their own try block, so a failure there
 * becomes one more reason and the next step still runs.
 */
#include "device/error_path.h"

#include <exception>

namespace device {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::vector<std::string> runErrorPath(window::Window& window, MSComm& port, RunLog& runLog,
                                      std::ostream& errors, const char* who,
                                      std::vector<std::string> reasons,
                                      window::FieldsAfterRun fields) noexcept {
    auto report = [&](const std::string& reason) {
        try {
            errors << who << ": " << oneLine(reason) << std::endl;
        } catch (...) {
            // An error stream that fails has nowhere left to report to.
        }
    };
    // Reported before it is stored, so a reason that cannot be added to the list has still been
    // written.
    auto keep = [&](std::string reason) {
        report(reason);
        try {
            reasons.push_back(std::move(reason));
        } catch (...) {
        }
    };
    // report(), not keep(): these are in the list already, and adding to it here would upset the
    // loop over it.
    for (const std::string& reason : reasons)
        report(reason);
    try {
        window::showRunOver(window, window::kStatusError, fields);
    } catch (const std::exception& e) {
        keep(std::string("while putting the window back: ") + e.what());
    }
    try {
        if (port.portOpen())
            port.setPortOpen(false);
    } catch (const std::exception& e) {
        keep(std::string("closing the port failed: ") + e.what());
    }
    runLog.closeAll();
    return reasons;
}

} // namespace device
