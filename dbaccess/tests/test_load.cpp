// Loading: documents that must be accepted, documents that must be refused
// with a message naming file, JSON path and problem, syntax errors with their
// position, files, and the handling of the caller's message buffer.
#include "test_util.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One document the loader must refuse. The test built from it checks that the message starts with
// "bad.json: ", then the path, then ": ", and that it contains problem somewhere after, so problem
// may be only part of the message.
struct BadDoc {
  // Both the printed name of a case and its test name come from this text, which is why it avoids
  // the document's own characters.
  const char *what;
  std::string json;
  std::string path;    // JSON path the message must name
  std::string problem; // text the message must contain
};
// Test names say what a case is about; the document itself stays out of them.
void PrintTo(const BadDoc &c, std::ostream *os) { *os << c.what; }

// Wraps the given members in a "tables" object and hands that to image_doc. The helpers below
// build the documents of the case table the same way, so each case only writes the part it is
// about.
std::string tables(const std::string &body) { return image_doc("\"tables\": {" + body + "}"); }
// Puts the given entry text into the list of table 56. Paths in the cases built with it therefore
// read $.tables["56"][n], where n is the entry's place in that list.
std::string entry56(const std::string &entry) { return tables("\"56\": [" + entry + "]"); }
// Builds a document whose only extra member is the logical_ports list; its errors show up under
// $.logical_ports[n].
std::string logical(const std::string &items) {
  return image_doc("\"logical_ports\": [" + items + "]");
}
// Builds a document whose only extra member is the physical_ports list; its errors show up under
// $.physical_ports[n].
std::string physical(const std::string &items) {
  return image_doc("\"physical_ports\": [" + items + "]");
}

// Joins count copies of value with commas and no blanks. For example, many("1", 3) gives "1,1,1"
// and a count of 0 gives "". The cases use it to reach the content limits exactly: 53 words is one
// past 104 bytes, and 105 bytes is one past.
std::string many(const char *value, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(value);
  return out;
}

