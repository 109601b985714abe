# cmake -DNM=<nm> -DOBJDUMP=<objdump> -DOUT=<file.S> "-DLIBRARIES=<lib.so;...>" -P LazyStubs.cmake
#
# Writes the x86-64 assembly that stands in for the libraries listed: for every function
# a library exports, a hidden symbol of the same name that jumps through a slot of
# vesk_lazy_slots. A slot starts at a resolver that hands the symbol's index to
# vesk_lazy_bind (src/platform/lazy), which opens the library, finds the function, puts
# it in the slot and returns it; the resolver then jumps there with every argument
# register as the caller left it. So the program is linked against none of these
# libraries and loads each the first time one of its functions is called.
#
# Only strong text symbols are taken: weak ones are inline and template code that the
# program's own objects also define, and a stand-in for them would send that code into
# the library. A name exported by two of the libraries goes to the first, as the linker
# would bind it.
cmake_minimum_required(VERSION 3.25)

list(LENGTH LIBRARIES library_total)
if(library_total GREATER 256)
  message(FATAL_ERROR "at most 256 libraries can be linked lazily: a function's library is one byte")
endif()

# The output is built in pieces, one per section, that go to files every few hundred
# symbols: appending to one CMake string copies all of it each time, which took minutes
# on one core for the program's twelve thousand functions.
set(parts text misses slots name_table strings library_of)
foreach(part IN LISTS parts)
  set(${part} "")
  file(WRITE "${OUT}.${part}" "")
endforeach()
function(flush_parts)
  foreach(part IN LISTS parts)
    file(APPEND "${OUT}.${part}" "${${part}}")
    set(${part} "" PARENT_SCOPE)
  endforeach()
endfunction()

set(text "# Written by cmake/LazyStubs.cmake from ${LIBRARIES}\n")
string(APPEND text "\t.section .note.GNU-stack,\"\",@progbits\n\t.text\n")
set(sonames "")
set(count 0)
set(library_count 0)
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND "${OBJDUMP}" -p "${library}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  list(APPEND sonames "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${NM}" -D --defined-only "${library}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the symbols of ${library}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # "<address> T <name>@@<version>": the default version only; "@" alone is an old one.
    if(NOT line MATCHES "^[0-9a-f]+ T ([A-Za-z_][A-Za-z0-9_.]*)(@@[A-Za-z0-9_.]+)?$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(DEFINED seen_${name})
      continue()
    endif()
    set(seen_${name} 1)
    math(EXPR offset "${count} * 8")
    string(APPEND text "\t.globl ${name}\n\t.hidden ${name}\n\t.type ${name}, @function\n${name}:\n"
                       "\tendbr64\n\tjmp *vesk_lazy_slots+${offset}(%rip)\n\t.size ${name}, .-${name}\n")
    string(APPEND misses ".Lmiss${count}:\n\tmovl $${count}, %r11d\n\tjmp .Lenter\n")
    string(APPEND slots "\t.quad .Lmiss${count}\n")
    string(APPEND name_table "\t.quad .Lname${count}\n")
    string(APPEND strings ".Lname${count}:\n\t.string \"${name}\"\n")
    string(APPEND library_of "\t.byte ${library_count}\n")
    math(EXPR count "${count} + 1")
    math(EXPR batch "${count} % 256")
    if(batch EQUAL 0)
      flush_parts()
    endif()
  endforeach()
  math(EXPR library_count "${library_count} + 1")
endforeach()
flush_parts()

if(count EQUAL 0)
  message(FATAL_ERROR "no functions found in ${LIBRARIES}")
endif()

# The file, in its order, from the pieces.
set(new "${OUT}.new")
file(WRITE "${new}" "")
function(append_part part)
  file(READ "${OUT}.${part}" content)
  file(APPEND "${new}" "${content}")
  file(REMOVE "${OUT}.${part}")
endfunction()
append_part(text)
append_part(misses)
# Saves the argument registers (%rax too: it counts the vector registers of a variadic
# call), binds, restores them and jumps to the function bound, so that the call goes on as
# if the caller had called it directly. The stack is 16-byte aligned at the inner call.
string(CONCAT enter [=[
.Lenter:
	pushq %rbp
	movq %rsp, %rbp
	pushq %rdi
	pushq %rsi
	pushq %rdx
	pushq %rcx
	pushq %r8
	pushq %r9
	pushq %rax
	subq $136, %rsp
	movdqu %xmm0, 0(%rsp)
	movdqu %xmm1, 16(%rsp)
	movdqu %xmm2, 32(%rsp)
	movdqu %xmm3, 48(%rsp)
	movdqu %xmm4, 64(%rsp)
	movdqu %xmm5, 80(%rsp)
	movdqu %xmm6, 96(%rsp)
	movdqu %xmm7, 112(%rsp)
	movl %r11d, %edi
	call vesk_lazy_bind@PLT
	movq %rax, %r11
	movdqu 0(%rsp), %xmm0
	movdqu 16(%rsp), %xmm1
	movdqu 32(%rsp), %xmm2
	movdqu 48(%rsp), %xmm3
	movdqu 64(%rsp), %xmm4
	movdqu 80(%rsp), %xmm5
	movdqu 96(%rsp), %xmm6
	movdqu 112(%rsp), %xmm7
	addq $136, %rsp
	popq %rax
	popq %r9
	popq %r8
	popq %rcx
	popq %rdx
	popq %rsi
	popq %rdi
	popq %rbp
	jmp *%r11
]=])
file(APPEND "${new}" "${enter}")
file(APPEND "${new}" "\t.data\n\t.balign 8\n\t.globl vesk_lazy_slots\n\t.hidden vesk_lazy_slots\nvesk_lazy_slots:\n")
append_part(slots)
file(APPEND "${new}" "\t.section .data.rel.ro,\"aw\"\n\t.balign 8\n\t.globl vesk_lazy_names\n\t.hidden vesk_lazy_names\nvesk_lazy_names:\n")
append_part(name_table)
set(soname_table "\t.globl vesk_lazy_sonames\n\t.hidden vesk_lazy_sonames\nvesk_lazy_sonames:\n")
set(soname_strings "")
set(i 0)
foreach(soname IN LISTS sonames)
  string(APPEND soname_table "\t.quad .Lsoname${i}\n")
  string(APPEND soname_strings ".Lsoname${i}:\n\t.string \"${soname}\"\n")
  math(EXPR i "${i} + 1")
endforeach()
file(APPEND "${new}" "${soname_table}\t.section .rodata\n\t.balign 4\n"
     "\t.globl vesk_lazy_count\n\t.hidden vesk_lazy_count\nvesk_lazy_count:\n\t.long ${count}\n"
     "\t.globl vesk_lazy_library_count\n\t.hidden vesk_lazy_library_count\nvesk_lazy_library_count:\n\t.long ${library_count}\n"
     "\t.globl vesk_lazy_library\n\t.hidden vesk_lazy_library\nvesk_lazy_library:\n")
append_part(library_of)
append_part(strings)
file(APPEND "${new}" "${soname_strings}")

# Rewritten only when it changes, so that a reconfigure does not relink.
file(COPY_FILE "${new}" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${new}")
