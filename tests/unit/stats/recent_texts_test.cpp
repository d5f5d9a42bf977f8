#include "stats/recent_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::stats {
namespace {

TEST(RecentTexts, FindsWhatWasRememberedAndNothingElse) {
  RecentTexts<std::size_t> recent;
  EXPECT_EQ(recent.find("Local Hang Up"), nullptr);
  EXPECT_EQ(recent.find(""), nullptr);
  recent.remember("Local Hang Up", 3);
  ASSERT_NE(recent.find("Local Hang Up"), nullptr);
  EXPECT_EQ(*recent.find("Local Hang Up"), 3u);
  // Same size, same first and last bytes but one: never taken for the remembered text.
  EXPECT_EQ(recent.find("Local Hang-Up"), nullptr);
  EXPECT_EQ(recent.find("Local Hang U"), nullptr);
  EXPECT_EQ(recent.find(""), nullptr);
}

TEST(RecentTexts, ATextFoundIsAlwaysTheOneRememberedLastInItsPlace) {
  // Many texts, short and long, so that places are taken over: whatever is found is right.
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i % 23), 'a') + std::to_string(i));
  RecentTexts<std::size_t> recent;
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (const std::size_t* value = recent.find(texts[i])) {
        EXPECT_EQ(*value, i) << texts[i];
      }
      recent.remember(texts[i], i);
      ASSERT_NE(recent.find(texts[i]), nullptr);
      EXPECT_EQ(*recent.find(texts[i]), i);
    }
  }
}

}  // namespace
}  // namespace korvex::stats
