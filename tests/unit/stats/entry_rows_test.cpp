// The rows for programs: CSV and JSON text read as code page 437 in UTF-8, CSV quoting that keeps
// every byte, JSON's control characters escaped, numbers as numbers and missing fields as null.

#include "stats/entry_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "stats/text_forms.h"

namespace korvex::stats {
namespace {

using namespace std::string_literals;

// Checks the row writers and the text helpers beneath them in two ways: against fixed strings for
// chosen cases, and against slower builders kept here. jsonOneByOne builds JSON text a byte at a
// time, and rowFieldByField joins a whole row from single fields. The row builder calls the same
// field helpers that the fixed cases pin down, so a fault in those shows in the fixed cases and
// not in the row comparison. The random inputs come from generators with constant seeds, so a
// failing input comes back on the next run.
LogEntry fullReport() {
  LogEntry entry;
  entry.line = 17;
  entry.stamp = "14:02:37";
  entry.reason = "Local Hang Up";
  entry.speed = 14400;
  entry.protocol = "ARQ/V42b";
  entry.counters = {1, 0, 2, 3, 720};
  return entry;
}

// One input and what each writer must append for it. The json text includes its surrounding
// quotes, which appendJsonText always writes; the csv text has quotes only where a comma, quote or
// line break calls for them.
struct FieldCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::string bytes;
  std::string csv;
  std::string json;
};

// GoogleTest prints a failing parameter through this; without it the report would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const FieldCase& c) {
  return out << c.name;
}

class TextFormTable : public testing::TestWithParam<FieldCase> {};

// Both outputs must be valid UTF-8 whatever the input was, since programs reading the rows decode
// them as such.
TEST_P(TextFormTable, CsvAndJsonReadTheBytesAsCodePage437) {
  std::string csv;
  appendCsvField(csv, GetParam().bytes);
  EXPECT_EQ(csv, GetParam().csv);
  std::string json;
  appendJsonText(json, GetParam().bytes);
  EXPECT_EQ(json, GetParam().json);
  EXPECT_TRUE(isValidUtf8(json));
  EXPECT_TRUE(isValidUtf8(csv));
}

// Expected bytes follow the code page: 94 is o umlaut, so C3 B6 in UTF-8. The pair C3 A4 is two
// characters here and not one, giving E2 94 9C and then C3 B1. The NUL is added as a char because
// a plain literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextFormTable,
    testing::Values(
        FieldCase{"plain", "Local Hang Up", "Local Hang Up", "\"Local Hang Up\""},
        FieldCase{"comma", "Lost, Carrier", "\"Lost, Carrier\"", "\"Lost, Carrier\""},
        FieldCase{"quotes", "say \"bye\"", "\"say \"\"bye\"\"\"", "\"say \\\"bye\\\"\""},
        FieldCase{"lone_cr", "a\rb", "\"a\rb\"", "\"a\\rb\""},
        FieldCase{"backslash_and_tab", "a\\b\tc", "a\\b\tc", "\"a\\\\b\\tc\""},
        FieldCase{"control_bytes", "\x1b[31m\x1a"s + '\0' + "\x7f", "\x1b[31m\x1a"s + '\0' + "\x7f",
                  "\"\\u001b[31m\\u001a\\u0000\\u007f\""},
        FieldCase{"code_page_437", "\x94\xe1\x80\xff\xdb",
                  "\xc3\xb6\xc3\x9f\xc3\x87\xc2\xa0\xe2\x96\x88",
                  "\"\xc3\xb6\xc3\x9f\xc3\x87\xc2\xa0\xe2\x96\x88\""},
        FieldCase{"utf8_bytes_are_code_page_437_too", "\xc3\xa4", "\xe2\x94\x9c\xc3\xb1",
                  "\"\xe2\x94\x9c\xc3\xb1\""},
        FieldCase{"quoted_code_page_437", "Tr\x84ger, \"weg\"", "\"Tr\xc3\xa4ger, \"\"weg\"\"\"",
                  "\"Tr\xc3\xa4ger, \\\"weg\\\"\""},
        FieldCase{"empty", "", "", "\"\""}),
    [](const auto& tested) { return tested.param.name; });

