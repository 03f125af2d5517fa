// A simulated run through the program's own receiving side: the headless window and its run
// station over a memory backend (the receive handler, run control and the report export), as
// `tx9 replay` puts them together.
#include "accepted_frames.h"
#include "collected_run.h"
#include "device/memory_backend.h"
#include "headless_program.h"
#include "report_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ReplayCase {
    const char* name;
    sim::SimulatorParams params;
    std::size_t chunk;
};

// How a failing case names its parameter: the case and its chunk, not a dump of its bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.name << " in receive events of " << c.chunk << " bytes";
}

std::string caseName(const ::testing::TestParamInfo<ReplayCase>& info) {
    return info.param.name;
}

sim::SimulatorParams withSeed(std::uint64_t seed) {
    sim::SimulatorParams p;
    p.seed = seed;
    return p;
}

class SimulatedRunReplay : public ::testing::TestWithParam<ReplayCase> {
protected:
    void SetUp() override {
        m_dir = fs::path(::testing::TempDir()) / ("tx9_sim_replay_" + std::string(GetParam().name) +
                                                  "_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }

    // Start, every byte of the run in receive events of `chunk` bytes, Stop; the final status.
    std::string replay(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
        simtest::HeadlessProgram program(std::make_unique<device::MemoryBackend>(),
                                         m_dir.string(), m_errors);
        return program.station.replay(bytes, chunk);
    }

    fs::path m_dir;
    std::ostringstream m_errors;
};

// The export's constant pi, as it enters its exact decimal steps.
constexpr double kExportPi = 3.141592654;

TEST_P(SimulatedRunReplay, ReportHoldsEveryTakenFrameWithSoundDerivedValues) {
    simtest::CollectedRun run = simtest::collectRun(GetParam().params);
    std::vector<sim::MeasurementValues> taken = simtest::acceptedMeasurements(run);

    ASSERT_EQ(replay(run.bytes, GetParam().chunk), "Now Ready") << m_errors.str();

    EXPECT_EQ(simtest::readCsv((m_dir / "Temp.dat").string()).size(), taken.size());
    auto data = simtest::reportData((m_dir / "save.csv").string());
    ASSERT_EQ(data.size(), taken.size());

    double previousRpm = 0.0;
    int torqueRows = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::vector<double>& row = data[i];
        const sim::MeasurementValues& m = taken[i];
        SCOPED_TRACE(::testing::Message() << "report row " << i + 1 << ", T=" << m.ticks);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_DOUBLE_EQ(row[0], m.ticks / 100.0);
        EXPECT_DOUBLE_EQ(row[1], m.centivolts / 100.0);
        EXPECT_DOUBLE_EQ(row[2], m.deciamps / 10.0);
        EXPECT_DOUBLE_EQ(row[3], m.rpmHundreds * 100.0);

        const double rpm = row[3];
        const double torque = row[4];
        if (rpm - previousRpm > 100.0) {
            EXPECT_GT(torque, 0.0);
            ++torqueRows;
        } else {
            EXPECT_EQ(torque, 0.0);
        }
        const double outputPower = torque * rpm * 2.0 * kExportPi / 60.0 / 1000.0;
        EXPECT_NEAR(row[5], outputPower, 1e-9 * std::max(1.0, outputPower));
        EXPECT_NEAR(row[6], row[1] * row[2], 1e-9 * std::max(1.0, row[6]));
        EXPECT_GE(row[7], 0.0);
        EXPECT_LE(row[7], 100.0);
        previousRpm = rpm;
    }
    EXPECT_GT(torqueRows, 10) << "the run never showed a torque";

    auto rows = simtest::readCsv((m_dir / "save.csv").string());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"50", "500", "\"1500\"", "\"2000\""}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SimulatedRunReplay,
    ::testing::Values(ReplayCase{"clean_usb_packets", withSeed(1), 64},
                      ReplayCase{"clean_whole_stream", withSeed(2), 1 << 20},
                      ReplayCase{"line_faults_byte_by_byte", simtest::allLineFaults(3), 1},
                      ReplayCase{"line_faults_odd_packets", simtest::allLineFaults(4), 7}),
    caseName);

} // namespace
