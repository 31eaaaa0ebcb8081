# Fails when SOURCE, a file of the layer FOLDER, names the copy's whole block
# (copy::Self) or another layer's variables (its Own()). Run by
# tests/core/CMakeLists.txt:
#   cmake -DSOURCE=file -DFOLDER=viewer -DLAYERS=startup,helpdb,viewer,resident -P own.cmake
string(REPLACE "," ";" layers "${LAYERS}")
# Lines as a list: their own semicolons, which would split them, as commas.
file(READ ${SOURCE} text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(found "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(REGEX REPLACE "//.*" "" code "${line}")
  if(code MATCHES "copy::Self|copy::Copy")
    string(APPEND found "\n  ${number}: the whole block: ${code}")
  endif()
  foreach(layer ${layers})
    if(NOT layer STREQUAL FOLDER AND code MATCHES "${layer}::Own\\(")
      string(APPEND found "\n  ${number}: ${layer}'s variables: ${code}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${SOURCE} reaches past its own layer:${found}")
endif()
