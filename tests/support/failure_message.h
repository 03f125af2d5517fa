#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tx9test {

// The message `action` fails with: what() of the `Error` it throws, "(no failure)" when it
// throws nothing. Any other exception goes on up and fails the test, so a test that expects one
// kind of failure is not satisfied by another.
template <class Error = std::exception>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace tx9test