TEST(CsvRow, HoldsEveryColumnInHeaderOrder) {
  const std::string file = "system.log";
  EXPECT_EQ(csvHeaderLine(),
            "file,entry,line,stamp,kind,reason,speed,protocol,retrains_requested,"
            "retrains_granted,blocks_resent,fcs_errors,link_duration_s,date,datetime\n");
  // The last value counts seconds from midnight: 50400 + 120 + 37 = 50557, written as T14:02:37.
  // The counter that is 0 must appear as 0, since an empty field means missing.
  EXPECT_EQ(csvRow({file, 3, fullReport(), CalendarDate{2026, 12, 21}, 14 * 3600 + 2 * 60 + 37}),
            "system.log,3,17,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720,"
            "2026-12-21,2026-12-21T14:02:37\n");
}

TEST(CsvRow, LeavesMissingFieldsEmptyAndQuotesTheFileName) {
  const std::string file = "logs,old/a.log";
  LogEntry entry;
  entry.kind = EntryKind::notListening;
  entry.line = 2;
  entry.stamp = "03:15:09";
  // Ten commas follow the kind, one before each missing field, so the row keeps the header's 15
  // columns.
  EXPECT_EQ(csvRow({file, 1, entry}), "\"logs,old/a.log\",1,2,03:15:09,not-listening,,,,,,,,,,\n");
}

// A file name that is valid UTF-8 is kept; only one that is not gets converted. Byte 84 is a
// umlaut in the code page, so both spellings end as C3 A4.
TEST(CsvRow, KeepsAUtf8FileNameAndReadsAnyOtherAsCodePage437) {
  LogEntry entry;
  entry.line = 2;
  EXPECT_TRUE(csvRow({"m\xc3\xa4iler.log", 1, entry}).starts_with("m\xc3\xa4iler.log,1,2,"));
  EXPECT_TRUE(csvRow({"m\x84iler.log", 1, entry}).starts_with("m\xc3\xa4iler.log,1,2,"));
}

TEST(JsonRow, WritesNumbersAsNumbersAndMissingAsNull) {
  const std::string file = "-";
  EXPECT_EQ(jsonRow({file, 3, fullReport(), CalendarDate{2027, 1, 1}, 5}),
            "{\"file\":\"-\",\"entry\":3,\"line\":17,\"stamp\":\"14:02:37\",\"kind\":\"report\","
            "\"reason\":\"Local Hang Up\",\"speed\":14400,\"protocol\":\"ARQ/V42b\","
            "\"retrains_requested\":1,\"retrains_granted\":0,\"blocks_resent\":2,"
            "\"fcs_errors\":3,\"link_duration_s\":720,\"date\":\"2027-01-01\","
            "\"datetime\":\"2027-01-01T00:00:05\"}\n");
  // Only the line is set, which also pins the kind an entry starts with: report.
  LogEntry entry;
  entry.line = 9;
  EXPECT_EQ(jsonRow({file, 1, entry}),
            "{\"file\":\"-\",\"entry\":1,\"line\":9,\"stamp\":null,\"kind\":\"report\","
            "\"reason\":null,\"speed\":null,\"protocol\":null,\"retrains_requested\":null,"
            "\"retrains_granted\":null,\"blocks_resent\":null,\"fcs_errors\":null,"
            "\"link_duration_s\":null,\"date\":null,\"datetime\":null}\n");
}

// Escaping applies whichever way the name is read: the UTF-8 name still gets its quotes and line
// feed escaped. Byte 81 is u umlaut, C3 BC.
TEST(JsonName, KeepsUtf8NamesAndReadsOthersAsCodePage437) {
  std::string out;
  appendJsonName(out, "M\xc3\xbcller/\"x\"\n.log");
  EXPECT_EQ(out, "\"M\xc3\xbcller/\\\"x\\\"\\n.log\"");
  out.clear();
  appendJsonName(out, "M\x81ller.log");
  EXPECT_EQ(out, "\"M\xc3\xbcller.log\"");
}

// A JSON string of code page 437 bytes built a character at a time, each from its own rule.
std::string jsonOneByOne(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // Where char is signed, bytes from 80 up would be negative and pass the test for control bytes
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += c;
    } else {
      // A view of one byte keeps this apart from any handling of longer runs, which is what the
      // comparison is meant to test.
      appendGlyphs(out, std::string_view(&c, 1), GlyphSet::utf8);
    }
  }
  return out + '"';
}

