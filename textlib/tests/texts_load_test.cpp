// Loading catalogs: over the built-in texts or an empty base, reset, byte
// 255 and byte 0 in texts, files, and the error buffer.
#include <sys/stat.h>

#include <cstring>

#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

// Derives from TextsTest, whose SetUp and TearDown call kds_texts_reset, so each test here starts
// from the built-in texts and leaves them in place for the next one.
class LoadTest : public TextsTest {};

// The catalog has no base given, so catalog() makes it "builtin": only the three named texts
// change, while texte_gbr[501], the other gbr texts and the brd and usa arrays keep their built-in
// words.
TEST_F(LoadTest, BuiltinBaseChangesOnlyTheNamedTexts) {
  const LoadResult r = parse(catalog(
      R"("gbr": {"texte": {"500": "Clock"}, "call_texte": {"7": "Call"}, "co_lost": "Gone"})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(view(texte_gbr[500]), "Clock");
  EXPECT_EQ(view(call_texte_gbr[7]), "Call");
  EXPECT_EQ(view(co_lost_gbr), "Gone");
  EXPECT_EQ(view(texte_gbr[501]), "Date");
  EXPECT_EQ(view(co_titel_delta_gbr), "Differences between %s (%s %s) and %s (%s %s)");
  EXPECT_EQ(view(texte_brd[500]), "Zeit");
  EXPECT_EQ(view(texte_usa[500]), "Time");
}

// With base "empty", every text the catalog does not name reads as "" in every language, arrays
// and single texts alike; only texte_gbr[500] is set.
TEST_F(LoadTest, EmptyBaseClearsEverythingElse) {
  const LoadResult r = parse(catalog(R"("gbr": {"texte": {"500": "Clock"}})", "empty"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(view(texte_gbr[500]), "Clock");
  EXPECT_EQ(view(texte_gbr[501]), "");
  EXPECT_EQ(view(texte_brd[500]), "");
  EXPECT_EQ(view(co_titel_delta_gbr), "");
  EXPECT_EQ(view(month_texts_brd[0]), "");
}

// A catalog with no "base" key at all behaves like "builtin": texte_brd[501] keeps its built-in
// "Datum".
TEST_F(LoadTest, BaseDefaultsToBuiltin) {
  ASSERT_TRUE(parse(R"({"format": "kds-texts", "version": 1,
                        "languages": {"brd": {"texte": {"500": "Uhrzeit"}}}})")
                  .ok);
  EXPECT_EQ(view(texte_brd[500]), "Uhrzeit");
  EXPECT_EQ(view(texte_brd[501]), "Datum");
}

// The second load does not stack on the first. texte_gbr[500] falls back to the built-in "Time",
// although the first load had set it to "First".
TEST_F(LoadTest, EachLoadStartsFromItsBaseNotFromThePreviousLoad) {
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"500": "First"}})")).ok);
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"501": "Second"}})")).ok);
  EXPECT_EQ(view(texte_gbr[500]), "Time");
  EXPECT_EQ(view(texte_gbr[501]), "Second");
}

// The snapshot holds each text as the reader sees it, in the fixed order of all_exports(), so one
// vector comparison covers every export of every language.
TEST_F(LoadTest, ResetRestoresTheBuiltinTexts) {
  const std::vector<std::string> builtin = snapshot_texts();
  ASSERT_TRUE(parse(catalog(R"("brd": {"texte": {"500": "X"}})", "empty")).ok);
  ASSERT_NE(snapshot_texts(), builtin);
  kds_texts_reset();
  EXPECT_EQ(snapshot_texts(), builtin);
}

// Even with no languages block, no export is left null: first_null_export() finds none, and every
// text reads as "".
TEST_F(LoadTest, MinimalCatalogWithoutLanguages) {
  ASSERT_TRUE(parse(R"({"format": "kds-texts", "version": 1, "base": "empty"})").ok);
  EXPECT_EQ(view(texte_brd[500]), "");
  EXPECT_EQ(first_null_export(), "");
}

TEST_F(LoadTest, TextsAreStoredAsGivenWithAZeroBehind) {
  // The reader stops at byte 0 or 255; the bytes behind them are kept.
  struct Case {
    int id;
    const char *json;
    std::string bytes; // stored bytes including the 0 the library adds
    const char *seen;
  };
  // Each case gives the JSON escape, the exact stored bytes and what view() returns. Case 2 stores
  // FF 'X' 0, and view() stops at FF, giving "". Case 5 stores é as the single byte E9, not as
  // UTF-8.
  const Case cases[] = {
      {1, R"(AB\u00ff)", std::string("AB\xFF\0", 4), "AB"},
      {2, R"(\u00ffX)", std::string("\xFFX\0", 3), ""},
      {3, R"(A\u0000B)", std::string("A\0B\0", 4), "A"},
      {4, R"()", std::string("\0", 1), ""},
      {5, R"(\u00e9t\u00e9)", std::string("\xE9t\xE9\0", 4), "\xE9t\xE9"},
  };
  std::string block = R"("gbr": {"texte": {)";
  for (const Case &c : cases)
    block += (c.id > 1 ? ", \"" : "\"") + std::to_string(c.id) + "\": \"" + c.json + "\"";
  block += "}}";
  const LoadResult r = parse(catalog(block));
  ASSERT_TRUE(r.ok) << r.error;
  for (const Case &c : cases) {
    // memcmp covers the terminating zero as well, so the bytes behind an FF or an early 0 must be
    // kept exactly.
    EXPECT_EQ(std::memcmp(texte_gbr[c.id], c.bytes.data(), c.bytes.size()), 0) << c.json;
    EXPECT_EQ(view(texte_gbr[c.id]), c.seen) << c.json;
  }
}