// The refused documents, grouped by the member at fault. CompactBadDocumentsGetTheSameMessages
// reads this table again after stripping blanks and padding the end. Every case therefore has to
// give the same message on both routes, so a new case here also tests the quick reads.
const BadDoc bad_docs[] = {
    // Top level
    {"top not an object", "[]", "$", "expected an object at the top, got a list"},
    {"format missing", "{}", "$", "missing \"format\""},
    {"other format", R"({"format": "kds-texts", "version": 1})", "$.format",
     "expected \"kds-image\", got \"kds-texts\""},
    {"format not a string", R"({"format": 1, "version": 1})", "$.format", "got an integer"},
    {"version missing", R"({"format": "kds-image"})", "$", "missing \"version\""},
    {"version 0", R"({"format": "kds-image", "version": 0})", "$.version", "unsupported version 0"},
    {"version 2", R"({"format": "kds-image", "version": 2})", "$.version", "unsupported version 2"},
    {"version as string", R"({"format": "kds-image", "version": "1"})", "$.version",
     "got a string"},
    {"version 1.0", R"({"format": "kds-image", "version": 1.0})", "$.version",
     "got a number with a fraction"},
    {"format checked before unknown keys", R"({"colour": 1, "format": "x", "version": 1})",
     "$.format", "expected \"kds-image\""},
    {"unknown top-level key", image_doc(R"("table": {})"), "$.table", "unknown key"},
    {"odd top-level key quoted", image_doc(R"("a\"b\n": 1)"), R"($["a\"b\u000A"])", "unknown key"},
    {"repeated top-level key", image_doc(R"("tables": {}, "tables": {})"), "$.tables",
     "duplicate key"},
    {"repeated format", R"({"format": "kds-image", "version": 1, "format": "kds-image"})",
     "$.format", "duplicate key"},
    // country_code and device_types
    {"country code too big", image_doc(R"("country_code": 256)"), "$.country_code",
     "256 is out of range 0..255"},
    {"country code negative", image_doc(R"("country_code": -1)"), "$.country_code",
     "-1 is negative"},
    {"country code string", image_doc(R"("country_code": "49")"), "$.country_code",
     "expected an integer 0..255, got a string"},
    {"country code fraction", image_doc(R"("country_code": 49.5)"), "$.country_code", "fraction"},
    {"country code exponent", image_doc(R"("country_code": 4e1)"), "$.country_code", "exponent"},
    {"country code null", image_doc(R"("country_code": null)"), "$.country_code", "got null"},
    {"device types a list", image_doc(R"("device_types": [])"), "$.device_types",
     "expected an object, got a list"},
    {"device number not a number", image_doc(R"("device_types": {"x": 1})"),
     R"($.device_types["x"])", "device number must be a decimal number 0..65535"},
    {"device number too big", image_doc(R"("device_types": {"65536": 1})"),
     R"($.device_types["65536"])", "0..65535"},
    {"device number leading zero", image_doc(R"("device_types": {"012": 1})"),
     R"($.device_types["012"])", "leading zeros"},
    {"device number with sign", image_doc(R"("device_types": {"+1": 1})"),
     R"($.device_types["+1"])", "without sign"},
    {"device type too big", image_doc(R"("device_types": {"12": 256})"), R"($.device_types["12"])",
     "256 is out of range 0..255"},
    {"device listed twice", image_doc(R"("device_types": {"12": 1, "12": 2})"),
     R"($.device_types["12"])", "device 12 is listed twice"},
    // Tables and entries
    {"tables a list", image_doc(R"("tables": [])"), "$.tables", "expected an object, got a list"},
    {"table id negative", tables(R"("-1": [])"), R"($.tables["-1"])",
     "table id must be a decimal number 0..65535"},
    {"table id empty", tables(R"("": [])"), R"($.tables[""])", "table id must be"},
    {"table id too big", tables(R"("70000": [])"), R"($.tables["70000"])", "table id must be"},
    {"table id decimal point", tables(R"("5.0": [])"), R"($.tables["5.0"])", "table id must be"},
    {"table listed twice", tables(R"("56": [], "56": [])"), R"($.tables["56"])",
     "table 56 is listed twice"},
    {"table not a list", tables(R"("56": {})"), R"($.tables["56"])",
     "expected a list, got an object"},
    {"entry not an object", entry56("5"), R"($.tables["56"][0])",
     "expected an object, got an integer"},
    {"unknown entry key", entry56(R"({"at": [], "word": [1]})"), R"($.tables["56"][0].word)",
     "unknown key; an entry has at, key, words, bytes, result"},
    {"repeated entry key", entry56(R"({"at": [1], "at": [2]})"), R"($.tables["56"][0].at)",
     "duplicate key"},
    {"no address", entry56(R"({"words": [1]})"), R"($.tables["56"][0])", "no address"},
    {"two addresses", entry56(R"({"at": [1], "key": 1})"), R"($.tables["56"][0])",
     "more than one address"},
    {"two contents", entry56(R"({"at": [1], "words": [1], "bytes": [1]})"), R"($.tables["56"][0])",
     "more than one content"},
    {"three indices", entry56(R"({"at": [1, 2, 3]})"), R"($.tables["56"][0].at)",
     "at most 2 indices, found 3"},
    {"index too big", entry56(R"({"at": [1, 65536]})"), R"($.tables["56"][0].at[1])",
     "65536 is out of range 0..65535"},
    {"index negative", entry56(R"({"at": [-3]})"), R"($.tables["56"][0].at[0])", "-3 is negative"},
    {"index fraction", entry56(R"({"at": [1.5]})"), R"($.tables["56"][0].at[0])",
     "expected an integer 0..65535, got a number with a fraction"},
    {"at not a list", entry56(R"({"at": 3})"), R"($.tables["56"][0].at)",
     "expected a list, got an integer"},
    {"key negative", entry56(R"({"key": -1})"), R"($.tables["56"][0].key)", "-1 is negative"},
    {"key too big", entry56(R"({"key": 65536})"), R"($.tables["56"][0].key)",
     "out of range 0..65535"},
    {"key a list", entry56(R"({"key": [7]})"), R"($.tables["56"][0].key)", "got a list"},
    {"same address twice", entry56(R"({"at": [3]}, {"at": [4]}, {"at": [3], "words": [1]})"),
     R"($.tables["56"][2])", "address (3, 65535) is already used by entry [0]"},
    {"no index equals 65535", entry56(R"({"at": []}, {"at": [65535, 65535]})"),
     R"($.tables["56"][1])", "address (65535, 65535) is already used by entry [0]"},
    {"short address equals padded one", entry56(R"({"at": [5]}, {"at": [5, 65535]})"),
     R"($.tables["56"][1])", "already used by entry [0]"},
    {"same key twice", entry56(R"({"key": 7}, {"key": 7})"), R"($.tables["56"][1])",
     "key 7 is already used by entry [0]"},
    // Places count from the table's first entry, whatever comes before it.
    {"same address twice, second table",
     tables(R"("55": [{"at": [3]}, {"at": [4]}], "56": [{"at": [4]}, {"at": [3]}, {"at": [4]}])"),
     R"($.tables["56"][2])", "address (4, 65535) is already used by entry [0]"},
    {"same key twice, after ports and another keyed table",
     image_doc(R"("logical_ports": [{"slot": 1, "port": 0, "subport": 1, "words": [1, 2]}],
                  "tables": {"55": [{"key": 7}], "56": [{"key": 1}, {"key": 7}, {"key": 7}]})"),
     R"($.tables["56"][2])", "key 7 is already used by entry [1]"},
    // Tables of eight or more entries that fill their addresses are found by position.
    {"same address twice, dense table",
     entry56(
         R"({"at": [0]}, {"at": [1]}, {"at": [2]}, {"at": [3]}, {"at": [4]}, {"at": [5]}, {"at": [6]}, {"at": [2], "words": [1]}, {"at": [7]})"),
     R"($.tables["56"][7])", "address (2, 65535) is already used by entry [2]"},
    {"same address twice, dense two-index table",
     entry56(
         R"({"at": [0, 0]}, {"at": [0, 1]}, {"at": [1, 0]}, {"at": [1, 1]}, {"at": [2, 0]}, {"at": [2, 1]}, {"at": [3, 0]}, {"at": [3, 1]}, {"at": [1, 1]})"),
     R"($.tables["56"][8])", "address (1, 1) is already used by entry [3]"},
    {"same address twice outside a dense table's rows",
     entry56(
         R"({"at": []}, {"at": [0]}, {"at": [1]}, {"at": [2]}, {"at": [3]}, {"at": [4]}, {"at": [5]}, {"at": [6]}, {"at": [7]}, {"at": [65535, 65535]})"),
     R"($.tables["56"][9])", "address (65535, 65535) is already used by entry [0]"},
    {"key entry after at entry", entry56(R"({"at": [1]}, {"key": 1})"), R"($.tables["56"][1])",
     "table mixes \"key\" and \"at\" entries"},
    {"at entry after key entry", entry56(R"({"key": 1}, {"at": [1]})"), R"($.tables["56"][1])",
     "table mixes \"key\" and \"at\" entries"},
    {"53 words", entry56(R"({"at": [], "words": [)" + many("1", 53) + "]}"),
     R"($.tables["56"][0].words)", "content longer than 104 bytes: 53 words"},
    {"word too big",
     entry56(R"({"at": [0]}, {"at": [1]}, {"at": [2]}, {"at": [3], "words": [1, 2, 65536]})"),
     R"($.tables["56"][3].words[2])", "65536 is out of range 0..65535"},
    {"word negative", entry56(R"({"at": [], "words": [-1]})"), R"($.tables["56"][0].words[0])",
     "negative"},
    {"word true", entry56(R"({"at": [], "words": [true]})"), R"($.tables["56"][0].words[0])",
     "got true/false"},
    {"word huge", entry56(R"({"at": [], "words": [18446744073709551615]})"),
     R"($.tables["56"][0].words[0])", "18446744073709551615 is out of range"},
    {"words not a list", entry56(R"({"at": [], "words": 5})"), R"($.tables["56"][0].words)",
     "expected a list"},
    {"105 bytes", entry56(R"({"at": [], "bytes": [)" + many("0", 105) + "]}"),
     R"($.tables["56"][0].bytes)", "content longer than 104 bytes: 105 bytes"},
    {"byte too big", entry56(R"({"at": [], "bytes": [0, 256]})"), R"($.tables["56"][0].bytes[1])",
     "256 is out of range 0..255"},
    {"hex odd length", entry56(R"({"at": [], "bytes": "abc"})"), R"($.tables["56"][0].bytes)",
     "odd number of hex digits"},
    {"hex bad digit", entry56(R"({"at": [], "bytes": "abgd"})"), R"($.tables["56"][0].bytes)",
     "character 3 ('g') is not a hex digit"},
    {"hex with space", entry56(R"({"at": [], "bytes": "ab cd"})"), R"($.tables["56"][0].bytes)",
     "odd number"},
    {"hex with 0x", entry56(R"({"at": [], "bytes": "0x12"})"), R"($.tables["56"][0].bytes)",
     "character 2 ('x')"},
    {"hex 105 bytes", entry56(R"({"at": [], "bytes": ")" + std::string(210, 'a') + "\"}"),
     R"($.tables["56"][0].bytes)", "content longer than 104 bytes: 105 bytes"},
    {"bytes an object", entry56(R"({"at": [], "bytes": {}})"), R"($.tables["56"][0].bytes)",
     "expected a list of bytes or a hex string"},
    {"result negative", entry56(R"({"at": [], "result": -1})"), R"($.tables["56"][0].result)",
     "negative"},
    {"result too big", entry56(R"({"at": [], "result": 4294967296})"),
     R"($.tables["56"][0].result)", "4294967296 is out of range 0..4294967295"},
    {"result string", entry56(R"({"at": [], "result": "1"})"), R"($.tables["56"][0].result)",
     "got a string"},
    // Logical ports
    {"logical ports an object", image_doc(R"("logical_ports": {})"), "$.logical_ports",
     "expected a list"},
    {"logical port not an object", logical("1"), "$.logical_ports[0]", "expected an object"},
    {"logical port without slot", logical(R"({"port": 0, "subport": 1, "words": [1, 2]})"),
     "$.logical_ports[0]", "missing \"slot\""},
    {"logical port without subport", logical(R"({"slot": 1, "port": 0, "words": [1, 2]})"),
     "$.logical_ports[0]", "missing \"subport\""},
    {"logical port without words", logical(R"({"slot": 1, "port": 0, "subport": 1})"),
     "$.logical_ports[0]", "missing \"words\""},
    {"logical port one word", logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [1]})"),
     "$.logical_ports[0].words", "exactly 2 words, found 1"},
    {"logical port three words",
     logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 2, 3]})"),
     "$.logical_ports[0].words", "exactly 2 words, found 3"},
    {"logical port word too big",
     logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 65536]})"),
     "$.logical_ports[0].words[1]", "out of range 0..65535"},
    {"logical slot too big", logical(R"({"slot": 256, "port": 0, "subport": 1, "words": [1, 2]})"),
     "$.logical_ports[0].slot", "256 is out of range 0..255"},
    {"logical subport negative",
     logical(R"({"slot": 1, "port": 0, "subport": -1, "words": [1, 2]})"),
     "$.logical_ports[0].subport", "negative"},
    {"logical port unknown key",
     logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 2], "at": []})"),
     "$.logical_ports[0].at", "unknown key; a logical port has slot, port, subport, words, result"},
    {"logical result too big",
     logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 2], "result": 4294967296})"),
     "$.logical_ports[0].result", "out of range"},
    {"logical port twice",
     logical(
         R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 2]}, {"slot": 1, "port": 0, "subport": 2, "words": [1, 2]}, {"slot": 1, "port": 0, "subport": 1, "words": [3, 4]})"),
     "$.logical_ports[2]", "slot 1, port 0, subport 1 is already listed at [0]"},
    // Physical ports
    {"physical ports an object", image_doc(R"("physical_ports": {})"), "$.physical_ports",
     "expected a list"},
    {"physical port without port", physical(R"({"slot": 1, "words": [1]})"), "$.physical_ports[0]",
     "missing \"port\""},
    {"physical port without words", physical(R"({"slot": 1, "port": 0})"), "$.physical_ports[0]",
     "missing \"words\""},
    {"physical port no words", physical(R"({"slot": 1, "port": 0, "words": []})"),
     "$.physical_ports[0].words", "at least 1 word"},
    {"physical port word too big", physical(R"({"slot": 1, "port": 0, "words": [1, 65536]})"),
     "$.physical_ports[0].words[1]", "out of range 0..65535"},
    {"physical port with result", physical(R"({"slot": 1, "port": 0, "words": [1], "result": 1})"),
     "$.physical_ports[0].result", "unknown key; a physical port has slot, port, words"},
    {"physical port with subport",
     physical(R"({"slot": 1, "port": 0, "subport": 0, "words": [1]})"),
     "$.physical_ports[0].subport", "unknown key"},
    // The format writes numbers without a sign: -0 is refused like any negative value.
    {"country code minus zero", image_doc(R"("country_code": -0)"), "$.country_code",
     "-0 has a sign; expected 0..255"},
    {"device type minus zero", image_doc(R"("device_types": {"12": -0})"),
     R"($.device_types["12"])", "-0 has a sign"},
    {"index minus zero", entry56(R"({"at": [1, -0]})"), R"($.tables["56"][0].at[1])",
     "-0 has a sign; expected 0..65535"},
    {"key minus zero", entry56(R"({"key": -0})"), R"($.tables["56"][0].key)", "-0 has a sign"},
    {"word minus zero", entry56(R"({"at": [], "words": [1, -0]})"), R"($.tables["56"][0].words[1])",
     "-0 has a sign"},
    {"byte minus zero", entry56(R"({"at": [], "bytes": [-0]})"), R"($.tables["56"][0].bytes[0])",
     "-0 has a sign"},
    {"result minus zero", entry56(R"({"at": [], "result": -0})"), R"($.tables["56"][0].result)",
     "-0 has a sign"},
    {"slot minus zero", physical(R"({"slot": -0, "port": 0, "words": [1]})"),
     "$.physical_ports[0].slot", "-0 has a sign"},
    {"logical word minus zero",
     logical(R"({"slot": 1, "port": 0, "subport": 1, "words": [-0, 2]})"),
     "$.logical_ports[0].words[0]", "-0 has a sign"},
    {"version minus zero", R"({"format": "kds-image", "version": -0})", "$.version",
     "unsupported version -0"},
    // Twenty digits may not fit in 64 bits: read whole, never wrapped around.
    {"country code of twenty digits", image_doc(R"("country_code": 10000000000000000000)"),
     "$.country_code", "10000000000000000000 is out of range 0..255"},
    {"result of twenty digits", entry56(R"({"at": [], "result": 18446744073709551615})"),
     R"($.tables["56"][0].result)", "18446744073709551615 is out of range 0..4294967295"},
    // A key's characters are shown as they are, however they were escaped.
    {"escaped key beyond U+FFFF", image_doc(R"("\uD83D\uDE00\uDBFF\uDFFF\u0800": 1)"),
     "$[\"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xE0\xA0\x80\"]", "unknown key"},
    {"physical port twice",
     physical(R"({"slot": 1, "port": 0, "words": [1]}, {"slot": 1, "port": 0, "words": [2]})"),
     "$.physical_ports[1]", "slot 1, port 0 is already listed at [0]"},
};

