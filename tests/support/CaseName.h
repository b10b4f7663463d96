// A case of a parameterised test shows as its name in test listings and failure messages, not
// as a dump of its bytes. A test file takes this in with `using test_support::PrintTo;` in the
// namespace of its case types, where GoogleTest looks for a PrintTo.
#pragma once

#include <ostream>

namespace test_support {

template <typename Case>
requires requires(std::ostream& out, const Case& c)
{
    out << c.name;
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace test_support
