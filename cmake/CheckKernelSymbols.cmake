cmake_minimum_required(VERSION 3.25)

# The kernel objects of each instruction set keep their weak symbols to
# themselves. An inline function or a template instantiation is a weak
# symbol, and the linker keeps one copy of it for the whole program: were a
# copy compiled for AVX-512 in one object also emitted by another, the
# linker could pick it for every caller, and processors without AVX-512
# would fault on paths that never asked for it.
#   cmake -DNM=<nm> -DOBJECTS=<the library's object files, joined by |> -P CheckKernelSymbols.cmake
#
# An object's instruction set is the one its source's name contains
# (Portable, Sse2, Avx2, Avx512: Sse2Kernels.cpp, a family's
# Avx2TransformKernels.cpp); every other object is the rest of the library,
# compiled for the baseline.
set(instruction_sets Avx512 Avx2 Sse2 Portable)

if(NOT NM OR NOT OBJECTS)
  message(FATAL_ERROR "CheckKernelSymbols.cmake: pass -DNM=<nm> -DOBJECTS=<objects joined by |>")
endif()
string(REPLACE "|" ";" objects "${OBJECTS}")
list(JOIN instruction_sets "|" set_pattern)

set(kernel_objects 0)
set(faults "")
foreach(object IN LISTS objects)
  get_filename_component(name ${object} NAME)
  if(name MATCHES "(${set_pattern})")
    set(group ${CMAKE_MATCH_1})
    math(EXPR kernel_objects "${kernel_objects} + 1")
  else()
    set(group "the rest of the library")
  endif()
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read ${object}")
  endif()
  # Weak functions (W): the code an instruction set compiles. Weak objects (V,
  # u: type information, the statics of inline functions) hold no code.
  string(REGEX MATCHALL "[^\n]* W [^\n]*" weak "${symbols}")
  foreach(line IN LISTS weak)
    string(REGEX REPLACE ".* W " "" symbol "${line}")
    string(MAKE_C_IDENTIFIER "${symbol}" key)
    if(DEFINED owner_${key} AND NOT owner_${key} STREQUAL group)
      list(APPEND faults "${symbol}: in ${owner_${key}} (${file_${key}}) and in ${group} (${name})")
    else()
      set(owner_${key} ${group})
      set(file_${key} ${name})
    endif()
  endforeach()
endforeach()

if(kernel_objects EQUAL 0)
  message(FATAL_ERROR "No kernel object among the objects given: the check would hold nothing")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Kernel objects of different instruction sets share weak symbols:\n  ${text}")
endif()
message(STATUS "${kernel_objects} kernel objects share no weak symbol with another instruction set")
