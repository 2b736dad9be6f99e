// The one exception the modern face throws for input it refuses.
#pragma once

#include "compiler_checks.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace [[gnu::visibility("default")]] erk8 {

// Every problem found in the input, each naming the option and its value; what() lists them one
// per line after a first line that counts them.
class invalid_input : public std::invalid_argument {
 public:
  explicit invalid_input(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

}  // namespace erk8
