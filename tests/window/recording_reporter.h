// A reporter that records what the window would show in its message boxes.
#pragma once

#include <QStringList>

#include "window/reporter.h"

namespace quorvel::test {

class RecordingReporter : public Reporter {
 public:
  void StartFailure(const QString& message) override { start << message; }
  void CatalogFailure(const QString& message) override { catalog << message; }
  void OpenFailure(const QString& message) override { open << message; }
  QStringList start, catalog, open;
};

}  // namespace quorvel::test
