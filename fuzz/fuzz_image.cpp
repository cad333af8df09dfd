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
#include <string>
#include <vector>

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Everything an image holds, with the answer of each read.
std::string contents(kds_image *image) {
  std::string out;
  std::vector<kds_image_item> items(kds_image_items(image, nullptr, 0));
  kds_image_items(image, items.data(), items.size());
  set_db_ptr(image);
  for (const kds_image_item &item : items) {
    unsigned char record[KDS_RECORD_SIZE] = {};
    std::uint32_t found = 0;
    if (item.kind == KDS_ITEM_ENTRY) {
      found = db_rddtb(item.table, item.a, item.b, record);
    } else if (item.kind == KDS_ITEM_KEYED_ENTRY) {
      record[0] = static_cast<unsigned char>(item.a);
      record[1] = static_cast<unsigned char>(item.a >> 8);
      record[2] = 0xFD;
      record[3] = 0xFF;
      found = db_rddtb(item.table, KDS_NO_INDEX, KDS_NO_INDEX, record);
    } else if (item.kind == KDS_ITEM_LOGICAL_PORT) {
      found = db_calc_phy_to_log_port(item.a, item.b, item.c, record);
    } else if (item.kind == KDS_ITEM_PHYSICAL_PORT) {
      found = db_calc_slot_relport_phyport(item.a, item.b, record);
    } else {
      found = db_rddtb_device_typ(item.a);
    }
    const std::uint32_t head[] = {item.kind, item.table, item.position, item.a,
                                  item.b,    item.c,     found};
    out.append(reinterpret_cast<const char *>(head), sizeof head);
    out.append(reinterpret_cast<const char *>(record), sizeof record);
  }
  set_db_ptr(nullptr);
  return out;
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

  // Far from the end of the text (600 blanks behind it), entries and ports
  // of the common compact form are read by the loader's quick reads instead
  // of its general walk: the same answer, the same contents, the same
  // message (but where a syntax fault is the end of the text).
  {
    std::string padded(text, size);
    padded.append(600, ' ');
    char padded_error[256];
    kds_image *far = kds_image_parse(padded.data(), padded.size(), "fuzz.json", padded_error,
                                     sizeof padded_error);
    check((far == nullptr) == (image == nullptr), "far from the end, the text is judged otherwise");
    if (image == nullptr && std::strstr(error, "not valid JSON") == nullptr)
      check(std::strcmp(error, padded_error) == 0, "far from the end, another message");
    if (image != nullptr)
      check(contents(far) == contents(image), "far from the end, other contents");
    kds_image_free(far);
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
