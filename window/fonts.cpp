// The window's fonts.
#include "window/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace quorvel {
namespace {

// Every name of every installed family, in lower case, to the one of them Qt lists. Qt lists
// each family under one name, in the locale's language where the font has one; fontconfig
// knows them all. One listing for the whole process: asking fontconfig family by family would
// cost a substitution each.
QHash<QString, QString> FamilyNames() {
  const QStringList listed = QFontDatabase::families();
  QHash<QString, QString> qt_name;
  for (const QString& family : listed) qt_name.insert(family.toLower(), family);
  QHash<QString, QString> names = qt_name;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int f = 0; fonts && f < fonts->nfont; ++f) {
    QStringList all;
    QString known;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(fonts->fonts[f], FC_FAMILY, i, &name) == FcResultMatch;
         ++i) {
      all << QString::fromUtf8(reinterpret_cast<const char*>(name));
      if (known.isEmpty()) known = qt_name.value(all.back().toLower());
    }
    if (known.isEmpty()) continue;
    // A name Qt lists, or one an earlier font has, stays that font's.
    for (const QString& other : all) {
      if (!names.contains(other.toLower())) names.insert(other.toLower(), known);
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return names;
}

// The first family of the list that is installed, or else the generic family it ends with.
// Qt would pass over a missing family all the same, but only after asking fontconfig for that
// family's fallbacks, for every script a line holds; and a second family in the request makes
// it ask for the fallbacks of the first at once instead of when a character is missing. Both
// made most of the window's start-up.
QString InstalledFamily(const QStringList& families) {
  for (const QString& family : families) {
    const QString name = InstalledFamilyName(family);
    if (!name.isEmpty()) return name;
  }
  return families.back();
}

QFont JapaneseFont(const QStringList& families, double points) {
  QFont font;
  font.setFamily(InstalledFamily(families));
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

const QStringList kProportionalFamilies{
    QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")};

}  // namespace

QString InstalledFamilyName(const QString& any_name) {
  static const QHash<QString, QString> names = FamilyNames();
  return names.value(any_name.toLower());
}

QFont ListFont(double scale) {
  QFont font = JapaneseFont(
      {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
       QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")},
      12 * scale);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

QFont LabelFont(double scale) { return JapaneseFont(kProportionalFamilies, 11.25 * scale); }

// The buttons and the keyword box have fixed sizes too, which the desktop's font, at whatever
// size the user chose, need not fit: they take the Japanese default UI font of 9 points, which
// scales with the DPI as the boxes do.
QFont ControlFont(double scale) { return JapaneseFont(kProportionalFamilies, 9 * scale); }

}  // namespace quorvel