// Runs one test per element of bad_docs, each handed in through GetParam.
class BadDocuments : public ::testing::TestWithParam<BadDoc> {};

TEST_P(BadDocuments, RefusedWithFilePathAndProblem) {
  const BadDoc &c = GetParam();
  // parse_error is expected to report the document under the name bad.json, which is why the
  // prefix below starts with it.
  std::string message = parse_error(c.json);
  std::string prefix = "bad.json: " + c.path + ": ";
  // The prefix is compared exactly, so the path has to be the first thing after the file name,
  // quoted and escaped as the case writes it.
  EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
  EXPECT_NE(message.find(c.problem), std::string::npos) << message;
  // Messages go to the caller as one line, so a newline anywhere in the message fails the case.
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// gtest test names may hold only letters, digits and underscores. The generator turns every other
// character of what into '_', so "top not an object" becomes top_not_an_object.
INSTANTIATE_TEST_SUITE_P(Load, BadDocuments, ::testing::ValuesIn(bad_docs),
                         [](const testing::TestParamInfo<BadDoc> &info) {
                           std::string name;
                           // The cast to unsigned char keeps std::isalnum defined for bytes above
                           // 0x7F, which a plain char may hold as a negative value.
                           for (const char *p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A document that is not valid JSON, and where and how the loader must report it.
struct SyntaxCase {
  const char *what;
  std::string json;
  std::string where; // "line L, column C"
  std::string problem;
};
// Prints only the case name, so a failing test does not dump long or binary documents such as the
// 4000-bracket one.
void PrintTo(const SyntaxCase &c, std::ostream *os) { *os << c.what; }

const SyntaxCase syntax_cases[] = {
    {"empty", "", "line 1, column 1", "empty document"},
    {"only spaces", "  \n ", "line 2, column 2", "empty document"},
    {"trailing comma", "{\n  \"format\": \"kds-image\",\n  \"version\": 1,\n}", "line 4, column 1",
     "expected a member name"},
    {"unclosed list", "{\"tables\": {\"1\": [ {\"at\": []} }", "line 1, column 31",
     "expected ',' or ']'"},
    {"bare word", "{\"version\": one}", "line 1, column 13", "not a JSON value"},
    {"two documents", "{} {}", "line 1, column 4", "end of document"},
    {"integer beyond 64 bits", "{\n\"country_code\": 99999999999999999999}", "line 2, column 17",
     "does not fit in 64 bits"},
    // Twenty digits may not fit in 64 bits: read whole, never wrapped around.
    {"country code 2^64 + 1", image_doc("\n\"country_code\": 18446744073709551617"),
     "line 2, column 17", "does not fit in 64 bits"},
    {"result 2^64",
     image_doc("\n\"tables\": {\"5\": [{\"at\": [], \"result\": 18446744073709551616}]}"),
     "line 2, column 39", "does not fit in 64 bits"},
    {"number beyond double", "[1e999]", "line 1, column 2", "too large"},
    // Where the checker reads a number or blank that the parser takes, it
    // goes on to the fault behind it.
    {"number below the least double is zero", "{\"a\": 1e-400 x}", "line 1, column 14",
     "expected ',' or '}'"},
    {"least 64-bit integer", "{\"a\": -9223372036854775808 x}", "line 1, column 28",
     "expected ',' or '}'"},
    {"one below the least 64-bit integer", "{\"a\": -9223372036854775809}", "line 1, column 7",
     "does not fit in 64 bits"},
    {"CR LF line ends", "{\r\n  \"format\": \"kds-image\",\r\n  \"version\": 1,\r\n}",
     "line 4, column 1", "expected a member name"},
    {"leading zero", "[012]", "line 1, column 3", "leading zero"},
    {"bad UTF-8", "{\"a\": \"\xC3\x28\"}", "line 1, column 8", "invalid UTF-8"},
    {"lone surrogate", R"({"a": "\uD800x"})", "line 1, column 8", "surrogate"},
    {"lone low surrogate", R"({"a": "x\uDC00"})", "line 1, column 9",
     "low surrogate without a high one"},
    {"lone last low surrogate", R"({"a": "\uDFFF"})", "line 1, column 8",
     "low surrogate without a high one"},
    {"high surrogate before a high one", R"({"a": "\uDBFF\uD800"})", "line 1, column 8",
     "high surrogate not followed by a low one"},
    {"overlong three bytes", "{\"a\": \"\xE0\x9F\xBF\"}", "line 1, column 8", "overlong form"},
    {"overlong four bytes", "{\"a\": \"\xF0\x8F\xBF\xBF\"}", "line 1, column 8", "overlong form"},
    {"encoded surrogate", "{\"a\": \"\xED\xA0\x80\"}", "line 1, column 8", "surrogate"},
    {"control character in string", "{\"a\": \"x\ty\"}", "line 1, column 9", "control character"},
    {"byte order mark", "\xEF\xBB\xBF{}", "line 1, column 1", "byte 0xEF"},
    {"nul byte", std::string("{\0}", 3), "line 1, column 2", "byte 0x00"},
    {"unclosed string", "{\"format", "line 1, column 9", "string not closed"},
    {"too deep", std::string(2000, '[') + std::string(2000, ']'), "line 1, column 1025",
     "nesting deeper than 1024"},
};

// Runs one test per element of syntax_cases.
class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, RefusedWithLineAndColumn) {
  const SyntaxCase &c = GetParam();
  std::string message = parse_error(c.json);
  // 10 is the length of "bad.json: ", so the position has to follow the file name directly, with
  // nothing before it.
  EXPECT_EQ(message.substr(0, 10 + c.where.size()), "bad.json: " + c.where) << message;
  // This phrase tells syntax errors apart from the content errors of BadDocuments, which name a
  // JSON path instead of a position.
  EXPECT_NE(message.find("not valid JSON: "), std::string::npos) << message;
  // As in BadDocuments, the problem is matched as a substring of the message.
  EXPECT_NE(message.find(c.problem), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Load, SyntaxErrors, ::testing::ValuesIn(syntax_cases),
                         [](const testing::TestParamInfo<SyntaxCase> &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Edge values the format allows.
TEST(Load, AcceptsWhatTheFormatAllows) {
  // Each text lies on a boundary the refused cases approach from the other side. Examples are
  // country code 255, device and table ids 65535, result 4294967295, empty contents, and the same
  // address in two tables. The last two texts show that member order and blanks around tokens do
  // not matter.
  const std::string docs[] = {
      image_doc(""),
      image_doc(R"("tables": {}, "device_types": {}, "logical_ports": [], "physical_ports": [])"),
      image_doc(R"("country_code": 255, "device_types": {"0": 0, "65535": 255})"),
      tables(R"("0": [], "65535": [ { "at": [65535, 65535] } ])"),
      tables(
          R"("1": [ { "key": 0 }, { "key": 65535 } ], "2": [ { "at": [] }, { "at": [65535, 0] }, { "at": [0] } ])"),
      tables(R"("1": [ { "at": [1] } ], "2": [ { "at": [1] } ])"), // same address, other table
      tables(R"("1": [ { "at": [1], "result": 4294967295 }, { "at": [2], "result": 0 } ])"),
      tables(
          R"("1": [ { "at": [1], "bytes": "" }, { "at": [2], "bytes": [] }, { "at": [3], "words": [] } ])"),
      logical(
          R"({"slot": 1, "port": 0, "subport": 1, "words": [1, 2]}, {"slot": 1, "port": 0, "subport": 2, "words": [1, 2], "result": 0})"),
      physical(
          R"({"slot": 0, "port": 0, "words": [1, 2, 3]}, {"slot": 0, "port": 1, "words": [65535]})"),
      R"({"version":1,"format":"kds-image"})", // any order
      "\n\t{ \"format\" : \"kds-image\" , \"version\" : 1 }\r\n",
  };
  // Only acceptance is checked here; the image is not read, and each one is released at the end of
  // its loop step.
  for (const std::string &doc : docs) { ImagePtr image = parse_ok(doc); }
}

// Member names and keys count by their text, however it is escaped; and the
// members may come in any order, format and version last.
TEST(Load, EscapedNamesAndAnyOrder) {
  // The escapes spell 56, at, words, version and format, so this is table 56 with one entry at
  // index 3 holding the word 7. It also places format and version last.
  ImagePtr image =
      parse_ok(R"({"tables": {"\u0035\u0036": [ { "\u0061t": [3], "w\u006Frds": [7] } ]},
                                "versio\u006E": 1, "\u0066ormat": "kds-image"})");
  ASSERT_TRUE(image);
  // The db_ read calls below work on the image set here. Setting it back to nullptr afterwards
  // keeps later tests from reading an image that has been freed.
  set_db_ptr(image.get());
  Record r = filled(0);
  // KDS_NO_INDEX fills the second index, so this is the one-index address (3) of the entry written
  // as "at": [3].
  EXPECT_EQ(db_rddtb(56, 3, KDS_NO_INDEX, r.data()), 1u);
  // The word 7 appears in the record as the bytes 7, 0: the low byte comes first.
  EXPECT_EQ(r, expected_record({7, 0}));
  set_db_ptr(nullptr);

  std::string message = parse_error(entry56(R"({"at": [1], "\u0061t": [2]})"));
  EXPECT_EQ(message, R"(bad.json: $.tables["56"][0].at: duplicate key)");
}

TEST(Load, LoadsExampleFile) {
  // KDS_DB_TEST_DATA is supplied from outside this file and names the folder holding example.json.
  const std::string path = std::string(KDS_DB_TEST_DATA) + "/example.json";
  // The buffer starts out non-empty so that the check below shows the loader writing an empty
  // string on success, not leaving the buffer alone.
  char error[256] = "untouched";
  ImagePtr image(kds_image_load(path.c_str(), error, sizeof error));
  ASSERT_TRUE(image) << error;
  EXPECT_STREQ(error, "");
  set_db_ptr(image.get());

  EXPECT_EQ(db_rddtb_country_code(), 49u);
  EXPECT_EQ(db_rddtb_device_typ(12), 1u);
  Record r = filled(0);
  EXPECT_EQ(db_rddtb(56, 3, KDS_NO_INDEX, r.data()), 3u);
  EXPECT_EQ(r, expected_record({18, 0, 52, 0, 95, 0}));
  // Table 9 is read with both indices set to KDS_NO_INDEX, which is the address of an entry
  // written as "at": [].
  EXPECT_EQ(db_rddtb(9, KDS_NO_INDEX, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(db_rddtb(10, 0, KDS_NO_INDEX, r.data()), 1u);
  // A two-index address: the entry written as "at": [2, 4] in table 246.
  EXPECT_EQ(db_rddtb(246, 2, 4, r.data()), 1u);
  r = filled(0);
  // A keyed read puts the key (7) in word 0 and KDS_KEYED_MARK in word 1 and passes no indices.
  // The expected record keeps the key in its first two bytes.
  set_word(r, 0, 7);
  set_word(r, 1, KDS_KEYED_MARK);
  EXPECT_EQ(db_rddtb(238, KDS_NO_INDEX, KDS_NO_INDEX, r.data()), 8u);
  EXPECT_EQ(r, expected_record({7, 0, 253, 255, 0, 0, 65, 66, 255}));
  // The port lookups return their answer in the record; this checks only the word they are
  // expected to set.
  EXPECT_EQ(db_calc_phy_to_log_port(1, 0, 1, r.data()), 1u);
  EXPECT_EQ(word_of(r, 1), 40);
  EXPECT_EQ(db_calc_slot_relport_phyport(1, 0, r.data()), 1u);
  EXPECT_EQ(word_of(r, 0), 17);
  set_db_ptr(nullptr);
}

// Each test gets its own folder under the system temp directory, named from the run's random seed
// and the test name so runs and tests do not collide. TearDown deletes it along with everything
// written into it.
class LoadFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kds_db_tests_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode writes the text byte for byte, so line ends and odd bytes reach the loader as the
  // test wrote them.
  std::string write(const char *name, const std::string &text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Expects the load to fail and returns the message. The buffer starts out as "untouched" so a
  // missing message would show up in the comparison.
  static std::string load_error(const std::string &path) {
    char error[512] = "untouched";
    ImagePtr image(kds_image_load(path.c_str(), error, sizeof error));
    EXPECT_FALSE(image);
    return error;
  }
  std::filesystem::path dir_;
};

TEST_F(LoadFiles, ErrorsNameTheFile) {
  std::string missing = (dir_ / "missing.json").string();
  // Failures before parsing also start with the path. The text after "cannot open: " is the
  // system's error description, matched here word for word.
  EXPECT_EQ(load_error(missing), missing + ": cannot open: No such file or directory");
  // A directory gets past opening but fails on reading, so it gets the "cannot read" form.
  EXPECT_EQ(load_error(dir_.string()), dir_.string() + ": cannot read: Is a directory");

  std::string bad = write("bad.json", image_doc(R"("tables": {"5": [ {"at": [1, 2, 3]} ]})"));
  // Content errors from a file name the file's path where parse_error uses bad.json.
  EXPECT_EQ(load_error(bad), bad + ": $.tables[\"5\"][0].at: at most 2 indices, found 3");

  std::string broken = write("broken.json", "{\n\"format\": \"kds-image\"\n\"version\": 1}");
  EXPECT_EQ(load_error(broken).substr(0, broken.size() + 18), broken + ": line 3, column 1");

  char error[64] = "untouched";
  // A null path fails with a message instead of crashing, even with a buffer of only 64 bytes.
  EXPECT_EQ(kds_image_load(nullptr, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("no file name"), std::string::npos) << error;
}

TEST_F(LoadFiles, LargeFileRoundTrip) {
  // Bigger than the first read chunk when the size is unknown, and many entries.
  std::string body;
  // 20000 entries of about 40 bytes each, for several hundred kilobytes of text in a single table.
  for (int i = 0; i < 20000; ++i)
    body += (i ? "," : "") + std::string("{\"at\":[") + std::to_string(i) + "],\"words\":[" +
            std::to_string(i % 65536) + ",1,2,3]}";
  // Everything goes into table 3, so the entries share one list and differ only in their index.
  std::string path = write("large.json", tables("\"3\":[" + body + "]"));
  char error[256];
  ImagePtr image(kds_image_load(path.c_str(), error, sizeof error));
  ASSERT_TRUE(image) << error;
  set_db_ptr(image.get());
  Record r = filled(0);
  // The last entry, index 19999, has 4 words, and its first word is 19999 % 65536, which is 19999.
  EXPECT_EQ(db_rddtb(3, 19999, KDS_NO_INDEX, r.data()), 4u);
  EXPECT_EQ(word_of(r, 0), 19999);
  set_db_ptr(nullptr);
}

#ifndef _WIN32
// Streams: a pipe holding an image loads; a stream that cannot be an image is
// refused at its first byte that is not blank, not read to the size limit.
TEST_F(LoadFiles, Streams) {
  // Once the loader stops reading and closes the fifo, the writer's next write would raise SIGPIPE
  // and end the whole test process. Ignoring the signal makes that write fail instead, which ends
  // the writer's loop.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string fifo = (dir_ / "fifo").string();
  // A named pipe has no size known in advance, so the loader has to read it as a stream.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer thread's open blocks until kds_image_load opens the read side. It writes head, then
  // repeats repeat for as long as writes succeed; an empty repeat writes head once and closes.
  auto load_from_writer = [&](const std::string &head, const std::string &repeat) {
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      // A short first write counts as failure, and in that case the endless part is never written.
      bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
      // An endless stream: written until the reader goes away.
      while (ok && !repeat.empty()) ok = ::write(fd, repeat.data(), repeat.size()) > 0;
      close(fd);
    });
    char error[512] = "untouched";
    ImagePtr image(kds_image_load(fifo.c_str(), error, sizeof error));
    // The join comes after the load, so the writer only finishes once the loader has closed its
    // end. Endless streams are stopped this way.
    writer.join();
    return std::make_pair(std::move(image), std::string(error));
  };

  auto [good, none] = load_from_writer(image_doc(R"("country_code": 49)"), "");
  ASSERT_TRUE(good) << none;
  set_db_ptr(good.get());
  EXPECT_EQ(db_rddtb_country_code(), 49u);
  set_db_ptr(nullptr);

  // After the blank and the '[' come endless "1," pieces. The loader has to refuse the top-level
  // list as soon as it sees it; otherwise this load would never return.
  auto [list, list_error] = load_from_writer("\n  [", "1,");
  EXPECT_FALSE(list);
  EXPECT_EQ(list_error, fifo + ": $: expected an object at the top, got a list");

  // The stream fails at column 2, the first byte that is not blank, even though more 'x' keeps
  // coming.
  auto [junk, junk_error] = load_from_writer(" x", "xxxx");
  EXPECT_FALSE(junk);
  EXPECT_EQ(junk_error, fifo + ": line 1, column 2: not valid JSON: not a JSON value, found 'x'");

  EXPECT_EQ(load_error("/dev/zero"),
            "/dev/zero: line 1, column 1: not valid JSON: not a JSON value, found byte 0x00");
}
#endif

TEST(Load, MessageBufferHandling) {
  const std::string doc = "[]";
  {
    // 12 bytes hold 11 characters and the terminator, so the message stops right after "bad.json:
    // $".
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "bad.json", small, sizeof small), nullptr);
    EXPECT_STREQ(small, "bad.json: $"); // cut to fit, still terminated
  }
  {
    char one = 'x';
    // With room for one byte, only the terminating zero is written.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "bad.json", &one, 1), nullptr);
    EXPECT_EQ(one, '\0');
    char none = 'x';
    // A size of 0 means nothing may be written, not even the terminator.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "bad.json", &none, 0), nullptr);
    EXPECT_EQ(none, 'x');
    // A null buffer only suppresses the message; the load still fails and returns null.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "bad.json", nullptr, 100), nullptr);
  }
  {
    // A message exactly as long as the buffer loses its last byte to the
    // terminating zero, which stays inside the buffer.
    const std::string message = "bad.json: $: expected an object at the top, got a list";
    // With size equal to the message length, the last character gives way to the zero. With one
    // byte more, the whole message fits. In both cases buffer[size] must still hold 'x'.
    for (std::size_t size : {message.size(), message.size() + 1}) {
      char buffer[128];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "bad.json", buffer, size), nullptr);
      EXPECT_EQ(std::string(buffer), message.substr(0, size - 1)) << size;
      EXPECT_EQ(buffer[size], 'x') << size; // nothing written past the buffer
    }
  }
  {
    // A cut never splits a UTF-8 character of the name.
    char small[8];
    // The name is four 2-byte UTF-8 characters. An 8-byte buffer holds 7 bytes, which would end
    // inside the fourth character, so the cut falls back to 6 bytes, three whole characters.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", small,
                              sizeof small),
              nullptr);
    EXPECT_STREQ(small, "\xC3\xA4\xC3\xA4\xC3\xA4");
  }
  {
    char error[128] = "untouched";
    // With no name given, messages use "(document)" in its place.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), nullptr, error, sizeof error), nullptr);
    EXPECT_EQ(std::string(error).substr(0, 12), "(document): ");
    // A newline in the name is shown as '?' so the message stays on one line.
    EXPECT_EQ(kds_image_parse(doc.data(), doc.size(), "two\nlines", error, sizeof error), nullptr);
    EXPECT_EQ(std::string(error).substr(0, 11), "two?lines: ");
    // A null text counts as empty when its length is 0.
    EXPECT_EQ(kds_image_parse(nullptr, 0, "bad.json", error, sizeof error), nullptr);
    EXPECT_NE(std::string(error).find("empty document"), std::string::npos) << error;
    // A null text with a nonzero length is refused as missing input, not read.
    EXPECT_EQ(kds_image_parse(nullptr, 5, "bad.json", error, sizeof error), nullptr);
    EXPECT_NE(std::string(error).find("no document given"), std::string::npos) << error;
  }
  {
    std::string ok = image_doc("");
    char error[32] = "untouched";
    // The 32-byte buffer is large enough for the empty string written on success.
    ImagePtr image(kds_image_parse(ok.data(), ok.size(), "good.json", error, sizeof error));
    EXPECT_TRUE(image);
    EXPECT_STREQ(error, "");
  }
}

