! The Fortran binding's own behaviour: a callback that stops the run through IRTRN, and a
! right-hand side that runs an integration of its own while the outer one is in progress.
module binding_callbacks
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  use erk8_fortran, only: ERK8
  implicit none
  private
  public :: DECAY, NESTED_DECAY, STOP_AT_THIRD_CALL, SILENT, integrate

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

  subroutine STANDSTILL(N, X, Y, F, RPAR, IPAR) bind(C)
    integer(c_int), intent(in) :: N
    real(c_double), intent(in) :: X
    real(c_double), intent(in) :: Y(N)
    real(c_double), intent(out) :: F(N)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    F = 0.0D0
  end subroutine STANDSTILL

  ! y' = -r y, where the rate r = 1 is the end value of an inner integration of z' = 0, z(0) = 1.
  subroutine NESTED_DECAY(N, X, Y, F, RPAR, IPAR) bind(C)
    integer(c_int), intent(in) :: N
    real(c_double), intent(in) :: X
    real(c_double), intent(in) :: Y(N)
    real(c_double), intent(out) :: F(N)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    real(c_double) :: T, Z(1)
    integer(c_int) :: IDID, IWORK(20)
    T = 0.0D0
    Z(1) = 1.0D0
    call integrate(STANDSTILL, SILENT, 0_c_int, Z, T, 1.0D0, IWORK, IDID)
    F = -Z(1) * Y
  end subroutine NESTED_DECAY

  subroutine STOP_AT_THIRD_CALL(ICALL, XPREV, X, Y, N, CONT, ICOMP, NRDENS, RPAR, IPAR, &
                                IRTRN, XOUT) bind(C)
    integer(c_int), intent(in) :: ICALL, N, NRDENS
    real(c_double), intent(in) :: XPREV, X
    real(c_double), intent(inout) :: Y(N)
    real(c_double), intent(in) :: CONT(*)
    integer(c_int), intent(in) :: ICOMP(*)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    integer(c_int), intent(inout) :: IRTRN
    real(c_double), intent(inout) :: XOUT
    if (ICALL == 3) IRTRN = -1
  end subroutine STOP_AT_THIRD_CALL

  subroutine SILENT(ICALL, XPREV, X, Y, N, CONT, ICOMP, NRDENS, RPAR, IPAR, IRTRN, XOUT) bind(C)
    integer(c_int), intent(in) :: ICALL, N, NRDENS
    real(c_double), intent(in) :: XPREV, X
    real(c_double), intent(inout) :: Y(N)
    real(c_double), intent(in) :: CONT(*)
    integer(c_int), intent(in) :: ICOMP(*)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    integer(c_int), intent(inout) :: IRTRN
    real(c_double), intent(inout) :: XOUT
  end subroutine SILENT

  ! One scalar integration from X to XEND with tolerance 1e-10 and the solver's messages off;
  ! NESTED_DECAY calls it while it runs.
  recursive subroutine integrate(FCN, CALLBACK, IOUT, Y, X, XEND, IWORK, IDID)
    use erk8_fortran, only: ERK8_FDERIV, ERK8_SOLOUT
    procedure(ERK8_FDERIV) :: FCN
    procedure(ERK8_SOLOUT) :: CALLBACK
    integer(c_int), intent(in) :: IOUT
    real(c_double), intent(inout) :: Y(1), X
    real(c_double), intent(in) :: XEND
    integer(c_int), intent(out) :: IWORK(20), IDID
    real(c_double) :: TOL(1), WORK(31), RPAR(1)
    integer(c_int) :: IPAR(1)
    TOL(1) = 1.0D-10
    RPAR = 0.0D0
    IPAR = 0
    WORK = 0.0D0
    IWORK = 0
    IWORK(3) = -1
    call ERK8(1_c_int, FCN, X, Y, XEND, TOL, TOL, 0_c_int, CALLBACK, IOUT, WORK, 31_c_int, &
              IWORK, 20_c_int, RPAR, IPAR, IDID)
  end subroutine integrate

end module binding_callbacks

program binding
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  use binding_callbacks
  implicit none
  real(c_double) :: X, Y(1)
  integer(c_int) :: IDID, IWORK(20)

  ! The callback's third call, after the second accepted step, ends the run with IDID = 2.
  X = 0.0D0
  Y(1) = 1.0D0
  call integrate(DECAY, STOP_AT_THIRD_CALL, 1_c_int, Y, X, 1.0D0, IWORK, IDID)
  call check(IDID == 2 .and. IWORK(19) == 2 .and. X > 0.0D0 .and. X < 1.0D0, &
             'the callback stops the run')
  call check(abs(Y(1) - exp(-X)) < 1.0D-9, 'the stopped run holds the solution at X')

  ! After each inner integration the outer one goes on with its own right-hand side.
  X = 0.0D0
  Y(1) = 1.0D0
  call integrate(NESTED_DECAY, SILENT, 0_c_int, Y, X, 1.0D0, IWORK, IDID)
  call check(IDID == 1, 'the nested run reaches its end')
  call check(abs(Y(1) - exp(-1.0D0)) < 1.0D-9, 'the nested run solves the outer problem')

contains

  subroutine check(holds, what)
    logical, intent(in) :: holds
    character(*), intent(in) :: what
    if (.not. holds) then
      write (6, '("FAILED: ",A,"; IDID =",I3," X =",ES24.16," Y =",ES24.16)') what, IDID, X, Y(1)
      error stop 1
    end if
  end subroutine check

end program binding
