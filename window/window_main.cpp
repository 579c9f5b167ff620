// The window's module: its entry opens the window for a command line already read. Loaded by the
// program only when the window is to open.
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/cli/command_line.h"
#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/system/worker_pool.h"
#include "window/application.h"
#include "window/catalog_location.h"
#include "window/desktop_identity.h"
#include "window/desktop_opener.h"
#include "window/form1.h"
#include "window/reporter.h"
#include "window/toolkit_options.h"
#include "window/window_module.h"

namespace {

int ShowWindow(const quorvel::CommandLine& command, quorvel::Application& app,
               quorvel::WorkerPool& workers) {
  // The dialogs of Qt itself speak Japanese, as the rest of the window does.
  QTranslator qt_japanese;
  if (qt_japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qt_japanese);
  }
  quorvel::SetDesktopIdentity();
  std::optional<std::string> found;
  if (command.folder) {
    found = quorvel::FolderOfArgument(*command.folder);
  } else {
    const std::string here = quorvel::CurrentFolder();
    found = quorvel::LocateCatalogFolder(quorvel::ProgramFolder(), here);
    if (!found) {
      // Told as a catalog that cannot be read is: in the message box and on standard error.
      quorvel::ShowCatalogFailure(nullptr, QString::fromStdString(quorvel::NoCatalogMessage(
                                               quorvel::ProgramFolder(), here)));
      return 1;
    }
  }

  quorvel::MessageBoxReporter reporter;
  quorvel::DesktopOpener opener(reporter);
  quorvel::Form1 form(quorvel::AppFolder(*found), opener, reporter, nullptr,
                      {quorvel::ScanOptionsOn(workers)});
  reporter.SetOwner(&form);
  try {
    form.Load();
  } catch (const quorvel::CatalogError& e) {
    quorvel::ShowCatalogFailure(nullptr, QString::fromUtf8(e.what()));
    return 1;
  }
  form.show();
  // Opened from a launcher or a terminal, the window takes the keyboard at once, so that the
  // focus is in the catalog list as the window opens.
  form.activateWindow();
  const int status = app.exec();
  if (form.readingThreadsRunning()) {
    // A reading given up may hang in a read of a share that has gone away: the program ends
    // without waiting for it. It writes nothing, so nothing is lost.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
  return status;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int QUORVEL_ENTRY_NAME(QUORVEL_VERSION_SYMBOL)(
    int argc, char** argv) {
  // The entry's type is the one the program calls it by.
  [[maybe_unused]] quorvel::WindowEntry* const checked =
      &QUORVEL_ENTRY_NAME(QUORVEL_VERSION_SYMBOL);
  try {
    // The program has read its command line already, and found it right.
    std::vector<std::string> toolkit_options;
    const std::vector<std::string> own = quorvel::WithoutToolkitOptions(
        std::vector<std::string>(argv + 1, argv + argc), toolkit_options);
    std::string error;
    const std::optional<quorvel::CommandLine> command = quorvel::ParseCommandLine(own, error);
    if (!command) return 2;
    // Qt is given its own options alone: a folder after "--" named like one of them stays ours.
    std::vector<std::string> qt_args = {argv[0]};
    qt_args.insert(qt_args.end(), toolkit_options.begin(), toolkit_options.end());
    std::vector<char*> qt_argv;
    for (std::string& arg : qt_args) qt_argv.push_back(arg.data());
    qt_argv.push_back(nullptr);
    int qt_argc = static_cast<int>(qt_args.size());
    // The readings' workers are started while the toolkit starts, and kept for every search.
    quorvel::WorkerPool workers;
    workers.StartAhead(quorvel::ScanWorkers());
    quorvel::InstallStartupMessageHandler();
    quorvel::Application app(qt_argc, qt_argv.data());
    try {
      return ShowWindow(*command, app, workers);
    } catch (...) {
      // Told in a box too, while the toolkit is still there to show one.
      return quorvel::ReportUnexpected(std::current_exception());
    }
  } catch (...) {
    return quorvel::ReportUnexpected(std::current_exception());
  }
}
