/*
 * Checks how command-line arguments become options, including which of them are refused. Each call
 * parses a full argument list without the program name and either returns the options or throws an
 * OptionError whose text names the culprit. Some values are finished by other functions: escapes
 * are resolved in the banner and busy texts, and the reason is matched against the table of the
 * chosen family.
 */
#include "modem/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::modem {
namespace {

using namespace std::string_literals;

// Telnet alone is enough for TCP and leaves the port number unset, so code that uses the port must
// allow for that. The RFC 2217 option switches telnet on as well.
TEST(OptionsTest, TelnetListensOnTcpAndRfc2217AddsTheComPortOption) {
  Options plain = parseOptions({});
  EXPECT_FALSE(overTcp(plain));
  Options telnet = parseOptions({"--telnet"});
  EXPECT_TRUE(telnet.telnet);
  EXPECT_FALSE(telnet.rfc2217);
  EXPECT_TRUE(overTcp(telnet));
  EXPECT_FALSE(telnet.tcpPort);
  Options rfc2217 = parseOptions({"--rfc2217", "--tcp", "4001"});
  EXPECT_TRUE(rfc2217.telnet);
  EXPECT_TRUE(rfc2217.rfc2217);
  EXPECT_EQ(rfc2217.tcpPort, 4001);
}

TEST(OptionsTest, BannerAndBusyTakeEscapesAndNeedTcp) {
  // The raw strings pass the backslashes on as a shell would, so it is the parser that turns them
  // into control characters.
  Options options = parseOptions({"--tcp", "0", "--banner", R"(Welcome\r\n\xff)", "--busy",
                                  R"(Port already in use\r\n)", "--record-raw", "raw.bin"});
  EXPECT_EQ(options.banner, "Welcome\r\n\xff");
  EXPECT_EQ(options.busy, "Port already in use\r\n");
  EXPECT_EQ(options.recordRawPath, "raw.bin");
  // Telnet satisfies the need for TCP just as a port number does, and an empty text is a valid
  // value.
  EXPECT_EQ(parseOptions({"--telnet", "--busy", ""}).busy, "");
  EXPECT_THROW(parseOptions({"--banner", "hi"}), OptionError);
  EXPECT_THROW(parseOptions({"--busy", "in use"}), OptionError);
}

TEST(OptionsTest, TheReasonTakesTheModemsSpelling) {
  EXPECT_EQ(parseOptions({}).reason, "Local Hang Up");
  EXPECT_EQ(parseOptions({"--reason", "inactivity timer expired"}).reason,
            "Inactivity Timer Expired");
  EXPECT_EQ(parseOptions({"--reason=Line noise"}).reason, "Line noise");
}

// The reason can be matched only once the family is known, so it must wait until all options are
// read. The third case gives the reason first and still gets the right spelling. Without a given
// reason the default depends on the family too.
TEST(OptionsTest, ACourierHasItsOwnReasonsWhateverTheOrderOfTheOptions) {
  EXPECT_EQ(parseOptions({"--family", "usr"}).family, Family::usr);
  EXPECT_EQ(parseOptions({"--family", "usr"}).reason, "DTR dropped");
  EXPECT_EQ(parseOptions({"--reason", "keypress abort", "--family=usr"}).reason, "Keypress Abort");
  EXPECT_EQ(parseOptions({"--family", "zyxel", "--reason", "keypress abort"}).reason,
            "keypress abort");
  EXPECT_THROW(parseOptions({"--family", "hayes"}), OptionError);
}

TEST(OptionsTest, BadValuesNameTheirOption) {
  // The values include a port above 65535, an unknown escape, a lone backslash, an \x without
  // digits, a value for a flag and a missing value.
  const std::vector<std::vector<std::string>> bad = {
      {"--baud", "fast"}, {"--tcp", "70000"}, {"--pending", R"(\q)"}, {"--banner", "\\"},
      {"--telnet=1"},     {"--split"},        {"--busy", R"(\x)"},    {"--wrong"},
  };
  for (const auto& args : bad) {
    try {
      parseOptions(args);
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const OptionError& error) {
      // Cuts "--telnet=1" down to "--telnet". Without an equals sign find returns npos, and substr
      // then keeps the whole argument.
      std::string option = args[0].substr(0, args[0].find('='));
      EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
    }
  }
}

// What the command line holds besides the options' meanings: the option table as getopt_long
// reads it.
struct RefusedCase {
  std::vector<std::string> args;
  std::string message;  // a part of the message
};

class RefusedArgumentsTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArgumentsTest, AreOptionErrorsNamingTheArgument) {
  try {
    parseOptions(GetParam().args);
    ADD_FAILURE() << "taken";
  } catch (const OptionError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
}

// Left to itself, getopt_long accepts an unambiguous beginning such as --tel for --telnet and
// takes -- as the end of the options. Both are refused here, so a mistyped option is reported
// instead of being taken for another.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedArgumentsTest,
    testing::Values(RefusedCase{{"--tel"}, "'--tel'"},                  // one option's beginning
                    RefusedCase{{"--exit", "1"}, "'--exit'"},           // with its value after it
                    RefusedCase{{"--hangup=3"}, "'--hangup'"},          // and after an equals sign
                    RefusedCase{{"--rec", "file"}, "'--rec'"},          // two options' beginning
                    RefusedCase{{"--sil=1"}, "'--sil'"},                // a flag's, with a value
                    RefusedCase{{"--delay"}, "--delay needs a value"},  // without its value
                    RefusedCase{{"--telnet", "extra"}, "'extra'"},      // no option at all
                    RefusedCase{{"-x"}, "'-x'"},                        // an unknown short option
                    RefusedCase{{"-"}, "'-'"},
                    RefusedCase{{"--", "--telnet"}, "'--'"}));  // no end of the options

TEST(OptionsTest, AValueIsTheNextArgumentWhateverItLooksLike) {
  // Here --record takes "--tcp" as its file name and --reason takes "-h", so neither TCP nor help
  // is switched on. An equals sign with nothing after it gives an empty value.
  Options options = parseOptions({"--record", "--tcp", "--reason", "-h", "--answer="});
  EXPECT_EQ(options.recordPath, "--tcp");
  EXPECT_EQ(options.reason, "-h");
  EXPECT_EQ(options.answerPath, "");
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(overTcp(options));
  EXPECT_TRUE(parseOptions({"-h"}).help);
  EXPECT_TRUE(parseOptions({"--tcp=0", "--help"}).help);
}

// getopt_long keeps its position in global variables. The first parse stops halfway with an
// exception, so the next one must reset that state and must not inherit the port.
TEST(OptionsTest, EveryParseStartsAfresh) {
  EXPECT_THROW(parseOptions({"--tcp", "0", "--tel"}), OptionError);
  Options options = parseOptions({"--telnet"});
  EXPECT_TRUE(options.telnet);
  EXPECT_FALSE(options.tcpPort);
}

TEST(UnescapeTest, ResolvesCEscapes) {
  EXPECT_EQ(unescape("--pending", R"(\r\n\t\a\b\e\f\v\\\"\')"), "\r\n\t\a\b\x1b\f\v\\\"'");
  // The octal escape \101 is 65, the letter A, and z ends the hex escape before it. The s suffix
  // makes the expected value a std::string with its full length; a plain literal would end at the
  // first zero byte.
  EXPECT_EQ(unescape("--pending", R"(\x1a\x0\xFFz\101\0)"), "\x1a\0\xffzA\0"s);
}

}  // namespace
}  // namespace korvex::modem
