/*
** The one JSON string writer of the describing code and the tool: a string
** in quotes, with '"' and '\' escaped and every control character below 0x20
** written as an escape (\n, \t, else \u00XX), so that any text is one valid
** JSON string. Bytes from 0x20 up pass unchanged (the texts are UTF-8).
*/
#ifndef KDS_DESCRIBE_JSON_TEXT_H
#define KDS_DESCRIBE_JSON_TEXT_H

#include <string>
#include <string_view>

namespace kds::describe {

std::string json_string(std::string_view text);

} // namespace kds::describe

#endif
