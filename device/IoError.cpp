#include "IoError.h"

#include <cstring>

IoError FileError(const std::string& what, const std::string& file, int error)
{
    return IoError(what + " \"" + file + "\": " + std::strerror(error));
}
