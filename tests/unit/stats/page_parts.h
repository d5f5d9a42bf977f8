#pragma once

// Parts of a page korvex-stats wrote, found by its markup, for the tests of the page and of the
// page split by file: a set's section, the values of an attribute, a table's row labels. Shared by
// the unit and the end-to-end tests.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::stats::testpages {

// The section with `id` up to its end tag, empty where there is none.
inline std::string setSection(const std::string& page, const std::string& id) {
  const std::size_t from = page.find("<section class=\"set\" id=\"" + id + "\">");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("</section>", from) - from);
}

// Every value of `attribute` in `text`, in order, repeats kept.
inline std::vector<std::string> attributeValues(const std::string& text,
                                                std::string_view attribute) {
  std::vector<std::string> values;
  const std::string key = " " + std::string(attribute) + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    values.push_back(text.substr(at, text.find('"', at) - at));
  }
  return values;
}

// The labels of the rows of the first table headed `heading` in `text`, in order.
inline std::vector<std::string> tableLabels(const std::string& text, const std::string& heading) {
  std::vector<std::string> labels;
  std::size_t at = text.find("<tr><th>" + heading + "</th>");
  if (at == std::string::npos) return labels;
  const std::size_t end = text.find("</table>", at);
  const std::string cell = "<tr><td>";
  for (at = text.find(cell, at); at < end; at = text.find(cell, at)) {
    at += cell.size();
    if (text.compare(at, 5, "<span") == 0) at = text.find("</span>", at) + 7;
    labels.push_back(text.substr(at, text.find("</td>", at) - at));
  }
  return labels;
}

}  // namespace korvex::stats::testpages
