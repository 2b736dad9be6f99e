// The dense output of an accepted step: the coefficients of a polynomial of degree 7 in the
// position within the step, prepared for a list of components, and its evaluation.
#pragma once

#include "stage_vectors.hpp"
#include "step_record.hpp"
#include "tableau.hpp"
#include "views.hpp"

namespace erk8::core {

// Blocks 0 to 3 from the solutions and derivatives at both ends, and the part of blocks 4 to 7
// that comes from stages 1 and 6 to 12, stored before stages 14 to 16 overwrite K10, K2 and K3.
template <class YView, class Real, class Vec, class ContView, class CompView>
void first_pass(const YView& Y, Real H, const StageVectors<Vec>& K, const ContView& CONT,
                const CompView& ICOMP, int NRDENS) {
  const auto& [K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1] = K;
  const Constants<Real> c;
  for (int J = 1; J <= NRDENS; ++J) {
    const int I = ICOMP(J);
    CONT(J) = Y(I);
    const Real DY = K5(I) - Y(I);
    CONT(NRDENS + J) = DY;
    const Real DLEFT = H * K1(I) - DY;
    CONT(2 * NRDENS + J) = DLEFT;
    CONT(3 * NRDENS + J) = DY - H * K4(I) - DLEFT;
    CONT(4 * NRDENS + J) = c->Q4_1 * K1(I) + c->Q4_6 * K6(I) + c->Q4_7 * K7(I) + c->Q4_8 * K8(I) +
                           c->Q4_9 * K9(I) + c->Q4_10 * K10(I) + c->Q4_11 * K2(I) +
                           c->Q4_12 * K3(I);
    CONT(5 * NRDENS + J) = c->Q5_1 * K1(I) + c->Q5_6 * K6(I) + c->Q5_7 * K7(I) + c->Q5_8 * K8(I) +
                           c->Q5_9 * K9(I) + c->Q5_10 * K10(I) + c->Q5_11 * K2(I) +
                           c->Q5_12 * K3(I);
    CONT(6 * NRDENS + J) = c->Q6_1 * K1(I) + c->Q6_6 * K6(I) + c->Q6_7 * K7(I) + c->Q6_8 * K8(I) +
                           c->Q6_9 * K9(I) + c->Q6_10 * K10(I) + c->Q6_11 * K2(I) +
                           c->Q6_12 * K3(I);
    CONT(7 * NRDENS + J) = c->Q7_1 * K1(I) + c->Q7_6 * K6(I) + c->Q7_7 * K7(I) + c->Q7_8 * K8(I) +
                           c->Q7_9 * K9(I) + c->Q7_10 * K10(I) + c->Q7_11 * K2(I) +
                           c->Q7_12 * K3(I);
  }
}

// Stages 14, 15 and 16 over all components; K4 holds k13. Their derivatives go to K10, K2, K3.
template <class Size, class Rhs, class Real, class YView, class Vec>
void further_stages(Size N, Rhs& F, Real X, const YView& Y, Real H, const StageVectors<Vec>& K) {
  const auto& [K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1] = K;
  const Constants<Real> c;
  for (int I = 1; I <= N; ++I) {
    Y1(I) =
        Y(I) + H * (c->A14_1 * K1(I) + c->A14_7 * K7(I) + c->A14_8 * K8(I) + c->A14_9 * K9(I) +
                    c->A14_10 * K10(I) + c->A14_11 * K2(I) + c->A14_12 * K3(I) + c->A14_13 * K4(I));
  }
  F(X + c->C14 * H, Y1.data(), K10.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) =
        Y(I) + H * (c->A15_1 * K1(I) + c->A15_6 * K6(I) + c->A15_7 * K7(I) + c->A15_8 * K8(I) +
                    c->A15_11 * K2(I) + c->A15_12 * K3(I) + c->A15_13 * K4(I) + c->A15_14 * K10(I));
  }
  F(X + c->C15 * H, Y1.data(), K2.data());
  for (int I = 1; I <= N; ++I) {
    Y1(I) =
        Y(I) + H * (c->A16_1 * K1(I) + c->A16_6 * K6(I) + c->A16_7 * K7(I) + c->A16_8 * K8(I) +
                    c->A16_9 * K9(I) + c->A16_13 * K4(I) + c->A16_14 * K10(I) + c->A16_15 * K2(I));
  }
  F(X + c->C16 * H, Y1.data(), K3.data());
}

