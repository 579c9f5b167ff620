// The accessible interfaces of the main window.
#include "window/form_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "window/form1.h"

namespace quorvel {

namespace {

// The frame's children in the order the window reads them out: the Tab order first.
class FrameAccessible : public QAccessibleWidget {
 public:
  explicit FrameAccessible(Form1* frame) : QAccessibleWidget(frame, QAccessible::Window) {}

  // The order is asked for afresh here, in child and in indexOfChild, so an index holds only while
  // the reading order stays the same.
  int childCount() const override { return static_cast<int>(Ordered().size()); }

  QAccessibleInterface* child(int index) const override {
    const QWidgetList children = Ordered();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[index]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // A widget outside the reading order gives -1, as a null child does.
    return static_cast<int>(Ordered().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // The cast holds because the constructor takes nothing but a Form1.
  QWidgetList Ordered() const { return static_cast<const Form1*>(widget())->ReadingOrder(); }
};

// Null leaves the object to other factories. Qt asks by class name, from the object's own class up
// through its bases, so a class derived from Announcement can still match.
QAccessibleInterface* FormAccessible(const QString& class_name, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* form = qobject_cast<Form1*>(widget)) return new FrameAccessible(form);
  if (class_name == QLatin1String("quorvel::Announcement")) {
    return new QAccessibleWidget(widget, QAccessible::Notification);
  }
  return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
  // A static's initializer runs on the first call alone, so later calls add no second factory; the
  // comma expression yields true.
  static const bool installed = (QAccessible::installFactory(FormAccessible), true);
  (void)installed;
}

}  // namespace quorvel
