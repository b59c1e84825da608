#pragma once
// The country table: the 188 countries a player can choose, by the index the
// servers exchange, with their names and flag pictures.
#include <QHash>
#include <QPixmap>
#include <QString>

namespace zanvo::ui {

// Index 0 is "Unknown"; the flag of country n is "image\Country\n.bmp".
inline constexpr int kCountryCount = 188;

// The country's name, translated; the number itself for an index outside
// the table (a server may send anything).
QString CountryName(int country);

// Flag pictures by country index, read from the installation on first use
// and kept at most kFlagHeight pixels high. An index outside the table, or a
// missing file, gives an empty picture.
class TCountryFlags {
 public:
  static constexpr int kFlagHeight = 14;
  const QPixmap& flag(int country);
  // Forgets the pictures read so far (the installation folder changed).
  void clear() { cache_.clear(); }

 private:
  QHash<int, QPixmap> cache_;
};

}  // namespace zanvo::ui
