// tx9-plot: `tx9 plot` itself, a program of its own because it draws with Qt; tx9 starts it.

#include "tx9_command.h"

int main(int argc, char** argv) {
    return tx9::drawPlotCommand(argc, argv);
}