// ---- the quick reads and the general walk ----------------------------------
//
// Entries and ports in their common compact form are read in one go, but only
// further than a few hundred bytes from the end of the text; nearer the end
// the general walk reads them. The same text, once as it is and once followed
// by 600 blanks, thus goes both ways: the outcome must be the same, to the
// byte of every record and the word of every message.

// Everything an image holds, one line per item, with the answer of its read.
std::string contents(kds_image *image) {
  // A null image has no contents, so a refused document in outcome does not reach this point.
  if (image == nullptr) return "";
  // With a null array, kds_image_items only counts. The first call sizes the vector and the second
  // fills it in the same order.
  std::vector<kds_image_item> items(kds_image_items(image, nullptr, 0));
  kds_image_items(image, items.data(), items.size());
  set_db_ptr(image);
  std::string out;
  for (const kds_image_item &item : items) {
    Record r = filled(0);
    std::uint32_t found = 0;
    // Each item is read back through the call that serves its kind. The default case covers
    // devices, whose kind is the only one not named.
    switch (item.kind) {
    case KDS_ITEM_ENTRY: found = db_rddtb(item.table, item.a, item.b, r.data()); break;
    // A keyed entry is read the way LoadsExampleFile reads one: key in word 0, KDS_KEYED_MARK in
    // word 1, and no indices.
    case KDS_ITEM_KEYED_ENTRY:
      set_word(r, 0, static_cast<std::uint16_t>(item.a));
      set_word(r, 1, KDS_KEYED_MARK);
      found = db_rddtb(item.table, KDS_NO_INDEX, KDS_NO_INDEX, r.data());
      break;
    case KDS_ITEM_LOGICAL_PORT:
      found = db_calc_phy_to_log_port(item.a, item.b, item.c, r.data());
      break;
    case KDS_ITEM_PHYSICAL_PORT:
      found = db_calc_slot_relport_phyport(item.a, item.b, r.data());
      break;
    default: found = db_rddtb_device_typ(item.a); break;
    }
    // One line per item: kind, table[position], the three numbers a,b,c, the read's return value
    // and then every byte of the record. Two images compare equal only if every item and every
    // byte of every read matches.
    out += std::to_string(item.kind) + " " + std::to_string(item.table) + "[" +
           std::to_string(item.position) + "] " + std::to_string(item.a) + "," +
           std::to_string(item.b) + "," + std::to_string(item.c) + " -> " + std::to_string(found) +
           ":";
    for (std::uint8_t b : r) out += " " + std::to_string(b);
    out += "\n";
  }
  set_db_ptr(nullptr);
  return out;
}

