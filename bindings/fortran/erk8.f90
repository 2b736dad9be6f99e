! Fortran 2003 interface of the classic ERK8 solver: the module erk8_fortran lets a Fortran
! program call ERK8 and DENS8 as Fortran routines with the classic argument lists. The
! right-hand side and the output callback are BIND(C) routines of the interfaces ERK8_FDERIV and
! ERK8_SOLOUT; all their arguments are passed by reference.
module erk8_fortran
  use, intrinsic :: iso_c_binding, only: c_int, c_double, c_funptr, c_funloc
  implicit none
  private
  public :: ERK8, DENS8, ERK8_FDERIV, ERK8_SOLOUT

  abstract interface
    ! Writes f(X, Y) into F(1:N) and changes nothing else.
    subroutine ERK8_FDERIV(N, X, Y, F, RPAR, IPAR) bind(C)
      import :: c_int, c_double
      integer(c_int), intent(in) :: N
      real(c_double), intent(in) :: X
      real(c_double), intent(in) :: Y(N)
      real(c_double), intent(out) :: F(N)
      real(c_double), intent(inout) :: RPAR(*)
      integer(c_int), intent(inout) :: IPAR(*)
    end subroutine ERK8_FDERIV

    ! Sees the solution after accepted steps; IRTRN < 0 stops the integration, IRTRN >= 2 says
    ! that Y was changed; with IOUT = 3 it sets XOUT to the next point it wants to be called at.
    subroutine ERK8_SOLOUT(ICALL, XPREV, X, Y, N, CONT, ICOMP, NRDENS, RPAR, IPAR, IRTRN, &
                           XOUT) bind(C)
      import :: c_int, c_double
      integer(c_int), intent(in) :: ICALL, N, NRDENS
      real(c_double), intent(in) :: XPREV, X
      real(c_double), intent(inout) :: Y(N)
      real(c_double), intent(in) :: CONT(*)
      integer(c_int), intent(in) :: ICOMP(*)
      real(c_double), intent(inout) :: RPAR(*)
      integer(c_int), intent(inout) :: IPAR(*)
      integer(c_int), intent(inout) :: IRTRN
      real(c_double), intent(inout) :: XOUT
    end subroutine ERK8_SOLOUT
  end interface

  interface
    subroutine erk8_fortran_erk8(N, FCN, X, Y, XEND, RTOL, ATOL, ITOL, SOLOUT, IOUT, WORK, &
                                 LWORK, IWORK, LIWORK, RPAR, IPAR, IDID) &
        bind(C, name="erk8_fortran_erk8")
      import :: c_int, c_double, c_funptr
      integer(c_int), intent(in) :: N, ITOL, IOUT, LWORK, LIWORK
      type(c_funptr), value :: FCN, SOLOUT
      real(c_double), intent(inout) :: X
      real(c_double), intent(inout) :: Y(N)
      real(c_double), intent(in) :: XEND
      real(c_double), intent(in) :: RTOL(*), ATOL(*)
      real(c_double), intent(inout) :: WORK(LWORK)
      integer(c_int), intent(inout) :: IWORK(LIWORK)
      real(c_double), intent(inout) :: RPAR(*)
      integer(c_int), intent(inout) :: IPAR(*)
      integer(c_int), intent(out) :: IDID
    end subroutine erk8_fortran_erk8

    ! The dense output of component IC at X within the last step whose dense output was
    ! prepared; a component without dense output gets a message and a NaN.
    function DENS8(IC, X, CON, ICOMP, NRDENS) result(value) bind(C, name="erk8_fortran_dens8")
      import :: c_int, c_double
      integer(c_int), intent(in) :: IC, NRDENS
      real(c_double), intent(in) :: X
      real(c_double), intent(in) :: CON(*)
      integer(c_int), intent(in) :: ICOMP(*)
      real(c_double) :: value
    end function DENS8
  end interface

contains

  ! Integrates from X towards XEND; the arguments are those of the classic entry. A callback may
  ! run an integration of its own, so the routine is recursive.
  recursive subroutine ERK8(N, FCN, X, Y, XEND, RTOL, ATOL, ITOL, SOLOUT, IOUT, WORK, LWORK, IWORK, &
                  LIWORK, RPAR, IPAR, IDID)
    integer(c_int), intent(in) :: N, ITOL, IOUT, LWORK, LIWORK
    procedure(ERK8_FDERIV) :: FCN
    procedure(ERK8_SOLOUT) :: SOLOUT
    real(c_double), intent(inout) :: X
    real(c_double), intent(inout) :: Y(N)
    real(c_double), intent(in) :: XEND
    real(c_double), intent(in) :: RTOL(*), ATOL(*)
    real(c_double), intent(inout) :: WORK(LWORK)
    integer(c_int), intent(inout) :: IWORK(LIWORK)
    real(c_double), intent(inout) :: RPAR(*)
    integer(c_int), intent(inout) :: IPAR(*)
    integer(c_int), intent(out) :: IDID
    call erk8_fortran_erk8(N, c_funloc(FCN), X, Y, XEND, RTOL, ATOL, ITOL, c_funloc(SOLOUT), &
                           IOUT, WORK, LWORK, IWORK, LIWORK, RPAR, IPAR, IDID)
  end subroutine ERK8

end module erk8_fortran
