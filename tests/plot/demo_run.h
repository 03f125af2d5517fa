#pragma once
// A whole demo run for the command tests, made as a user makes one without hardware: the
// controller simulator's capture of one throttle run on its default flywheel replayed through
// the program's handlers, leaving Temp.dat and save.csv. Then a run folder as the archive keeps
// it, with run.json's label and settings.

#include "support/program_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plottest {

class DemoRun {
public:
    explicit DemoRun(const std::string& tx9) {
        const tx9test::Outcome sim =
            tx9test::runProgram(tx9, m_folder, {"sim", "--capture", "capture.bin"});
        const tx9test::Outcome replay =
            tx9test::runProgram(tx9, m_folder, {"replay", "capture.bin", "--app-dir", "."});
        if (sim.status != 0 || replay.status != 0)
            throw std::runtime_error("cannot make the demo run: " + sim.err + replay.err);
        const auto kept = m_folder.path() / "runs" / "2026-12-23_18-00-00";
        std::filesystem::create_directories(kept);
        std::filesystem::copy_file(m_folder.file("Temp.dat"), kept / "Temp.dat");
        std::filesystem::copy_file(m_folder.file("save.csv"), kept / "save.csv");
        tx9test::writeFile(kept / "run.json", R"({
  "format": 1,
  "program": "kavra-tx9-data",
  "version": "2.0.0",
  "start": "2026-12-23T18:00:00+00:00",
  "stop": "2026-12-23T18:00:41+00:00",
  "port": 3,
  "device": "/dev/pts/3",
  "line_settings": "115200,N,8,1",
  "settings": {"radius": "50", "weight": "500", "neutral": "1500", "full": "2000", "interval": "20"},
  "records": 0,
  "status": "Now Ready",
  "label": "demo pull",
  "notes": ""
}
)");
        m_runFolder = kept.string();
    }

    const tx9test::TempFolder& folder() const { return m_folder; }
    std::string runLog() const { return m_folder.file("Temp.dat"); }
    std::string report() const { return m_folder.file("save.csv"); }
    const std::string& runFolder() const { return m_runFolder; }

private:
    tx9test::TempFolder m_folder;
    std::string m_runFolder;
};

// The demo run's report with the run time of line `line` (1-based) made no number.
inline void writeReportWithBadTime(const DemoRun& demo, const std::string& path, int line) {
    std::string report = tx9test::readFile(demo.report());
    std::size_t at = 0;
    for (int l = 1; l < line; ++l)
        at = report.find("\r\n", at) + 2;
    report.replace(at, report.find(',', at) - at, "1x.5");
    tx9test::writeFile(path, report);
}

// A suite of command tests over one demo run, made once for the suite (recording it takes a
// while), each test in a fresh folder of its own. Program is the tx9 the run is made with.
template <const char* Program> class DemoRunSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = new DemoRun(Program); }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }
    static inline DemoRun* s_demo = nullptr;
    tx9test::TempFolder m_folder;
};

} // namespace plottest
