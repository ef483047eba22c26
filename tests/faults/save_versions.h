#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "settings/module1.h"

namespace ob::faults {

// What the saver writes as save number n, so that a test can tell from a file
// which save it holds and what its bytes must be. Sizes vary with n, so that a
// file cut short, or the tail of an older version, never looks whole.

// The thirteen settings lines: line 2 (the P number) is n itself.
std::array<QString, Module1::kLineCount> SettingsVersion(qint64 n);

// The lines of a document of some hundreds of kilobytes; its first line names n.
QStringList DocumentVersion(qint64 n);

// n of a file's first line ("; save 42"), or -1.
qint64 DocumentVersionNumber(const QString& firstLine);

inline constexpr QStringView kDocumentName = u"/song.mus";

}  // namespace ob::faults
