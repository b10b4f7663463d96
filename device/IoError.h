// A failure on the scratch file that ends the button press that met it; the window shows the
// message in its standard error box and carries on.
#pragma once

#include <stdexcept>
#include <string>

class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<what> <file>: <reason from errno>"
[[nodiscard]] IoError FileError(const std::string& what, const std::string& file, int error);
