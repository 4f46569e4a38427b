// The rules alone, without a port or a window: what the 20 fault rules cost on each MB of
// received bytes, fed as the receive loop hands them on, in blocks. Steadier than a whole run
// for comparing two ways of matching, and small enough for callgrind.
//
//   rules_bench lines|random MEGABYTES [BLOCK [few|search|alone]]
//
// lines: short printable lines (every one holds "T=" and "V="); random: random bytes. The last
// word says how the lines inside a block are tested: searched for each rule the block's bytes
// leave when those are few and allow it (few, as the program does), searched whenever they
// allow it, or each line alone. Prints "key value" lines: CPU ms per MB, and the matches (the
// same for any way).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/fault_rules.h"
#include "engine/rules.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s lines|random MEGABYTES [BLOCK [few|search|alone]]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::size_t megabytes = std::strtoul(argv[2], nullptr, 10);
  const std::size_t block = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4096;
  const std::string how = argc > 4 ? argv[4] : "few";
  if ((kind != "lines" && kind != "random") || megabytes == 0 || block == 0 ||
      (how != "few" && how != "search" && how != "alone")) {
    std::fprintf(stderr, "usage: %s lines|random MEGABYTES [BLOCK [few|search|alone]]\n", argv[0]);
    return 2;
  }
  // One MB fed again and again: the bytes stay in cache, as a block just read does.
  const std::size_t mb = 1024 * 1024;
  const std::string bytes = kind == "lines" ? bench::TextPattern(mb) : bench::Pattern(mb);
  RuleSet rules;
  std::vector<std::string> problems;
  rules.SetRules(bench::FaultRules(), problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  rules.SetBlockSearch(how == "search"  ? RuleSet::BlockSearch::Always
                       : how == "alone" ? RuleSet::BlockSearch::Never
                                        : RuleSet::BlockSearch::WhenFew);
  std::size_t hits = 0;
  const double start = bench::ThreadCpuSeconds();
  for (std::size_t round = 0; round < megabytes; ++round) {
    for (std::size_t at = 0; at < bytes.size(); at += block) {
      const std::string_view piece = std::string_view(bytes).substr(at, block);
      rules.Feed(piece, [&](std::size_t, std::string_view) { ++hits; });
    }
  }
  const double cpu = bench::ThreadCpuSeconds() - start;
  std::printf("cpu_ms_per_mb %.3f\n", cpu * 1000 / static_cast<double>(megabytes));
  std::printf("matches %zu\n", hits);
  return 0;
}
