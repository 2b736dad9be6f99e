/* The C entry point that Numba 0.56 (LLVM 11) makes for a cfunc with an int32 result on x86-64,
 * copied around oscillator_body (bench/python_rhs.c) for bench/python_compiled.py --entries:
 * entry_push_pop as Numba makes it, the result's 4-byte slot inside the 8 bytes that the push
 * reserves and the pop frees, and entry_sub_add with the push and pop replaced by a subtraction
 * and an addition on the stack pointer. Both have the C signature of erk8_rhs. */
	.text

	.globl	entry_push_pop
	.type	entry_push_pop, @function
	.p2align 4
entry_push_pop:
	pushq	%rax
	movq	%rcx, %r9
	movq	%rdx, %r8
	movq	%rdi, %rdx
	movq	%rsi, %rcx
	leaq	4(%rsp), %rdi
	movl	$0, 4(%rsp)
	call	*oscillator_body@GOTPCREL(%rip)
	movl	4(%rsp), %eax
	popq	%rcx
	ret
	.size	entry_push_pop, .-entry_push_pop

	.globl	entry_sub_add
	.type	entry_sub_add, @function
	.p2align 4
entry_sub_add:
	subq	$8, %rsp
	movq	%rcx, %r9
	movq	%rdx, %r8
	movq	%rdi, %rdx
	movq	%rsi, %rcx
	leaq	4(%rsp), %rdi
	movl	$0, 4(%rsp)
	call	*oscillator_body@GOTPCREL(%rip)
	movl	4(%rsp), %eax
	addq	$8, %rsp
	ret
	.size	entry_sub_add, .-entry_sub_add

	.section	.note.GNU-stack, "", @progbits
