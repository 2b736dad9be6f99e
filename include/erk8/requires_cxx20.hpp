// The modern face is C++20 (std::span, concepts): said first, before an older standard fails
// deep inside the headers.
#pragma once

#if __cplusplus < 202002L
#error "erk8 needs C++20: compile with -std=c++20 or later"
#endif
