// What the window tests share: a reporter that records what the window would show in its
// message boxes, the controls found by name, and the lines a list holds.
#pragma once

#include <QStringList>
#include <QWidget>

#include "catalog/text/utf8.h"
#include "tests/support/plain_scan.h"
#include "window/line_list.h"
#include "window/reporter.h"

namespace quorvel::test {

class RecordingReporter : public Reporter {
 public:
  void StartFailure(const QString& message) override { start << message; }
  void CatalogFailure(const QString& message) override { catalog << message; }
  void OpenFailure(const QString& message, std::function<void()> open_folder) override {
    open << message;
    offered_folder = open_folder;
  }
  QStringList start, catalog, open;
  std::function<void()> offered_folder;  // with the last failed open
};

// The control of the window with that object name; the test stops where there is none.
template <typename T>
T* FindControl(const QWidget* window, const char* name) {
  T* widget = window->findChild<T*>(QString::fromLatin1(name));
  if (!widget) qFatal("no control %s", name);
  return widget;
}

// The lines a list holds, as the UTF-8 events of the sequential reader.
inline Events ListedLines(LineList* list) {
  Events lines;
  for (int row = 0; row < list->count(); ++row) {
    lines.push_back("L" + ToUtf8(list->lines().LineText(row)));
  }
  return lines;
}

}  // namespace quorvel::test
