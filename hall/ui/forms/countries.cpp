/*
 * Maps the country index the servers use to a translated name and to a flag picture. The names are
 * marked with QT_TRANSLATE_NOOP in the "Countries" context, so translation tools collect them
 * while the array keeps the source strings. CountryName translates them in the same context at
 * call time, so the current language applies on each call. TCountryFlags loads each flag through
 * LoadPicture on first request, shrinks tall pictures and caches the result, empty ones included,
 * until clear() is called.
 */
#include "countries.h"

#include <QCoreApplication>

#include "hall_common.h"

namespace zanvo::ui {

namespace {

// The names in index order, as the servers number them.
const char* const kCountryNames[kCountryCount] = {
    QT_TRANSLATE_NOOP("Countries", "Unknown"), QT_TRANSLATE_NOOP("Countries", "Afghanistan"),
    QT_TRANSLATE_NOOP("Countries", "Albania"), QT_TRANSLATE_NOOP("Countries", "Algeria"),
    QT_TRANSLATE_NOOP("Countries", "Andorra"), QT_TRANSLATE_NOOP("Countries", "Angolan"),
    QT_TRANSLATE_NOOP("Countries", "Antigua_and_Barbuda"), QT_TRANSLATE_NOOP("Countries", "Argentina"),
    QT_TRANSLATE_NOOP("Countries", "Armenia"), QT_TRANSLATE_NOOP("Countries", "Australia"),
    QT_TRANSLATE_NOOP("Countries", "Austria"), QT_TRANSLATE_NOOP("Countries", "Azerbaijan"),
    QT_TRANSLATE_NOOP("Countries", "Bahamas"), QT_TRANSLATE_NOOP("Countries", "Bahrein islands"),
    QT_TRANSLATE_NOOP("Countries", "Barbados"), QT_TRANSLATE_NOOP("Countries", "Belarus"),
    QT_TRANSLATE_NOOP("Countries", "Belgium"), QT_TRANSLATE_NOOP("Countries", "Belize"),
    QT_TRANSLATE_NOOP("Countries", "Benin"), QT_TRANSLATE_NOOP("Countries", "Bhutan"),
    QT_TRANSLATE_NOOP("Countries", "Bolivia"), QT_TRANSLATE_NOOP("Countries", "Bosnia and Herzegovina"),
    QT_TRANSLATE_NOOP("Countries", "Botswana"), QT_TRANSLATE_NOOP("Countries", "Brazil"),
    QT_TRANSLATE_NOOP("Countries", "Brunei"), QT_TRANSLATE_NOOP("Countries", "Bulgaria"),
    QT_TRANSLATE_NOOP("Countries", "Burkina Faso"), QT_TRANSLATE_NOOP("Countries", "Burundi"),
    QT_TRANSLATE_NOOP("Countries", "Cambria"), QT_TRANSLATE_NOOP("Countries", "Cameroon"),
    QT_TRANSLATE_NOOP("Countries", "Canada"), QT_TRANSLATE_NOOP("Countries", "Cape Verde"),
    QT_TRANSLATE_NOOP("Countries", "Central African Republic"), QT_TRANSLATE_NOOP("Countries", "Chad"),
    QT_TRANSLATE_NOOP("Countries", "Chile"), QT_TRANSLATE_NOOP("Countries", "China"),
    QT_TRANSLATE_NOOP("Countries", "Colombia"), QT_TRANSLATE_NOOP("Countries", "Comoros"),
    QT_TRANSLATE_NOOP("Countries", "Congo"), QT_TRANSLATE_NOOP("Countries", "Congo_D"),
    QT_TRANSLATE_NOOP("Countries", "Corea"), QT_TRANSLATE_NOOP("Countries", "Costa Rica"),
    QT_TRANSLATE_NOOP("Countries", "Cote d'ivoire"), QT_TRANSLATE_NOOP("Countries", "Croatia"),
    QT_TRANSLATE_NOOP("Countries", "Cuba"), QT_TRANSLATE_NOOP("Countries", "Cyprus"),
    QT_TRANSLATE_NOOP("Countries", "Czechic"), QT_TRANSLATE_NOOP("Countries", "Denmark"),
    QT_TRANSLATE_NOOP("Countries", "Djibouti"), QT_TRANSLATE_NOOP("Countries", "Dominica"),
    QT_TRANSLATE_NOOP("Countries", "Dominican"), QT_TRANSLATE_NOOP("Countries", "East Timor"),
    QT_TRANSLATE_NOOP("Countries", "Ecuador"), QT_TRANSLATE_NOOP("Countries", "Egypt"),
    QT_TRANSLATE_NOOP("Countries", "El Salvador"), QT_TRANSLATE_NOOP("Countries", "England"),
    QT_TRANSLATE_NOOP("Countries", "Equatorial Guinea"), QT_TRANSLATE_NOOP("Countries", "Eritrea"),
    QT_TRANSLATE_NOOP("Countries", "Esthonia"), QT_TRANSLATE_NOOP("Countries", "Ethiopia"),
    QT_TRANSLATE_NOOP("Countries", "Fiji"), QT_TRANSLATE_NOOP("Countries", "Finland"),
    QT_TRANSLATE_NOOP("Countries", "France"), QT_TRANSLATE_NOOP("Countries", "Gabon"),
    QT_TRANSLATE_NOOP("Countries", "Gambia"), QT_TRANSLATE_NOOP("Countries", "Georgia"),
    QT_TRANSLATE_NOOP("Countries", "Germany"), QT_TRANSLATE_NOOP("Countries", "Ghana"),
    QT_TRANSLATE_NOOP("Countries", "Greece"), QT_TRANSLATE_NOOP("Countries", "Grenada"),
    QT_TRANSLATE_NOOP("Countries", "Guatemala"), QT_TRANSLATE_NOOP("Countries", "Guinea"),
    QT_TRANSLATE_NOOP("Countries", "Guyana"), QT_TRANSLATE_NOOP("Countries", "Haiti"),
    QT_TRANSLATE_NOOP("Countries", "Holand"), QT_TRANSLATE_NOOP("Countries", "Honduras"),
    QT_TRANSLATE_NOOP("Countries", "Hungary"), QT_TRANSLATE_NOOP("Countries", "Iceland"),
    QT_TRANSLATE_NOOP("Countries", "India"), QT_TRANSLATE_NOOP("Countries", "Indonesia"),
    QT_TRANSLATE_NOOP("Countries", "Iran"), QT_TRANSLATE_NOOP("Countries", "Iraq"),
    QT_TRANSLATE_NOOP("Countries", "Ireland"), QT_TRANSLATE_NOOP("Countries", "Israel"),
    QT_TRANSLATE_NOOP("Countries", "Italy"), QT_TRANSLATE_NOOP("Countries", "Jamaica"),
    QT_TRANSLATE_NOOP("Countries", "Japan"), QT_TRANSLATE_NOOP("Countries", "Jordan"),
    QT_TRANSLATE_NOOP("Countries", "Kazakstan"), QT_TRANSLATE_NOOP("Countries", "Kenya"),
    QT_TRANSLATE_NOOP("Countries", "Korea_N"), QT_TRANSLATE_NOOP("Countries", "Koweit"),
    QT_TRANSLATE_NOOP("Countries", "Laos"), QT_TRANSLATE_NOOP("Countries", "Latvia"),
    QT_TRANSLATE_NOOP("Countries", "Lebanon"), QT_TRANSLATE_NOOP("Countries", "Lesotho"),
    QT_TRANSLATE_NOOP("Countries", "Liberia"), QT_TRANSLATE_NOOP("Countries", "Libya"),
    QT_TRANSLATE_NOOP("Countries", "Liechtenstein"), QT_TRANSLATE_NOOP("Countries", "Lithuanian"),
    QT_TRANSLATE_NOOP("Countries", "Luxemburg"), QT_TRANSLATE_NOOP("Countries", "Macedonia"),
    QT_TRANSLATE_NOOP("Countries", "Madagascar"), QT_TRANSLATE_NOOP("Countries", "Malawi"),
    QT_TRANSLATE_NOOP("Countries", "Malaysia"), QT_TRANSLATE_NOOP("Countries", "Maldives"),
    QT_TRANSLATE_NOOP("Countries", "Mali"), QT_TRANSLATE_NOOP("Countries", "Malta fever"),
    QT_TRANSLATE_NOOP("Countries", "Marshall Islands"), QT_TRANSLATE_NOOP("Countries", "Mauritania"),
    QT_TRANSLATE_NOOP("Countries", "Mauritius"), QT_TRANSLATE_NOOP("Countries", "Mexico"),
    QT_TRANSLATE_NOOP("Countries", "Micronesia"), QT_TRANSLATE_NOOP("Countries", "Moldova"),
    QT_TRANSLATE_NOOP("Countries", "Monaco"), QT_TRANSLATE_NOOP("Countries", "Mongolia"),
    QT_TRANSLATE_NOOP("Countries", "Morocco"), QT_TRANSLATE_NOOP("Countries", "Mozambique"),
    QT_TRANSLATE_NOOP("Countries", "Namibia"), QT_TRANSLATE_NOOP("Countries", "Nauru"),
    QT_TRANSLATE_NOOP("Countries", "Nepal"), QT_TRANSLATE_NOOP("Countries", "Netherlands"),
    QT_TRANSLATE_NOOP("Countries", "New Zealand"), QT_TRANSLATE_NOOP("Countries", "Nicaragua"),
    QT_TRANSLATE_NOOP("Countries", "Niger"), QT_TRANSLATE_NOOP("Countries", "Nigeria"),
    QT_TRANSLATE_NOOP("Countries", "Norway"), QT_TRANSLATE_NOOP("Countries", "Oman"),
    QT_TRANSLATE_NOOP("Countries", "Pakistan"), QT_TRANSLATE_NOOP("Countries", "Palau"),
    QT_TRANSLATE_NOOP("Countries", "Panama"), QT_TRANSLATE_NOOP("Countries", "Papua New Guinea"),
    QT_TRANSLATE_NOOP("Countries", "Paraguay"), QT_TRANSLATE_NOOP("Countries", "Peru"),
    QT_TRANSLATE_NOOP("Countries", "Philippines"), QT_TRANSLATE_NOOP("Countries", "Poland"),
    QT_TRANSLATE_NOOP("Countries", "Portugal"), QT_TRANSLATE_NOOP("Countries", "Qatar"),
    QT_TRANSLATE_NOOP("Countries", "Romania"), QT_TRANSLATE_NOOP("Countries", "Russia"),
    QT_TRANSLATE_NOOP("Countries", "Rwanda"), QT_TRANSLATE_NOOP("Countries", "Saint Lucia"),
    QT_TRANSLATE_NOOP("Countries", "Samoa"), QT_TRANSLATE_NOOP("Countries", "San Marino"),
    QT_TRANSLATE_NOOP("Countries", "Saudi Arabia"), QT_TRANSLATE_NOOP("Countries", "Senegal"),
    QT_TRANSLATE_NOOP("Countries", "Serbian"), QT_TRANSLATE_NOOP("Countries", "Seychelles"),
    QT_TRANSLATE_NOOP("Countries", "Sierra Leone"), QT_TRANSLATE_NOOP("Countries", "Singapore"),
    QT_TRANSLATE_NOOP("Countries", "Slovak"), QT_TRANSLATE_NOOP("Countries", "Slovenia"),
    QT_TRANSLATE_NOOP("Countries", "Solomon Islands"), QT_TRANSLATE_NOOP("Countries", "Somalia"),
    QT_TRANSLATE_NOOP("Countries", "South Africa"), QT_TRANSLATE_NOOP("Countries", "Spain"),
    QT_TRANSLATE_NOOP("Countries", "Sri Lanka"), QT_TRANSLATE_NOOP("Countries", "Sudan"),
    QT_TRANSLATE_NOOP("Countries", "Suriname"), QT_TRANSLATE_NOOP("Countries", "Swaziland"),
    QT_TRANSLATE_NOOP("Countries", "Sweden"), QT_TRANSLATE_NOOP("Countries", "Switzerland"),
    QT_TRANSLATE_NOOP("Countries", "Syria"), QT_TRANSLATE_NOOP("Countries", "Tajikistan"),
    QT_TRANSLATE_NOOP("Countries", "Tanzania"), QT_TRANSLATE_NOOP("Countries", "Thailand"),
    QT_TRANSLATE_NOOP("Countries", "Togo"), QT_TRANSLATE_NOOP("Countries", "Tonga"),
    QT_TRANSLATE_NOOP("Countries", "Trinidad and Tobago"), QT_TRANSLATE_NOOP("Countries", "Tunis"),
    QT_TRANSLATE_NOOP("Countries", "Turkey"), QT_TRANSLATE_NOOP("Countries", "Turkmenistan"),
    QT_TRANSLATE_NOOP("Countries", "Tuvalu"), QT_TRANSLATE_NOOP("Countries", "Uganda"),
    QT_TRANSLATE_NOOP("Countries", "Ukraine"), QT_TRANSLATE_NOOP("Countries", "United Arab Emirates"),
    QT_TRANSLATE_NOOP("Countries", "United Kingdom"), QT_TRANSLATE_NOOP("Countries", "United States"),
    QT_TRANSLATE_NOOP("Countries", "Uruguay"), QT_TRANSLATE_NOOP("Countries", "Uzbekistan"),
    QT_TRANSLATE_NOOP("Countries", "Vanuatu"), QT_TRANSLATE_NOOP("Countries", "Venezuela"),
    QT_TRANSLATE_NOOP("Countries", "Vietnam"), QT_TRANSLATE_NOOP("Countries", "Western Sahara"),
    QT_TRANSLATE_NOOP("Countries", "White Russia"), QT_TRANSLATE_NOOP("Countries", "Yemen"),
    QT_TRANSLATE_NOOP("Countries", "Zambia"), QT_TRANSLATE_NOOP("Countries", "Zimbabwe"),
};

}  // namespace

QString CountryName(int country) {
  // Any index outside the array, e.g. -3 or 188, comes back as its digits and is never used to
  // index the table.
  if (country < 0 || country >= kCountryCount) return QString::number(country);
  // The context must match the one the names were marked with; with no translation installed, the
  // source string is returned.
  return QCoreApplication::translate("Countries", kCountryNames[country]);
}

const QPixmap& TCountryFlags::flag(int country) {
  auto it = cache_.find(country);
  if (it == cache_.end()) {
    QPixmap p;
    // For example, country 5 reads "image\Country\5.bmp". Indexes outside the table skip the read
    // and leave p empty.
    if (country >= 0 && country < kCountryCount) p = LoadPicture(QStringLiteral("image\\Country\\%1.bmp").arg(country));
    // Only pictures taller than 14 pixels are scaled, keeping the aspect ratio: 33 by 22 becomes
    // 21 by 14. Shorter ones stay as read.
    if (!p.isNull() && p.height() > kFlagHeight) p = p.scaledToHeight(kFlagHeight, Qt::SmoothTransformation);
    // Empty pictures are cached too, so a missing file is not read again until clear().
    it = cache_.insert(country, p);
  }
  // The reference points into the cache and holds only until the next insert or clear(); copy the
  // pixmap to keep it longer.
  return *it;
}

}  // namespace zanvo::ui
