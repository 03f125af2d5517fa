#pragma once
// The per-sample curves of an analysis, in one table: the curves CSV's columns (its header and
// every row), and the curves a view keeps of a run (the curves window cuts each of them to the
// pull). A curve added to analysis::Curves is one more row here. Plain C++.

#include "analysis/analysis.h"
#include "output/units.h"

#include <span>
#include <string>
#include <vector>

namespace output {

struct CurveColumn {
    // The column's name in the curves CSV; a torque's or a power's is followed by the name of
    // the unit it is written in ("torque_" becomes "torque_mNm", "torque_ozin").
    const char* name;
    std::vector<double> analysis::Curves::*values;
    Quantity quantity;
};

// Every curve of analysis::Curves but the per-sample flags (`uncertain`), in the CSV's order.
std::span<const CurveColumn> curveColumns();

// The column's name in the curves CSV with the units it is written in.
std::string csvName(const CurveColumn& column, const Units& units);

} // namespace output
