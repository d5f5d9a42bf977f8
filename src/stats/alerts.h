#pragma once

// Alarm conditions over a period's figures, as --alert gives them:
//   bad>25%,fcs>5,retrains>1,speed<9600,silent>3,calls<1
// NAME<VALUE or NAME>VALUE, joined by commas. The names: calls (entries), silent (not-listening
// entries), bad (the share of bad endings, in per cent, written with "%"), fcs (mean FCS
// errors), retrains (mean retrains requested), speed (median speed). In a period without
// entries calls is 0 and the other figures have no value, so their conditions do not hold.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/period_figures.h"

namespace korvex::stats {

enum class AlertFigure { calls, silent, bad, fcs, retrains, speed };

struct AlertCondition {
  AlertFigure figure = AlertFigure::calls;
  bool above = false;  // NAME>VALUE; NAME<VALUE otherwise
  double limit = 0;    // for bad, in per cent
};

struct AlertReading {
  std::vector<AlertCondition> conditions;
  std::string problem;  // empty when the whole text was read
};

AlertReading readAlerts(std::string_view text);

struct AlertCrossing {
  AlertCondition condition;
  double value;  // the figure's value, for bad in per cent
};

// The conditions that hold over `figures`, in the order given.
std::vector<AlertCrossing> crossings(const std::vector<AlertCondition>& conditions,
                                     const PeriodFigures& figures);

std::string_view alertFigureName(AlertFigure figure);
// "bad is 38.2%, above the limit 25%": the figure, its value and the limit.
std::string crossingText(const AlertCrossing& crossing);
// A figure's value as the alerts and the digest show it: at most two decimals ("28.57", "5").
std::string figureText(double value);

}  // namespace korvex::stats
