#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace korvex {
namespace {

struct TailCase {
  std::string tail;
  int port;
  std::string logPath;
  std::string logFileName;
  std::string mode;
  std::string command;
};

RunSettings settingsOf(const std::string& tail) {
  CommandLine line(tail);
  RunSettings settings;
  line.readWords(settings);
  line.formModemCommand(settings);
  return settings;
}

TEST(CommandLineTest, TailsGiveTheirSettings) {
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
  EXPECT_EQ(CommandLine("   com1: x  ").tail().str(), "COM1: X  ");
  EXPECT_EQ(CommandLine("\tcom1").tail().str(), "\tCOM1");
  EXPECT_EQ(CommandLine("a\rb").tail().str(), "A");
  EXPECT_EQ(CommandLine(std::string("a\0b", 3)).tail().str(), "A");
  EXPECT_EQ(CommandLine("\xe4\xf6").tail().str(), "\xe4\xf6");
}

TEST(CommandLineTest, AWordIsNeverCutShort) {
  std::string path = "/" + std::string(3000, 'p') + "/log";
  RunSettings settings = settingsOf("COM1 " + path);
  EXPECT_EQ(settings.logFileName, path);
}

TEST(CommandLineTest, ATailPast32767BytesIsError5) {
  EXPECT_EQ(support::errorOf([] { CommandLine line(std::string(40000, 'x')); }), 5);
}

TEST(CommandLineTest, HelpRequests) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"    ", true},
      {"/h", true},
      {"/H", true},
      {"?", true},
      {"COM1: /home/sysop/log", true},
      {"COM1: x.log LONG AT+?", true},
      {"COM1:/H", true},
      {"COM1: x.log", false},
      {"\t", false},
      {"COM1: x.log LONG AT&V", false},
      {"COM1: \\h", false},
  };
  for (const auto& [tail, help] : cases) {
    EXPECT_EQ(CommandLine(tail).isHelpRequest(), help) << '"' << tail << '"';
  }
}

}  // namespace
}  // namespace korvex
