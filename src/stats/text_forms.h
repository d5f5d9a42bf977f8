#pragma once

// The forms in which the log's bytes leave the reader. The log is a DOS text file: its bytes are
// code page 437 text, one character each, so every form keeps every byte.

#include <string>
#include <string_view>

namespace korvex::stats {

// A CSV field (RFC 4180) of the bytes read as code page 437, in UTF-8 as JSON has them: 00h-7Fh
// unchanged, 80h-FFh as their code page 437 characters; in double quotes (doubled inside) when
// they hold a comma, a double quote, a CR or an LF.
void appendCsvField(std::string& out, std::string_view bytes);
// A CSV field of a file name: as UTF-8 where it is valid UTF-8, otherwise read as code page 437.
void appendCsvName(std::string& out, std::string_view bytes);
// True when appendCsvField and appendCsvName write `bytes` as they are: ASCII without a comma, a
// double quote, a CR or an LF.
bool standsAsCsvField(std::string_view bytes);

// A JSON string of the bytes read as code page 437: 00h-7Fh as ASCII, control characters and
// 7Fh escaped (\n, \t, \u001b ...), 80h-FFh as their code page 437 characters in UTF-8.
void appendJsonText(std::string& out, std::string_view bytes);
// A JSON string of a file name: as UTF-8 where it is valid UTF-8, otherwise read as code page
// 437 like the log's text; control characters escaped.
void appendJsonName(std::string& out, std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// True when appendJsonText and appendJsonName write `bytes` as they are between the quotes:
// printable ASCII but '"' and '\\'.
bool standsAsJsonText(std::string_view bytes);

// Text for an HTML page: each byte as the PC screen shows it (code page 437 glyphs in UTF-8,
// control bytes included), with &, <, >, " and ' as character references.
void appendHtmlText(std::string& out, std::string_view bytes);
// A heading of the page at `level` (<h2> for 2) around `markup`, which is already HTML.
void appendHtmlHeading(std::string& out, int level, std::string_view markup);

// Text for a person's terminal or file: printable ASCII as itself; every other byte as its code
// page 437 glyph where the character set is UTF-8, as "?" otherwise. No byte from the log ever
// reaches a terminal as a control character.
void appendShownText(std::string& out, std::string_view bytes, bool utf8);

}  // namespace korvex::stats
