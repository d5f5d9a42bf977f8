/*
 * Checks the answers of the emulated modem, given the text after AT and compared byte for byte or
 * by whole lines. A modem starts from the stored settings in its traits; commands change its
 * active settings, which shape later answers, and Z brings the stored ones back. The family in the
 * traits decides which commands exist and which report they give. The helpers behind the link
 * report and the disconnect reasons are also tested directly.
 */
#include "modem/modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/modem_texts.h"

namespace korvex::modem {
namespace {

// The verbal form of a result has CR LF on both sides; the numeric form is a digit and a single
// CR.
const std::string ok = "\r\nOK\r\n";
const std::string error = "\r\nERROR\r\n";

struct Step {
  std::string commands;
  std::string answer;
};

struct ModemCase {
  std::string name;
  ModemTraits traits;
  std::vector<Step> steps;
};

void PrintTo(const ModemCase& test, std::ostream* out) {
  *out << test.name;
}

// Sets the stored profile, which is both the state at the start and the one that Z returns to.
ModemTraits startingWith(bool echo, bool verbal) {
  ModemTraits traits;
  traits.stored.echo = echo;
  traits.stored.verbal = verbal;
  return traits;
}

ModemTraits lowercaseOk() {
  ModemTraits traits;
  traits.lowercaseOk = true;
  return traits;
}

class ModemTest : public testing::TestWithParam<ModemCase> {};

// All steps of a case run on one modem, so their order matters: each answer depends on the
// settings left by the steps before.
TEST_P(ModemTest, AnswersEachCommandLineInTurn) {
  Modem modem(GetParam().traits);
  for (const auto& [commands, answer] : GetParam().steps) {
    EXPECT_EQ(modem.execute(commands), answer) << "AT" << commands;
  }
}

// A setting already applies to the result of its own line, so "V0" answers "0\r". In "V0X" the
// first command takes effect before the unknown X ends the line with an error, and the next line
// is still numeric. In the reset case &F turns verbal results on although the stored profile has
// them off, and after S7=1 the Z brings the register back to 060.
INSTANTIATE_TEST_SUITE_P(
    Modem, ModemTest,
    testing::Values(
        ModemCase{"BareAtAndInformation",
                  {},
                  {{"", ok}, {"I", "\r\n1496\r\n" + ok}, {"I0", "\r\n1496\r\n" + ok}}},
        ModemCase{"NumericResultsEndInCrAlone",
                  {},
                  {{"V0", "0\r"}, {"I", "1496\r\n0\r"}, {"FOO", "4\r"}, {"V1", ok}}},
        ModemCase{"UnknownCommandsAndParametersAreErrors",
                  {},
                  {{"FOO", error},
                   {"I7", error},
                   {"&Q", error},
                   {"E2", error},
                   {"S51?", error},
                   {"S7=256", error},
                   {"S7", error},
                   {"&", error}}},
        ModemCase{"CommandsBeforeAnErrorStay", {}, {{"V0X", "4\r"}, {"", "0\r"}}},
        ModemCase{
            "QuietSuppressesOnlyResultCodes", {}, {{"Q1", ""}, {"I", "\r\n1496\r\n"}, {"Q0", ok}}},
        ModemCase{"RegistersAndBlanks",
                  {},
                  {{" S7=45 S7?", "\r\n045\r\n" + ok}, {"S0?S3?", "\r\n000\r\n\r\n013\r\n" + ok}}},
        ModemCase{
            "ResetRestoresTheStartSettingsFactoryTheDefaults",
            startingWith(false, false),
            {{"", "0\r"}, {"&F", ok}, {"V0S7=1", "0\r"}, {"Z", "0\r"}, {"S7?", "060\r\n0\r"}}},
        ModemCase{"LowercaseOk", lowercaseOk(), {{"", "\r\nok\r\n"}, {"FOO", error}}}),
    [](const auto& tested) { return tested.param.name; });

TEST(ModemTest, EchoFollowsTheSetting) {
  Modem modem(ModemTraits{});
  EXPECT_TRUE(modem.echo());
  modem.execute("E0");
  EXPECT_FALSE(modem.echo());
  // Echo comes back because the default stored profile has it on.
  modem.execute("Z");
  EXPECT_TRUE(modem.echo());
  EXPECT_EQ(modem.reject(), error);
}

// The whole report is compared, since a program reading it may depend on the columns, blank lines
// and order. Only the reason in the last line comes from the traits.
TEST(LinkReportTest, IsTheLinkStatusReportOfAZyxelInItsColumns) {
  ModemTraits traits;
  traits.reason = "Retrain Failed";
  Modem modem(traits);
  EXPECT_EQ(modem.execute("I2"),
            "\r\n"
            "ZyXEL U-MODEM LINK STATUS REPORT\r\n"
            "\r\n"
            "Chars Sent       48213   Chars Received   157342\r\n"
            "Octets Sent      31877   Octets Received   98460\r\n"
            "Blocks Sent        412   Blocks Received    1187\r\n"
            "Blocks Resent        2   Max Outstanding       8\r\n"
            "Max Block Size     128   Retrain Requested     0\r\n"
            "Link Duration        8   Retrain Granted       1\r\n"
            "T401 Timeouts        1   T402 Timeouts         0\r\n"
            "FCS Errors           3   Round Trip Delay     12\r\n"
            "Xmitter Underrun     0   Receiver Overrun      0\r\n"
            "Last Speed/Protocol Connect 14400/ARQ/V42b\r\n"
            "Disconnect Reason   Retrain Failed\r\n" +
                ok);
}

// In this family the report belongs to I6, while I2 is accepted but has nothing to show.
TEST(CourierTest, AnswersAti6WithItsLinkDiagnosticsAndAti2WithOkAlone) {
  ModemTraits traits;
  traits.family = Family::usr;
  traits.reason = "Keypress Abort";
  Modem modem(traits);
  EXPECT_EQ(modem.execute("I2"), ok);
  const std::string report = modem.execute("I6");
  EXPECT_TRUE(report.starts_with("\r\nUSRobotics Courier V.Everything Link Diagnostics...\r\n"))
      << report;
  // The CR LF at both ends of the searched text makes it match a complete line, not a part of a
  // longer one.
  EXPECT_NE(report.find("\r\nRetrains Requested        0      Retrains Granted          1\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\nSpeed                 26400/28800\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nLast Call             00:08:12\r\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\r\nDisconnect Reason is Keypress Abort\r\n" + ok)) << report;
}

// K1 changes what a later I6 shows, so it has to come first. The callback returns a fixed time,
// which keeps the result independent of the real clock.
TEST(CourierTest, K1ShowsTheClockInPlaceOfTheDurationUntilZ) {
  ModemTraits traits;
  traits.family = Family::usr;
  traits.timeOfDay = [] { return std::string("21:07:45"); };
  Modem modem(traits);
  EXPECT_EQ(modem.execute("K1"), ok);
  EXPECT_NE(modem.execute("I6").find("\r\nLast Call             21:07:45\r\n"), std::string::npos);
  modem.execute("Z");
  EXPECT_NE(modem.execute("I6").find("\r\nLast Call             00:08:12\r\n"), std::string::npos);
}

// The default family refuses what the other one accepts, so the command set must not be shared
// between them.
TEST(CourierTest, AZyxelKnowsNeitherI6NorK) {
  Modem modem(ModemTraits{});
  EXPECT_EQ(modem.execute("I6"), error);
  EXPECT_EQ(modem.execute("K1"), error);
}

TEST(LinkReportTest, TheCountersStandInFixedColumns) {
  auto lines = linkReport("Local Hang Up");
  ASSERT_GE(lines.size(), 11u);
  for (std::size_t i = 2; i < 11; ++i) {
    const std::string& line = lines[i];
    // The left column fills positions 0 to 21, the gap 22 to 24 and the right column 25 to 47. The
    // length is asserted first so that the indexing below stays within the line.
    ASSERT_EQ(line.size(), 48u) << line;
    EXPECT_NE(line[21], ' ') << "a value ends the left column: " << line;
    EXPECT_EQ(line.substr(22, 3), "   ") << line;
    EXPECT_NE(line[25], ' ') << "the right label starts after the gap: " << line;
  }
}

// Letter case is ignored when a known reason is looked up, and the table's spelling is returned. A
// text that is not in the table, an empty one included, comes back unchanged.
TEST(DisconnectReasonTest, AKnownReasonTakesTheModemsSpellingAnyOtherTextStands) {
  for (std::string_view known : knownDisconnectReasons()) {
    std::string shouted(known);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(disconnectReason(shouted), known);
    EXPECT_EQ(disconnectReason(known), known);
  }
  EXPECT_EQ(disconnectReason("loss of carrier"), "Loss of Carrier");
  EXPECT_EQ(disconnectReason("Remote Hang Up on COM3"), "Remote Hang Up on COM3");
  EXPECT_EQ(disconnectReason(""), "");
}

// E0 changes only the active settings, so the listing shows E0 in the first block and still E1 in
// the stored profile.
TEST(ProfileListingTest, ShowsTheActiveSettingsAndTheStoredProfile) {
  Modem modem(ModemTraits{});
  modem.execute("E0");
  std::string listing = modem.execute("&V");
  EXPECT_NE(listing.find("Active Profile:\r\nB0 E0 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("Stored Profile 0:\r\nB0 E1 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("S50=000"), std::string::npos) << listing;
  EXPECT_TRUE(listing.ends_with(ok));
}

}  // namespace
}  // namespace korvex::modem
