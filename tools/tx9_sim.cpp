// tx9 sim: the controller simulator, whose command line lives with the simulator itself.

#include "tx9_command.h"

#include "sim/sim_command.h"

namespace tx9 {

int simCommand(int argc, char** argv) {
    return sim::runSimCommand(argc, argv);
}

} // namespace tx9
