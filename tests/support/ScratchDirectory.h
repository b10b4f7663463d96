// Runs a test in a folder of its own: the updater writes its scratch file into the current
// directory, and CTest runs tests side by side.
#pragma once

#include <filesystem>
#include <random>
#include <string>

class ScratchDirectory {
public:
    ScratchDirectory()
        : previous(std::filesystem::current_path())
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("virerora-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& location() const { return path; }

private:
    std::filesystem::path previous;
    std::filesystem::path path;
};
