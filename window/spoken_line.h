// What a screen reader reads for a line of either list: its columns without their padding.
#pragma once

#include <QString>

namespace quorvel {

// The title, the remarks (on a result line) and the path of a list line, each trimmed of the
// spaces that fill out its columns, joined by an ideographic comma; empty columns are left out.
QString SpokenLine(const QString& line);

}  // namespace quorvel