TEST(JsonText, EveryByteAndMixOfBytesAsACharacterAtATime) {
  std::string all;
  // The counter is an int because an unsigned char would wrap to 0 before reaching 256 and never
  // end the loop.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::mt19937 random(19);
  std::vector<std::string> texts = {all, "", "plain text only", "\\\"\"\x80\xff"};
  // Mostly plain text with a few bytes of every other kind, at the ends too.
  const std::string others = "\"\\\n\r\t\x01\x1b\x7f\x80\x94\xdb\xff";
  for (int i = 0; i < 500; ++i) {
    std::string text(random() % 40, 'a');
    for (char& c : text) {
      // About one character in five is a special one; the rest run from space (20) to tilde (7E),
      // so quotes and backslashes turn up there too.
      c = random() % 5 == 0 ? others[random() % others.size()]
                            : static_cast<char>(' ' + random() % 95);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // Text already in the string must survive, as the writer appends.
    std::string out = "kept";
    appendJsonText(out, text);
    EXPECT_EQ(out, "kept" + jsonOneByOne(text)) << testing::PrintToString(text);
    // Only an invalid name is read as code page 437. A random text can hold DB 80, a valid UTF-8
    // pair, which a name keeps and jsonOneByOne would turn into two glyphs.
    if (!isValidUtf8(text)) {
      std::string name;
      appendJsonName(name, text);
      EXPECT_EQ(name, jsonOneByOne(text));
    }
  }
}

// A row built field by field from the text forms, each field its own append: what the rows must
// equal however they are gathered.
std::string rowFieldByField(const NumberedEntry& row, bool json) {
  const LogEntry& entry = row.entry;
  std::vector<std::string> fields;
  // A missing text and an empty one differ in JSON, null against "", but both leave a CSV field
  // empty.
  const auto text = [&](const std::optional<std::string>& value) {
    std::string out;
    if (!value) return json ? std::string("null") : out;
    json ? appendJsonText(out, *value) : appendCsvField(out, *value);
    return out;
  };
  const auto number = [&](const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : json ? "null" : "";
  };
  // Adds quotes for JSON but escapes nothing, so it suits only kind names and dates, which hold no
  // character that needs it.
  const auto word = [&](const std::optional<std::string>& value) {
    return !value ? (json ? "null" : "") : json ? '"' + *value + '"' : *value;
  };
  std::string name;
  json ? appendJsonName(name, row.file) : appendCsvName(name, row.file);
  fields = {name,
            std::to_string(row.number),
            std::to_string(entry.line),
            text(entry.stamp),
            word(std::string(kindName(entry.kind))),
            text(entry.reason),
            number(entry.speed),
            text(entry.protocol)};
  for (const auto& counter : entry.counters) fields.push_back(number(counter));
  fields.push_back(word(row.date ? std::optional(dateText(*row.date)) : std::nullopt));
  // A time of day without a date gives no datetime; both must be present.
  fields.push_back(word(row.date && row.seconds
                            ? std::optional(dateTimeText(*row.date, *row.seconds))
                            : std::nullopt));
  // Paired with the fields by index, so the order and count must match what was pushed above.
  const std::vector<std::string> keys = {"file",
                                         "entry",
                                         "line",
                                         "stamp",
                                         "kind",
                                         "reason",
                                         "speed",
                                         "protocol",
                                         "retrains_requested",
                                         "retrains_granted",
                                         "blocks_resent",
                                         "fcs_errors",
                                         "link_duration_s",
                                         "date",
                                         "datetime"};
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (json) {
      out += (i == 0 ? "{\"" : ",\"") + keys[i] + "\":" + fields[i];
    } else {
      out += (i == 0 ? "" : ",") + fields[i];
    }
  }
  return out + (json ? "}\n" : "\n");
}

