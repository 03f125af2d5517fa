// tx9 sim: the controller simulator, whose command line lives with the simulator itself.

#include "tx9_command.h"

#if defined(TX9_WITH_SIM)
#include "sim/sim_command.h"
#endif

#include <iostream>

namespace tx9 {

int simCommand(int argc, char** argv) {
#if defined(TX9_WITH_SIM)
    return sim::runSimCommand(argc, argv);
#else
    (void)argc;
    (void)argv;
    std::cerr << "tx9 sim: this build has no controller simulator\n";
    return 1;
#endif
}

} // namespace tx9
