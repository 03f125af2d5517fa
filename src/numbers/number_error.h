#pragma once

#include <stdexcept>
#include <string>

namespace numbers {

// A computation or a reading that has no result: an exact decimal out of range, a division by
// zero, a text that is not a number. The message names the operation or the text, so that the
// handler whose error path catches it can report something a person can act on.
class NumberError : public std::runtime_error {
public:
    explicit NumberError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace numbers
