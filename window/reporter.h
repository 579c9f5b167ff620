// How the window tells the user of a failure. The program's reporter shows message boxes;
// tests put in one that records. Every text in a box is plain text: a file name or a message
// from the system is shown as it is, never read as markup or a link.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace quorvel {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // The catalog could not be read as the window opened: the program ends after the report,
  // with exit status 1.
  virtual void StartFailure(const QString& message) = 0;
  // A later search or reload could not read the catalog: the window stays, and the next
  // search tries again.
  virtual void CatalogFailure(const QString& message) = 0;
  // A file could not be opened: the window stays as it was. Where its folder is there,
  // `open_folder` opens it, offered to the user.
  virtual void OpenFailure(const QString& message, std::function<void()> open_folder = {}) = 0;
};

class MessageBoxReporter : public Reporter {
 public:
  ~MessageBoxReporter() override;
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void StartFailure(const QString& message) override;
  void CatalogFailure(const QString& message) override;
  // One box for all failed opens, however many come: it shows the newest and comes forward,
  // with a button that opens the folder where one is offered.
  void OpenFailure(const QString& message, std::function<void()> open_folder = {}) override;

  // The box of failed opens while it is shown.
  QMessageBox* openFailureBox() const { return open_box_; }

 private:
  QWidget* owner_ = nullptr;
  QPointer<QMessageBox> open_box_;
  QPointer<QPushButton> open_folder_button_;
  std::function<void()> open_folder_;
};

// The caption of the button that opens the folder of a file that is gone.
inline constexpr const char* kOpenFolderCaption = "フォルダーを開く(&F)";

// A modal box with the message, in plain text.
void ShowFailureBox(QWidget* owner, const QString& message,
                    QMessageBox::Icon icon = QMessageBox::Critical);

// The message on standard error and in a modal box; used before the window exists too.
void ShowCatalogFailure(QWidget* owner, const QString& message);

}  // namespace quorvel
