// The HTML report in a real browser: headless Chromium loads the page that korvex-stats wrote,
// the page as rendered holds the reasons and their counts, its legends name what its charts
// draw, and a screenshot of it is not blank, for one entry, a year of log, an empty log and a
// page split by file.
// With KORVEX_STATS_SCREENSHOT set, the screenshot is kept at that path (the README's picture).

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/korvex_stats_run.h"
#include "e2e/korvex_stats_year_log.h"
#include "support/binkd_poll.h"
#include "support/e2e_harness.h"
#include "support/program_path.h"
#include "unit/stats/page_parts.h"
#include "unit/stats/stats_logs.h"

namespace korvex::e2e {
namespace {

using namespace stats::testlogs;
using namespace stats::testpages;

// Headless Chromium with a fresh profile, nothing fetched from the network and nothing synced.
std::vector<std::string> browserArgs(const TempDir& dir, const std::string& profile) {
  // The caller's profile name becomes a directory inside the test's own, so two browser runs of
  // one test share no state when their names differ.
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + dir.file(profile)};
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

// The caller must see to it that four bytes exist from `at`. Each byte passes through unsigned
// char first, since a plain char of 80h or more could be negative and set all the higher bits. The
// bytes 00 00 03 84 give 900.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Colours are kept as 0xRRGGBB and each is held once, so the set's size tells how varied the
// picture is and count() gives 0 or 1.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::set<std::uint32_t> colours;  // RGB of every pixel
};

// Decodes an 8-bit RGB or RGBA PNG far enough to know its colours: the chunks, the inflated
// image data and the row filters.
std::optional<Picture> decodePng(const std::string& png) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Picture picture;
  std::size_t channels = 0;
  std::string compressed;
  // A chunk is a length, a type, the data and a checksum, four bytes each besides the data, hence
  // 12 + length. The checksum is skipped, not verified. The closing chunk without data takes
  // exactly 12 bytes and still enters the loop.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    // A chunk that claims more data than the file holds means a truncated picture.
    if (at + 12 + length > png.size()) return std::nullopt;
    const std::string_view data = std::string_view(png).substr(at + 8, length);
    if (type == "IHDR") {
      picture.width = bigEndian(data, 0);
      picture.height = bigEndian(data, 4);
      const int depth = static_cast<unsigned char>(data[8]);
      const int colourType = static_cast<unsigned char>(data[9]);
      // Colour type 2 is RGB and 6 is RGBA. Byte 12 is the interlace method: an interlaced picture
      // stores several passes, while the row loop below expects one pass from top to bottom.
      if (depth != 8 || (colourType != 2 && colourType != 6) || data[12] != 0) return std::nullopt;
      channels = colourType == 2 ? 3u : 4u;
    } else if (type == "IDAT") {
      // The image data is one zlib stream that may be cut at any byte into several chunks, so the
      // pieces are joined before inflating.
      compressed.append(data);
    }
    at += 12 + length;
  }
  // Still zero when no header chunk was met, in which case the size is unknown too.
  if (channels == 0) return std::nullopt;
  const std::size_t stride = picture.width * channels;
  // Each row has one filter byte before its pixels. An RGB picture of 900 by 1700 therefore
  // inflates to (2700 + 1) * 1700 = 4591700 bytes.
  std::string raw((stride + 1) * picture.height, '\0');
  uLongf rawSize = raw.size();
  // uncompress() fails when the data does not fit the buffer and otherwise sets rawSize to what it
  // wrote, so a stream that is too long or too short is refused.
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      rawSize != raw.size()) {
    return std::nullopt;
  }
  // The row above the first one counts as zeros in the filters.
  std::vector<unsigned char> previous(stride, 0);
  std::vector<unsigned char> row(stride);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const auto* line = reinterpret_cast<const unsigned char*>(raw.data()) + y * (stride + 1);
    const int filter = line[0];
    for (std::size_t x = 0; x < stride; ++x) {
      // The neighbour is the same channel of the pixel to the left, hence the step of `channels`
      // bytes. After the swap below, `row` still holds bytes of an older row, but this reads only
      // places already filled for the current one.
      const int left = x >= channels ? row[x - channels] : 0;
      const int up = previous[x];
      const int upLeft = x >= channels ? previous[x - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 1:
          predictor = left;
          break;
        case 2:
          predictor = up;
          break;
        case 3:
          // The sum is an int, so it does not wrap at 256: 200 and 100 give 150.
          predictor = (left + up) / 2;
          break;
        case 4: {
          const int p = left + up - upLeft;
          const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
          // Takes the neighbour nearest to p, and on a tie prefers left, then up, then upLeft.
          // With left 10, up 20 and upLeft 12, p is 18, the distances are 8, 2 and 6, and up is
          // taken.
          predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default:
          break;
      }
      // The filters work modulo 256, which the cast provides: 250 + 10 gives 4.
      row[x] = static_cast<unsigned char>(line[1 + x] + predictor);
    }
    for (std::size_t x = 0; x < stride; x += channels) {
      // The fourth byte of an RGBA pixel is stepped over, so pixels that differ only in alpha
      // count as one colour.
      picture.colours.insert(static_cast<std::uint32_t>(row[x]) << 16 |
                             static_cast<std::uint32_t>(row[x + 1]) << 8 | row[x + 2]);
    }
    // The next row's filters need the decoded bytes of this one, not the filtered ones.
    previous.swap(row);
  }
  return picture;
}

