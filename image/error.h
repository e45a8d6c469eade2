#pragma once

#include <stdexcept>

// A fault in the tool's inputs or environment; its text names the input and
// the problem, ready for stderr.
struct image_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