// A single text also stops the reader at byte 255; the "junk" behind it is stored but not seen.
TEST_F(LoadTest, SingleTextsTakeByte255Too) {
  ASSERT_TRUE(parse(catalog(R"("usa": {"co_titel_neu": "New\u00ffjunk"})")).ok);
  EXPECT_EQ(view(co_titel_neu_usa), "New");
}

// The three bytes EF BB BF (a UTF-8 byte order mark) in front of the catalog must not make the
// load fail.
TEST_F(LoadTest, LoadsFromAFileAndAcceptsAByteOrderMark) {
  const std::string path = write_temp_file(
      "texts_bom.json", "\xEF\xBB\xBF" + catalog(R"("brd": {"texte": {"500": "Uhr"}})"));
  const LoadResult r = load_file(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(view(texte_brd[500]), "Uhr");
}

TEST_F(LoadTest, LoadedTextsStayValidAfterAFailedLoad) {
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"500": "Kept"}})")).ok);
  // The pointer is kept so the test can check that the failed load neither replaced nor released
  // the loaded text.
  const char *kept = texte_gbr[500];
  EXPECT_FALSE(parse(catalog(R"("gbr": {"texte": {"500": 1}})")).ok);
  EXPECT_EQ(texte_gbr[500], kept);
  EXPECT_EQ(view(kept), "Kept"); // under ASan this also shows the bytes were not freed
}

TEST_F(LoadTest, MissingFileIsNamed) {
  // TempDir plus a fixed name is taken as a path that does not exist.
  const std::string path = ::testing::TempDir() + "no_such_catalog.json";
  const LoadResult r = load_file(path);
  EXPECT_FALSE(r.ok);
  // The same form as a missing image.
  EXPECT_EQ(r.error, path + ": cannot open: No such file or directory");
}

TEST_F(LoadTest, OnlyRegularFilesAreRead) {
  // A device or a pipe would never end or never start: refused, not read.
  const std::string fifo = ::testing::TempDir() + "texts_fifo";
#if defined(_WIN32)
  // Windows has no FIFO in the file system; NUL is its endless device.
  const struct {
    std::string path;
    const char *problem;
  } cases[] = {
      {::testing::TempDir(), "is a directory, not a catalog file"},
      {"NUL", "is not a regular file"},
  };
#else
  // A FIFO left at this path would make mkfifo fail, so it is removed first; mode 0600 gives
  // access to the owner only.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char *problem;
  } cases[] = {
      {::testing::TempDir(), "is a directory, not a catalog file"},
      {"/dev/zero", "is not a regular file"},
      {fifo, "is not a regular file"},
  };
#endif
  // Each refusal names the path followed by its problem, with the same form for a directory, a
  // device and a FIFO.
  for (const auto &c : cases) {
    const LoadResult r = load_file(c.path);
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.error, c.path + ": " + c.problem);
  }
  std::remove(fifo.c_str());
}

// Null arguments give a 0 result: a null file name, and null text with a nonzero length. The last
// call passes a null error buffer of size 0, so there is no message to check.
TEST_F(LoadTest, NullArgumentsGiveAnErrorNotACrash) {
  char err[128];
  EXPECT_EQ(kds_texts_load(nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "kds_texts_load: no file name given");
  EXPECT_EQ(kds_texts_parse(nullptr, 5, "mem", err, sizeof err), 0);
  EXPECT_STREQ(err, "mem: no catalog text given");
  // Null text with length 0 is parsed as empty input, so the error comes from the JSON reader;
  // only the words "invalid JSON" are checked.
  EXPECT_EQ(kds_texts_parse(nullptr, 0, nullptr, err, sizeof err), 0);
  EXPECT_NE(std::string(err).find("invalid JSON"), std::string::npos) << err;
  EXPECT_EQ(kds_texts_parse("[", 1, nullptr, nullptr, 0), 0);
}

TEST_F(LoadTest, ErrorBufferIsCutAndStillTerminated) {
  const std::string bad = catalog(R"("gbr": {"texte": {"500": 1}})");
  char err[16];
  std::memset(err, 'x', sizeof err);
  // With size 10, at most 9 bytes of message are written plus the terminating 0, so the message is
  // cut to "a.json: $".
  ASSERT_EQ(kds_texts_parse(bad.data(), bad.size(), "a.json", err, 10), 0);
  EXPECT_STREQ(err, "a.json: $");
  EXPECT_EQ(err[10], 'x'); // nothing written past the size given

  // With size 1, there is room only for the terminating 0.
  char one[1] = {'x'};
  ASSERT_EQ(kds_texts_parse(bad.data(), bad.size(), "a.json", one, 1), 0);
  EXPECT_EQ(one[0], '\0');

  // With size 0, nothing may be written at all, not even the 0.
  char none[1] = {'x'};
  ASSERT_EQ(kds_texts_parse(bad.data(), bad.size(), "a.json", none, 0), 0);
  EXPECT_EQ(none[0], 'x');
}

TEST_F(LoadTest, ErrorBufferIsNotCutInsideACharacter) {
  // The text "中" makes this load fail, so a message is produced whose cut can be tested.
  const std::string bad = catalog(R"("gbr": {"texte": {"500": "中"}})");
  char err[8];
  // "ä.json: " : the cut must not leave half of the two-byte ä.
  ASSERT_EQ(kds_texts_parse(bad.data(), bad.size(), "\xC3\xA4\xC3\xA4\xC3\xA4", err, 6), 0);
  EXPECT_STREQ(err, "\xC3\xA4\xC3\xA4");
}

} // namespace
} // namespace kds_texts_test
