// The lanes' trial step and their step-size control, built twice on x86-64: for the baseline
// processor and with AVX2, chosen once at run time. AVX2 holds four lanes per instruction where
// the baseline holds two; its arithmetic, divisions included, is IEEE and correctly rounded at every width, and the target
// adds no fused multiply-add (nor does -ffp-contract=off), so both builds give the same bits.
#define ERK8_WHOLE_STEP_INLINE
#include <erk8/lanes_control.hpp>
#include <erk8/lanes_step.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace erk8::detail {
namespace {

template <int K>
using Number = core::Lanes<K>;
template <int K>
using LANES = std::make_integer_sequence<std::size_t, K>;

// Transposition between a component of all lanes and the lanes' own vectors, which lie stride
// apart from first.
template <int K, std::size_t... L>
[[gnu::always_inline]] inline void scattered(const Number<K>& lanes, double* first,
                                             std::size_t stride, std::index_sequence<L...>) {
  ((first[L * stride] = lanes[static_cast<int>(L)]), ...);
}
template <int K, std::size_t... L>
[[gnu::always_inline]] inline Number<K> gathered(const double* first, std::size_t stride,
                                                 std::index_sequence<L...>) {
  return typename Number<K>::Vector{first[L * stride]...};
}

// The right-hand side as core::step calls it. Lane by lane, the derivatives are gathered into
// registers and stored a component of all lanes at a time, so that the step's wide loads find
// them in whole stores.
template <int K>
struct Evaluation {
  const LanesCall<K>& f;
  [[gnu::always_inline]] void operator()(const Number<K>& t, const Number<K>* y,
                                         Number<K>* dydt) const {
    if (f.lanes) return f.lanes(f.context, t, y, dydt);
    const std::size_t n = static_cast<std::size_t>(f.N);
    for (std::size_t i = 0; i < n; ++i) scattered<K>(y[i], f.members + i, n, LANES<K>{});
    f.each(f.context, t, f.members, f.derivatives);
    for (std::size_t i = 0; i < n; ++i) dydt[i] = gathered<K>(f.derivatives + i, n, LANES<K>{});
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

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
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

// The lanes' step-size control (lanes_control.hpp), on the widest vectors as the step. GCC lowers
// a comparison of vectors wider than the processor's lane by lane with branches, and so a
// selection under a mask; so the control goes two lanes at a time, in the vectors that every
// x86-64 processor has, and selects bit by bit. The helpers take and return vectors only inside
// this file, inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace erk8::detail {
namespace {

typedef double Real2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));

// Lanes 2c and 2c + 1 of the lanes v, of doubles or of counts and masks (vector types alias
// their element type).
template <class W>
[[gnu::always_inline]] inline auto& pair(W& v, int c) {
  constexpr bool REAL = std::is_floating_point_v<std::remove_cvref_t<decltype(v[0])>>;
  using Pair = std::conditional_t<REAL, Real2, Mask2>;
  using Target = std::conditional_t<std::is_const_v<W>, const Pair, Pair>;
  return reinterpret_cast<Target*>(&v)[c];
}

// The lanes 2c and 2c + 1 of a set of lanes, as a mask, and back.
[[gnu::always_inline]] inline Mask2 mask_pair(unsigned lanes, int c) {
  return Mask2{-static_cast<std::int64_t>((lanes >> (2 * c)) & 1u),
               -static_cast<std::int64_t>((lanes >> (2 * c + 1)) & 1u)};
}
[[gnu::always_inline]] inline unsigned lanes_of(const Mask2& m, int c) {
  return ((m[0] ? 1u : 0u) | (m[1] ? 2u : 0u)) << (2 * c);
}

// m ? a : b in both lanes, bit by bit.
[[gnu::always_inline]] inline Mask2 select(const Mask2& m, const Mask2& a, const Mask2& b) {
  return (a & m) | (b & ~m);
}
[[gnu::always_inline]] inline Real2 select(const Mask2& m, const Real2& a, const Real2& b) {
  return reinterpret_cast<Real2>(select(m, reinterpret_cast<Mask2>(a), reinterpret_cast<Mask2>(b)));
}
// As min2 and max2 on doubles: the second operand where either is NaN.
[[gnu::always_inline]] inline Real2 min2(const Real2& a, const Real2& b) {
  return select(a < b, a, b);
}
[[gnu::always_inline]] inline Real2 max2(const Real2& a, const Real2& b) {
  return select(a > b, a, b);
}
// As std::fabs: the sign bit cleared.
[[gnu::always_inline]] inline Real2 fabs_of(const Real2& a) {
  return reinterpret_cast<Real2>(reinterpret_cast<Mask2>(a) & (Mask2{} + INT64_MAX));
}
// Finite: x - x is 0 for a finite x and NaN otherwise.
[[gnu::always_inline]] inline Mask2 finite(const Real2& x) { return x - x == 0.0; }
template <int K>
[[gnu::always_inline]] inline Mask2 finite(int N, const core::Plain<core::Lanes<K>>& v, int c) {
  Mask2 every = ~Mask2{};
  for (int i = 1; i <= N; ++i) every &= finite(pair(v(i).v, c));
  return every;
}
// As std::sqrt in both lanes.
[[gnu::always_inline]] inline Real2 root(const Real2& x) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(x);
#else
  return Real2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// Lane l's stage vectors.
template <int K>
core::StageVectors<core::LaneView> lane_stages(
    int l, int N, const core::StageVectors<core::Plain<core::Lanes<K>>>& S) {
  const auto lane = [l, N](const core::Plain<core::Lanes<K>>& b) {
    return core::LaneView({&b.data()[0][l], K}, N);
  };
  return {lane(S.K1), lane(S.K2), lane(S.K3), lane(S.K4),  lane(S.K5), lane(S.K6),
          lane(S.K7), lane(S.K8), lane(S.K9), lane(S.K10), lane(S.Y1)};
}

}  // namespace

template <int K>
auto LaneControl<K>::head(LaneSet lanes) -> Ended {
  Ended ended{};
  on_widest([&]() __attribute__((always_inline)) {
    for (int c = 0; c < K / 2; ++c) {
      Real2& H2 = pair(H.v, c);
      const Real2& X2 = pair(X.v, c);
      const Mask2 m = mask_pair(lanes, c);
      const Mask2 limit = m & (pair(NSTEP_, c) > pair(NMAX_, c));
      const Mask2 small = m & ~limit & (0.1 * fabs_of(H2) <= fabs_of(X2) * pair(UROUND_, c));
      const Mask2 go = m & ~limit & ~small;
      const Mask2 at_end =
          go & ((X2 + 1.01 * H2 - pair(XEND_, c)) * pair(POSNEG_, c) > 0.0);
      H2 = select(at_end, pair(XEND_, c) - X2, H2);
      pair(ATEND_, c) |= at_end;
      pair(NSTEP_, c) -= go;
      ended.step_limit |= lanes_of(limit, c);
      ended.step_too_small |= lanes_of(small, c);
    }
  });
  return ended;
}

template <int K>
auto LaneControl<K>::judge(LaneSet lanes, int N, const Number& XPH,
                           const core::Sums<Number>& SUMS, const Block& K5) -> LaneSet {
  LaneSet accepted = 0;
  on_widest([&]() __attribute__((always_inline)) {
    // The error norm, as core::combined_error.
    for (int c = 0; c < K / 2; ++c) {
      pair(NFEV_, c) += mask_pair(lanes, c) & 11;
      const Real2 SUM5 = pair(SUMS.SUM5.v, c);
      Real2 MIXSUM = SUM5 + 0.01 * pair(SUMS.SUM3.v, c);
      MIXSUM = select(MIXSUM <= 0.0, Real2{} + 1.0, MIXSUM);
      pair(ERRNRM_, c) =
          (fabs_of(pair(H.v, c)) * SUM5) * root(1.0 / (static_cast<double>(N) * MIXSUM));
    }
    for (int l = 0; l < K; ++l) {
      if ((lanes >> l) & 1u && GUARDED_[l]) {
        ERRNRM_[l] = estimate_[l]->of(N, H[l], {SUMS.SUM5[l], SUMS.SUM3[l]});
      }
    }
    // A NaN estimate, and one that would pass with a non-finite new solution, are rejected.
    for (int c = 0; c < K / 2; ++c) {
      const Real2 INF = Real2{} + std::numeric_limits<double>::infinity();
      Real2 ERR = pair(ERRNRM_, c);
      ERR = select(ERR != ERR, INF, ERR);
      ERR = select((ERR <= 1.0) & ~finite(N, K5, c), INF, ERR);
      pair(ERRNRM_, c) = ERR;
      accepted |= lanes_of(mask_pair(lanes, c) & (ERR <= 1.0), c);
    }
    powers(lanes, accepted);
    for (int c = 0; c < K / 2; ++c) {
      const Mask2 rejected = mask_pair(lanes & ~accepted, c);
      Real2& H2 = pair(H.v, c);
      Real2& HNEXT = pair(HNEXT_, c);
      HNEXT = select(rejected, H2 / min2(pair(QMAX_, c), pair(POW_, c) / pair(SAFE_, c)), HNEXT);
      pair(WASREJ_, c) |= rejected;
      pair(NONFINITE_, c) =
          select(rejected, ~finite(pair(ERRNRM_, c)), pair(NONFINITE_, c));
      pair(NREJECT_, c) -= rejected & ~(pair(NACCEPT_, c) == 0);
      pair(ATEND_, c) &= ~rejected;
      H2 = select(rejected, HNEXT, H2);
      pair(XPH_, c) = pair(XPH.v, c);
    }
  });
  return accepted;
}

template <int K>
void LaneControl<K>::accept(LaneSet lanes, int N, const core::StageVectors<Block>& STAGES) {
  on_widest([&]() __attribute__((always_inline)) {
    LaneSet due = 0;
    for (int c = 0; c < K / 2; ++c) {
      const Mask2 m = mask_pair(lanes, c);
      const Real2 H2 = pair(H.v, c);
      const Real2 POW = pair(POW_, c);
      const Real2 SAFE = pair(SAFE_, c);
      const Real2 RATIO =
          select(pair(BETA_, c) == 0.0, POW / SAFE, POW / pair(POW_PREVIOUS_, c) / SAFE);
      pair(NFEV_, c) -= m;
      pair(HNEXT_, c) =
          select(m, H2 / max2(pair(QMIN_, c), min2(pair(QMAX_, c), RATIO)), pair(HNEXT_, c));
      pair(XSTEP_, c) = select(m, pair(X.v, c), pair(XSTEP_, c));
      pair(HSTEP_, c) = select(m, H2, pair(HSTEP_, c));
      pair(XACC_, c) =
          select(m, select(pair(ATEND_, c), pair(XEND_, c), pair(XPH_, c)), pair(XACC_, c));
      pair(ERRPRV_, c) = select(m, max2(pair(ERRNRM_, c), Real2{} + 1.0e-4), pair(ERRPRV_, c));
      pair(NACCEPT_, c) -= m;
      pair(STIFF_, c) &= ~m;
      pair(NONFINITE_, c) &= ~m;
      // DUE_ counts down to the next multiple of NSTIFF among the accepted steps.
      Mask2& DUE = pair(DUE_, c);
      DUE += m;
      const Mask2 now = DUE == 0;
      due |= lanes_of(m & (now | ~(pair(NSTHIT_, c) == 0)), c);
      DUE = select(now, pair(NSTIFF_, c), DUE);
    }
    for (int l = 0; l < K; ++l) {
      if (!((lanes >> l) & 1u)) continue;
      if (GUARDED_[l]) estimate_[l]->accept();
      if (!((due >> l) & 1u)) continue;
      STIFF_[l] = stiffness_[l].stiff_verdict(N, H[l], lane_stages<K>(l, N, STAGES)) ? -1 : 0;
      NSTHIT_[l] = stiffness_[l].NSTHIT;
    }
  });
}

template <int K>
void LaneControl<K>::commit(LaneSet lanes, int N, const Block& Y,
                            const core::StageVectors<Block>& STAGES) {
  on_widest([&]() __attribute__((always_inline)) {
    for (int c = 0; c < K / 2; ++c) {
      const Mask2 m = mask_pair(lanes, c);
      for (int i = 1; i <= N; ++i) {
        pair(Y(i).v, c) = select(m, pair(STAGES.K5(i).v, c), pair(Y(i).v, c));
        pair(STAGES.K1(i).v, c) = select(m, pair(STAGES.K4(i).v, c), pair(STAGES.K1(i).v, c));
      }
      pair(X.v, c) = select(m, pair(XACC_, c), pair(X.v, c));
    }
  });
}

template <int K>
auto LaneControl<K>::close(LaneSet lanes) -> LaneSet {
  LaneSet finished = 0;
  on_widest([&]() __attribute__((always_inline)) {
    for (int c = 0; c < K / 2; ++c) {
      const Mask2 m = mask_pair(lanes, c);
      const Mask2 ends = m & pair(ATEND_, c);
      const Mask2 on = m & ~pair(ATEND_, c);
      const Real2 HNEXT = pair(HNEXT_, c);
      const Real2 POSNEG = pair(POSNEG_, c);
      Real2& H2 = pair(H.v, c);
      Real2 NEXT = select(fabs_of(HNEXT) > pair(HMAX_, c), POSNEG * pair(HMAX_, c), HNEXT);
      NEXT = select(pair(WASREJ_, c), POSNEG * min2(fabs_of(NEXT), fabs_of(H2)), NEXT);
      pair(WASREJ_, c) &= ~on;
      H2 = select(ends, HNEXT, select(on, NEXT, H2));
      finished |= lanes_of(ends, c);
    }
  });
  return finished;
}

template <int K>
auto LaneControl<K>::finite_lanes(int N, const Block& v) -> LaneSet {
  LaneSet lanes = 0;
  on_widest([&]() __attribute__((always_inline)) {
    for (int c = 0; c < K / 2; ++c) lanes |= lanes_of(finite(N, v, c), c);
  });
  return lanes;
}

// ERRNRM^ERREXP in the lanes, and ERRPRV^BETA in the accepted ones of a stabilised controller:
// back to back, each independent of the others.
template <int K>
void LaneControl<K>::powers(LaneSet lanes, LaneSet accepted) {
  for (int l = 0; l < K; ++l) {
    if ((lanes >> l) & 1u) POW_[l] = std::pow(ERRNRM_[l], ERREXP_[l]);
  }
  for (int l = 0; l < K; ++l) {
    if ((accepted >> l) & 1u && BETA_[l] != 0.0) {
      POW_PREVIOUS_[l] = std::pow(ERRPRV_[l], BETA_[l]);
    }
  }
}

template class LaneControl<2>;
template class LaneControl<4>;
template class LaneControl<8>;

}  // namespace erk8::detail
