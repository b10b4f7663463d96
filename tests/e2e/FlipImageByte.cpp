// Writes a copy of a program with one byte of an embedded image changed, as a damaged download
// would: the 64 bytes of the image file from OFFSET on must occur in the program exactly once,
// and the first of them is inverted in the copy.
//   flip-image-byte PROGRAM IMAGE OFFSET COPY
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Window = 64;

std::vector<char> ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "flip-image-byte: cannot read %s\n", path);
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: flip-image-byte PROGRAM IMAGE OFFSET COPY\n");
        return 2;
    }
    std::vector<char> program = ReadFile(argv[1]);
    const std::vector<char> image = ReadFile(argv[2]);
    const std::size_t offset = std::stoul(argv[3]);
    if (offset + Window > image.size()) {
        std::fprintf(stderr, "flip-image-byte: offset %zu leaves no %zu bytes in %s\n", offset,
                     Window, argv[2]);
        return 1;
    }

    const auto first = image.begin() + static_cast<std::ptrdiff_t>(offset);
    const std::boyer_moore_searcher window(first, first + static_cast<std::ptrdiff_t>(Window));
    std::vector<std::size_t> found;
    for (auto at = std::search(program.begin(), program.end(), window); at != program.end();
         at = std::search(at + 1, program.end(), window))
        found.push_back(static_cast<std::size_t>(at - program.begin()));
    if (found.size() != 1) {
        std::fprintf(stderr, "flip-image-byte: the image's bytes at %zu occur %zu times in %s\n",
                     offset, found.size(), argv[1]);
        return 1;
    }

    program[found[0]] = static_cast<char>(~program[found[0]]);
    {
        std::ofstream copy(argv[4], std::ios::binary | std::ios::trunc);
        copy.write(program.data(), static_cast<std::streamsize>(program.size()));
        if (!copy.flush()) {
            std::fprintf(stderr, "flip-image-byte: cannot write %s\n", argv[4]);
            return 1;
        }
    }
    std::filesystem::permissions(argv[4], std::filesystem::status(argv[1]).permissions());
    std::printf("image byte %zu inverted at byte %zu of the program\n", offset, found[0]);
    return 0;
}
