/*
 * Compares the bytes produced for sending, escaped data and framed subnegotiations, with exact
 * strings.
 */
#include "telnet/telnet_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::telnet {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string data;
  bool binary;
  std::string wire;
};

// A CR is lone unless LF follows directly: in CR CR LF the first gets a NUL, and so does a CR that
// ends the data. Expected strings with a zero byte need the s suffix to keep what follows it.
TEST(EscapeDataTest, DoublesIacAndSendsALoneCrAsCrNulOnlyOutsideBinary) {
  const EscapeCase cases[] = {
      {"", false, ""},
      {"ATI2\r\n", false, "ATI2\r\n"},
      {"ATI2\r\n", true, "ATI2\r\n"},
      {"\xff", false, "\xff\xff"},
      {"a\xff\xff"
       "b",
       true,
       "a\xff\xff\xff\xff"
       "b"},
      {"AT\r", false, "AT\r\0"s},
      {"AT\r", true, "AT\r"},
      {"AT\r\r\nOK\r\n", false, "AT\r\0\r\nOK\r\n"s},
      {"\r\r\r", false, "\r\0\r\0\r\0"s},
      {"\r\xff\n", false, "\r\0\xff\xff\n"s},
      {"\0\n\r"s, true, "\0\n\r"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeData(c.data, c.binary), c.wire) << c.data << (c.binary ? " binary" : "");
  }
}

TEST(SubnegotiationBytesTest, FramesThePayloadWithItsIacsDoubled) {
  EXPECT_EQ(subnegotiationBytes(44, "\x6b\x30"), "\xff\xfa\x2c\x6b\x30\xff\xf0");
  // The payload's two 0xff bytes become four, so the receiver cannot take them for the closing
  // IAC.
  EXPECT_EQ(subnegotiationBytes(44, "\x65\x00\x00\xff\xff"s),
            "\xff\xfa\x2c\x65\x00\x00\xff\xff\xff\xff\xff\xf0"s);
  EXPECT_EQ(subnegotiationBytes(44, ""), "\xff\xfa\x2c\xff\xf0");
}

}  // namespace
}  // namespace korvex::telnet
