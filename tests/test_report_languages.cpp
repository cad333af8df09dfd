// A report in each of the 27 languages: an image whose table 10 entry 0 names
// language L is printed with L's built-in texts, in L's code page. Its first
// line carries L's words for date and time, and the language line of
// ItemCode 45 (table 10, entry 0) names L in L's own words, except for
// language 1, which table 10's value texts leave without a name.
#include <gtest/gtest.h>

#include <string>

#include "kds_texts.h"
#include "support/code_pages.h"
#include "support/fixture.h"

using kdstest::Image;
using kdstest::image_doc;

namespace {

using kdstest::from_utf8;
using kdstest::to_utf8;

struct LanguageCase {
  int language;
  const char *own_name;   // UTF-8; "" for none
  const char *first_line; // UTF-8: the texts of ItemCode 0
};

const LanguageCase CASES[] = {
    {0, "Deutsch", "Datum/Zeit:"},
    {1, "", "Date/Time:"},
    {2, "Français", "Date/Heure:"},
    {3, "English (UK)", "Date/Time:"},
    {4, "Español", "Fecha/Hora:"},
    {5, "Italiano", "Data/Ora:"},
    {6, "Nederlands", "Datum/Tijd:"},
    {7, "Português", "Data/Hora:"},
    {8, "Suomi", "Päivämäärä/Aika:"},
    {9, "Čeština", "Datum/Čas:"},
    {10, "Dansk", "Dato/Tid:"},
    {11, "Svenska", "Datum/Tid:"},
    {12, "Norsk", "Dato/Tid:"},
    {13, "Türkçe", "Tarih/Saat:"},
    {14, "Deutsch (Betreiber)", "Datum/Zeit:"},
    {15, "Polski", "Data/Godzina:"},
    {16, "Magyar", "Dátum/Idő:"},
    {17, "Русский", "Дата/Время:"},
    {18, "Ελληνικά", "Ημερομηνία/Ώρα:"},
    {19, "Slovenčina", "Dátum/Čas:"},
    {20, "Hrvatski", "Datum/Vrijeme:"},
    {21, "中文", "日期/时间:"},
    {22, "Lietuvių", "Data/Laikas:"},
    {23, "Latviešu", "Datums/Laiks:"},
    {24, "Eesti", "Kuupäev/Kellaaeg:"},
    {25, "Slovenščina", "Datum/Čas:"},
    {26, "Català", "Data/Hora:"},
};

TEST(ReportLanguages, EachLanguageNamesItselfInItsOwnCodePage) {
  kdstest::use_builtin_texts();
  ASSERT_EQ(sizeof CASES / sizeof CASES[0], 27u);
  for (const LanguageCase &c : CASES) {
    SCOPED_TRACE("language " + std::to_string(c.language));
    const char *page = kds_texts_code_page(c.language, nullptr);
    ASSERT_NE(page, nullptr);
    Image img(
        image_doc("\"10\": [{\"at\": [0], \"words\": [" + std::to_string(c.language) + "]}]"));
    const std::string report = kdstest::report_of(img);

    // The whole report is valid in the language's code page: it converts to
    // UTF-8 and back to the very same bytes.
    std::string utf8, back;
    ASSERT_TRUE(to_utf8(report, page, utf8)) << "not valid " << page;
    ASSERT_TRUE(from_utf8(utf8, page, back));
    EXPECT_EQ(back, report);

    EXPECT_EQ(
        utf8.compare(0, 2 + std::string(c.first_line).size(), "\r\n" + std::string(c.first_line)),
        0)
        << utf8.substr(0, 60);

    // The language line: the name, padded to 20 bytes of the code page.
    if (*c.own_name) {
      std::string name_bytes;
      ASSERT_TRUE(from_utf8(c.own_name, page, name_bytes));
      ASSERT_LE(name_bytes.size(), 20u);
      const std::string padded = name_bytes + std::string(20 - name_bytes.size(), ' ');
      EXPECT_NE(report.find(padded), std::string::npos) << "no " << c.own_name << " in the report";
      EXPECT_NE(utf8.find(c.own_name), std::string::npos);
    }
  }
}

} // namespace
