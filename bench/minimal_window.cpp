// The floor of the window's start-up: a minimal Qt Widgets program that shows one list of 20
// lines and ends once they are laid out. bench/compare.py times the program's window against it.
#include <QApplication>
#include <QListWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QListWidget list;
  for (int i = 1; i <= 20; ++i) list.addItem(QStringLiteral("line %1").arg(i));
  list.show();
  QCoreApplication::processEvents();
  return 0;
}
