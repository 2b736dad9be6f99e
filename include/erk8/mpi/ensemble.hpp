// Ensembles across the ranks of an MPI communicator, each rank solving on its threads; the
// members are handed out dynamically and their results gathered on rank 0 in index order.
#pragma once

#include "../compiler_checks.hpp"

#include <mpi.h>

#include <cstddef>

#include "../ensemble.hpp"

namespace [[gnu::visibility("default")]] erk8 {
namespace mpi {

namespace detail {

EnsembleResult run_ensemble(MPI_Comm comm, std::size_t count,
                            const erk8::detail::SolveMembers& solve_members,
                            const EnsembleOptions& options);

}  // namespace detail

// A collective call over comm: every rank passes the same count and a build that can make any
// member from its index alone; options.threads are the threads of each rank. Rank 0 returns the
// results of all members, bit-identical to erk8::ensemble on one process; every other rank
// returns an empty result. The progress callback is called on rank 0 only, counting the members
// finished on every rank. MPI must be initialised with at least MPI_THREAD_SERIALIZED when comm
// has more than one rank; the ranks must share one representation of numbers.
// Throws std::invalid_argument on every rank when the counts differ, std::runtime_error when
// MPI is not initialised or its thread support is too low.
template <class Build>
EnsembleResult ensemble(MPI_Comm comm, std::size_t count, Build build,
                        const EnsembleOptions& options = {}) {
  return detail::run_ensemble(comm, count, erk8::detail::member_solver(build, options), options);
}

}  // namespace mpi
}  // namespace erk8
