// The window's fonts: the Japanese families of the design first, then those of Linux that share
// their metrics, found by any of their names, in every locale.
#pragma once

#include <QFont>

namespace quorvel {

// The monospaced font of the lists, the label's font and the font of the buttons and the
// keyword box, at their sizes in points times `scale` (1 but on a screen too small for the
// window, where everything shrinks together).
QFont ListFont(double scale);
QFont LabelFont(double scale);
QFont ControlFont(double scale);

// The name Qt knows the installed family by, given any of its names (a Japanese desktop's Qt
// lists 「IPA Pゴシック」 for IPAPGothic); empty when no such family is installed.
QString InstalledFamilyName(const QString& any_name);

}  // namespace quorvel
