// The plot's flags: --plot, --plot-points=N and --plot-log=FILE.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/program_flags.h"

namespace {

// Each row is one command line read from scratch. A refused value leaves its setting at the unset
// state, ends with status 2 and writes a message; an accepted line writes nothing to the error
// stream.
TEST(PlotFlags, TakeTheirValueOrEndTheRunSayingWhy) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
    bool open;
    // Zero means that no number was taken, either because the flag is absent or because its value
    // was refused. When the flag comes twice the later one holds: 10 and then 100000000 gives
    // 100000000.
    std::size_t points;
    std::string log;
    // An "x" stands for some message whose wording is not compared; the last check of the loop
    // still demands that there is one.
    std::string error;
  } rows[] = {
      {"the plot opens", {"--plot", "COM3"}, 0, true, 0, "", ""},
      {"points and a log",
       {"--plot-points=1000", "--plot-log=/tmp/v a.csv"},
       0,
       false,
       1000,
       "/tmp/v a.csv",
       ""},
      {"the least and the most points",
       {"--plot-points=10", "--plot-points=100000000"},
       0,
       false,
       100'000'000,
       "",
       ""},
      {"too few points",
       {"--plot-points=9"},
       2,
       false,
       0,
       "",
       "vovaredu: --plot-points takes a number of samples from 10 to 100000000, not \"9\"\n"},
      {"too many points", {"--plot-points=100000001"}, 2, false, 0, "", "x"},
      {"points that are no number", {"--plot-points=lots"}, 2, false, 0, "", "x"},
      {"a log without a file",
       {"--plot-log="},
       2,
       false,
       0,
       "",
       "vovaredu: --plot-log needs a file name: --plot-log=FILE\n"},
      {"points without their value",
       {"--plot-points"},
       2,
       false,
       0,
       "",
       "vovaredu: --plot-points needs a value: --plot-points=N\n"},
  };
  for (const auto& row : rows) {
    // New streams for each row, or the message of one row would still be there when the next is
    // compared.
    std::ostringstream out, err;
    const ProgramRun run = ReadProgramFlags(row.arguments, "1.0.0", out, err);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << row.what;
    EXPECT_EQ(run.plot.open, row.open) << row.what;
    EXPECT_EQ(run.plot.points, row.points) << row.what;
    EXPECT_EQ(run.plot.log, row.log) << row.what;
    if (row.error != "x") {
      EXPECT_EQ(err.str(), row.error) << row.what;
    }
    EXPECT_EQ(err.str().empty(), row.exitStatus == 0) << row.what;
  }
}

// The blank in "--plot " matters: without it the search would also be met by "--plot-points=N" and
// would not show that the plain flag is listed.
TEST(PlotFlags, HelpTellsThem) {
  std::ostringstream out;
  PrintHelp(out);
  for (const char* fact :
       {"--plot ", "--plot-points=N", "(default 200000)", "--plot-log=FILE", "time,series,value"}) {
    EXPECT_NE(out.str().find(fact), std::string::npos) << fact;
  }
}

}  // namespace
