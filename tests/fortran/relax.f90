! The relaxation-oscillator program written in Fortran on the binding: the same problem, options,
! grid and layouts as the C++ program relax, printed with Fortran's own formatted WRITE, so that
! its output equals that program's byte for byte.
module relax_callbacks
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  use erk8_fortran, only: DENS8
  implicit none
  private
  public :: FRELX, SOLOUT

  real(c_double), parameter :: SPACING = 0.1D0

contains

  ! y1' = y2, y2' = ((1 - y1^2) * y2 - y1) / eps, with eps in RPAR(1).
  subroutine FRELX(N, X, Y, F, RPAR, IPAR) bind(C)
    integer(c_int), intent(in) :: N
    real(c_double), intent(in) :: X
    real(c_double), intent(in) :: Y(N)
    real(c_double), intent(out) :: F(N)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    real(c_double) :: EPS
    EPS = RPAR(1)
    F(1) = Y(2)
    F(2) = ((1.0D0 - Y(1) * Y(1)) * Y(2) - Y(1)) / EPS
  end subroutine FRELX

  ! The table line of the initial point and of every multiple of 0.1 passed, from the dense
  ! output of the step just accepted; the grid grows by repeated addition of 0.1.
  subroutine SOLOUT(ICALL, XPREV, X, Y, N, CONT, ICOMP, NRDENS, RPAR, IPAR, IRTRN, XOUT) bind(C)
    integer(c_int), intent(in) :: ICALL, N, NRDENS
    real(c_double), intent(in) :: XPREV, X
    real(c_double), intent(inout) :: Y(N)
    real(c_double), intent(in) :: CONT(*)
    integer(c_int), intent(in) :: ICOMP(*)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    integer(c_int), intent(inout) :: IRTRN
    real(c_double), intent(inout) :: XOUT
    real(c_double) :: Y1, Y2
    if (ICALL == 1) then
      call table_line(X, Y(1), Y(2), ICALL - 1)
      XOUT = SPACING
      return
    end if
    do while (X >= XOUT)
      Y1 = DENS8(1_c_int, XOUT, CONT, ICOMP, NRDENS)
      Y2 = DENS8(2_c_int, XOUT, CONT, ICOMP, NRDENS)
      call table_line(XOUT, Y1, Y2, ICALL - 1)
      XOUT = XOUT + SPACING
    end do
  end subroutine SOLOUT

  subroutine table_line(X, Y1, Y2, STEP)
    real(c_double), intent(in) :: X, Y1, Y2
    integer(c_int), intent(in) :: STEP
    write (6, '(1X,"X =",F5.2,"    Y =",2E18.10,"    NSTEP =",I4)') X, Y1, Y2, STEP
  end subroutine table_line

end module relax_callbacks

program relax
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  use erk8_fortran, only: ERK8
  use relax_callbacks, only: FRELX, SOLOUT
  implicit none
  integer(c_int), parameter :: N = 2, LWORK = 59, LIWORK = 23
  real(c_double) :: X, XEND, TOL, Y(N), RTOL(N), ATOL(N), WORK(LWORK), RPAR(1)
  integer(c_int) :: IOUT, ITOL, IDID, IWORK(LIWORK), IPAR(1)

  RPAR(1) = 1.0D-3
  IPAR(1) = 0
  IOUT = 3
  X = 0.0D0
  Y(1) = 2.0D0
  Y(2) = 0.0D0
  XEND = 2.0D0
  TOL = 1.0D-9
  ITOL = 0
  RTOL = TOL
  ATOL = TOL
  WORK = 0.0D0
  IWORK = 0
  IWORK(5) = N  ! dense output of both components
  IWORK(4) = 1  ! stiffness test after every accepted step

  call ERK8(N, FRELX, X, Y, XEND, RTOL, ATOL, ITOL, SOLOUT, IOUT, WORK, LWORK, IWORK, LIWORK, &
            RPAR, IPAR, IDID)

  write (6, '(1X,"X =",F5.2,"    Y =",2E18.10)') X, Y(1), Y(2)
  write (6, '("       tol=",D8.2)') TOL
  write (6, '(" fcn=",I5," step=",I4," accpt=",I4," rejct=",I3)') &
    IWORK(17), IWORK(18), IWORK(19), IWORK(20)
  stop
end program relax
