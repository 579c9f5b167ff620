// The main window: its controls at their fixed places, the settings applied at load, the event
// handlers that call the catalog library, and the three layouts of the two lists.
#pragma once

#include <QWidget>

#include "catalog/format/app_folder.h"
#include "window/twips.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class LineList;
class Opener;
class Reporter;

// The places of the lists, in twips.
inline constexpr TwipRect kResultsNormal{5400, 225, 9690, 6000};
inline constexpr TwipRect kResultsWide{150, 225, 14940, 6000};
inline constexpr TwipRect kResultsNarrow{7600, 225, 7450, 6000};
inline constexpr TwipRect kCatalogNormal{150, 225, 5115, 7260};
inline constexpr TwipRect kCatalogWide{150, 225, 7200, 7260};
// The layout is read back from the width of the results list against this.
inline constexpr int kLayoutWidthTwips = 9700;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // `folder` holds the catalog and its entries; `opener` opens the entries double-clicked;
  // `reporter` tells the user of failures.
  Form1(const AppFolder& folder, Opener& opener, Reporter& reporter, QWidget* parent = nullptr);
  ~Form1() override;

  // The window's Load: fills the catalog list and applies the load settings. Throws
  // CatalogError when the catalog cannot be read.
  void Load();

  int twipsPerPixel() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Command1_Click();
  void Command2_Click();
  void List1_GotFocus();
  void List1_LostFocus();
  void List_DblClick(LineList* list);
  void FocusChanged(QWidget* now);

  void Place(QWidget* control, const TwipRect& r);
  int WidthTwips(const QWidget* control) const;
  void SetOuterSize();

  const AppFolder folder_;
  Opener& opener_;
  Reporter& reporter_;
  QPushButton* Command2_;
  QLineEdit* Text1_;
  QPushButton* Command1_;
  LineList* List2_;
  LineList* List1_ = nullptr;
  QLabel* Label1_;
  // The control that holds the focus inside the window; unchanged while another window has it.
  QWidget* focus_ = nullptr;
  // Whether Load has sized the window; from then on the size follows the frame.
  bool outer_size_set_ = false;
  QMetaObject::Connection focus_connection_;
};

}  // namespace quorvel