// The outcome of a text: the image's contents, or "refused: " and the message.
std::string outcome(const std::string &json) {
  // The buffer starts out empty, so a refusal that wrote no message would show as "refused: "
  // alone.
  char error[512] = "";
  ImagePtr image(kds_image_parse(json.data(), json.size(), "doc.json", error, sizeof error));
  // Both outcomes are plain strings, so loaded and refused texts can be compared with one
  // EXPECT_EQ.
  return image ? contents(image.get()) : std::string("refused: ") + error;
}

// 600 trailing blanks put every entry more than a few hundred bytes from the end. The blanks are
// valid after the document and change nothing in its content.
std::string far_from_the_end(const std::string &json) { return json + std::string(600, ' '); }

// The document without its blanks outside strings.
std::string compact(const std::string &json) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // Inside a string every character is kept. A backslash and the character after it are copied
    // together, so an escaped quote does not end the string.
    if (in_string) {
      out += c;
      // The bound check keeps a backslash at the very end of the text from reading past it.
      if (c == '\\' && i + 1 < json.size())
        out += json[++i];
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

// One compact text that must give the same outcome whether or not its entries are read the quick
// way.
struct QuickCase {
  const char *what;
  std::string json;     // compact: the quick reads take its entries or ports
  std::string expected; // "" when the image loads, else part of the message
};
void PrintTo(const QuickCase &c, std::ostream *os) { *os << c.what; }

// A document whose only table is table 5, written with no blanks, so its entries take the compact
// form the quick reads accept.
std::string quick_table(const std::string &entries) {
  return R"({"format":"kds-image","version":1,"tables":{"5":[)" + entries + "]}}";
}
// The same for a port list, with member naming logical_ports or physical_ports.
std::string quick_ports(const char *member, const std::string &ports) {
  return R"({"format":"kds-image","version":1,")" + std::string(member) + R"(":[)" + ports + "]}";
}
// Same joining as many: words(3, "7") gives "7,7,7".
std::string words(int count, const char *word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(word);
  return out;
}

// Cases on the edges of the quick reads: largest values, one word too many, digit counts around
// the 16-bit limit, signs, fractions, repeated keys, and forms such as result or bytes that still
// have to load. Each case lists only what the unpadded outcome must hold; the padded one must
// equal it.
const QuickCase quick_cases[] = {
    {"two indices", quick_table(R"({"at":[1,2],"words":[1,2,3]})"), ""},
    {"no index, no words", quick_table(R"({"at":[],"words":[]})"), ""},
    {"one index", quick_table(R"({"at":[0],"words":[0]},{"at":[1],"words":[10,200]})"), ""},
    {"largest values", quick_table(R"({"at":[65535,65535],"words":[65535,9999,10000]})"), ""},
    {"52 words", quick_table(R"({"at":[1],"words":[)" + words(52, "65535") + "]}"), ""},
    {"53 words", quick_table(R"({"at":[1],"words":[)" + words(53, "1") + "]}"),
     "content longer than 104 bytes: 53 words"},
    {"index too large", quick_table(R"({"at":[65536],"words":[1]})"), "65536 is out of range"},
    {"word too large", quick_table(R"({"at":[1],"words":[65536]})"), "65536 is out of range"},
    {"five nines", quick_table(R"({"at":[1],"words":[99999]})"), "99999 is out of range"},
    {"six digits", quick_table(R"({"at":[1],"words":[100000]})"), "100000 is out of range"},
    {"leading zero", quick_table(R"({"at":[01],"words":[1]})"), "leading zero"},
    {"two zeros", quick_table(R"({"at":[1],"words":[00]})"), "leading zero"},
    {"fraction", quick_table(R"({"at":[1],"words":[1.5]})"), "a number with a fraction"},
    {"exponent", quick_table(R"({"at":[1],"words":[1e3]})"), "a number with a fraction"},
    {"negative", quick_table(R"({"at":[1],"words":[-1]})"), "-1 is negative"},
    {"minus zero", quick_table(R"({"at":[1],"words":[-0]})"), "-0 has a sign"},
    {"string word", quick_table(R"({"at":[1],"words":["1"]})"), "got a string"},
    {"trailing comma", quick_table(R"({"at":[1],"words":[1,]})"), "not valid JSON"},
    {"three indices", quick_table(R"({"at":[1,2,3],"words":[1]})"), "at most 2 indices"},
    {"result given", quick_table(R"({"at":[1],"words":[1],"result":7})"), ""},
    {"words twice", quick_table(R"({"at":[1],"words":[1],"words":[2]})"), "duplicate key"},
    {"words and bytes", quick_table(R"({"at":[1],"words":[1],"bytes":"00"})"),
     "more than one content"},
    {"words not a list", quick_table(R"({"at":[1],"words":{}})"), "expected a list"},
    {"same address", quick_table(R"({"at":[1],"words":[1]},{"at":[1],"words":[2]})"),
     "address (1, 65535) is already used by entry [0]"},
    {"keyed, then at", quick_table(R"({"key":1,"bytes":"01"},{"at":[1],"words":[1]})"),
     "table mixes \"key\" and \"at\" entries"},
    {"at, then keyed", quick_table(R"({"at":[1],"words":[1]},{"key":1})"),
     "table mixes \"key\" and \"at\" entries"},
    {"at, then bytes", quick_table(R"({"at":[1],"words":[1]},{"at":[2],"bytes":"0102"})"), ""},
    {"entry not closed", quick_table(R"({"at":[1],"words":[1]]})"), "not valid JSON"},
    {"logical port",
     quick_ports("logical_ports", R"({"slot":1,"port":2,"subport":3,"words":[4,5]})"), ""},
    {"logical port, largest values",
     quick_ports("logical_ports", R"({"slot":255,"port":255,"subport":255,"words":[65535,0]})"),
     ""},
    {"logical slot too large",
     quick_ports("logical_ports", R"({"slot":256,"port":2,"subport":3,"words":[4,5]})"),
     "256 is out of range 0..255"},
    {"logical port, one word",
     quick_ports("logical_ports", R"({"slot":1,"port":2,"subport":3,"words":[4]})"),
     "exactly 2 words, found 1"},
    {"logical port, three words",
     quick_ports("logical_ports", R"({"slot":1,"port":2,"subport":3,"words":[4,5,6]})"),
     "exactly 2 words, found 3"},
    {"logical port twice",
     quick_ports("logical_ports", R"({"slot":1,"port":2,"subport":3,"words":[4,5]},)"
                                  R"({"slot":1,"port":2,"subport":3,"words":[6,7]})"),
     "slot 1, port 2, subport 3 is already listed at [0]"},
    {"logical port with result",
     quick_ports("logical_ports", R"({"slot":1,"port":2,"subport":3,"words":[4,5],"result":0})"),
     ""},
    {"physical port", quick_ports("physical_ports", R"({"slot":1,"port":2,"words":[3]})"), ""},
    {"physical port, more words",
     quick_ports("physical_ports", R"({"slot":1,"port":2,"words":[3,4,65535]})"), ""},
    {"physical port, 53 words",
     quick_ports("physical_ports", R"({"slot":1,"port":2,"words":[)" + words(53, "7") + "]}"), ""},
    {"physical port, no word", quick_ports("physical_ports", R"({"slot":1,"port":2,"words":[]})"),
     "needs at least 1 word"},
    {"physical port, later word too large",
     quick_ports("physical_ports", R"({"slot":1,"port":2,"words":[3,4,70000]})"),
     "70000 is out of range"},
    {"physical port twice",
     quick_ports("physical_ports",
                 R"({"slot":1,"port":2,"words":[3]},{"slot":1,"port":2,"words":[4]})"),
     "slot 1, port 2 is already listed at [0]"},
};

// Runs one test per element of quick_cases.
class QuickReads : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickReads, SameOutcomeAsTheGeneralWalk) {
  const QuickCase &c = GetParam();
  // Under 512 bytes, every part of the text lies near its end, so the unpadded text goes only the
  // general way.
  ASSERT_LT(c.json.size(), 512u) << "the text itself must go the general way";
  const std::string general = outcome(c.json);
  // rfind with position 0 checks only whether the outcome begins with "refused"; a loaded image's
  // contents never do.
  if (c.expected.empty())
    EXPECT_EQ(general.rfind("refused", 0), std::string::npos) << general;
  else
    EXPECT_NE(general.find(c.expected), std::string::npos) << general;
  // The padded text goes the quick way. Its contents or message must match the general outcome
  // character for character.
  EXPECT_EQ(outcome(far_from_the_end(c.json)), general);
}

