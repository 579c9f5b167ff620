// How the window tells the user of a failure. The program's reporter shows message boxes;
// tests put in one that records.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // The catalog cannot be read: the program ends after the report, with exit status 1.
  virtual void CatalogFailure(const QString& message) = 0;
  // A file could not be opened: the window stays as it was.
  virtual void OpenFailure(const QString& message) = 0;
};

class MessageBoxReporter : public Reporter {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void CatalogFailure(const QString& message) override;
  void OpenFailure(const QString& message) override;

 private:
  QWidget* owner_ = nullptr;
};

// The message on standard error and in a modal box; used before the window exists too.
void ShowCatalogFailure(QWidget* owner, const QString& message);

}  // namespace quorvel
