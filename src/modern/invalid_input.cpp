// The exception for refused input: its message lists every problem.
#include <erk8/invalid_input.hpp>

#include <utility>

namespace erk8 {

namespace {

std::string listing(const std::vector<std::string>& problems) {
  std::string text = "erk8: invalid input (" + std::to_string(problems.size()) +
                     (problems.size() == 1 ? " problem):" : " problems):");
  for (const std::string& problem : problems) text += "\n  " + problem;
  return text;
}

}  // namespace

invalid_input::invalid_input(std::vector<std::string> problems)
    : std::invalid_argument(listing(problems)), problems_(std::move(problems)) {}

}  // namespace erk8
