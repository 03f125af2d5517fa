#include "run/report_export.h"

#include "numbers/number_error.h"
#include "numbers/number_text.h"

#include <array>
#include <variant>

namespace run {

namespace {

using numbers::Decimal;
using numbers::Number;
using numbers::Real;
using numbers::Whole;

// Every step below names its number kind on purpose: the kind decides the digits that reach the
// report. Constants are whole numbers, except pi, a double that enters exact-decimal steps as
// exactly 3.141592654.
constexpr Whole kZero{0};
constexpr Whole kTwo{2};
constexpr Whole kSixty{60};
constexpr Whole kHundred{100};
constexpr Whole kThousand{1000};
constexpr Real kPi{3.141592654};

// pi as it enters an exact-decimal step: the double converted at 15 significant digits, which is
// exactly 3.141592654. The conversion always gives the same value, so it is made once.
const Decimal& piDecimal() {
    static const Decimal pi = numbers::toDecimal(kPi);
    return pi;
}

// The previous record's speed and run time: the whole number 0 before the first record, the
// doubles read back afterwards. A double minus either is a double.
using Carried = std::variant<Whole, Real>;

Real minus(Real value, const Carried& carried) {
    return std::visit([value](auto previous) -> Real { return value - previous; }, carried);
}

// The torque of a record: the whole number 0 when the speed did not rise by more than 100, else
// an exact decimal. The efficiency: the whole number 0 (no input power) or 100 (capped), else an
// exact decimal.
using Torque = std::variant<Whole, Decimal>;
using Efficiency = std::variant<Whole, Decimal>;

Number toNumber(const std::variant<Whole, Decimal>& value) {
    return std::visit([](const auto& v) { return Number(v); }, value);
}

Decimal readFlywheelField(const window::Window& window, int index, const char* what) {
    const std::string text = window.fieldText(index);
    try {
        return numbers::readFieldDecimal(text, window.decimalSeparator());
    } catch (const numbers::NumberError& e) {
        // The reading says whether the text is no number at all or a number beyond the range.
        throw numbers::NumberError(std::string("the ") + what + " (field " + std::to_string(index) +
                                   "): " + e.what() +
                                   "; a settings frame from the controller sets it");
    }
}

// I = (R/1000)^2 * (W/1000) / 2, kilogram square metres: a solid disc. Each step rounds in the
// exact decimal, so the steps stay in this order.
// A value too large for the exact decimal is named by what it is and what it came from: the
// arithmetic alone would say only "overflow in decimal multiplication".
Decimal momentOfInertia(const Decimal& radius, const Decimal& weight) {
    const Decimal radiusM = radius / kThousand;
    const auto squared = [&] {
        try {
            return radiusM * radiusM;
        } catch (const numbers::NumberError& e) {
            throw numbers::NumberError("the flywheel radius " + numbers::fileText(radius) +
                                       " mm is too large for the moment of inertia, which needs "
                                       "its square: " + e.what());
        }
    };
    const Decimal radiusSquared = squared();
    const Decimal massKg = weight / kThousand;
    try {
        const Decimal massTimesRadiusSquared = radiusSquared * massKg;
        return massTimesRadiusSquared / kTwo;
    } catch (const numbers::NumberError& e) {
        throw numbers::NumberError("the moment of inertia of a flywheel of radius " +
                                   numbers::fileText(radius) + " mm and weight " +
                                   numbers::fileText(weight) + " g is too large: " + e.what());
    }
}

// Q = 1000 * I * angular acceleration, millinewton-metres: the speed rise turned from
// revolutions per minute into radians per second, times the inertia, over the time step. The
// speed rise and the time step are doubles that enter the exact decimal at 15 significant digits.
Decimal torque(const Decimal& inertia, Real speedRise, Real timeStep) {
    const Decimal inertiaRpmRise = inertia * speedRise;
    const Decimal twiceInertiaRpmRise = inertiaRpmRise * kTwo;
    const Decimal inertiaRadPerMinRise = twiceInertiaRpmRise * piDecimal();
    const Decimal momentumRise = inertiaRadPerMinRise / kSixty;
    const Decimal torqueNm = momentumRise / timeStep;
    return torqueNm * kThousand;
}

// P_out = Q * 2 pi N / 60 / 1000, watts: the torque times the flywheel's angular speed. With no
// torque (the whole number 0) the products and the division by 60 are doubles; only the last step
// is exact decimal.
Decimal outputPower(Whole q, Real speed) {
    const Real torqueRpm = q * speed;
    const Real twiceTorqueRpm = torqueRpm * kTwo;
    const Real torqueRadPerMin = twiceTorqueRpm * kPi;
    const Real milliwatts = torqueRadPerMin / kSixty;
    return numbers::toDecimal(milliwatts) / kThousand;
}

Decimal outputPower(const Decimal& q, Real speed) {
    const Decimal torqueRpm = q * speed;
    const Decimal twiceTorqueRpm = torqueRpm * kTwo;
    const Decimal torqueRadPerMin = twiceTorqueRpm * piDecimal();
    const Decimal milliwatts = torqueRadPerMin / kSixty;
    return milliwatts / kThousand;
}

// E = P_out / P_in * 100, capped at 100 with no lower bound; 0 without input power.
Efficiency efficiency(const Decimal& outPower, const Decimal& inPower) {
    if (inPower.isZero())
        return kZero;
    const Decimal e = (outPower / inPower) * kHundred;
    if (e > kHundred)
        return kHundred;
    return e;
}

Item text(const char* t) {
    return Item(std::string(t));
}

const std::vector<Item>& headerRow() {
    static const std::vector<Item> row{text("Run Time (sec)"),     text("Output Voltage (V)"),
                                       text("Output Current (A)"), text("RPM"),
                                       text("Torque (mNm)"),       text("Horse Power (W)"),
                                       text("Input Power (W)"),    text("Efficiency (%)")};
    return row;
}

const std::vector<Item>& footerHeaderRow() {
    static const std::vector<Item> row{text("Flywheel Radius"), text("Flywheel Weight"),
                                       text("ESC Neutral Timing"),
                                       text("ESC Full Throttle Timing")};
    return row;
}

// The four values of one record: run time, voltage, current, speed. A failure names the record,
// so the operator knows how far the run log is good.
std::array<Real, 4> readRecord(RunFileReader& runLog, long record) {
    std::array<Real, 4> values{Real(0), Real(0), Real(0), Real(0)};
    for (std::size_t k = 0; k < values.size(); ++k) {
        try {
            values[k] = runLog.readNumber();
        } catch (const InputPastEndError&) {
            throw InputPastEndError("input past end of file: record " + std::to_string(record) +
                                    " of " + runLog.path() + " is incomplete (" +
                                    std::to_string(k) + " of 4 values)");
        } catch (const RunFileError& e) {
            throw RunFileError(std::string(e.what()) + " (record " + std::to_string(record) +
                               ", value " + std::to_string(k + 1) + " of 4)");
        }
    }
    return values;
}

} // namespace

void exportReport(const window::Window& window, RunFiles& files, const std::string& logName,
                  const std::string& reportName) {
    const Decimal radius = readFlywheelField(window, window::kFieldRadius, "flywheel radius");
    const Decimal weight = readFlywheelField(window, window::kFieldWeight, "flywheel weight");
    const Decimal inertia = momentOfInertia(radius, weight);

    RunReportWriter& report = files.runReportWriter();
    report.open(files.pathOf(reportName));
    report.writeLine(headerRow());

    Carried previousSpeed = kZero;
    Carried previousTime = kZero;

    RunFileReader& runLog = files.runLogReader();
    runLog.open(files.pathOf(logName));
    for (long record = 1; !runLog.atEnd(); ++record) {
        const std::array<Real, 4> values = readRecord(runLog, record);
        const Real t = values[0];
        const Real v = values[1];
        const Real a = values[2];
        const Real n = values[3];
        try {
            const Real speedRise = minus(n, previousSpeed);
            Torque q = kZero;
            if (speedRise > kHundred) {
                try {
                    q = torque(inertia, speedRise, minus(t, previousTime));
                } catch (const numbers::NumberError& e) {
                    throw numbers::NumberError("the torque from the moment of inertia " +
                                               numbers::fileText(inertia) + " kg m\u00B2 is too "
                                               "large: " + e.what());
                }
            }
            const Decimal outPower =
                std::visit([n](const auto& torqueValue) { return outputPower(torqueValue, n); }, q);
            const Real voltAmps = v * a;
            const Decimal inPower = numbers::toDecimal(voltAmps);
            const Efficiency e = efficiency(outPower, inPower);

            previousSpeed = n;
            previousTime = t;
            const std::array<Number, 8> row{Number(t),       Number(v),   Number(a),
                                            Number(n),       toNumber(q), Number(outPower),
                                            Number(inPower), toNumber(e)};
            report.writeNumberLine(row);
        } catch (const numbers::NumberError& e) {
            throw numbers::NumberError("record " + std::to_string(record) + " of " + runLog.path() +
                                       ": " + e.what());
        }
    }

    report.writeLine({});
    report.writeLine(footerHeaderRow());
    report.writeLine({Number(radius), Number(weight), window.fieldText(window::kFieldNeutral),
                      window.fieldText(window::kFieldFull)});
    report.close();
    runLog.close();
}

} // namespace run
