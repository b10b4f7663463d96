// Shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

// Stays on in every build type (unlike assert) and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))

// One scratch file per process, so parallel fuzzing jobs (-jobs, -fork) do not share it.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() /
                ("virerora-fuzz-" + tag + "-" + std::to_string(::getpid()) + ".tmp"))
    {
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    [[nodiscard]] std::string path() const { return path_.string(); }

    void write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        FUZZ_CHECK(out.good());
    }

    [[nodiscard]] std::vector<std::uint8_t> read() const
    {
        std::ifstream in(path_, std::ios::binary);
        FUZZ_CHECK(in.good());
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path path_;
};