// Adds the part of blocks 4 to 7 from stages 13 to 16 and scales the blocks by H.
template <class Real, class Vec, class ContView, class CompView>
void second_pass(Real H, const StageVectors<Vec>& K, const ContView& CONT, const CompView& ICOMP,
                 int NRDENS) {
  const auto& [K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, Y1] = K;
  const Constants<Real> c;
  for (int J = 1; J <= NRDENS; ++J) {
    const int I = ICOMP(J);
    Real& R4 = CONT(4 * NRDENS + J);
    R4 = H * (R4 + c->Q4_13 * K4(I) + c->Q4_14 * K10(I) + c->Q4_15 * K2(I) + c->Q4_16 * K3(I));
    Real& R5 = CONT(5 * NRDENS + J);
    R5 = H * (R5 + c->Q5_13 * K4(I) + c->Q5_14 * K10(I) + c->Q5_15 * K2(I) + c->Q5_16 * K3(I));
    Real& R6 = CONT(6 * NRDENS + J);
    R6 = H * (R6 + c->Q6_13 * K4(I) + c->Q6_14 * K10(I) + c->Q6_15 * K2(I) + c->Q6_16 * K3(I));
    Real& R7 = CONT(7 * NRDENS + J);
    R7 = H * (R7 + c->Q7_13 * K4(I) + c->Q7_14 * K10(I) + c->Q7_15 * K2(I) + c->Q7_16 * K3(I));
  }
}

// Dense output of the accepted step from X to X + H: Y the old and K.K5 the new solution, K.K4 the
// derivative at the new solution, the other vectors as the step left them. Fills CONT (8 * NRDENS)
// for the components ICOMP and evaluates stages 14 to 16 into K10, K2, K3 and Y1; the caller
// records it with record_dense.
template <class Size, class Rhs, class Real, class YView, class Vec, class ContView,
          class CompView>
void prepare_dense(Size N, Rhs& F, Real X, const YView& Y, Real H,
                   const StageVectors<Vec>& K, const ContView& CONT, const CompView& ICOMP,
                   int NRDENS) {
  first_pass(Y, H, K, CONT, ICOMP, NRDENS);
  further_stages(N, F, X, Y, H, K);
  second_pass(H, K, CONT, ICOMP, NRDENS);
}

// The bookkeeping of a dense preparation, the loop's and the classic face's routine's alike: its
// 3 evaluations (stages 14 to 16), and the length of the step the dense output now describes.
template <class T>
void record_dense(Count& NFCN, BasicStepRecord<T>& REC, T H) {
  NFCN += 3;
  REC.HLAST = H;
}

// The value at X of the component in position JPOS (1 ... NRDENS) of coefficients R prepared for
// the step of length HLAST from XBEG. At the step's start, and everywhere in a step of length
// zero, it is the stored solution R(JPOS) itself, whatever the other coefficients hold.
template <class ConstView, class Real>
Real dense_value(const ConstView& R, int NRDENS, int JPOS, Real X, Real XBEG, Real HLAST) {
  const Real THETA = HLAST == 0.0 ? Real(0.0) : Real((X - XBEG) / HLAST);
  if (THETA == 0.0) return R(JPOS);
  const Real THETA1 = 1.0 - THETA;
  const Real INNER =
      R(4 * NRDENS + JPOS) +
      THETA * (R(5 * NRDENS + JPOS) +
               THETA1 * (R(6 * NRDENS + JPOS) + THETA * R(7 * NRDENS + JPOS)));
  return R(JPOS) +
         THETA * (R(NRDENS + JPOS) +
                  THETA1 * (R(2 * NRDENS + JPOS) +
                            THETA * (R(3 * NRDENS + JPOS) + THETA1 * INNER)));
}

}  // namespace erk8::core
