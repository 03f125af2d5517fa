#pragma once

namespace sim {

// `tx9 sim (--pty | --device PATH | --capture FILE) [--seconds S] [--seed N] [--truth FILE]
// [--flywheel R,W] [--motor KV,OHMS,NO_LOAD_A] [--battery V,OHMS]`: the controller simulator's
// command line. argv[0] is "sim". Returns the exit status (0 success, 1 failure,
// 2 usage error).
int runSimCommand(int argc, char** argv);

} // namespace sim
