# Runs pellux-import as a script would and checks its exit status and what it
# leaves on disk. Started by CTest with -DPROGRAM=<pellux-import>,
# -DEMULATOR=<runner for a cross-built program, or empty> and -DWORKDIR=<folder>.
#
# The files hold no byte 0 (CMake cannot write one): the identifier is "ABCD",
# the target is 10 bytes long so its stored length reads as 0x0101 = 257 from
# the two bytes it has, and the pointer field likewise reads 257 from the two
# bytes the 22-byte source still holds.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
string(ASCII 1 one)
set(source_text "ABCDxxxxABCDxxxxxxxx${one}${one}")
set(target_text "tttttttt${one}${one}")
file(WRITE "${WORKDIR}/source.bin" "${source_text}")
file(WRITE "${WORKDIR}/target.bin" "${target_text}")
file(WRITE "${WORKDIR}/empty.bin" "")
set(fields --file1 source.bin --file2 target.bin --offset1 1 --size1 40 --offset2 1 --ident1 41424344
           --ident2 61626364)

function(expect_run status)
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGN}
                  WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL status)
    message(FATAL_ERROR "pellux-import ${ARGN}: exit status ${result}, expected ${status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_listing)
  file(GLOB names RELATIVE "${WORKDIR}" "${WORKDIR}/*")
  list(SORT names)
  if(NOT names STREQUAL "empty.bin;source.bin;target.bin")
    message(FATAL_ERROR "files in the folder: ${names}")
  endif()
endfunction()

expect_run(0 --help)
expect_run(0 --version)
expect_run(2 --no-such-option)
expect_listing()

expect_run(1 ${fields} --file1 empty.bin)
if(NOT err MATCHES "^pellux-import: File1 \"empty.bin\": Empty file\n$")
  message(FATAL_ERROR "an empty source said: ${err}")
endif()
expect_run(1 ${fields} --file2 missing.bin)
expect_listing()

expect_run(0 ${fields} --dry-run)
if(NOT out MATCHES "Dry run" OR NOT out MATCHES "pointer pairs: 1")
  message(FATAL_ERROR "the dry run printed: ${out}")
endif()
file(READ "${WORKDIR}/target.bin" after)
if(NOT after STREQUAL target_text)
  message(FATAL_ERROR "the dry run changed the target")
endif()
expect_listing()

expect_run(0 ${fields})
file(SIZE "${WORKDIR}/target.bin" size)
if(NOT size EQUAL 131329)  # the raw region's 131073 bytes from position 257
  message(FATAL_ERROR "the import left a target of ${size} bytes")
endif()
file(READ "${WORKDIR}/target.bin" head LIMIT 8)
if(NOT head STREQUAL "abcdxxxx")
  message(FATAL_ERROR "the block reached the target as: ${head}")
endif()
file(REMOVE_RECURSE "${WORKDIR}")
