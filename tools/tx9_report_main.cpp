// tx9-report: `tx9 report` itself, a program of its own because it lays its pages out with Qt;
// tx9 starts it.

#include "tx9_command.h"

int main(int argc, char** argv) {
    return tx9::writeReportCommand(argc, argv);
}
