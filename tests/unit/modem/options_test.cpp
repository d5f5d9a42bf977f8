#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::modem {
namespace {

using namespace std::string_literals;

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
  Options options = parseOptions({"--tcp", "0", "--banner", R"(Welcome\r\n\xff)", "--busy",
                                  R"(Port already in use\r\n)", "--record-raw", "raw.bin"});
  EXPECT_EQ(options.banner, "Welcome\r\n\xff");
  EXPECT_EQ(options.busy, "Port already in use\r\n");
  EXPECT_EQ(options.recordRawPath, "raw.bin");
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

TEST(OptionsTest, ACourierHasItsOwnReasonsWhateverTheOrderOfTheOptions) {
  EXPECT_EQ(parseOptions({"--family", "usr"}).family, Family::usr);
  EXPECT_EQ(parseOptions({"--family", "usr"}).reason, "DTR dropped");
  EXPECT_EQ(parseOptions({"--reason", "keypress abort", "--family=usr"}).reason, "Keypress Abort");
  EXPECT_EQ(parseOptions({"--family", "zyxel", "--reason", "keypress abort"}).reason,
            "keypress abort");
  EXPECT_THROW(parseOptions({"--family", "hayes"}), OptionError);
}

TEST(OptionsTest, BadValuesNameTheirOption) {
  const std::vector<std::vector<std::string>> bad = {
      {"--baud", "fast"}, {"--tcp", "70000"}, {"--pending", R"(\q)"}, {"--banner", "\\"},
      {"--telnet=1"},     {"--split"},        {"--busy", R"(\x)"},    {"--wrong"},
  };
  for (const auto& args : bad) {
    try {
      parseOptions(args);
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const OptionError& error) {
      std::string option = args[0].substr(0, args[0].find('='));
      EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
    }
  }
}

TEST(UnescapeTest, ResolvesCEscapes) {
  EXPECT_EQ(unescape("--pending", R"(\r\n\t\a\b\e\f\v\\\"\')"), "\r\n\t\a\b\x1b\f\v\\\"'");
  EXPECT_EQ(unescape("--pending", R"(\x1a\x0\xFFz\101\0)"), "\x1a\0\xffzA\0"s);
}

}  // namespace
}  // namespace korvex::modem
