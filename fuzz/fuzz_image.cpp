// libFuzzer target for kds_image_parse. Besides crashes and sanitizer
// reports it stops on broken promises: an accepted document that is not JSON,
// a syntax checker that disagrees with the JSON parser, a message that is
// empty, not one line or not naming the document; and it reads every kind of
// address from an accepted image.
#include "kds_db.h"

#include "json_syntax.h"

#ifdef KDS_FUZZ_SECOND_PARSER
#include <simdjson.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

std::uint16_t word_at(const std::uint8_t *data, std::size_t size, std::size_t i) {
  return size == 0 ? 0 : static_cast<std::uint16_t>(data[i % size] | (data[(i + 1) % size] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  char error[256];
  std::memset(error, 'x', sizeof error);
  kds_image *image = kds_image_parse(text, size, "fuzz.json", error, sizeof error);

  // Read where it lies (as kdsreport reads a mapped file), the same text
  // gives the same answer: an image or the same message.
  {
    char *terminated = static_cast<char *>(std::malloc(size + 1));
    if (size != 0) std::memcpy(terminated, data, size);
    terminated[size] = '\0';
    char in_place_error[256];
    kds_image *in_place = kds_image_parse_terminated(terminated, size, "fuzz.json", in_place_error,
                                                     sizeof in_place_error);
    check((in_place == nullptr) == (image == nullptr),
          "read in place, the text is judged otherwise");
    if (image == nullptr)
      check(std::strcmp(error, in_place_error) == 0, "read in place, another message");
    kds_image_free(in_place);
    std::free(terminated);
  }

  kds::SyntaxError where;
#ifdef KDS_FUZZ_SECOND_PARSER
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  const bool is_json = parser.parse(text, size).get(root) == simdjson::SUCCESS;
  const bool checker_refuses = kds::find_syntax_error(text, size, parser.max_depth(), where);
  check(is_json != checker_refuses, "syntax checker and JSON parser disagree");
#else
  // Without a second parser the syntax checker's verdict stands.
  const bool is_json = !kds::find_syntax_error(text, size, 1024, where);
#endif

  if (image == nullptr) {
    const std::size_t length = strnlen(error, sizeof error);
    check(length < sizeof error, "message not terminated");
    check(std::strncmp(error, "fuzz.json: ", 11) == 0 && length > 11,
          "message does not name the document");
    check(std::strchr(error, '\n') == nullptr, "message has more than one line");
    if (!is_json) check(std::strstr(error, "not valid JSON") != nullptr, "non-JSON not called so");
    return 0;
  }
  check(is_json, "accepted a document that is not JSON");
  check(error[0] == '\0', "message left on success");

  set_db_ptr(image);
  unsigned char record[KDS_RECORD_SIZE];
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint16_t table = word_at(data, size, i), a = word_at(data, size, i + 2),
                  b = word_at(data, size, i + 4);
    std::memset(record, 0, sizeof record);
    record[0] = static_cast<unsigned char>(a);
    record[1] = static_cast<unsigned char>(a >> 8);
    record[2] = 0xFD;
    record[3] = 0xFF;
    db_rddtb(table, KDS_NO_INDEX, KDS_NO_INDEX, record);
    db_rddtb(table, a, b, record);
    db_rddtb(table, a, KDS_NO_INDEX, record);
    db_calc_phy_to_log_port(a, b, table, record);
    db_calc_slot_relport_phyport(a, b, record);
    db_rddtb_device_typ(table);
    if (db_wrdtb(table, a, b, record) != 0) {
      unsigned char back[KDS_RECORD_SIZE];
      check(db_rddtb(table, a, b, back) != 0 && std::memcmp(back, record, sizeof back) == 0,
            "written record does not read back");
    }
  }
  db_rddtb_country_code();
  kds_image_free(image);
  return 0;
}
