// What a screen reader is told without a move of the focus, such as how many lines a search
// found: a notification that only a screen reader meets, named by the text, shown anew for each.
#pragma once

#include <QString>
#include <QWidget>

namespace quorvel {

class Announcement : public QWidget {
  Q_OBJECT

 public:
  explicit Announcement(QWidget* parent);

  void Say(const QString& text);
  QString text() const { return accessibleName(); }
};

}  // namespace quorvel
