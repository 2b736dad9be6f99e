! A Fortran program outside this tree using the installed binding: integrates y' = -y from 0 to 1
! and prints y(1); stops with code 1 unless the solver reached the end with y(1) = exp(-1).
module decay_callbacks
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
contains
  subroutine DECAY(N, X, Y, F, RPAR, IPAR) bind(C)
    integer(c_int), intent(in) :: N
    real(c_double), intent(in) :: X
    real(c_double), intent(in) :: Y(N)
    real(c_double), intent(out) :: F(N)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    F = -Y
  end subroutine DECAY

  ! With IOUT = 0 the solver never calls it.
  subroutine NO_OUTPUT(ICALL, XPREV, X, Y, N, CONT, ICOMP, NRDENS, RPAR, IPAR, IRTRN, XOUT) &
      bind(C)
    integer(c_int), intent(in) :: ICALL, N, NRDENS
    real(c_double), intent(in) :: XPREV, X
    real(c_double), intent(inout) :: Y(N)
    real(c_double), intent(in) :: CONT(*)
    integer(c_int), intent(in) :: ICOMP(*)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    integer(c_int), intent(inout) :: IRTRN
    real(c_double), intent(inout) :: XOUT
  end subroutine NO_OUTPUT
end module decay_callbacks

program consumer
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  use erk8_fortran, only: ERK8
  use decay_callbacks, only: DECAY, NO_OUTPUT
  implicit none
  real(c_double) :: X, Y(1), TOL(1), WORK(31), RPAR(1)
  integer(c_int) :: IDID, IWORK(20), IPAR(1)
  X = 0.0D0
  Y(1) = 1.0D0
  TOL(1) = 1.0D-10
  WORK = 0.0D0
  IWORK = 0
  RPAR = 0.0D0
  IPAR = 0
  call ERK8(1, DECAY, X, Y, 1.0D0, TOL, TOL, 0, NO_OUTPUT, 0, WORK, 31, IWORK, 20, RPAR, IPAR, &
            IDID)
  write (6, '("fortran: y(1) = ",F12.10)') Y(1)
  if (IDID /= 1 .or. abs(Y(1) - exp(-1.0D0)) >= 1.0D-9) stop 1
end program consumer
