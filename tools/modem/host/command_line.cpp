#include "modem/host/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace korvex::modem {
namespace {

// getopt_long's value for knownOptions()[i] is firstLong + i, beyond every short option.
constexpr int firstLong = 256;

std::string upToValue(std::string_view argument) {
  return std::string(argument.substr(0, argument.find('=')));
}

OptionError unknown(std::string_view argument) {
  return OptionError("unknown option '" + upToValue(argument) + "'");
}

// Whether `argument` names `name` in full: "--name" or "--name=value".
bool namesInFull(std::string_view argument, std::string_view name) {
  if (!argument.starts_with("--") || argument.substr(2, name.size()) != name) return false;
  const std::string_view rest = argument.substr(2 + name.size());
  return rest.empty() || rest.front() == '=';
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  const std::vector<OptionName>& known = knownOptions();
  std::vector<option> table;
  std::vector<std::string> names;
  names.reserve(known.size());
  for (std::size_t i = 0; i < known.size(); ++i) {
    names.emplace_back(known[i].name);
    table.push_back({names.back().c_str(), known[i].takesValue ? required_argument : no_argument,
                     nullptr, firstLong + static_cast<int>(i)});
  }
  table.push_back({});

  std::vector<std::string> words = {"korvex-modem"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // "+": the first argument that is no option ends the options; ":": a missing value is told
  // apart from an unknown option. optind 0 starts getopt afresh.
  optind = 0;
  opterr = 0;
  std::vector<GivenOption> given;
  for (;;) {
    const int at = std::max(optind, 1);
    const std::string_view current = at < argc ? argv[static_cast<std::size_t>(at)] : "";
    const int found = getopt_long(argc, argv.data(), "+:h", table.data(), nullptr);
    // "--" ends getopt's options; the simulator has no arguments after them to end.
    if (found == -1 && current == "--" && optind == at + 1) throw unknown(current);
    if (found == -1) break;
    if (found == 'h') {
      given.push_back({"help", {}});
      continue;
    }
    // The long option getopt_long matched, or complained of: the returned value, or optopt.
    const int longValue = found >= firstLong ? found : optopt;
    if (longValue < firstLong) {
      throw unknown(optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                : std::string(current));
    }
    const std::string& name = names[static_cast<std::size_t>(longValue - firstLong)];
    if (!namesInFull(current, name)) throw unknown(current);
    if (found == ':') throw OptionError("--" + name + " needs a value");
    if (found == '?') throw OptionError("--" + name + " takes no value");
    given.push_back({name, optarg != nullptr ? optarg : ""});
  }
  if (optind < argc) throw unknown(argv[static_cast<std::size_t>(optind)]);
  return optionsFrom(given);
}

}  // namespace korvex::modem