INSTANTIATE_TEST_SUITE_P(Load, QuickReads, ::testing::ValuesIn(quick_cases),
                         [](const testing::TestParamInfo<QuickCase> &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Every refused document of the table above, written compactly and far from
// the end of the text, gets the same message.
TEST(Load, CompactBadDocumentsGetTheSameMessages) {
  // Every refused case, written compactly and padded, must give exactly the message of its
  // original form. This ties the quick reads to the same paths and wording as the general walk.
  for (const BadDoc &c : bad_docs) {
    const std::string message = parse_error(c.json);
    EXPECT_EQ(parse_error(far_from_the_end(compact(c.json))), message) << c.what;
  }
}

TEST(Load, DocumentNeedNotBeTerminated) {
  // The length counts, not a terminating zero: the text is cut inside a key.
  const std::string doc = image_doc(R"("country_code": 49)");
  // A vector copy has no zero byte guaranteed after its last element, unlike std::string's data.
  std::vector<char> exact(doc.begin(), doc.end());
  char error[256];
  // The exact length is enough for the document to load.
  ImagePtr image(kds_image_parse(exact.data(), exact.size(), "exact", error, sizeof error));
  EXPECT_TRUE(image) << error;
  // Dropping the last byte has to make the load fail: the parser stops at the given length even
  // though the byte after it is still in memory.
  ImagePtr cut(kds_image_parse(exact.data(), exact.size() - 1, "cut", error, sizeof error));
  EXPECT_FALSE(cut);
}

} // namespace
