// The folder the program works in. The identity answer's scratch file, "version.tmp", goes into
// the current folder; an installed program started from its own folder (a Start menu entry, a
// double click in the install folder) may not write there, so it works in the user's temporary
// folder instead. Started anywhere else, it stays where it was started.
#pragma once

#include <QString>

[[nodiscard]] QString WorkingFolder(const QString& current, const QString& programFolder,
                                    const QString& temporaryFolder);

// Moves into that folder. Used on Windows, where installed programs live under Program Files.
void MoveToWorkingFolder();
