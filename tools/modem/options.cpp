/*
 * Translates options, already split into names and values, into an Options record. One table maps
 * each long name to a setter and to whether it takes a value; knownOptions() publishes the names
 * from it, and optionsFrom() looks up and runs the setters in the order given, so a repeated
 * option overwrites its earlier value. Checks and defaults that depend on several options run
 * after the last setter. Malformed input leaves as an OptionError whose message names the option,
 * and no partly filled record is returned.
 */
#include "modem/options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "modem/modem_texts.h"

namespace korvex::modem {
namespace {

// Both bounds are inclusive. Callers narrow or cast the result, so the bounds they pass must also
// fit the type they store it in.
long numberIn(std::string_view option, std::string_view text, long low, long high) {
  long value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must succeed and also use up the text: "12x" stops at the "x" and is refused, as are
  // an empty text, a leading space or plus sign, and a number too large for long.
  if (status != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw OptionError(std::string(option) + ": expected a number from " + std::to_string(low) +
                      " to " + std::to_string(high) + ", got '" + std::string(text) + "'");
  }
  return value;
}

std::vector<std::size_t> offsetList(std::string_view text) {
  std::vector<std::size_t> offsets;
  while (true) {
    auto comma = text.find(',');
    // Without a comma the position is npos and substr() takes the rest. An empty item, as in
    // "1,,3" or after a trailing comma, reaches numberIn() as empty text and throws.
    offsets.push_back(
        static_cast<std::size_t>(numberIn("--split", text.substr(0, comma), 0, 1L << 30)));
    // Has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed
    // and the last item would be read again without end.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // The offsets come out ascending and without duplicates, so "9,1,3,3" yields 1, 3, 9. Sorting
  // comes first because std::unique drops just adjacent equals.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

// Gives -1 for anything but a hex digit, so callers can test and convert with one function. Zero
// is a valid digit and must not be read as failure.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using Setter = std::function<void(Options&, std::string_view)>;

// The setter receives a value in either case; those of plain switches ignore it. The takesValue
// flag is not enforced here but passed on through knownOptions().
struct OptionRule {
  bool takesValue;
  Setter apply;
};

// Built on the first call and unchanged afterwards, so references and views into it stay valid. To
// add an option, enter it here and describe it in usageText(), which is not generated from this
// table.
const std::map<std::string, OptionRule, std::less<>>& rules() {
  static const std::map<std::string, OptionRule, std::less<>> table = {
      {"tcp",
       {true, [](Options& o, std::string_view v) { o.tcpPort = numberIn("--tcp", v, 0, 65535); }}},
      {"telnet", {false, [](Options& o, std::string_view) { o.telnet = true; }}},
      {"rfc2217",
       {false,
        [](Options& o, std::string_view) {
          // The telnet flag is set as well because overTcp() looks at it and not at rfc2217;
          // without it, --rfc2217 alone would not select TCP.
          o.telnet = true;
          o.rfc2217 = true;
        }}},
      {"banner",
       {true, [](Options& o, std::string_view v) { o.banner = unescape("--banner", v); }}},
      {"busy", {true, [](Options& o, std::string_view v) { o.busy = unescape("--busy", v); }}},
      {"record", {true, [](Options& o, std::string_view v) { o.recordPath = v; }}},
      {"record-raw", {true, [](Options& o, std::string_view v) { o.recordRawPath = v; }}},
      {"silent", {false, [](Options& o, std::string_view) { o.silent = true; }}},
      {"split", {true, [](Options& o, std::string_view v) { o.splitOffsets = offsetList(v); }}},
      {"delay",
       {true,
        [](Options& o, std::string_view v) {
          // The upper bound is one hour in milliseconds.
          o.delay = std::chrono::milliseconds(numberIn("--delay", v, 0, 3600000));
        }}},
      {"flood",
       {true,
        [](Options& o, std::string_view v) {
          // A given 0 is stored as a value in the optional, which keeps --flood 0 distinct from no
          // --flood.
          o.floodLength = static_cast<std::size_t>(numberIn("--flood", v, 0, 1L << 30));
        }}},
      {"lowercase-ok", {false, [](Options& o, std::string_view) { o.lowercaseOk = true; }}},
      {"pending",
       {true, [](Options& o, std::string_view v) { o.pending = unescape("--pending", v); }}},
      {"baud",
       {true,
        [](Options& o, std::string_view v) { o.baud = numberIn("--baud", v, 10, 10000000); }}},
      {"answer", {true, [](Options& o, std::string_view v) { o.answerPath = v; }}},
      {"hangup-after",
       {true,
        [](Options& o, std::string_view v) {
          o.hangupAfter = static_cast<std::size_t>(numberIn("--hangup-after", v, 0, 1L << 30));
        }}},
      {"numeric", {false, [](Options& o, std::string_view) { o.numeric = true; }}},
      {"no-echo", {false, [](Options& o, std::string_view) { o.noEcho = true; }}},
      {"reason",
       {true,
        [](Options& o, std::string_view v) {
          // Kept as typed for now, because a later --family can still change which spellings
          // apply.
          o.reason = v;
          o.reasonGiven = true;
        }}},
      {"family",
       {true,
        [](Options& o, std::string_view v) {
          // Family names are compared exactly, so "USR" is refused, unlike the disconnect reasons,
          // which match in any letter case.
          if (v == "zyxel") {
            o.family = Family::zyxel;
          } else if (v == "usr") {
            o.family = Family::usr;
          } else {
            throw OptionError("--family: expected zyxel or usr, got '" + std::string(v) + "'");
          }
        }}},
      {"exit-after",
       {true, [](Options& o,
                 std::string_view v) { o.exitAfter = numberIn("--exit-after", v, 1, 1L << 30); }}},
      {"help", {false, [](Options& o, std::string_view) { o.help = true; }}},
  };
  return table;
}

}  // namespace

const std::vector<OptionName>& knownOptions() {
  static const std::vector<OptionName> names = [] {
    std::vector<OptionName> list;
    // Binding by reference matters: the name in the list is a view of the table's own key, and a
    // view of a copied key would dangle after the loop step. The list follows the map's
    // alphabetical order.
    for (const auto& [name, rule] : rules()) list.push_back({name, rule.takesValue});
    return list;
  }();
  return names;
}

Options optionsFrom(const std::vector<GivenOption>& given) {
  Options options;
  for (const GivenOption& option : given) {
    auto rule = rules().find(option.name);
    // Names are matched in full and without the leading dashes; an abbreviation counts as unknown.
    if (rule == rules().end()) throw OptionError("unknown option '--" + option.name + "'");
    rule->second.apply(options, option.value);
  }
  // Resolved after the loop so that --reason and --family work in either order: "escape CODE" with
  // usr becomes "Escape code". The flag, not an empty text, decides whether the default applies,
  // so --reason '' keeps an empty reason, while usr without --reason gets "DTR dropped".
  options.reason = options.reasonGiven
                       ? disconnectReason(options.reason, options.family)
                       : std::string(knownDisconnectReasons(options.family).front());
  // Also waits for the last option, since --tcp may follow --banner. An empty banner counts as not
  // given, but --busy is optional and counts even when its text is empty.
  if (!overTcp(options) && (!options.banner.empty() || options.busy)) {
    throw OptionError("--banner and --busy need --tcp or --telnet");
  }
  return options;
}

std::string unescape(std::string_view option, std::string_view text) {
  // Returns the exception instead of throwing it, so the throw stays visible at each place that
  // ends the function.
  auto fault = [option](const std::string& what) {
    return OptionError(std::string(option) + ": " + what);
  };
  static const std::map<char, char> simple = {{'r', '\r'},  {'n', '\n'},   {'t', '\t'}, {'a', '\a'},
                                              {'b', '\b'},  {'e', '\x1b'}, {'f', '\f'}, {'v', '\v'},
                                              {'\\', '\\'}, {'"', '"'},    {'\'', '\''}};
  std::string bytes;
  // The index moves inside the body as well: each branch leaves it on the last character it used,
  // and the loop step then goes to the next one.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    // Steps from the backslash to the character that selects the escape, and has to check the end
    // before that character is read.
    if (++i >= text.size()) throw fault("a lone backslash at the end");
    char kind = text[i];
    if (auto found = simple.find(kind); found != simple.end()) {
      bytes.push_back(found->second);
    } else if (kind == 'x') {
      int value = 0;
      int digits = 0;
      // Looks one character ahead and takes it just when it is a hex digit, so what follows stays
      // ordinary text: "\x4g" gives byte 4 and "g", and "\x0d0" gives a CR and "0". Two digits
      // reach at most 255, so the value fits one byte.
      while (digits < 2 && i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
        value = value * 16 + hexDigit(text[++i]);
        ++digits;
      }
      if (digits == 0) throw fault("\\x without hex digits");
      bytes.push_back(static_cast<char>(value));
    } else if (kind >= '0' && kind <= '7') {
      int value = kind - '0';
      // The first digit is already in the value, so counting starts at 1 and at most two more are
      // read: "\15" gives 1 * 8 + 5 = 13, a CR. A lone "\0" also comes through here and adds a
      // zero byte, which the string holds like any other.
      for (int digits = 1;
           digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
           ++digits) {
        value = value * 8 + (text[++i] - '0');
      }
      // Three octal digits can reach 511, so the value is cut to its low eight bits: "\400" is 256
      // and becomes 0.
      bytes.push_back(static_cast<char>(value & 0xff));
    } else {
      throw fault(std::string("unknown escape \\") + kind);
    }
  }
  return bytes;
}

// A raw string, so the backslashes in it print as they stand; a closing parenthesis directly
// followed by a double quote would end it early. It repeats facts kept elsewhere, such as the 20
// ms delay and the lists of reasons, which have to be changed here along with the code.
std::string usageText() {
  return R"(Usage: korvex-modem [OPTION]...
A Hayes-compatible modem in command mode, ZyXEL-like, after a call has ended.
It prints the device to reach it on as its first line (a pseudo-terminal path such as
/dev/pts/7, tcp:127.0.0.1:PORT, telnet:127.0.0.1:PORT or rfc2217:127.0.0.1:PORT) and runs
until a signal asks it to end: SIGTERM, SIGINT, SIGHUP, SIGQUIT and the others whose default
ends a process (one the caller left ignored stays ignored).

Commands: AT, E0/E1, V0/V1, Q0/Q1, Z, &F, H, Sn=v, Sn?, I0 (product code), I1 (firmware),
I2 (link status report of the last call), &V (profile); as a Courier (--family usr) I2 is a
memory test (OK alone), I6 the link diagnostics of the last call and K0/K1 show the call's
duration or the modem's clock (the local time of day) on its "Last Call" line. Anything else
answers ERROR.

Transport:
  --tcp PORT           listen on 127.0.0.1:PORT instead (0 = any free port); one client at a
                       time, each starting with a freshly reset modem
  --telnet             listen on TCP (on --tcp's port, else any free port) as a telnet server
                       in front of the modem: at every connection it offers WILL
                       SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, WILL ECHO and DO BINARY, agrees
                       to BINARY and SUPPRESS-GO-AHEAD both ways, refuses every other option,
                       doubles each 0FFh it sends, sends a CR not followed by LF as CR NUL while
                       it does not send in binary, and undoes the client's doubling, CR NUL and
                       commands before the modem sees the bytes
  --rfc2217            --telnet with the COM port control option (RFC 2217): it also sends DO
                       COM-PORT-OPTION, answers every SET-* request with the value in use (a
                       line it only pretends to have: 38400 8N1, DTR and RTS on, no flow
                       control), and sends NOTIFY-MODEMSTATE (DSR, CTS) and NOTIFY-LINESTATE
                       (transmitter empty) once the option is agreed, before every later piece
                       of a --split reply and after every reply
  --banner TEXT        send TEXT (C escapes) at every connection before any byte of the
                       modem's (after the telnet offers), as terminal servers greet
  --busy TEXT          answer every connection with TEXT (C escapes; after the telnet offers)
                       and close it, as a network serial port in use by another client does,
                       e.g. --busy 'Port already in use\r\n'
  --exit-after N       exit once N command lines have been answered (and read by the client)

Modem:
  --family NAME        whose texts the modem gives: zyxel (default; a ZyXEL U-1496E, its
                       report on ATI2) or usr (a USRobotics Courier V.Everything, its link
                       diagnostics on ATI6, "Disconnect Reason is ..." as their last line)
  --numeric            start with V0 (numeric results: "0" CR, "4" CR)
  --no-echo            start with E0 (ATZ restores these start settings, AT&F the factory E1 V1)
  --lowercase-ok       send the verbal OK as "ok"
  --reason TEXT        the disconnect reason in the report (default "Local Hang Up", as a
                       Courier "DTR dropped"). The reasons a ZyXEL gives: "Local Hang Up",
                       "Remote Hang Up", "Loss of Carrier", "Retrain Failed", "Inactivity
                       Timer Expired"; a Courier: "DTR dropped", "Escape code", "Loss of
                       carrier", "Inactivity timeout", "Retransmit limit", "LD received",
                       "Keypress Abort", "Loop loss disconnect", "Invalid speed", "MNP
                       incompatibility"; one of the family's in any letter case is given in
                       its spelling, any other TEXT as it stands

Faults for tests (all combinable; "reply" means every byte the modem sends for one command
line, its echo included, counted before any telnet escaping):
  --record FILE        write every byte the modem receives to FILE, exactly, as it comes (on a
                       telnet port after the telnet layer is undone)
  --record-raw FILE    write every byte that arrives on the line to FILE, telnet commands and
                       all
  --silent             receive and record, but never answer (--pending bytes are still there)
  --split LIST         send each reply in pieces cut at these byte offsets, e.g. 1,3,9
  --delay MS           pause between those pieces (default 20)
  --flood N            answer every command with N characters holding no result code (after
                       the echo), then nothing
  --answer FILE        answer every command with exactly the bytes of FILE (after the echo)
  --pending TEXT       bytes already waiting in the line before the first command (on TCP at
                       every connection, after the banner), with C escapes (\r \n \t \e \\
                       \xHH \NNN); not paced by --baud
  --baud N             pace all output at N bits per second (10 bits a character)
  --hangup-after N     once a reply has reached N bytes, drop the line after them: a
                       pseudo-terminal is closed (the simulator then exits), a TCP
                       connection is reset and the next client is awaited

  -h, --help           show this text
A value follows its option as the next argument or after '=' (--tcp=0); long options are
never abbreviated.
Exit status: 0 after such a signal, --exit-after or a hang-up; 1 on a failure; 2 on a bad
option.
)";
}

}  // namespace korvex::modem
