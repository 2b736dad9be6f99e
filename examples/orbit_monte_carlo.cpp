// Monte Carlo study of the Arenstorf orbit: how far the body is from its start after one
// period when its initial state is perturbed. Writes one CSV row per member and a summary.
// Runs on all threads of one machine, or under mpirun on several ranks when built with MPI.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <erk8/ensemble.hpp>

#include "orbit.hpp"

#ifdef ORBIT_WITH_MPI
#include <erk8/mpi/ensemble.hpp>
#include <mpi.h>
#endif

namespace {

// Integrates an ensemble of perturbed orbits and reports how far each one ends from its start.
// main sets up the Runtime first, parses the command line into Settings and hands the Study to
// Runtime::run as the builder of members. The root rank alone then derives the return errors,
// writes the CSV rows and prints the summary. Initial states are rebuilt from seed and index
// instead of being read from the result, so the same Study must serve both the run and the report.
struct Settings {
  std::size_t members = 1000;
  orbit::Study study;
  unsigned threads = 0;
  std::string csv = "orbit_monte_carlo.csv";
};

constexpr const char* USAGE =
    "usage: orbit_monte_carlo [--members N] [--sigma S] [--seed N] [--tolerance T]\n"
    "                         [--threads N] [--csv FILE|-]\n";

// A number that is the whole of text, or nothing.
template <class T>
std::optional<T> parse(const std::string& text) {
  // Without this check an empty text would pass as 0: the conversion leaves end at the start,
  // which is already the terminator.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  T value;
  if constexpr (std::is_floating_point_v<T>) {
    value = std::strtod(text.c_str(), &end);
  } else {
    // strtoull accepts a minus sign and wraps the number, so -1 would come out as
    // 18446744073709551615.
    if (text[0] == '-') return std::nullopt;
    value = static_cast<T>(std::strtoull(text.c_str(), &end, 10));
  }
  // Leftover characters reject the text: 12x stops at the x, and abc is not converted at all.
  if (*end != '\0') return std::nullopt;
  return value;
}

// The settings from the command line, or an error message.
std::optional<Settings> read_arguments(int argc, char** argv, std::string& error) {
  Settings s;
  // Options come in pairs of name and value; a repeated option overwrites the earlier value.
  for (int k = 1; k < argc; k += 2) {
    const std::string name = argv[k];
    if (k + 1 >= argc) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string value = argv[k + 1];
    bool ok = true;
    if (name == "--members") {
      const auto n = parse<std::size_t>(value);
      // n is tested first because an empty optional must not be dereferenced. Zero members are
      // refused; the progress bar divides by the count.
      ok = n && *n > 0;
      if (ok) s.members = *n;
    } else if (name == "--sigma") {
      const auto x = parse<double>(value);
      // strtod also reads nan and inf: NaN fails the first comparison, infinity the second.
      ok = x && *x >= 0.0 && *x < 1.0;
      if (ok) s.study.sigma = *x;
    } else if (name == "--seed") {
      const auto n = parse<std::uint64_t>(value);
      ok = n.has_value();
      if (ok) s.study.seed = *n;
    } else if (name == "--tolerance") {
      const auto x = parse<double>(value);
      ok = x && *x > 0.0 && *x < 1.0;
      if (ok) s.study.tolerance = *x;
    } else if (name == "--threads") {
      const auto n = parse<unsigned>(value);
      ok = n && *n <= 4096;
      if (ok) s.threads = *n;
    } else if (name == "--csv") {
      s.csv = value;
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return std::nullopt;
    }
  }
  return s;
}

// The ranks and threads the study runs on: MPI's when built with it.
class Runtime {
 public:
#ifdef ORBIT_WITH_MPI
  Runtime(int& argc, char**& argv) {
    int support = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &support);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks_);
  }
  // The Runtime is a local of main, so MPI is finalised on each of its returns, the one after bad
  // arguments included.
  ~Runtime() { MPI_Finalize(); }
  template <class Build>
  erk8::EnsembleResult run(std::size_t count, Build build, const erk8::EnsembleOptions& o) {
    return erk8::mpi::ensemble(MPI_COMM_WORLD, count, build, o);
  }
#else
  Runtime(int&, char**&) {}
  template <class Build>
  erk8::EnsembleResult run(std::size_t count, Build build, const erk8::EnsembleOptions& o) {
    return erk8::ensemble(count, build, o);
  }
#endif
  // A copy would call MPI_Finalize a second time in the MPI build.
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  bool root() const { return rank_ == 0; }
  int ranks() const { return ranks_; }

 private:
  // Without MPI these defaults stay, which makes the single process the root.
  int rank_ = 0;
  int ranks_ = 1;
};

// A progress bar on standard error, when that is a terminal.
erk8::Progress progress_bar() {
  // The empty callback keeps the carriage returns of the bar out of a redirected log.
  if (!isatty(STDERR_FILENO)) return {};
  return [](std::size_t finished, std::size_t count) {
    const std::size_t width = 40;
    // Multiplied before the integer division: 250 of 1000 gives 10 of 40 marks, whereas 250 / 1000
    // taken first would give 0.
    const std::size_t done = finished * width / count;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(done, '#').c_str(),
                 std::string(width - done, ' ').c_str(), finished, count);
    if (finished == count) std::fprintf(stderr, "\n");
  };
}

