// Right-hand sides that evaluate the members of a lockstep ensemble together. An ensemble steps
// K members per thread in lockstep (EnsembleOptions::lanes); their state is laid out component
// by component, each component an erk8::Lanes<K> of the K members' values. An ordinary
// right-hand side is called member by member on its own state. One that also has a static
// member function template on the lane count K,
// `lanes(std::span<const F* const, K> members, const erk8::Lanes<K>& t,
// std::span<const erk8::Lanes<K>> y, std::span<erk8::Lanes<K>> dydt)`,
// is called once for all K members instead: members[l] is the right-hand side of lane l's
// member (for an empty lane, another lane's, whose results are not used), t, y and dydt hold
// lane l's values in lane l. Lanes have +, -, *, / (with each other and with doubles), unary -,
// sqrt (found by argument-dependent lookup) and [l] for lane l; pass them by reference (GCC
// notes that wide vectors by value change the calling convention). For each member to keep the
// bits of its own solve, lanes() must do in every lane the operations its operator() does on
// doubles, in the same order. An exception of lanes() makes every member of that call solved
// again one at a time, each from a new build.
#pragma once

#include <cstddef>
#include <span>

#include "core/lanes.hpp"

namespace erk8 {

template <int K>
using Lanes = core::Lanes<K>;

template <class F, int K>
concept LaneRightHandSide =
    requires(std::span<const F* const, static_cast<std::size_t>(K)> members, const Lanes<K>& t,
             std::span<const Lanes<K>> y, std::span<Lanes<K>> dydt) {
      F::lanes(members, t, y, dydt);
    };

// The values of a field of every lane's right-hand side, such as a parameter: field is a
// pointer to a data member of F or of a base of F.
template <class F, class Field, std::size_t K>
Lanes<static_cast<int>(K)> gather(std::span<const F* const, K> members, Field field) {
  Lanes<static_cast<int>(K)> lanes;
  for (std::size_t l = 0; l < K; ++l) lanes[static_cast<int>(l)] = members[l]->*field;
  return lanes;
}

}  // namespace erk8
