// The program's start: the terminal modes run without a window; otherwise the window opens.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/app_folder.h"
#include "catalog/catalog_reader.h"
#include "catalog/command_line.h"
#include "window/catalog_location.h"
#include "window/desktop_identity.h"
#include "window/desktop_opener.h"
#include "window/form1.h"
#include "window/reporter.h"

namespace {

int WrongCommandLine(const std::string& error) {
  std::cerr << "quorvel-menu: " << error << "\n\n" << quorvel::Usage();
  return 2;
}

// Qt's own options (-platform, -style, …) have one dash; ours have two.
bool HasQtOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg != "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<quorvel::CommandLine> command =
      quorvel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!command && !HasQtOption(std::vector<std::string>(argv + 1, argv + argc))) {
    return WrongCommandLine(error);
  }
  if (command && command->mode != quorvel::CommandLine::Mode::kWindow) {
    return quorvel::RunCommandLine(*command, std::cout, std::cerr);
  }

  QApplication app(argc, argv);
  // What is left once Qt has taken its options.
  command = quorvel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!command) return WrongCommandLine(error);
  if (command->mode != quorvel::CommandLine::Mode::kWindow) {
    return quorvel::RunCommandLine(*command, std::cout, std::cerr);
  }
  // The dialogs of Qt itself speak Japanese, as the rest of the window does.
  QTranslator qt_japanese;
  if (qt_japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qt_japanese);
  }
  quorvel::SetDesktopIdentity();
  if (command->folder) {
    quorvel::SetAppFolder(quorvel::FolderOfArgument(*command->folder));
  } else {
    const std::string here = std::filesystem::current_path().string();
    std::optional<std::string> found = quorvel::LocateCatalogFolder(quorvel::ProgramFolder(), here);
    if (!found) {
      // Told as a catalog that cannot be read is: in the message box and on standard error.
      quorvel::ShowCatalogFailure(nullptr, QString::fromStdString(quorvel::NoCatalogMessage(
                                               quorvel::ProgramFolder(), here)));
      return 1;
    }
    quorvel::SetAppFolder(*found);
  }

  quorvel::MessageBoxReporter reporter;
  quorvel::DesktopOpener opener(reporter);
  quorvel::Form1 form(opener, reporter);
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
  return app.exec();
}