// Headless Chromium on a page that korvex-stats writes from a log.
class BrowserOnAPage {
 protected:
  // Finds Chromium; false where none is installed.
  bool findBrowser() {
    // The browser's command has either of two names, depending on the distribution.
    browser_ = support::findOnPath("chromium");
    if (!browser_) browser_ = support::findOnPath("chromium-browser");
    return browser_.has_value();
  }

  void writePage(const std::string& log) {
    writeLog("system.log", log);
    makePage({"--html", "report.html", "system.log"});
  }

  void writeLog(const std::string& name, const std::string& log) {
    writeFileBytes(dir_.file(name), log);
    // The year of the log's dates comes from its modification time.
    support::touchFile(dir_.file(name), "2026-12-31 23:00:00");
  }

  // Runs korvex-stats with `args` in the test's directory: the page is report.html there.
  void makePage(const std::vector<std::string>& args) {
    RunOptions inDirectory;
    inDirectory.workingDirectory = dir_.path();
    const RunResult run = runProgram(statsBinary, args, {}, OutputMode::plain, inDirectory);
    // A fatal failure leaves only this helper, but GoogleTest then skips the test body when the
    // helper was called from SetUp, as the fixtures here do.
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  }

  std::string page() const { return dir_.file("report.html"); }

  RunResult runBrowser(const std::string& profile, std::vector<std::string> extra) {
    std::vector<std::string> args = browserArgs(dir_, profile);
    args.insert(args.end(), extra.begin(), extra.end());
    // The page's address goes last, after the switches.
    args.push_back("file://" + page());
    RunOptions options;
    options.timeout = Millis(90000);
    options.workingDirectory = dir_.path();
    // Needs browser_ to be set: each fixture's SetUp calls findBrowser first and skips the test
    // when it finds none.
    return runProgram(*browser_, args, {}, OutputMode::plain, options);
  }

  // The profile's name also names the picture file. The window size given here is the picture size
  // that the tests check.
  std::optional<Picture> screenshot(const std::string& profile, std::string* png = nullptr) {
    const std::string shot = dir_.file(profile + ".png");
    const RunResult run = runBrowser(
        profile, {"--window-size=900,1700", "--hide-scrollbars", "--screenshot=" + shot});
    // Not an ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string bytes = readFileBytes(shot);
    // Handed out before decoding, so that a caller can report the size of a picture that could not
    // be read.
    if (png != nullptr) *png = bytes;
    return decodePng(bytes);
  }

  TempDir dir_;
  std::optional<std::string> browser_;
};

constexpr std::string_view noBrowser = "headless Chromium (Debian package chromium) is not on PATH";

