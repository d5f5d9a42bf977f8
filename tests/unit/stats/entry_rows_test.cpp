// The rows for programs: CSV and JSON text read as code page 437 in UTF-8, CSV quoting that keeps
// every byte, JSON's control characters escaped, numbers as numbers and missing fields as null.

#include "stats/entry_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "stats/text_forms.h"

namespace korvex::stats {
namespace {

using namespace std::string_literals;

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

struct FieldCase {
  std::string name;
  std::string bytes;
  std::string csv;
  std::string json;
};

std::ostream& operator<<(std::ostream& out, const FieldCase& c) {
  return out << c.name;
}

class TextFormTable : public testing::TestWithParam<FieldCase> {};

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
            "retrains_granted,blocks_resent,fcs_errors,link_duration_s\n");
  EXPECT_EQ(csvRow({file, 3, fullReport()}),
            "system.log,3,17,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720\n");
}

TEST(CsvRow, LeavesMissingFieldsEmptyAndQuotesTheFileName) {
  const std::string file = "logs,old/a.log";
  LogEntry entry;
  entry.kind = EntryKind::notListening;
  entry.line = 2;
  entry.stamp = "03:15:09";
  EXPECT_EQ(csvRow({file, 1, entry}), "\"logs,old/a.log\",1,2,03:15:09,not-listening,,,,,,,,\n");
}

TEST(CsvRow, KeepsAUtf8FileNameAndReadsAnyOtherAsCodePage437) {
  LogEntry entry;
  entry.line = 2;
  EXPECT_TRUE(csvRow({"m\xc3\xa4iler.log", 1, entry}).starts_with("m\xc3\xa4iler.log,1,2,"));
  EXPECT_TRUE(csvRow({"m\x84iler.log", 1, entry}).starts_with("m\xc3\xa4iler.log,1,2,"));
}

TEST(JsonRow, WritesNumbersAsNumbersAndMissingAsNull) {
  const std::string file = "-";
  EXPECT_EQ(jsonRow({file, 3, fullReport()}),
            "{\"file\":\"-\",\"entry\":3,\"line\":17,\"stamp\":\"14:02:37\",\"kind\":\"report\","
            "\"reason\":\"Local Hang Up\",\"speed\":14400,\"protocol\":\"ARQ/V42b\","
            "\"retrains_requested\":1,\"retrains_granted\":0,\"blocks_resent\":2,"
            "\"fcs_errors\":3,\"link_duration_s\":720}\n");
  LogEntry entry;
  entry.line = 9;
  EXPECT_EQ(jsonRow({file, 1, entry}),
            "{\"file\":\"-\",\"entry\":1,\"line\":9,\"stamp\":null,\"kind\":\"report\","
            "\"reason\":null,\"speed\":null,\"protocol\":null,\"retrains_requested\":null,"
            "\"retrains_granted\":null,\"blocks_resent\":null,\"fcs_errors\":null,"
            "\"link_duration_s\":null}\n");
}

TEST(JsonName, KeepsUtf8NamesAndReadsOthersAsCodePage437) {
  std::string out;
  appendJsonName(out, "M\xc3\xbcller/\"x\"\n.log");
  EXPECT_EQ(out, "\"M\xc3\xbcller/\\\"x\\\"\\n.log\"");
  out.clear();
  appendJsonName(out, "M\x81ller.log");
  EXPECT_EQ(out, "\"M\xc3\xbcller.log\"");
}

TEST(ShownText, NeverPassesAControlByte) {
  std::string utf8;
  appendShownText(utf8, "a\x1b[2J\x94\x07", true);
  EXPECT_EQ(utf8, "a\xe2\x86\x90[2J\xc3\xb6\xe2\x80\xa2");
  std::string ascii;
  appendShownText(ascii, "a\x1b[2J\x94\x07", false);
  EXPECT_EQ(ascii, "a?[2J??");
}

TEST(HtmlText, EscapesMarkupAndShowsBytesAsGlyphs) {
  std::string out;
  appendHtmlText(out, "<script>&'\"\x94\x1b");
  EXPECT_EQ(out, "&lt;script&gt;&amp;&#39;&quot;\xc3\xb6\xe2\x86\x90");
}

}  // namespace
}  // namespace korvex::stats
