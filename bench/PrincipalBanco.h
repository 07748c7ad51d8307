#pragma once
// The benchmark library's main for an executable that first answers an option
// of its own with one line a comparison script reads (the file it measures on).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace travia::banco {

// With `opcion` as the only argument prints the line `linea` gives; otherwise
// runs the benchmarks the arguments select.
// Thread: the main thread.
inline int principal(int argc, char** argv, std::string_view opcion, const std::function<std::string()>& linea) {
  if (argc == 2 && argv[1] == opcion) return std::printf("%s\n", linea().c_str()) < 0 ? 1 : 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace travia::banco