// Member i's row: index,status,return_error,nfev,naccept,nreject and the perturbation.
void write_csv(std::FILE* out, const Settings& s, const erk8::EnsembleResult& result,
               const std::vector<double>& errors) {
  std::fprintf(out, "index,status,return_error,nfev,naccept,nreject,dx,dy,dvx,dvy\n");
  for (const erk8::MemberResult& m : result.members) {
    const std::vector<double> y0 = s.study(m.index).y0;
    const std::string status = m.threw ? "exception" : std::string(erk8::to_string(m.status));
    // errors is indexed by member number here but filled in the order of result.members, so the
    // two orders must agree. Seventeen significant digits let a double be read back exactly.
    std::fprintf(out, "%zu,%s,%.17g,%lld,%lld,%lld", m.index, status.c_str(), errors[m.index],
                 static_cast<long long>(m.counts.nfev), static_cast<long long>(m.counts.naccept),
                 static_cast<long long>(m.counts.nreject));
    for (std::size_t k = 0; k < 4; ++k) std::fprintf(out, ",%.17g", y0[k] - orbit::START[k]);
    std::fprintf(out, "\n");
  }
}

// The return error of every member that succeeded; NaN for the others.
std::vector<double> return_errors(const Settings& s, const erk8::EnsembleResult& result) {
  std::vector<double> errors;
  for (const erk8::MemberResult& m : result.members) {
    errors.push_back(m.success() ? orbit::return_error(s.study(m.index).y0, m.y) : std::nan(""));
  }
  return errors;
}

// Takes errors by value because it filters and sorts them, which loses the link to the member
// index.
void summarise(const Settings& s, const Runtime& runtime, const erk8::EnsembleResult& result,
               std::vector<double> errors, double seconds) {
  const erk8::EnsembleTotals& t = result.totals;
  std::printf("members      %zu (sigma %g, seed %llu, tolerance %g)\n", t.members, s.study.sigma,
              static_cast<unsigned long long>(s.study.seed), s.study.tolerance);
  std::printf("succeeded    %zu\nfailed       %zu\n", t.succeeded, t.failed);
  for (std::size_t k = 0; k < std::min<std::size_t>(result.failures.size(), 5); ++k) {
    std::printf("  member %zu: %s\n", result.failures[k].index, result.failures[k].message.c_str());
  }
  // NaN has to go before the sort: it compares false with everything, which breaks the ordering
  // std::sort requires.
  std::erase_if(errors, [](double e) { return std::isnan(e); });
  std::sort(errors.begin(), errors.end());
  if (!errors.empty()) {
    const auto quantile = [&](double q) {
      // Takes the element at the truncated position without interpolating: with 1000 errors the
      // median position is 499.5, hence index 499. The vector must not be empty, or size() - 1
      // would wrap.
      return errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
    };
    std::printf("return error min %.3e  10%% %.3e  median %.3e  90%% %.3e  max %.3e\n",
                errors.front(), quantile(0.1), quantile(0.5), quantile(0.9), errors.back());
  }
  std::printf("evaluations  %lld (accepted steps %lld, rejected %lld)\n",
              static_cast<long long>(t.counts.nfev), static_cast<long long>(t.counts.naccept),
              static_cast<long long>(t.counts.nreject));
  std::printf("time         %.3f s on %d rank(s): %.0f members/s\n", seconds, runtime.ranks(),
              static_cast<double>(t.members) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the parsing so that MPI sees argc and argv first and can take out arguments of
  // its own.
  Runtime runtime(argc, argv);
  std::string error;
  const std::optional<Settings> settings = read_arguments(argc, argv, error);
  if (!settings) {
    if (runtime.root()) std::fprintf(stderr, "orbit_monte_carlo: %s\n%s", error.c_str(), USAGE);
    return 2;
  }
  const Settings& s = *settings;
  const auto start = std::chrono::steady_clock::now();
  const erk8::EnsembleResult result = runtime.run(
      s.members, s.study,
      {.threads = s.threads, .progress = runtime.root() ? progress_bar() : erk8::Progress{},
       .keep_grid = false});
  // Read before any output, so the time covers the ensemble run alone.
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // The other ranks leave here, and their Runtime destructor still finalises MPI.
  if (!runtime.root()) return 0;
  const std::vector<double> errors = return_errors(s, result);
  std::FILE* out = s.csv == "-" ? stdout : std::fopen(s.csv.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "orbit_monte_carlo: cannot write %s\n", s.csv.c_str());
    return 1;
  }
  write_csv(out, s, result, errors);
  // stdout stays open because summarise still prints to it.
  if (out != stdout) std::fclose(out);
  summarise(s, runtime, result, errors, seconds.count());
  return 0;
}
