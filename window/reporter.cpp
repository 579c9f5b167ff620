// Message boxes for failures.
#include "window/reporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <iostream>

#include "catalog/text/chars.h"

namespace quorvel {

namespace {

const QString kTitle = QStringLiteral("クオルヴェルメニュー");

QMessageBox* PlainBox(QMessageBox::Icon icon, const QString& message, QWidget* owner) {
  auto* box = new QMessageBox(icon, kTitle, QString(), QMessageBox::Ok, owner);
  // Before the text is set: Qt::AutoText would read a file name such as <h1>x</h1> as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(message);
  return box;
}

// The copy on standard error, where a terminal would act on escape sequences.
void ToStandardError(const QString& message) {
  std::cerr << ControlsToSpaces(message.toStdString()) << std::endl;
}

}  // namespace

void ShowFailureBox(QWidget* owner, const QString& message, QMessageBox::Icon icon) {
  QMessageBox* box = PlainBox(icon, message, owner);
  box->exec();
  delete box;
}

void ShowCatalogFailure(QWidget* owner, const QString& message) {
  ToStandardError(message);
  ShowFailureBox(owner, message);
}

MessageBoxReporter::~MessageBoxReporter() { delete open_box_.data(); }

void MessageBoxReporter::StartFailure(const QString& message) {
  ShowCatalogFailure(owner_, message);
  QCoreApplication::exit(1);
}

void MessageBoxReporter::CatalogFailure(const QString& message) {
  ShowCatalogFailure(owner_, message);
}

void MessageBoxReporter::OpenFailure(const QString& message, std::function<void()> open_folder) {
  ToStandardError(message);
  if (!open_box_) {
    open_box_ = PlainBox(QMessageBox::Warning, message, owner_);
    open_box_->setObjectName(QStringLiteral("OpenFailureBox"));
    open_box_->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the window goes on working while the message is shown.
    open_box_->setWindowModality(Qt::NonModal);
    open_folder_button_ =
        open_box_->addButton(QString::fromUtf8(kOpenFolderCaption), QMessageBox::ActionRole);
    open_folder_button_->setObjectName(QStringLiteral("OpenFolderButton"));
    QObject::connect(open_box_, &QMessageBox::buttonClicked, open_box_,
                     [this](QAbstractButton* button) {
                       if (button == open_folder_button_ && open_folder_) open_folder_();
                     });
  }
  // The newest failure's folder, or none.
  open_folder_ = std::move(open_folder);
  open_folder_button_->setVisible(static_cast<bool>(open_folder_));
  open_box_->setText(message);
  open_box_->show();
  open_box_->raise();
  open_box_->activateWindow();
}

}  // namespace quorvel
