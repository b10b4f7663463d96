// A whole file's bytes, for tests that compare what was built or written with its source.
#pragma once

#include "Bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
