// The inline style sheet and script of the HTML pages (html_writer.h).
#ifndef KDSREPORT_HTML_ASSETS_H
#define KDSREPORT_HTML_ASSETS_H

namespace kdsreport::html {

extern const char *const STYLE;
extern const char *const SCRIPT;

} // namespace kdsreport::html

#endif
