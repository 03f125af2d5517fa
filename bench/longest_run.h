#pragma once
// The longest run the controller can time: run times up to about 11,100 s at the default 20 ms
// interval, 555,008 records, on a 75.5 mm, 1234.5 g flywheel. The benchmarks of the export and
// of the picture, and the side-by-side measure of a script, all stand on these same files.

#include "numbers/decimal.h"
#include "run/report_export.h"
#include "run/run_archive.h"
#include "run/run_files.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace benchrun {

inline constexpr long kLongestRunRecords = 555008;

// The settings frame's values of the longest run, in the window's fields 4 to 7.
inline window::HeadlessWindow longestRunWindow() {
    window::HeadlessWindow window;
    window.setFieldText(window::kFieldRadius, "75.5");
    window.setFieldText(window::kFieldWeight, "1234.5");
    window.setFieldText(window::kFieldNeutral, "1100");
    window.setFieldText(window::kFieldFull, "1900");
    return window;
}

// The same as a kept run's settings, the interval (the controller's default) with them.
inline run::RunSettings longestRunSettings() {
    return {"75.5", "1234.5", "1100", "1900", "20"};
}

// Writes the run log Temp.dat into `folder`: about 12 V sagging under load, 0 to 60 A, the speed
// climbing and falling in steps of 100 RPM between 0 and 35,000, as a motor on the flywheel does
// through its throttle sweeps.
inline void writeLongestRunLog(const std::string& folder) {
    using numbers::Decimal;
    using numbers::Real;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> wobble(-3, 3);
    run::RunFiles files(folder);
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    int rpmHundreds = 0;
    int direction = 1;
    for (long i = 0; i < kLongestRunRecords; ++i) {
        const long ticks = 2 * (i + 1);
        if (i % 3 == 0) {
            rpmHundreds += direction * (1 + (wobble(random) + 3) % 3);
            if (rpmHundreds >= 350) {
                rpmHundreds = 350;
                direction = -1;
            } else if (rpmHundreds <= 0) {
                rpmHundreds = 0;
                direction = 1;
            }
        }
        const int deciamps = std::clamp(rpmHundreds * 600 / 350 + wobble(random), 0, 600);
        const int centivolts = 1260 - deciamps + wobble(random);
        files.append({Real(static_cast<double>(ticks) / 100.0),
                      Decimal::fromParts(false, static_cast<numbers::Uint128>(centivolts), 2),
                      Decimal::fromParts(false, static_cast<numbers::Uint128>(deciamps), 1),
                      Decimal::fromInteger(std::int64_t(rpmHundreds) * 100)});
        if (i % 1000 == 0)
            files.flush();
    }
    files.runLogWriter().close();
}

// Writes the run report save.csv beside the run log, as Stop does.
inline void writeLongestRunReport(const std::string& folder) {
    const window::HeadlessWindow window = longestRunWindow();
    run::RunFiles files(folder);
    run::exportReport(window, files);
}

// A scratch folder holding the longest run's Temp.dat and save.csv, written once for the whole
// benchmark program at its first use and removed at its end.
class LongestRunFolder {
public:
    LongestRunFolder() {
        writeLongestRunLog(m_folder.str());
        writeLongestRunReport(m_folder.str());
    }
    const std::filesystem::path& folder() const { return m_folder.path(); }
    std::string file(const char* name) const { return m_folder.file(name); }

private:
    tx9test::TempFolder m_folder;
};

inline const LongestRunFolder& longestRunFolder() {
    static const LongestRunFolder run;
    return run;
}

} // namespace benchrun
