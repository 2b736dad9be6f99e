// The lanes' trial step, built twice on x86-64: for the baseline processor and with AVX2, chosen
// once at run time. AVX2 holds four lanes per instruction where the baseline holds two; its
// arithmetic, divisions included, is IEEE and correctly rounded at every width, and the target
// adds no fused multiply-add (nor does -ffp-contract=off), so both builds give the same bits.
#define ERK8_WHOLE_STEP_INLINE
#include <erk8/lanes_step.hpp>

namespace erk8::detail {

// Asked once, in a local static: lockstep.hpp asks from members' units, whose statics may be
// initialised before this unit's.
bool has_avx2() {
#if defined(__x86_64__)
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return avx2;
#else
  return false;
#endif
}

namespace {

template <int K>
using Number = core::Lanes<K>;

// The right-hand side as core::step calls it.
template <int K>
struct Evaluation {
  const LanesCall<K>& f;
  [[gnu::always_inline]] void operator()(const Number<K>& t, const Number<K>* y,
                                         Number<K>* dydt) const {
    f.evaluate(f.context, t, y, dydt);
  }
};

// Runs work, inlined whole, on the baseline processor's vectors or on AVX2's.
template <class Work>
[[gnu::flatten]] void on_baseline(const Work& work) {
  work();
}
#if defined(__x86_64__)
template <class Work>
[[gnu::flatten, gnu::target("avx2")]] void on_avx2(const Work& work) {
  work();
}

const bool HAS_AVX2 = has_avx2();
#endif

template <class Work>
void on_widest(const Work& work) {
#if defined(__x86_64__)
  if (HAS_AVX2) return on_avx2(work);
#endif
  on_baseline(work);
}

}  // namespace

template <int K>
void step_lanes(const LanesTrial<K>& s) {
  on_widest([&s]() __attribute__((always_inline)) {
    Evaluation<K> F{s.F};
    const core::TrialStep<Number<K>> trial = core::step(s.F.N, F, *s.X, s.Y, *s.H, s.STAGES, s.TOL);
    *s.XPH = trial.XPH;
    *s.SUMS = trial.SUMS;
  });
}

template <int K>
void evaluate_lanes(const LanesCall<K>& f, const Number<K>& t, const Number<K>* y,
                    Number<K>* dydt) {
  on_widest([&]() __attribute__((always_inline)) { Evaluation<K>{f}(t, y, dydt); });
}

#define ERK8_LANES(K)                                                                          \
  template void step_lanes<K>(const LanesTrial<K>&);                                          \
  template void evaluate_lanes<K>(const LanesCall<K>&, const Number<K>&, const Number<K>*, \
                                  Number<K>*);
ERK8_LANES(2)
ERK8_LANES(4)
ERK8_LANES(8)

}  // namespace erk8::detail