class KorvexStatsBrowser : public testing::Test, protected BrowserOnAPage {
 protected:
  void SetUp() override {
    if (!findBrowser()) GTEST_SKIP() << noBrowser;
    std::string log;
    // Four of the twelve entries (i = 2, 5, 8 and 11) spell the reason "Local Hang-up". The page
    // is expected to count both spellings as one reason, 12 times.
    for (int i = 0; i < 12; ++i) {
      log += reportEntry(zyxelReport(i % 3 == 2 ? "Local Hang-up" : "Local Hang Up",
                                     i % 4 == 0 ? "Connect 2400" : "Connect 14400/ARQ/V42b", i % 3,
                                     i % 2, 0, 5 + i));
      log += mailerLines();
    }
    for (int i = 0; i < 5; ++i)
      log += reportEntry(zyxelReport("Remote Hang Up", "Connect 28800/LAPM/V42b"));
    log += notListeningEntry() + reportEntry(otherModemReport());
    // The angle brackets check that a reason from the log is escaped in the page. Left as they
    // are, they would be parsed as an element and the text below would not be found.
    for (int i = 0; i < 3; ++i)
      log += reportEntry(zyxelReport("No Carrier <lost>", "Connect 9600/ARQ"));
    writePage(log);
  }
};

TEST_F(KorvexStatsBrowser, TheRenderedPageShowsTheReasonsAndTheirCounts) {
  const RunResult run = runBrowser("profile-dom", {"--dump-dom"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string& dom = run.output;
  EXPECT_NE(dom.find("<h1>KORVEX log report</h1>"), std::string::npos) << dom;
  // 12 + 5 + 1 not-listening + 1 from the other modem + 3 make 22 entries.
  EXPECT_NE(dom.find("<tr><th>Entries</th><td class=\"n\">22</td></tr>"), std::string::npos);
  EXPECT_NE(dom.find("<tr><th>Not-listening entries</th><td class=\"n\">1</td></tr>"),
            std::string::npos);
  // The shares leave out the not-listening entry, so they are parts of 21: 12 / 21 is 57.1%, 5 /
  // 21 is 23.8%, 3 / 21 is 14.3% and 1 / 21 is 4.8%.
  EXPECT_NE(dom.find("Local Hang Up</td><td class=\"n\">12</td><td class=\"n\">57.1%</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("Remote Hang Up</td><td class=\"n\">5</td><td class=\"n\">23.8%</td>"),
            std::string::npos);
  EXPECT_NE(
      dom.find("No Carrier &lt;lost&gt;</td><td class=\"n\">3</td><td class=\"n\">14.3%</td>"),
      std::string::npos);
  EXPECT_NE(dom.find("carrier lost</td><td class=\"n\">1</td><td class=\"n\">4.8%</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<svg class=\"reasons\""), std::string::npos);
  EXPECT_NE(dom.find("<svg class=\"speeds\""), std::string::npos);
  EXPECT_NE(dom.find("<svg class=\"strip\""), std::string::npos);
}

TEST_F(KorvexStatsBrowser, TheScreenshotIsNotBlank) {
  std::string png;
  const std::optional<Picture> picture = screenshot("profile-shot", &png);
  ASSERT_TRUE(picture) << "not a PNG this test can read, " << png.size() << " bytes";
  EXPECT_EQ(picture->width, 900u);
  EXPECT_EQ(picture->height, 1700u);
  // Text, table rules and the charts' colours: far more than the page's white.
  EXPECT_GT(picture->colours.size(), 10u);
  // The first reason's colour in the charts.
  EXPECT_EQ(picture->colours.count(0x4e79a7u), 1u);
  // An empty variable counts as unset. The picture is kept even when the colour checks above
  // failed, but not when it could not be decoded.
  if (const char* keep = std::getenv("KORVEX_STATS_SCREENSHOT"); keep != nullptr && *keep != '\0') {
    writeFileBytes(keep, png);
  }
}

struct PageCase {
  std::string name;
  // A plain function pointer, so the lambdas in the table must capture nothing. SetUp calls it, so
  // a log is built only for the test that uses it.
  std::string (*log)();
  std::vector<std::string> inDom;
  std::vector<std::string> notInDom;
  std::optional<std::uint32_t> colour;  // a colour the screenshot holds
};

void PrintTo(const PageCase& test, std::ostream* out) {
  *out << test.name;
}

// Every value of `attribute` in the part of `dom` from `start` to the next `end`.
std::set<std::string> valuesIn(const std::string& dom, std::string_view start, std::string_view end,
                               std::string_view attribute) {
  std::set<std::string> values;
  const std::size_t from = dom.find(start);
  // A missing start gives an empty set. A page without a strip therefore passes the legend check
  // only if its legend names no colours either.
  if (from == std::string::npos) return values;
  const std::string part = dom.substr(from, dom.find(end, from) - from);
  const std::string key = std::string(attribute);
  // `attribute` must reach up to the first character of the value, as in `fill="`, because the
  // value is read from there to the next double quote.
  for (std::size_t at = part.find(key); at != std::string::npos; at = part.find(key, at)) {
    // Moving past the key lets the next search find a later match instead of this one again.
    at += key.size();
    values.insert(part.substr(at, part.find('"', at) - at));
  }
  return values;
}

class KorvexStatsBrowserPage : public testing::TestWithParam<PageCase>, protected BrowserOnAPage {
 protected:
  void SetUp() override {
    if (!findBrowser()) GTEST_SKIP() << noBrowser;
    // Comes after the check for the browser, so a skipped case neither builds its log nor runs
    // korvex-stats.
    writePage(GetParam().log());
  }
};

TEST_P(KorvexStatsBrowserPage, TheRenderedPageSaysWhatItDrawsAndIsNotBlank) {
  const RunResult run = runBrowser("profile-dom", {"--dump-dom"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string& dom = run.output;
  EXPECT_NE(dom.find("<h1>KORVEX log report</h1>"), std::string::npos) << dom;
  for (const std::string& text : GetParam().inDom) {
    EXPECT_NE(dom.find(text), std::string::npos) << text;
  }
  for (const std::string& text : GetParam().notInDom) {
    EXPECT_EQ(dom.find(text), std::string::npos) << text;
  }
  // The legend names exactly the colours the strip draws.
  EXPECT_EQ(valuesIn(dom, "<p class=\"legend\">", "</p>", "background:"),
            valuesIn(dom, "<svg class=\"strip\"", "</svg>", "fill=\""));

  const std::optional<Picture> picture = screenshot("profile-shot");
  ASSERT_TRUE(picture) << "not a PNG this test can read";
  EXPECT_EQ(picture->height, 1700u);
  // More than the page's white: at least the heading's text, antialiased.
  EXPECT_GT(picture->colours.size(), 4u);
  // The empty log has no charts and so names no colour to look for.
  if (GetParam().colour) {
    EXPECT_EQ(picture->colours.count(*GetParam().colour), 1u);
  }
}

// A reason seen once stays in the table but is drawn as one of the other reasons: with one entry
// the chart says "(1 other reason)" in grey while the table gives the name and 100.0%. The dated
// year gets trend charts and no strip. The empty log must give neither chart nor table.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KorvexStatsBrowserPage,
    testing::Values(
        PageCase{"OneEntry",
                 [] { return mailerLines() + reportEntry(zyxelReport("Remote Hang Up")); },
                 {"<tr><th>Entries</th><td class=\"n\">1</td></tr>", ">(1 other reason)</text>",
                  "Remote Hang Up</td><td class=\"n\">1</td><td class=\"n\">100.0%</td>",
                  ">Speed (bps)</text>", "<title>entry 1: other reasons</title>"},
                 {">Remote Hang Up</text>"},
                 0xa0a0a0},
        PageCase{
            "AYear",
            [] { return yearOfLog(); },
            {"<tr><th>Entries</th><td class=\"n\">7300</td></tr>",
             "<tr><th>Not-listening entries</th><td class=\"n\">36</td></tr>",
             "Period covered: 2026-01-01 to 2026-12-31. Dated: 7300 of 7300 entries "
             "(100.0%).",
             "<svg class=\"trend bad-share\"", "<svg class=\"trend fcs\"", ">2026-01-01</text>",
             ">Bad endings (%)</text>", ">Retrain Failed</text>", ">Loss of Carrier</text>",
             ">(2 other reasons)</text>", "Seen Once</td><td class=\"n\">1</td>",
             ">Speed (bps)</text>", "<g class=\"count-axis\">"},
            {">Seen Once</text>", "Line\u2022Noise</text>", "Line\u2022Noise</title>",
             "<svg class=\"strip\""},
            0x4e79a7},
        PageCase{"EmptyLog",
                 [] { return std::string(); },
                 {"<p class=\"none\">no KORVEX entries found</p>"},
                 {"<svg", "<table"},
                 std::nullopt}),
    [](const testing::TestParamInfo<PageCase>& tested) { return tested.param.name; });

// Two lines on one page split by file: ttyS1's dated rotation set with a run of lost carriers,
// ttyS2's undated log of good calls, each a section of the rendered page.
class KorvexStatsBrowserByFile : public testing::Test, protected BrowserOnAPage {
 protected:
  void SetUp() override {
    if (!findBrowser()) GTEST_SKIP() << noBrowser;
    std::string older;
    std::string newer;
    // Days 1 to 7 go to the rotated file and 8 to 14 to the current one. Days 3, 6, 9 and 12 lose
    // the carrier, which makes 4 against 10 local hang-ups. The mailer's line before each entry
    // supplies its day and month, and the file's modification time supplies the year.
    for (int day = 1; day <= 14; ++day) {
      std::string& log = day <= 7 ? older : newer;
      log +=
          "+ " + std::to_string(day) + " Dec 05:33:24 [1] call to 2:5020/1@fidonet\r\n" +
          reportEntry(zyxelReport(day % 3 == 0 ? "Loss of Carrier" : "Local Hang Up"), "05:40:00");
    }
    writeLog("ttyS1.log.1", older);
    writeLog("ttyS1.log", newer);
    std::string undated;
    for (int i = 0; i < 6; ++i)
      undated += reportEntry(zyxelReport("Remote Hang Up", "Connect 28800/LAPM/V42b"));
    writeLog("ttyS2.log", undated + notListeningEntry());
    // The two ttyS1 files are given newest first and must still form one set, named after the
    // current file.
    makePage({"--by-file", "--by", "week", "--html", "report.html", "ttyS1.log", "ttyS1.log.1",
              "ttyS2.log"});
  }
};

TEST_F(KorvexStatsBrowserByFile, TheDomHoldsBothSectionsAndTheScreenshotIsNotBlank) {
  const RunResult run = runBrowser("profile-dom", {"--dump-dom"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string& dom = run.output;
  const std::string first = setSection(dom, "set-1");
  const std::string second = setSection(dom, "set-2");
  // Two sections are expected for three files, since the rotated log joins the set of its current
  // one.
  ASSERT_TRUE(first.starts_with("<section class=\"set\" id=\"set-1\">\n<h2>ttyS1.log</h2>")) << dom;
  ASSERT_TRUE(second.starts_with("<section class=\"set\" id=\"set-2\">\n<h2>ttyS2.log</h2>"))
      << dom;
  EXPECT_LT(dom.find(first), dom.find(second));
  // All 14 days are counted, so both files of the set were read.
  EXPECT_NE(first.find("<tr><th>Entries</th><td class=\"n\">14</td></tr>"), std::string::npos);
  EXPECT_EQ(tableLabels(first, "Reason"),
            (std::vector<std::string>{"Local Hang Up", "Loss of Carrier"}));
  EXPECT_NE(first.find("<svg class=\"trend bad-share\""), std::string::npos);
  // 1 December 2026 is a Tuesday in ISO week 49, which runs to the 6th, so the fortnight touches
  // weeks 49 to 51.
  EXPECT_NE(first.find(">2026-W49</text>"), std::string::npos);
  // Six calls and the not-listening entry make 7, while the table of reasons below lists only the
  // calls' reason.
  EXPECT_NE(second.find("<tr><th>Entries</th><td class=\"n\">7</td></tr>"), std::string::npos);
  EXPECT_EQ(tableLabels(second, "Reason"), std::vector<std::string>{"Remote Hang Up"});
  // The undated line's strip, and a legend that names only what it draws.
  EXPECT_EQ(valuesIn(second, "<p class=\"legend\">", "</p>", "background:"),
            valuesIn(second, "<svg class=\"strip\"", "</svg>", "fill=\""));
  const std::vector<std::string> ids = attributeValues(dom, "id");
  // Only the two sections may carry an id. Ids must be unique in a document, so one inside a chart
  // would repeat as soon as a second section drew the same chart.
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

  const std::optional<Picture> picture = screenshot("profile-shot");
  ASSERT_TRUE(picture) << "not a PNG this test can read";
  EXPECT_GT(picture->colours.size(), 10u);
  // The first reason's colour, and the band behind the first set's name.
  EXPECT_EQ(picture->colours.count(0x4e79a7u), 1u);
  // This colour shows that the style of the split page was applied, which the text of the DOM
  // alone cannot show.
  EXPECT_EQ(picture->colours.count(0xeef2f7u), 1u);
}

}  // namespace
}  // namespace korvex::e2e