TEST(Rows, EqualTheRowsBuiltFieldByFieldForAnyEntry) {
  std::mt19937 random(23);
  // Texts short and long, plain and of every kind of byte that is escaped or quoted.
  const std::string odd = "\"\\,\n\r\t\x01\x7f\x80\x94\xff";
  const auto someText = [&]() -> std::optional<std::string> {
    if (random() % 5 == 0) return std::nullopt;
    // A third of the texts may reach 199 bytes, the others 19. Length 0 gives a text that is
    // present but empty, which is not the same as missing.
    std::string value(random() % 3 == 0 ? random() % 200 : random() % 20, 'a');
    for (char& c : value) {
      c = random() % 8 == 0 ? odd[random() % odd.size()] : static_cast<char>(' ' + random() % 95);
    }
    return value;
  };
  const auto someNumber = [&]() -> std::optional<std::uint64_t> {
    if (random() % 4 == 0) return std::nullopt;
    // The generator yields 32 bits, so two draws are joined to reach numbers of up to 20 digits.
    return random() % 2 == 0 ? random() % 100 : (std::uint64_t{random()} << 32 | random());
  };
  // Years of every width that dateText writes, the hours of a stamp and a long span beyond.
  const std::vector<int> years = {1, 999, 1999, 2026, 9999, 10000, 123456, -5, 0};
  for (int i = 0; i < 2000; ++i) {
    LogEntry entry;
    entry.kind = random() % 3 == 0 ? EntryKind::notListening : EntryKind::report;
    entry.line = random();
    entry.stamp = someText();
    entry.reason = someText();
    entry.speed = someNumber();
    entry.protocol = someText();
    for (auto& counter : entry.counters) counter = someNumber();
    std::string file = someText().value_or("-");
    NumberedEntry row{file, random() % 1000000, entry};
    if (random() % 3 != 0) {
      const auto month = static_cast<unsigned>(1 + random() % 12);
      // Days go up to 31 in every month, so dates such as February 31 occur; only their formatting
      // is compared.
      const auto day = static_cast<unsigned>(1 + random() % 31);
      row.date = CalendarDate{years[random() % years.size()], month, day};
      if (random() % 4 != 0) {
        // The larger range ends at 399999 seconds, which is 111 hours, 6 minutes and 39 seconds.
        row.seconds =
            static_cast<std::uint32_t>(random() % 3 == 0 ? random() % 400000 : random() % 86400);
      }
    }
    // The rows land after what the string held before, as the run reuses its string.
    std::string csv = "before";
    appendCsvRow(csv, row);
    EXPECT_EQ(csv, "before" + rowFieldByField(row, false)) << i;
    std::string json = "before";
    appendJsonRow(json, row);
    EXPECT_EQ(json, "before" + rowFieldByField(row, true)) << i;
  }
}

// The quick tests that let a text go into a row as it is look at eight bytes at a time; one byte
// anywhere in a text of any length must tell as it does alone.
TEST(PlainText, OneByteOfAnyKindAnywhereDecides) {
  const auto jsonPlain = [](unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  };
  // Unlike JSON, CSV takes control bytes such as tab, 1B and 7F as they are; only CR and LF among
  // them force quotes.
  const auto csvPlain = [](unsigned char c) {
    return c < 0x80 && c != ',' && c != '"' && c != '\r' && c != '\n';
  };
  // Lengths 1 to 20 cover texts shorter than one block of eight, exact blocks, and two blocks with
  // up to four bytes left over.
  for (std::size_t size = 1; size <= 20; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(byte);
        const auto c = static_cast<unsigned char>(byte);
        // ASSERT stops at the first mismatch, where EXPECT could report thousands of the 53760
        // combinations.
        ASSERT_EQ(standsAsJsonText(text), jsonPlain(c)) << size << " " << at << " " << byte;
        ASSERT_EQ(standsAsCsvField(text), csvPlain(c)) << size << " " << at << " " << byte;
      }
    }
  }
}

TEST(Utf8, FindsAFaultWhereverItStandsInALongName) {
  EXPECT_TRUE(isValidUtf8("/var/log/binkd/\xc3\xa4lter/mailer.log"));
  EXPECT_TRUE(isValidUtf8("/var/log/binkd/mailer.log.\xe2\x94\x9c"));
  // The three-byte character is cut after its second byte, so the fault shows only at the very
  // end.
  EXPECT_FALSE(isValidUtf8("/var/log/binkd/mailer.log.\xe2\x94"));
  // 80 can only continue a character, and none was begun.
  EXPECT_FALSE(isValidUtf8("/var/log/binkd/\x80/mailer.log"));
  EXPECT_FALSE(isValidUtf8("/var/log/binkd/mailer.log\xff"));
}

TEST(ShownText, NeverPassesAControlByte) {
  std::string utf8;
  // With true, control bytes become their code page glyphs: 1B a left arrow, 07 a bullet. A
  // terminal would otherwise obey the sequence and clear the screen.
  appendShownText(utf8, "a\x1b[2J\x94\x07", true);
  EXPECT_EQ(utf8, "a\xe2\x86\x90[2J\xc3\xb6\xe2\x80\xa2");
  std::string ascii;
  // With false, each control or high byte becomes one question mark, keeping the output ASCII.
  appendShownText(ascii, "a\x1b[2J\x94\x07", false);
  EXPECT_EQ(ascii, "a?[2J??");
}

// Both kinds of quote are escaped as well, so the text also fits inside an attribute value.
TEST(HtmlText, EscapesMarkupAndShowsBytesAsGlyphs) {
  std::string out;
  appendHtmlText(out, "<script>&'\"\x94\x1b");
  EXPECT_EQ(out, "&lt;script&gt;&amp;&#39;&quot;\xc3\xb6\xe2\x86\x90");
}

}  // namespace
}  // namespace korvex::stats
