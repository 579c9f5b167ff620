// Message boxes for failures.
#include "window/reporter.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>

namespace quorvel {

namespace {
const QString kTitle = QStringLiteral("クオルヴェルメニュー");
}

void ShowCatalogFailure(QWidget* owner, const QString& message) {
  std::cerr << message.toStdString() << std::endl;
  QMessageBox::critical(owner, kTitle, message);
}

void MessageBoxReporter::CatalogFailure(const QString& message) {
  ShowCatalogFailure(owner_, message);
  QCoreApplication::exit(1);
}

void MessageBoxReporter::OpenFailure(const QString& message) {
  std::cerr << message.toStdString() << std::endl;
  // Not modal: the window goes on working while the message is shown.
  auto* box = new QMessageBox(QMessageBox::Warning, kTitle, message, QMessageBox::Ok, owner_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

}  // namespace quorvel
