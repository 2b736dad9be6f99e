// What the modern face needs of the compiler, said first: C++20 (std::span, concepts) before an
// older standard fails deep inside the headers, and no fast-math, which would change the core's
// results (the erk8::erk8 target adds -fno-fast-math; pkg-config users add it themselves).
#pragma once

#if __cplusplus < 202002L
#error "erk8 needs C++20: compile with -std=c++20 or later"
#endif

#if defined(__FAST_MATH__)
#warning "erk8: -ffast-math reorders the solver's arithmetic; add -fno-fast-math for its bits"
#endif
