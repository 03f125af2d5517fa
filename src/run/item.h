#pragma once

#include "numbers/kinds.h"

#include <string>
#include <variant>

namespace run {

// One item of a run file's line: a text (written between double quotes) or a number of one of
// the kinds (written in file text).
using Item = std::variant<std::string, numbers::Number>;

} // namespace run
