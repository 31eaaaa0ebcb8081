# Prints the resident part's size from the linked program and records it, with
# the offsets in the program that the DOSBox tests need.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name resident_paragraphs program_paragraphs)
  string(REGEX MATCH "([0-9a-fA-F]+) [aA] velkar_${name}" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "velkar_${name} missing from ${ELF}")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()
# Without leading zeros (a REGEX REPLACE of ^0+ would take inner ones too).
foreach(name resident_paragraphs program_paragraphs)
  math(EXPR ${name} "0x${${name}}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING ${${name}} 2 -1 ${name})
endforeach()
math(EXPR resident_bytes "0x${resident_paragraphs} * 16" OUTPUT_FORMAT DECIMAL)
message(STATUS "VELKAR.COM: resident part ${resident_paragraphs}h paragraphs (${resident_bytes} bytes from the PSP), program ${program_paragraphs}h paragraphs")
file(WRITE ${OUT} "${resident_paragraphs}\n")
# The offset of the symbol velkar_NAME in the program's segment, less `less`,
# in hexadecimal without a prefix.
function(symbol_offset name less result)
  string(REGEX MATCH "([0-9a-fA-F]+) [a-zA-Z] velkar_${name}\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "velkar_${name} missing from ${ELF}")
  endif()
  math(EXPR offset "0x${CMAKE_MATCH_1} - ${less}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING ${offset} 2 -1 offset)
  set(${result} ${offset} PARENT_SCOPE)
endfunction()
# The offsets of the activation state and the saved keyboard vector.
symbol_offset(activation_state 0 state)
symbol_offset(saved_keyboard_vector 0 vector)
file(WRITE ${STATE_OUT} "${state} ${vector}\n")
# Where the processor check's FLAGS probe lies in the file (which starts at
# offset 100h), for the DOSBox tests, which put an older processor's answers
# in its place.
symbol_offset(flags_probe 0x100 probe)
file(WRITE ${PROBE_OUT} "${probe}\n")
