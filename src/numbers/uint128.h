#pragma once

// The 128-bit unsigned integer of GCC and Clang. The exact decimal keeps its 96-bit coefficient
// in one, and wider intermediate results are built from them.
namespace numbers {
__extension__ typedef unsigned __int128 Uint128;
}
