// Loader for kds-image version 1 documents. The document is walked once, in
// order, with the parser's on-demand interface (no intermediate tree: that
// halves the load time of large images); every value is checked against the
// format as it is met and goes straight into the hash index and the record
// store of a kds_image. Any fault stops the load with a message naming the
// document, the JSON path of the faulty value and what is wrong.
#include "loader.h"

#include "json_syntax.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

namespace kds {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

constexpr std::size_t kMaxWords = kRecordSize / 2;
// Longest key or string quoted in a message; longer ones are cut.
constexpr std::size_t kQuoteLimit = 48;
// The parser takes documents up to 4 GiB - 1.
constexpr std::size_t kMaxDocument = 0xFFFFFFFF;
constexpr std::size_t kMaxDepth = 1024;

// Quotes text for a message: escapes quotes, backslashes and control bytes so
// that the message stays on one line, and cuts long text.
std::string quote(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (unsigned char c : text) {
        if (shown == kQuoteLimit) {
            out += "...";
            break;
        }
        ++shown;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

bool is_identifier(std::string_view key) {
    if (key.empty() || key.size() > kQuoteLimit) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

LoadError too_large(const std::string &name, std::size_t length) {
    return LoadError(name + ": document too large (" + std::to_string(length) + " bytes; at most " +
                     std::to_string(kMaxDocument) + ")");
}

// Throws the syntax error of a document if it has one.
void check_syntax(const char *json, std::size_t length, const std::string &name) {
    SyntaxError where;
    if (find_syntax_error(json, length, kMaxDepth, where))
        throw LoadError(name + ": line " + std::to_string(where.line) + ", column " +
                        std::to_string(where.column) + ": not valid JSON: " + where.problem);
}

// A parser error: the syntax checker says where; the parser only says what.
[[noreturn]] void syntax_failure(const char *json, std::size_t length, error_code code,
                                 const std::string &name) {
    if (code == simdjson::MEMALLOC) throw LoadError(name + ": out of memory while parsing");
    if (code == simdjson::CAPACITY) throw too_large(name, length);
    check_syntax(json, length, name);
    throw LoadError(name + ": not valid JSON: " + simdjson::error_message(code));
}

// A key of an object used as a map (table ids, device numbers): always shown
// as ["56"], unlike member names such as .words.
struct MapKey {
    std::string_view text;
};

// The JSON path of the value being checked, kept as a stack of steps; it is
// turned into text only when something is wrong.
class Path {
public:
    enum class Kind { member, map_key, index };
    struct Part {
        Kind kind;
        std::string_view key;
        std::size_t index;
    };
    void push(std::string_view member) { parts_.push_back(Part{Kind::member, member, 0}); }
    void push(MapKey key) { parts_.push_back(Part{Kind::map_key, key.text, 0}); }
    void push(std::size_t index) { parts_.push_back(Part{Kind::index, {}, index}); }
    void pop() { parts_.pop_back(); }

    std::string text() const {
        std::string out = "$";
        for (const Part &p : parts_) {
            if (p.kind == Kind::index) {
                out += '[' + std::to_string(p.index) + ']';
            } else if (p.kind == Kind::member && is_identifier(p.key)) {
                out += '.';
                out += p.key;
            } else {
                out += '[' + quote(p.key) + ']';
            }
        }
        return out;
    }

private:
    std::vector<Part> parts_;
};

class Step {
public:
    template <typename T>
    Step(Path &path, T where) : path_(path) {
        path_.push(where);
    }
    ~Step() { path_.pop(); }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

private:
    Path &path_;
};

// Member names an object may have; which of them were seen.
template <std::size_t N>
struct Members {
    const std::array<std::string_view, N> &names;
    const char *owner;  // "an entry", ... for the unknown-key message
    std::array<bool, N> seen{};
};

class Builder {
public:
    Builder(const char *json, std::size_t length, std::string name)
        : json_(json), length_(length), name_(std::move(name)), image_(new kds_image) {}

    std::unique_ptr<kds_image> build(od::document &doc);

private:
    // The walk checks the JSON only as far as it has come; a document that is
    // not JSON at all should be told so rather than get a complaint about its
    // content, so the whole text is checked before a content error is reported.
    [[noreturn]] void fail(const std::string &problem) const {
        check_syntax(json_, length_, name_);
        throw LoadError(name_ + ": " + path_.text() + ": " + problem);
    }
    template <typename T>
    [[noreturn]] void fail_at(T where, const std::string &problem) {
        Step step(path_, where);
        fail(problem);
    }
    // The same for a place that is no longer on the path stack.
    [[noreturn]] void fail_at_path(const std::string &path, const std::string &problem) const {
        check_syntax(json_, length_, name_);
        throw LoadError(name_ + ": " + path + ": " + problem);
    }
    [[noreturn]] void broken(error_code code) const { syntax_failure(json_, length_, code, name_); }

    // The value of a parser result; a parser error ends the load.
    template <typename T>
    T take(simdjson::simdjson_result<T> &&result) {
        T value;
        error_code code = std::move(result).get(value);
        if (code != SUCCESS) broken(code);
        return value;
    }

    std::string type_name(od::value &v);
    od::object expect_object(od::value &v);
    od::array expect_array(od::value &v);
    std::uint64_t expect_uint(od::value &v, std::uint64_t max);
    // The same for element number `index` of the list at the current path;
    // the index joins the path only when the value is wrong.
    std::uint64_t expect_uint_at(od::value &v, std::uint64_t max, std::size_t index) {
        std::uint64_t u = 0;
        if (v.get_uint64().get(u) == SUCCESS && u <= max) return u;
        Step step(path_, index);
        return expect_uint(v, max);
    }

    // Which of the names a field has (its index), or a failure naming the
    // unknown or repeated key. Keys are compared as written first; only a key
    // that matches nothing is unescaped (it may spell a name with escapes).
    template <std::size_t N>
    std::size_t member(od::field &field, Members<N> &members);

    std::uint16_t parse_number_key(std::string_view key, const char *what);

    void read_format_and_version(od::object &top);
    void read_tables(od::value &v);
    void read_table(std::uint16_t id, od::array entries);
    std::size_t read_words(od::value &v, std::uint8_t *record);
    std::size_t read_bytes(od::value &v, std::uint8_t *record);
    void read_device_types(od::value &v);
    void read_logical_ports(od::value &v);
    void read_physical_ports(od::value &v);
    void index_entries();

    std::uint8_t *new_record() {
        image_->records.resize(image_->records.size() + kRecordSize, 0xFF);
        return image_->records.data() + image_->records.size() - kRecordSize;
    }

    const char *json_;
    std::size_t length_;
    std::string name_;
    Path path_;
    std::unique_ptr<kds_image> image_;
    // Table entries go into the index in one go after the walk, when their
    // number is known (no regrowing) and their slots can be fetched ahead.
    std::vector<Index::Slot> pending_;
    std::vector<std::uint32_t> first_record_ = std::vector<std::uint32_t>(kTableCount, 0);
};

std::string Builder::type_name(od::value &v) {
    switch (take(v.type())) {
    case od::json_type::array: return "a list";
    case od::json_type::object: return "an object";
    case od::json_type::number:
        if (take(v.get_number_type()) == od::number_type::floating_point_number)
            return "a number with a fraction or exponent";
        return "an integer";
    case od::json_type::string: return "a string";
    case od::json_type::boolean: take(v.get_bool()); return "true/false";
    case od::json_type::null:
        if (!take(v.is_null())) broken(simdjson::N_ATOM_ERROR);
        return "null";
    }
    return "an unknown value";
}

od::object Builder::expect_object(od::value &v) {
    od::object obj;
    error_code code = v.get_object().get(obj);
    if (code == simdjson::INCORRECT_TYPE) fail("expected an object, got " + type_name(v));
    if (code != SUCCESS) broken(code);
    return obj;
}

od::array Builder::expect_array(od::value &v) {
    od::array arr;
    error_code code = v.get_array().get(arr);
    if (code == simdjson::INCORRECT_TYPE) fail("expected a list, got " + type_name(v));
    if (code != SUCCESS) broken(code);
    return arr;
}

// An integer 0..max at the current path.
std::uint64_t Builder::expect_uint(od::value &v, std::uint64_t max) {
    std::uint64_t u = 0;
    if (v.get_uint64().get(u) == SUCCESS) {
        if (u <= max) return u;
        fail(std::to_string(u) + " is out of range 0.." + std::to_string(max));
    }
    std::string range = "0.." + std::to_string(max);
    if (take(v.type()) != od::json_type::number)
        fail("expected an integer " + range + ", got " + type_name(v));
    od::number_type type = take(v.get_number_type());
    if (type == od::number_type::floating_point_number)
        fail("expected an integer " + range + ", got a number with a fraction or exponent");
    if (type == od::number_type::signed_integer) {
        std::int64_t s = take(v.get_int64());
        if (s >= 0 && static_cast<std::uint64_t>(s) <= max) return static_cast<std::uint64_t>(s);
        if (s < 0) fail(std::to_string(s) + " is negative; expected " + range);
        fail(std::to_string(s) + " is out of range " + range);
    }
    fail(std::to_string(take(v.get_uint64())) + " is out of range " + range);
}

template <std::size_t N>
std::size_t Builder::member(od::field &field, Members<N> &members) {
    od::raw_json_string raw = field.key();
    std::size_t i = 0;
    while (i < N && !raw.unsafe_is_equal(members.names[i])) ++i;
    std::string_view name;
    if (i == N) {
        name = take(field.unescaped_key());
        i = 0;
        while (i < N && members.names[i] != name) ++i;
    }
    if (i == N) {
        std::string known;
        for (std::string_view n : members.names) known += (known.empty() ? "" : ", ") + std::string(n);
        fail_at(name, std::string("unknown key; ") + members.owner + " has " + known);
    }
    if (members.seen[i]) fail_at(members.names[i], "duplicate key");
    members.seen[i] = true;
    return i;
}

std::uint16_t Builder::parse_number_key(std::string_view key, const char *what) {
    bool ok = !key.empty() && key.size() <= 5 && !(key.size() > 1 && key[0] == '0');
    std::uint32_t v = 0;
    for (char c : key) {
        if (c < '0' || c > '9') ok = false;
        if (!ok) break;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!ok || v > 0xFFFF)
        fail(std::string(what) + " must be a decimal number 0..65535 without sign or leading zeros");
    return static_cast<std::uint16_t>(v);
}

const std::array<std::string_view, 7> kTopNames = {
    "format", "version", "country_code", "device_types", "tables", "logical_ports", "physical_ports"};
enum { kFormat, kVersion, kCountry, kDevices, kTables, kLogical, kPhysical };

// Format and version are checked before anything else: a document of another
// kind should be told so, not get a complaint about its first key. Writers
// put them first, so this looks at two fields; otherwise it skips ahead.
void Builder::read_format_and_version(od::object &top) {
    bool format = false, version = false;
    for (auto item : top) {
        od::field field = take(std::move(item));
        od::raw_json_string raw = field.key();
        bool is_format = raw.unsafe_is_equal("format"), is_version = raw.unsafe_is_equal("version");
        if (!is_format && !is_version) {
            // Spelled with escapes? Compare the unescaped name.
            std::string_view name = take(field.unescaped_key());
            is_format = name == "format";
            is_version = name == "version";
        }
        if ((is_format && format) || (is_version && version)) continue;  // repeated: reported later
        if (is_format) {
            format = true;
            Step step(path_, "format");
            od::value v = field.value();
            std::string_view text;
            error_code code = v.get_string().get(text);
            if (code == simdjson::INCORRECT_TYPE)
                fail("expected the string \"kds-image\", got " + type_name(v));
            if (code != SUCCESS) broken(code);
            if (text != "kds-image") fail("expected \"kds-image\", got " + quote(text));
        } else if (is_version) {
            version = true;
            Step step(path_, "version");
            od::value v = field.value();
            if (take(v.type()) != od::json_type::number ||
                take(v.get_number_type()) == od::number_type::floating_point_number)
                fail("expected the integer 1, got " + type_name(v));
            std::uint64_t number = 0;
            if (v.get_uint64().get(number) != SUCCESS) {
                std::int64_t negative = take(v.get_int64());
                fail("unsupported version " + std::to_string(negative) + "; this library reads version 1");
            }
            if (number != 1)
                fail("unsupported version " + std::to_string(number) + "; this library reads version 1");
        }
        if (format && version) break;
    }
    if (!format) fail("missing \"format\" (must be \"kds-image\")");
    if (!version) fail("missing \"version\" (must be 1)");
    take(top.reset());
}

std::unique_ptr<kds_image> Builder::build(od::document &doc) {
    od::json_type type = take(doc.type());
    if (type != od::json_type::object) {
        static const char *const names[] = {"", "a list", "an object", "a number", "a string", "true/false", "null"};
        auto t = static_cast<std::size_t>(type);
        fail(std::string("expected an object at the top, got ") + (t < 7 ? names[t] : "a value"));
    }
    od::object top = take(doc.get_object());
    read_format_and_version(top);

    Members<kTopNames.size()> members{kTopNames, "the top level", {}};
    for (auto item : top) {
        od::field field = take(std::move(item));
        std::size_t i = member(field, members);
        od::value v = field.value();
        switch (i) {
        case kCountry: {
            Step step(path_, "country_code");
            image_->country_code = static_cast<std::uint32_t>(expect_uint(v, 0xFF));
            break;
        }
        case kDevices: read_device_types(v); break;
        case kTables: read_tables(v); break;
        case kLogical: read_logical_ports(v); break;
        case kPhysical: read_physical_ports(v); break;
        default: break;  // format and version: checked already
        }
    }
    // Anything after the top object? The parser has a position only then.
    const char *after = nullptr;
    if (doc.current_location().get(after) == SUCCESS) broken(simdjson::TRAILING_CONTENT);
    index_entries();
    return std::move(image_);
}

void Builder::read_device_types(od::value &v) {
    Step step(path_, "device_types");
    od::object obj = expect_object(v);
    std::vector<bool> seen(kTableCount);
    for (auto item : obj) {
        od::field field = take(std::move(item));
        std::string_view key = take(field.unescaped_key());
        Step at(path_, MapKey{key});
        std::uint16_t device = parse_number_key(key, "device number");
        if (seen[device]) fail("device " + std::to_string(device) + " is listed twice");
        seen[device] = true;
        image_->device_type[device] = static_cast<std::uint8_t>(expect_uint(field.value(), 0xFF));
    }
}

void Builder::read_tables(od::value &v) {
    Step step(path_, "tables");
    od::object obj = expect_object(v);
    // A first guess at the number of entries, so that large images do not
    // start from tiny buffers; the buffers grow when it is short.
    const std::size_t guess = std::min<std::size_t>(length_ / 128, std::size_t{1} << 22);
    image_->records.reserve(guess * kRecordSize);
    pending_.reserve(guess);

    std::vector<bool> seen(kTableCount);
    for (auto item : obj) {
        od::field field = take(std::move(item));
        std::string_view key = take(field.unescaped_key());
        Step at(path_, MapKey{key});
        std::uint16_t id = parse_number_key(key, "table id");
        if (seen[id]) fail("table " + std::to_string(id) + " is listed twice");
        seen[id] = true;
        read_table(id, expect_array(field.value()));
    }
}

const std::array<std::string_view, 5> kEntryNames = {"at", "key", "words", "bytes", "result"};
enum { kAt, kKey, kWords, kBytes, kResult };

void Builder::read_table(std::uint16_t id, od::array entries) {
    TableKind kind = TableKind::none;
    first_record_[id] = image_->record_count();
    std::size_t n = 0;
    for (auto item : entries) {
        od::value entry = take(std::move(item));
        Step step(path_, n);
        od::object obj = expect_object(entry);

        const std::uint32_t record_no = image_->record_count();
        std::uint8_t *record = new_record();
        std::uint16_t index[2] = {kNoIndex, kNoIndex};
        std::uint16_t key = 0;
        std::size_t given = 0;
        std::uint32_t result = 0;

        Members<kEntryNames.size()> members{kEntryNames, "an entry", {}};
        for (auto field_item : obj) {
            od::field field = take(std::move(field_item));
            std::size_t i = member(field, members);
            od::value v = field.value();
            if ((i == kAt && members.seen[kKey]) || (i == kKey && members.seen[kAt]))
                fail("more than one address: an entry has either \"at\" or \"key\"");
            if ((i == kWords && members.seen[kBytes]) || (i == kBytes && members.seen[kWords]))
                fail("more than one content: an entry has either \"words\" or \"bytes\"");
            switch (i) {
            case kAt: {
                Step at(path_, "at");
                od::array list = expect_array(v);
                std::size_t count = 0;
                for (auto index_item : list) {
                    od::value x = take(std::move(index_item));
                    if (count < 2) index[count] = static_cast<std::uint16_t>(expect_uint_at(x, 0xFFFF, count));
                    ++count;
                }
                if (count > 2) fail("at most 2 indices, found " + std::to_string(count));
                break;
            }
            case kKey: {
                Step at(path_, "key");
                key = static_cast<std::uint16_t>(expect_uint(v, 0xFFFF));
                break;
            }
            case kWords: given = read_words(v, record); break;
            case kBytes: given = read_bytes(v, record); break;
            case kResult: {
                Step at(path_, "result");
                result = static_cast<std::uint32_t>(expect_uint(v, 0xFFFFFFFFu));
                break;
            }
            }
        }
        if (!members.seen[kAt] && !members.seen[kKey]) fail("no address: an entry needs \"at\" or \"key\"");
        TableKind entry_kind = members.seen[kKey] ? TableKind::keyed : TableKind::plain;
        if (kind == TableKind::none) kind = entry_kind;
        if (entry_kind != kind)
            fail(std::string("table mixes \"key\" and \"at\" entries: entry [0] uses ") +
                 (kind == TableKind::keyed ? "\"key\"" : "\"at\""));
        if (!members.seen[kResult]) result = given == 0 ? 1 : static_cast<std::uint32_t>(given);

        std::uint64_t address = kind == TableKind::plain ? plain_entry_key(id, index[0], index[1])
                                                         : keyed_entry_key(id, key);
        pending_.push_back(Index::Slot{address, Answer{record_no, result}});
        ++n;
    }
    image_->table_kind[id] = static_cast<std::uint8_t>(kind);
}

std::size_t Builder::read_words(od::value &v, std::uint8_t *record) {
    Step step(path_, "words");
    od::array list = expect_array(v);
    std::size_t n = 0;
    for (auto item : list) {
        od::value w = take(std::move(item));
        if (n < kMaxWords) {
            auto value = static_cast<std::uint16_t>(expect_uint_at(w, 0xFFFF, n));
            record[2 * n] = static_cast<std::uint8_t>(value & 0xFF);
            record[2 * n + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        ++n;  // past 52 only counted, for the message
    }
    if (n > kMaxWords) fail("content longer than 104 bytes: " + std::to_string(n) + " words, at most 52");
    return n;
}

std::size_t Builder::read_bytes(od::value &v, std::uint8_t *record) {
    Step step(path_, "bytes");
    od::json_type type = take(v.type());
    if (type == od::json_type::string) {
        std::string_view hex = take(v.get_string());
        if (hex.size() % 2 != 0)
            fail("odd number of hex digits (" + std::to_string(hex.size()) + "); bytes are digit pairs");
        if (hex.size() / 2 > kRecordSize)
            fail("content longer than 104 bytes: " + std::to_string(hex.size() / 2) + " bytes");
        for (std::size_t i = 0; i < hex.size(); ++i) {
            if (hex_value(hex[i]) < 0) {
                auto c = static_cast<unsigned char>(hex[i]);
                char shown[16];
                if (c >= 0x20 && c < 0x7F)
                    std::snprintf(shown, sizeof shown, "'%c'", c);
                else
                    std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
                fail("character " + std::to_string(i + 1) + " (" + shown + ") is not a hex digit");
            }
        }
        for (std::size_t i = 0; i < hex.size() / 2; ++i)
            record[i] = static_cast<std::uint8_t>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
        return hex.size() / 2;
    }
    if (type != od::json_type::array) fail("expected a list of bytes or a hex string, got " + type_name(v));
    od::array list = take(v.get_array());
    std::size_t n = 0;
    for (auto item : list) {
        od::value b = take(std::move(item));
        if (n < kRecordSize) record[n] = static_cast<std::uint8_t>(expect_uint_at(b, 0xFF, n));
        ++n;  // past 104 only counted, for the message
    }
    if (n > kRecordSize) fail("content longer than 104 bytes: " + std::to_string(n) + " bytes");
    return n;
}

void Builder::index_entries() {
    std::size_t at = image_->index.insert_all(pending_.data(), pending_.size());
    if (at == pending_.size()) return;
    // Two entries at one address: name both by their place in the table.
    const Index::Slot &item = pending_[at];
    const std::uint16_t table = table_of(item.key);
    const std::uint32_t base = first_record_[table];
    const Answer *first = image_->index.find(item.key);
    std::string what = is_keyed_entry_key(item.key)
                           ? "key " + std::to_string(item.key & 0xFFFF)
                           : "address (" + std::to_string((item.key >> 16) & 0xFFFF) + ", " +
                                 std::to_string(item.key & 0xFFFF) + ")";
    fail_at_path("$.tables[\"" + std::to_string(table) + "\"][" + std::to_string(item.answer.value - base) + "]",
                 what + " is already used by entry [" + std::to_string(first->value - base) + "] of this table");
}

const std::array<std::string_view, 5> kLogicalNames = {"slot", "port", "subport", "words", "result"};
const std::array<std::string_view, 3> kPhysicalNames = {"slot", "port", "words"};
enum { kSlot, kPort, kSubport };

void Builder::read_logical_ports(od::value &v) {
    enum { kLogicalWords = 3, kLogicalResult = 4 };
    Step step(path_, "logical_ports");
    od::array list = expect_array(v);
    std::vector<std::uint32_t> seen;  // keys in list order, to name the first of a pair
    std::size_t n = 0;
    for (auto item : list) {
        od::value port_value = take(std::move(item));
        Step at(path_, n);
        od::object obj = expect_object(port_value);
        Members<kLogicalNames.size()> members{kLogicalNames, "a logical port", {}};
        std::uint8_t part[3] = {0, 0, 0};
        std::uint16_t words[2] = {0, 0};
        std::uint32_t result = 1;
        for (auto field_item : obj) {
            od::field field = take(std::move(field_item));
            std::size_t i = member(field, members);
            od::value fv = field.value();
            Step inner(path_, kLogicalNames[i]);
            if (i == kLogicalWords) {
                od::array w = expect_array(fv);
                std::size_t count = 0;
                for (auto word_item : w) {
                    od::value x = take(std::move(word_item));
                    auto value = static_cast<std::uint16_t>(expect_uint_at(x, 0xFFFF, count));
                    if (count < 2) words[count] = value;
                    ++count;
                }
                if (count != 2) fail("a logical port has exactly 2 words, found " + std::to_string(count));
            } else if (i == kLogicalResult) {
                result = static_cast<std::uint32_t>(expect_uint(fv, 0xFFFFFFFFu));
            } else {
                part[i] = static_cast<std::uint8_t>(expect_uint(fv, 0xFF));
            }
        }
        for (std::size_t i : {0, 1, 2, 3})
            if (!members.seen[i])
                fail("missing \"" + std::string(kLogicalNames[i]) + "\"" + (i == kLogicalWords ? " (two values)" : ""));

        std::uint64_t key = logical_port_key(part[kSlot], part[kPort], part[kSubport]);
        if (!image_->index.insert(key, Answer{words[0] | (std::uint32_t{words[1]} << 16), result}).second) {
            std::size_t first = 0;
            while (seen[first] != static_cast<std::uint32_t>(key)) ++first;
            fail("slot " + std::to_string(part[kSlot]) + ", port " + std::to_string(part[kPort]) + ", subport " +
                 std::to_string(part[kSubport]) + " is already listed at [" + std::to_string(first) + "]");
        }
        seen.push_back(static_cast<std::uint32_t>(key));
        ++n;
    }
}

void Builder::read_physical_ports(od::value &v) {
    enum { kPhysicalWords = 2 };
    Step step(path_, "physical_ports");
    od::array list = expect_array(v);
    std::vector<std::uint32_t> seen;
    std::size_t n = 0;
    for (auto item : list) {
        od::value port_value = take(std::move(item));
        Step at(path_, n);
        od::object obj = expect_object(port_value);
        Members<kPhysicalNames.size()> members{kPhysicalNames, "a physical port", {}};
        std::uint8_t part[2] = {0, 0};
        std::uint16_t word = 0;
        for (auto field_item : obj) {
            od::field field = take(std::move(field_item));
            std::size_t i = member(field, members);
            od::value fv = field.value();
            Step inner(path_, kPhysicalNames[i]);
            if (i == kPhysicalWords) {
                od::array w = expect_array(fv);
                std::size_t count = 0;
                for (auto word_item : w) {
                    od::value x = take(std::move(word_item));
                    auto value = static_cast<std::uint16_t>(expect_uint_at(x, 0xFFFF, count));
                    if (count == 0) word = value;
                    ++count;
                }
                if (count == 0) fail("a physical port needs at least 1 word");
            } else {
                part[i] = static_cast<std::uint8_t>(expect_uint(fv, 0xFF));
            }
        }
        for (std::size_t i : {0, 1, 2})
            if (!members.seen[i])
                fail("missing \"" + std::string(kPhysicalNames[i]) + "\"" + (i == kPhysicalWords ? " (at least one value)" : ""));

        std::uint64_t key = physical_port_key(part[kSlot], part[kPort]);
        if (!image_->index.insert(key, Answer{word, 1}).second) {
            std::size_t first = 0;
            while (seen[first] != static_cast<std::uint32_t>(key)) ++first;
            fail("slot " + std::to_string(part[kSlot]) + ", port " + std::to_string(part[kPort]) +
                 " is already listed at [" + std::to_string(first) + "]");
        }
        seen.push_back(static_cast<std::uint32_t>(key));
        ++n;
    }
}

}  // namespace

std::string printable_name(const char *name) {
    if (name == nullptr) return "(document)";
    std::string out;
    for (const char *p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    return out;
}

std::unique_ptr<kds_image> parse_image(const char *json, std::size_t length, bool padded,
                                       const std::string &name) try {
    if (json == nullptr && length > 0) throw LoadError(name + ": no document given");
    if (length > kMaxDocument) throw too_large(name, length);
    // The parser reads a little past the end of the text; give it a padded copy
    // unless the caller's buffer already has the room.
    simdjson::padded_string copy;
    if (!padded) {
        copy = simdjson::padded_string(json == nullptr ? "" : json, length);
        json = copy.data();
    }
    od::parser parser(kMaxDocument);
    od::document doc;
    error_code code = parser.iterate(json, length, length + simdjson::SIMDJSON_PADDING).get(doc);
    if (code != SUCCESS) syntax_failure(json, length, code, name);
    return Builder(json, length, name).build(doc);
} catch (const std::bad_alloc &) {
    throw LoadError(name + ": out of memory while loading the image");
}

std::unique_ptr<kds_image> load_image_file(const char *path) {
    if (path == nullptr) throw LoadError("(no file name): cannot open: no file name given");
    std::string name = printable_name(path);
    auto io_error = [&](const char *doing, int err) {
        return LoadError(name + ": cannot " + doing + ": " +
                         std::error_code(err, std::generic_category()).message());
    };

    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) throw io_error("open", errno);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> closer(file, &std::fclose);

    // Read the whole file into one buffer that has the parser's padding
    // behind the text, so the parser need not copy it. Only a regular file's
    // size is a useful hint (a directory reports a meaningless one, a pipe none).
    std::size_t capacity = 1 << 16;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        auto size = std::filesystem::file_size(path, ec);
        if (!ec && size < std::numeric_limits<std::size_t>::max() - (1 << 16)) capacity = size + 1;
    }
    if (capacity - 1 > kMaxDocument) throw too_large(name, capacity - 1);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity + simdjson::SIMDJSON_PADDING]);
    if (!buffer) throw LoadError(name + ": out of memory while reading the file");
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            if (length > kMaxDocument) throw too_large(name, length);
            std::size_t bigger = capacity * 2;
            std::unique_ptr<char[]> grown(new (std::nothrow) char[bigger + simdjson::SIMDJSON_PADDING]);
            if (!grown) throw LoadError(name + ": out of memory while reading the file");
            std::memcpy(grown.get(), buffer.get(), length);
            buffer = std::move(grown);
            capacity = bigger;
        }
        errno = 0;
        std::size_t got = std::fread(buffer.get() + length, 1, capacity - length, file);
        length += got;
        if (got == 0) {
            if (std::ferror(file)) throw io_error("read", errno != 0 ? errno : EIO);
            break;
        }
    }
    std::memset(buffer.get() + length, 0, simdjson::SIMDJSON_PADDING);
    return parse_image(buffer.get(), length, true, name);
}

}  // namespace kds
