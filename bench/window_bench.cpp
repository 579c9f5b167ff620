// The window on a large catalog: loads it into the real Form1, runs a search through the search
// button, and prints the time of each, the peak resident memory and the size of the lines the
// lists hold, as one JSON object.
//
//   quorvel-window-bench FOLDER KEYWORD    (on the offscreen platform: -platform offscreen)
//
// A KEYWORD of "-" runs no search: the program then ends as soon as the window shows its
// catalog, for the time of the start-up.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <string_view>

#include "catalog/format/app_folder.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/lines/open_entry.h"
#include "catalog/system/worker_pool.h"
#include "window/form1.h"
#include "window/line_list.h"
#include "window/reporter.h"

namespace {

class NoOpener : public quorvel::Opener {
 public:
  void Open(const std::string&) override {}
  void ShowInFolder(const std::string&) override {}
};

class PrintingReporter : public quorvel::Reporter {
 public:
  void StartFailure(const QString& message) override {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(1);
  }
  void CatalogFailure(const QString& message) override { StartFailure(message); }
  void OpenFailure(const QString&, std::function<void()>) override {}
};

// Until the reading under way has ended and its lines are in the list.
void WaitForTheReading(const quorvel::Form1& form) {
  while (form.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

long long LineBytes(quorvel::LineList* list) {
  long long bytes = 0;
  for (int row = 0; row < list->count(); ++row) {
    bytes += static_cast<long long>(list->lines().LineBytes(row).size());
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program has them: started with the toolkit, and kept for every reading.
  quorvel::WorkerPool workers;
  workers.StartAhead(quorvel::ScanWorkers());
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvel-window-bench FOLDER KEYWORD\n");
    return 2;
  }
  NoOpener opener;
  PrintingReporter reporter;
  quorvel::Form1 form(quorvel::AppFolder(argv[1]), opener, reporter, nullptr,
                      {quorvel::ScanOptionsOn(workers)});
  auto* list1 = form.findChild<quorvel::LineList*>("List1");
  auto* list2 = form.findChild<quorvel::LineList*>("List2");

  // Each time runs until the lists have laid out their lines, as a user would wait for them.
  QElapsedTimer timer;
  timer.start();
  form.Load();
  form.show();
  WaitForTheReading(form);
  QCoreApplication::processEvents();
  const double load_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  double search_s = 0;
  if (std::string_view(argv[2]) != "-") {
    form.findChild<QLineEdit*>("Text1")->setText(QString::fromUtf8(argv[2]));
    timer.restart();
    form.findChild<QPushButton*>("Command1")->click();
    WaitForTheReading(form);
    QCoreApplication::processEvents();
    search_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "{\"load_s\": %.3f, \"catalog_lines\": %d, \"search_s\": %.3f, \"result_lines\": %d, "
      "\"peak_rss_mb\": %.1f, \"lines_mb\": %.1f}\n",
      load_s, list1->count(), search_s, list2->count(),
      static_cast<double>(usage.ru_maxrss) / 1024.0,
      static_cast<double>(LineBytes(list1) + LineBytes(list2)) / 1048576.0);
  return 0;
}
