/*
 * Checks how a command tail turns into run settings, a help request or a port device. Tables pair
 * a tail with its expected result; settingsOf runs the tail through CommandLine and hands back the
 * filled RunSettings, while the help and length tests build a CommandLine directly. The tables fix
 * odd readings as well as plain ones, so a change to the word splitting shows up as a failing row.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace korvex {
namespace {

struct TailCase {
  std::string tail;
  // Counted from 0: COM1 is 0 and COM8 is 7.
  int port;
  // In upper case, whereas logFileName keeps the letters as typed.
  std::string logPath;
  std::string logFileName;
  std::string mode;
  // Without the CR LF that the test adds before it compares.
  std::string command;
};

// Both steps fill the same RunSettings, first the words and then the modem command.
RunSettings settingsOf(const std::string& tail) {
  CommandLine line(tail);
  RunSettings settings;
  line.readWords(settings);
  line.formModemCommand(settings);
  return settings;
}

TEST(CommandLineTest, TailsGiveTheirSettings) {
  // COM0, COM9, COM10 and COM12 give port 0, just as COM1 does. The first word is never the log,
  // so a lone "/var/log/x.log" names none. Words part at blanks, not at tabs: "COM2\tx.log y.log"
  // is port 1 with y.log as the log. A command after the mode starts at the first AT and stops at
  // the next blank, so "X FLAT" gives AT and "xATZ&F" gives ATZ&F; without one it is ATI2.
  const TailCase cases[] = {
      {"COM1: G:\\FD\\SYSTEM.LOG LONG AT&V", 0, "G:\\FD\\SYSTEM.LOG", "G:\\FD\\SYSTEM.LOG", "LONG",
       "AT&V"},
      {"com1: g:\\fd\\system.log long at&v", 0, "G:\\FD\\SYSTEM.LOG", "g:\\fd\\system.log", "LONG",
       "AT&V"},
      {"COM1: G:\\FD\\SYSTEM.LOG", 0, "G:\\FD\\SYSTEM.LOG", "G:\\FD\\SYSTEM.LOG", "", "ATI2"},
      {"COM3", 2, "", "", "", "ATI2"},
      {"COM10 x.log", 0, "X.LOG", "x.log", "", "ATI2"},
      {"COM12 x.log", 0, "X.LOG", "x.log", "", "ATI2"},
      {"COM9 x.log", 0, "X.LOG", "x.log", "", "ATI2"},
      {"COM0 x.log", 0, "X.LOG", "x.log", "", "ATI2"},
      {"COM5COM2 x.log", 4, "X.LOG", "x.log", "", "ATI2"},
      {"COM2-COM5 x.log", 4, "X.LOG", "x.log", "", "ATI2"},
      {"PORT8:COM8 x.log", 7, "X.LOG", "x.log", "", "ATI2"},
      {"/var/log/x.log", 0, "", "", "", "ATI2"},
      {"MyLog.txt COM2 LONG", 0, "COM2", "COM2", "LONG", "ATI2"},
      {"COM2\tx.log y.log", 1, "Y.LOG", "y.log", "", "ATI2"},
      {"   COM4:    Log.File   long   ", 3, "LOG.FILE", "Log.File", "LONG", "ATI2"},
      {"COM1: x.log ATI1", 0, "X.LOG", "x.log", "ATI1", "ATI2"},
      {"COM1: x.log LONG ATI1 AT&V", 0, "X.LOG", "x.log", "LONG", "ATI1"},
      {"COM1: x.log LONG X FLAT", 0, "X.LOG", "x.log", "LONG", "AT"},
      {"COM1: x.log LONG xATZ&F", 0, "X.LOG", "x.log", "LONG", "ATZ&F"},
      {"COM1: x.log LONG AT\tI1 more", 0, "X.LOG", "x.log", "LONG", "AT\tI1"},
      {"COM1: x.log LONGER", 0, "X.LOG", "x.log", "LONGER", "ATI2"},
      {"COM1: x.log LONG\rAT&V", 0, "X.LOG", "x.log", "LONG", "ATI2"},
      {std::string("COM6 x.log\0 LONG", 16), 5, "X.LOG", "x.log", "", "ATI2"},
  };
  for (const TailCase& c : cases) {
    RunSettings settings = settingsOf(c.tail);
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(settings.portNumber, c.port);
    EXPECT_EQ(settings.logPath.str(), c.logPath);
    EXPECT_EQ(settings.logFileName, c.logFileName);
    EXPECT_EQ(settings.reportMode.str(), c.mode);
    EXPECT_EQ(settings.modemCommand.str(), c.command + "\r\n");
  }
}

TEST(CommandLineTest, TailIsReadFromItsFirstNonBlankUpToCrOrNul) {
  // Leading blanks go and trailing ones stay; a tab is no blank, so the next case keeps it at the
  // front.
  EXPECT_EQ(CommandLine("   com1: x  ").tail().str(), "COM1: X  ");
  EXPECT_EQ(CommandLine("\tcom1").tail().str(), "\tCOM1");
  EXPECT_EQ(CommandLine("a\rb").tail().str(), "A");
  // The length 3 keeps the NUL in the string, which a plain literal would lose.
  EXPECT_EQ(CommandLine(std::string("a\0b", 3)).tail().str(), "A");
  EXPECT_EQ(CommandLine("\xe4\xf6").tail().str(), "\xe4\xf6");
}

TEST(CommandLineTest, AWordIsNeverCutShort) {
  std::string path = "/" + std::string(3000, 'p') + "/log";
  RunSettings settings = settingsOf("COM1 " + path);
  EXPECT_EQ(settings.logFileName, path);
}

TEST(CommandLineTest, TheHostsArgumentsAreJoinedWithOneBlankAsTheTail) {
  const char* none[] = {"korvex"};
  EXPECT_EQ(commandTailOf(1, none), "");
  // A blank inside an argument stays a blank of the tail, and an empty argument leaves its two.
  const char* some[] = {"korvex", "COM1:", "/srv/My Logs/system.log", "", "LONG"};
  EXPECT_EQ(commandTailOf(5, some), "COM1: /srv/My Logs/system.log  LONG");
}

TEST(CommandLineTest, ATailPast32767BytesIsError5) {
  // The lambda only builds the CommandLine, so the error must come from the constructor.
  EXPECT_EQ(support::errorOf([] { CommandLine line(std::string(40000, 'x')); }), 5);
}

struct HelpCase {
  std::string name;
  std::string tail;
  bool help;
};

class HelpRequestTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpRequestTest, IsTheUsageTextOrARun) {
  EXPECT_EQ(CommandLine(GetParam().tail).isHelpRequest(), GetParam().help)
      << '"' << GetParam().tail << '"';
}

// A help word counts only as a whole word between blanks, in upper or lower case, while a question
// mark counts inside a word too. So "COM1:/H" is a run, as is "x.log\t-h", where the tab joins
// both into one word. A tail of blanks is a help request but a lone tab is not.
INSTANTIATE_TEST_SUITE_P(
    Tails, HelpRequestTest,
    ::testing::Values(HelpCase{"Empty", "", true}, HelpCase{"Blanks", "    ", true},
                      HelpCase{"LowerSlashH", "/h", true}, HelpCase{"UpperSlashH", "/H", true},
                      HelpCase{"SlashHelp", "/help", true},
                      HelpCase{"SlashQuestionMark", "/?", true}, HelpCase{"DashH", "-h", true},
                      HelpCase{"DashUpperH", "-H", true}, HelpCase{"DashQuestionMark", "-?", true},
                      HelpCase{"DoubleDashHelp", "--help", true},
                      HelpCase{"DoubleDashHelpMixedCase", "--HeLp", true},
                      HelpCase{"HelpWordAfterTheLogPath", "COM1: x.log --help", true},
                      HelpCase{"HelpWordAfterTheCommand", "COM1: x.log LONG ATI2 /H", true},
                      HelpCase{"QuestionMarkAlone", "?", true},
                      HelpCase{"QuestionMarkInTheCommand", "COM1: x.log LONG AT+?", true},
                      HelpCase{"SlashHInAHomePath", "COM1: /home/sysop/log", false},
                      HelpCase{"SlashHInAHubPath", "COM1: /srv/ftn/Hub/x.log", false},
                      HelpCase{"SlashHAtTheEndOfAWord", "COM1:/H", false},
                      HelpCase{"SlashHelpInsideAWord", "COM1: /var/log/help.log", false},
                      HelpCase{"DoubleDashH", "--h", false}, HelpCase{"DashHelp", "-help", false},
                      HelpCase{"HelpWordJoinedByATab", "COM1: x.log\t-h", false},
                      HelpCase{"Run", "COM1: x.log", false}, HelpCase{"Tab", "\t", false},
                      HelpCase{"RunWithCommand", "COM1: x.log LONG AT&V", false},
                      HelpCase{"BackslashH", "COM1: \\h", false}),
    [](const auto& tested) { return tested.param.name; });

struct DeviceCase {
  std::string name;
  std::string tail;
  std::string device;  // empty: the port table's
  int port;
  std::string logFileName;
};

class PortDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(PortDeviceTest, TheFirstWordNamesTheDeviceAsTyped) {
  const DeviceCase& c = GetParam();
  const RunSettings settings = settingsOf(c.tail);
  EXPECT_EQ(settings.portDevice, c.device);
  // portDeviceOf works from the bare tail and must agree with readWords; a missing value is read
  // as empty to match the field.
  EXPECT_EQ(portDeviceOf(c.tail).value_or(""), c.device);
  EXPECT_EQ(settings.portNumber, c.port);
  EXPECT_EQ(settings.logFileName, c.logFileName);
}

// A device is a first word that begins with /dev/ or a lower-case scheme, and it leaves the port
// at 0 even where it holds a COM, as /dev/ttyCOM3 does. "TCP:COM2:23" is in upper case, so it is
// read as a port word and gives port 1. A device path in second place is the log.
INSTANTIATE_TEST_SUITE_P(
    Tails, PortDeviceTest,
    ::testing::Values(
        DeviceCase{"DevicePath", "/dev/ttyUSB0 /var/log/fido/system.log", "/dev/ttyUSB0", 0,
                   "/var/log/fido/system.log"},
        DeviceCase{"DevicePathAfterBlanks", "   /dev/ttyS1  x.log", "/dev/ttyS1", 0, "x.log"},
        DeviceCase{"DevicePathHoldingACom", "/dev/ttyCOM3 x.log", "/dev/ttyCOM3", 0, "x.log"},
        DeviceCase{"Tcp", "tcp:Modem.Example:2323 x.log", "tcp:Modem.Example:2323", 0, "x.log"},
        DeviceCase{"Telnet", "telnet:ser2net:3001 x.log LONG", "telnet:ser2net:3001", 0, "x.log"},
        DeviceCase{"Rfc2217", "rfc2217:10.0.0.5:4001 x.log", "rfc2217:10.0.0.5:4001", 0, "x.log"},
        DeviceCase{"UpperCaseSchemeIsAPortWord", "TCP:COM2:23 x.log", "", 1, "x.log"},
        DeviceCase{"ComWord", "COM2: /dev/ttyUSB0", "", 1, "/dev/ttyUSB0"},
        DeviceCase{"RelativePath", "dev/ttyS0 x.log", "", 0, "x.log"},
        DeviceCase{"SchemeInsideAWord", "xtcp:h:23 x.log", "", 0, "x.log"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex
