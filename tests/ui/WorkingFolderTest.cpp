// Where the program works, so that the scratch file of the identity answer can be written: in
// the temporary folder when started in its own (install) folder, otherwise where it started.
#include "WorkingFolder.h"

#include "CaseName.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test_support::PrintTo;

struct FolderCase {
    const char* name;
    const char* current; // relative to the scratch folder
    const char* program;
    const char* temporary; // "" for none known
    const char* expected;
};

class WorkingFolderCases : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WorkingFolderCases, movesOnlyOutOfTheProgramsOwnFolder)
{
    const FolderCase& c = GetParam();
    const ScratchDirectory scratch;
    const std::filesystem::path root = scratch.location();
    for (const char* folder : {"install", "install/sub", "home", "temp"})
        std::filesystem::create_directories(root / folder);
    std::filesystem::create_directory_symlink(root / "install", root / "link");

    const auto at = [&](const char* relative) {
        return *relative ? QString::fromStdString((root / relative).string()) : QString();
    };
    EXPECT_EQ(WorkingFolder(at(c.current), at(c.program), at(c.temporary)), at(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    WorkingFolder, WorkingFolderCases,
    ::testing::Values(
        FolderCase{"startedInItsOwnFolder", "install", "install", "temp", "temp"},
        FolderCase{"itsFolderWrittenOtherwise", "install/sub/..", "install/.", "temp", "temp"},
        FolderCase{"itsFolderThroughALink", "link", "install", "temp", "temp"},
        FolderCase{"startedElsewhere", "home", "install", "temp", "home"},
        FolderCase{"startedBelowItsFolder", "install/sub", "install", "temp", "install/sub"},
        FolderCase{"noTemporaryFolderKnown", "install", "install", "", "install"},
        FolderCase{"programFolderGone", "home", "missing", "temp", "home"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
