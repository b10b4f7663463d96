// make-image: writes a synthetic firmware image file. It produces the images compiled into the
// updater (see firmware/README.md) and fixtures with other header values or layouts.
#include "ImageBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr const char* Usage =
    "usage: make-image [--kind main|display] [--target N] [--model N] [--version N]\n"
    "                  [--min-firmware N] [--submodel N] [--embedded-firmware N] [--seed N]\n"
    "                  [--size N] [--send-length N] [--firmware-offset N] --out FILE\n"
    "--kind picks the released values (default main); the other options override them.\n";

struct UsageError {
    std::string message;
};

std::uint64_t ParseNumber(const std::string& option, const std::string& text, std::uint64_t max)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > max) {
        throw UsageError{option + " wants a whole number from 0 to " + std::to_string(max) +
                         ", not \"" + text + "\""};
    }
    return value;
}

// A numeric option and the builder field it sets, accepting what fits the field.
struct NumberOption {
    std::string_view name;
    std::uint64_t max;
    void (*store)(ImageBuilder& image, std::uint64_t value);
};

template <auto Field>
using FieldType = std::remove_reference_t<decltype(std::declval<ImageBuilder&>().*Field)>;

template <auto Field>
constexpr NumberOption Number(std::string_view name,
                              std::uint64_t max = std::numeric_limits<FieldType<Field>>::max())
{
    return {name, max, [](ImageBuilder& image, std::uint64_t value) {
                image.*Field = static_cast<FieldType<Field>>(value);
            }};
}

// Layout numbers stop at 32 bits, wherever size_t is wider.
constexpr std::uint64_t LayoutMax = std::numeric_limits<std::uint32_t>::max();

constexpr std::array NumberOptions = {
    Number<&ImageBuilder::targetCode>("--target"),
    Number<&ImageBuilder::modelNumber>("--model"),
    Number<&ImageBuilder::imageVersion>("--version"),
    Number<&ImageBuilder::minFirmwareVersion>("--min-firmware"),
    Number<&ImageBuilder::submodelCode>("--submodel"),
    Number<&ImageBuilder::embeddedFirmwareVersion>("--embedded-firmware"),
    Number<&ImageBuilder::seed>("--seed"),
    Number<&ImageBuilder::size>("--size", LayoutMax),
    Number<&ImageBuilder::sendLength>("--send-length", LayoutMax),
    Number<&ImageBuilder::embeddedFirmwareOffset>("--firmware-offset", LayoutMax),
};

struct Options {
    ImageBuilder image;
    std::string out;
};

Options ParseOptions(const std::vector<std::string>& args)
{
    // Gather first so the --kind preset applies before any override, wherever it is written.
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option.rfind("--", 0) != 0) {
            throw UsageError{"unexpected argument \"" + option + "\""};
        }
        if (i + 1 == args.size()) {
            throw UsageError{option + " needs a value"};
        }
        if (!given.emplace(option, args[i + 1]).second) {
            throw UsageError{option + " is given twice"};
        }
        ++i;
    }

    Options options;
    const auto kind = given.extract("--kind");
    if (kind.empty() || kind.mapped() == "main") {
        options.image = ImageBuilder::MainRelease();
    } else if (kind.mapped() == "display") {
        options.image = ImageBuilder::DisplayRelease();
    } else {
        throw UsageError{"--kind is main or display, not \"" + kind.mapped() + "\""};
    }

    for (const auto& [option, value] : given) {
        if (option == "--out") {
            options.out = value;
            continue;
        }
        const auto number = std::ranges::find(NumberOptions, option, &NumberOption::name);
        if (number == NumberOptions.end()) {
            throw UsageError{"unknown option " + option};
        }
        number->store(options.image, ParseNumber(option, value, number->max));
    }
    if (options.out.empty()) {
        throw UsageError{"--out FILE is required"};
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage;
        return 0;
    }

    Options options;
    std::vector<std::uint8_t> bytes;
    try {
        options = ParseOptions(args);
        bytes = options.image.Build();
    } catch (const UsageError& error) {
        std::cerr << "make-image: " << error.message << "\n" << Usage;
        return 2;
    } catch (const std::invalid_argument& error) {
        std::cerr << "make-image: " << error.what() << "\n";
        return 2;
    }

    std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "make-image: cannot write " << options.out << "\n";
        return 1;
    }
    return 0;
}
