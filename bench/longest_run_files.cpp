// Writes the longest run's Temp.dat and save.csv into a folder, for measures that run whole
// programs on it (scripts/bench.sh: `tx9 plot` beside a plotting script).
//   longest_run_files DIR

#include "longest_run.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: longest_run_files DIR\n";
        return 2;
    }
    try {
        benchrun::writeLongestRunLog(argv[1]);
        benchrun::writeLongestRunReport(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "longest_run_files: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
