// Alarm conditions: reading them, a usage problem for every wrong one, evaluating them over a
// period's figures (an empty period included) and the lines that name each crossing.

#include "stats/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/stats/entry_builders.h"

namespace korvex::stats {
namespace {

// Follows alarm conditions from their text to the lines a reader sees: readAlerts gives conditions
// or a problem, crossings sets the conditions against a period's figures, and crossingText words
// what it finds. A bad and a good period meet the same set of conditions, so what fires on the one
// must stay quiet on the other. The helper here words a whole list of crossings, so that one
// comparison checks their number and order as well as the text.
std::vector<std::string> textsOf(const std::vector<AlertCrossing>& found) {
  std::vector<std::string> texts;
  for (const AlertCrossing& crossing : found) texts.push_back(crossingText(crossing));
  return texts;
}

TEST(ReadAlertsTest, ReadsEveryName) {
  const AlertReading reading =
      readAlerts("bad>25%,fcs>5,retrains>1,speed<9600,silent>3,calls<1, fcs>0.5");
  ASSERT_TRUE(reading.problem.empty()) << reading.problem;
  // Ends the test on a wrong count, since the fixed indexes below would read past a shorter list.
  // The seven include fcs twice, as a second condition on a figure does not replace the first, and
  // the blank before the last item is skipped.
  ASSERT_EQ(reading.conditions.size(), 7u);
  const AlertCondition& bad = reading.conditions[0];
  EXPECT_EQ(bad.figure, AlertFigure::bad);
  EXPECT_TRUE(bad.above);
  // The limit of bad is kept in percent, as 25 and not as 0.25.
  EXPECT_EQ(bad.limit, 25.0);
  EXPECT_EQ(reading.conditions[3].figure, AlertFigure::speed);
  EXPECT_FALSE(reading.conditions[3].above);
  EXPECT_EQ(reading.conditions[3].limit, 9600.0);
  EXPECT_EQ(reading.conditions[4].figure, AlertFigure::silent);
  EXPECT_EQ(reading.conditions[5].figure, AlertFigure::calls);
  EXPECT_EQ(reading.conditions[6].limit, 0.5);
}

struct BadConditions {
  std::string text;
  std::string named;  // what the problem must name
};

class BadAlertTest : public testing::TestWithParam<BadConditions> {};

TEST_P(BadAlertTest, IsAUsageProblem) {
  const AlertReading reading = readAlerts(GetParam().text);
  // One wrong item discards the good ones beside it: "fcs>5,,calls<1" leaves no conditions at all.
  EXPECT_TRUE(reading.conditions.empty());
  EXPECT_NE(reading.problem.find("--alert"), std::string::npos) << reading.problem;
  EXPECT_NE(reading.problem.find(GetParam().named), std::string::npos) << reading.problem;
}

// A text with nothing in it is answered by the word "conditions", any other by the wrong item in
// quotes, which is '' after a stray comma. The percent sign is required for bad and refused for
// fcs, and a limit is plain digits with at most one point, which needs a digit before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadAlertTest,
    testing::Values(BadConditions{"", "conditions"}, BadConditions{" ", "conditions"},
                    BadConditions{"bad>25", "'bad>25'"}, BadConditions{"fcs>5%", "'fcs>5%'"},
                    BadConditions{"fcs=5", "'fcs=5'"}, BadConditions{"fcs>", "'fcs>'"},
                    BadConditions{"fcs>five", "'fcs>five'"}, BadConditions{"fcs>-1", "'fcs>-1'"},
                    BadConditions{"fcs>1.2.3", "'fcs>1.2.3'"}, BadConditions{"fcs>.5", "'fcs>.5'"},
                    BadConditions{"FCS>5", "'FCS>5'"}, BadConditions{"errors>5", "'errors>5'"},
                    BadConditions{"fcs>5,", "''"}, BadConditions{"fcs>5,,calls<1", "''"},
                    BadConditions{"bad>25%%", "'bad>25%%'"},
                    BadConditions{"speed<9600 bps", "'speed<9600 bps'"},
                    BadConditions{"fcs>>5", "'fcs>>5'"}, BadConditions{"fcs>1e3", "'fcs>1e3'"}));

using testentries::report;

// Two of the three reports end badly, 66.67%; the means are 85 / 3 = 28.33 FCS errors and 4 / 3 =
// 1.33 retrains, and the middle speed is 7200. The four silent entries do not dilute these
// figures.
PeriodFigures badWeek() {
  PeriodFigures figures;
  figures.add(report("Retrain Failed", 4800, 40, 2), ModemFamily::zyxel);
  figures.add(report("Loss of Carrier", 7200, 30, 1), ModemFamily::zyxel);
  figures.add(report("Local Hang Up", 9600, 15, 1), ModemFamily::zyxel);
  LogEntry silent;
  silent.kind = EntryKind::notListening;
  for (int i = 0; i < 4; ++i) figures.add(silent, ModemFamily::zyxel);
  return figures;
}

// One bad ending in ten calls is 10%, the FCS mean is 12 / 10 = 1.2 and the retrain mean 0.1, all
// well inside the limits of everyAlert.
PeriodFigures goodWeek() {
  PeriodFigures figures;
  for (int i = 0; i < 9; ++i) figures.add(report("Local Hang Up", 16800, 1, 0), ModemFamily::zyxel);
  figures.add(report("Loss of Carrier", 14400, 3, 1), ModemFamily::zyxel);
  return figures;
}

const char* const everyAlert = "bad>25%,fcs>5,retrains>1,speed<9600,silent>3,calls<1";

TEST(AlertCrossingsTest, FireOnABadPeriodAndNameFigureValueAndLimit) {
  const AlertReading reading = readAlerts(everyAlert);
  EXPECT_EQ(textsOf(crossings(reading.conditions, badWeek())),
            (std::vector<std::string>{
                "bad is 66.67%, above the limit 25%", "fcs is 28.33, above the limit 5",
                "retrains is 1.33, above the limit 1", "speed is 7200, below the limit 9600",
                "silent is 4, above the limit 3"}));
}

TEST(AlertCrossingsTest, StayQuietOnAGoodPeriod) {
  EXPECT_TRUE(crossings(readAlerts(everyAlert).conditions, goodWeek()).empty());
}

TEST(AlertCrossingsTest, InAnEmptyPeriodOnlyCallsHasAValue) {
  EXPECT_EQ(textsOf(crossings(readAlerts(everyAlert).conditions, PeriodFigures{})),
            (std::vector<std::string>{"calls is 0, below the limit 1"}));
  // Each of these would hold if a missing figure were read as 0. Even silent has no value here,
  // though 0 is below 1.
  EXPECT_TRUE(crossings(readAlerts("silent<1,speed<100000,fcs<1,bad<1%,retrains<1").conditions,
                        PeriodFigures{})
                  .empty());
}

// Every figure lands exactly on its limit: one bad ending of two is 50%, both means equal their
// limits, both speeds are 9600 and there are two calls. Both comparisons must therefore be strict.
TEST(AlertCrossingsTest, TheLimitItselfDoesNotHold) {
  PeriodFigures figures;
  figures.add(report("Retrain Failed", 9600, 5, 1), ModemFamily::zyxel);
  figures.add(report("Local Hang Up", 9600, 5, 1), ModemFamily::zyxel);
  EXPECT_TRUE(
      crossings(readAlerts("bad>50%,fcs>5,retrains>1,speed<9600,calls<2").conditions, figures)
          .empty());
}

// With two decimals 5.001 would read "5, above the limit 5", so crossingText has to show more
// digits than figureText does when the two would look equal.
TEST(AlertCrossingsTest, AValueJustBeyondItsLimitDoesNotReadAsTheLimit) {
  const AlertCrossing crossing{{AlertFigure::fcs, true, 5}, 5.001};
  EXPECT_EQ(crossingText(crossing), "fcs is 5.001, above the limit 5");
}

// Zeros at the end are dropped together with a bare point, so 1.5 is not padded to 1.50 and 5
// stays whole.
TEST(FigureTextTest, ShowsAtMostTwoDecimals) {
  EXPECT_EQ(figureText(28.5714), "28.57");
  EXPECT_EQ(figureText(0.77), "0.77");
  EXPECT_EQ(figureText(5), "5");
  EXPECT_EQ(figureText(1.5), "1.5");
  EXPECT_EQ(figureText(0), "0");
}

}  // namespace
}  // namespace korvex::stats
