// A program on the installed MPI layer of ensembles, run under mpirun: 8 members y' = -k y from 0
// to 1 (k = 1 + i) solved across the ranks; rank 0 prints the sum of exp(k) y_k(1), which is 8,
// and every rank exits with status 1 unless rank 0 got every member right.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <span>

#include <erk8/mpi/ensemble.hpp>

namespace {

struct Decay {
  double k;
  void operator()(double, std::span<const double> y, std::span<double> dydt) const {
    dydt[0] = -k * y[0];
  }
};

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const auto build = [](std::size_t i) {
    erk8::Member<Decay> m{Decay{1.0 + static_cast<double>(i)}, 0.0, 1.0, {1.0}, {}};
    m.options.rtol = m.options.atol = 1e-12;
    return m;
  };
  const erk8::EnsembleResult r = erk8::mpi::ensemble(MPI_COMM_WORLD, 8, build, {.threads = 2});
  int ok = 1;
  if (rank == 0) {
    double sum = 0.0;
    for (const erk8::MemberResult& m : r.members) sum += std::exp(1.0 + m.index) * m.y[0];
    ok = r.members.size() == 8 && r.totals.failed == 0 && std::fabs(sum - 8.0) < 1e-8;
    std::printf("mpi: %zu members, sum %.8f\n", r.members.size(), sum);
  }
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return ok ? 0 : 1;
}
