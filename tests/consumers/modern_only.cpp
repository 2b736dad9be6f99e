// A program of the modern face alone, built in the tree and against the installed package: the
// classic face's headers and those of the record facility are not on its include path by bare
// name. Exits with status 1 unless y(1) of y' = -y is exp(-1).
#if __has_include("erk8.hpp") || __has_include("rec.hpp") || __has_include("checked.hpp")
#error "a consumer of the modern face sees the classic face's headers by bare name"
#endif

#include "modern_decay.hpp"

int main() { return modern_decay("modern only") ? 0 : 1; }
