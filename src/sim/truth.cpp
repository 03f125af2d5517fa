#include "sim/truth.h"

#include "numbers/number_text.h"

#include <string>

namespace sim {

void writeTruthHeader(std::ostream& out) {
    out << kTruthHeader << '\n';
}

void writeTruthRow(std::ostream& out, const TruthRow& row) {
    std::string line;
    for (double v : {row.timeS, row.rpm, row.accelTorqueMNm, row.rundownLossTorqueMNm,
                     row.inputPowerW}) {
        if (!line.empty())
            line += ',';
        numbers::appendFileText(line, numbers::Real(v));
    }
    line += '\n';
    out << line;
}

} // namespace sim
