// context_x86_64.S -- the register-level half of the context switch for x86-64 (System V):
// save and restore the callee-saved registers and the floating-point control words.

        .text

// uintptr_t ctx_switch_raw(void** save_sp, void* to_sp, uintptr_t value)
// Pushes the callee-saved state, stores the stack pointer in *save_sp, loads to_sp, pops the
// state saved there and returns value; value is also left in rdi for a fresh context.
        .globl  ctx_switch_raw
        .type   ctx_switch_raw, @function
ctx_switch_raw:
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $16, %rsp
        stmxcsr 8(%rsp)
        fnstcw  (%rsp)
        movq    %rsp, (%rdi)
        movq    %rsi, %rsp
        ldmxcsr 8(%rsp)
        fldcw   (%rsp)
        addq    $16, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        movq    %rdx, %rax
        movq    %rdx, %rdi
        ret
        .size   ctx_switch_raw, .-ctx_switch_raw

// First code of a fresh context: ctx_make leaves the starter in rbx and the user's function
// in r12; the switch leaves the value in rdi. starter(value, function) never returns.
        .globl  ctx_start_raw
        .type   ctx_start_raw, @function
ctx_start_raw:
        xorl    %ebp, %ebp
        andq    $-16, %rsp
        movq    %r12, %rsi
        call    *%rbx
        ud2
        .size   ctx_start_raw, .-ctx_start_raw

// uintptr_t ctx_call_raw(void** save_sp, void (*fn)(void*), void* arg)
        .globl  ctx_call_raw
        .type   ctx_call_raw, @function
ctx_call_raw:
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $24, %rsp               // control words, and 16-byte alignment for the call
        stmxcsr 8(%rsp)
        fnstcw  (%rsp)
        movq    %rsp, (%rdi)
        movq    %rdx, %rdi
        call    *%rsi
        xorl    %eax, %eax              // fn returned: it kept the control words itself
.Lctx_call_pop:
        addq    $24, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .size   ctx_call_raw, .-ctx_call_raw

// void ctx_unwind_raw(void* save_sp, uintptr_t value): return value from that ctx_call_raw.
        .globl  ctx_unwind_raw
        .type   ctx_unwind_raw, @function
ctx_unwind_raw:
        movq    %rdi, %rsp
        movq    %rsi, %rax
        ldmxcsr 8(%rsp)
        fldcw   (%rsp)
        jmp     .Lctx_call_pop
        .size   ctx_unwind_raw, .-ctx_unwind_raw

        .section .note.GNU-stack,"",@progbits
