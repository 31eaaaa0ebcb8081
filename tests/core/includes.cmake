# Fails when SOURCE, or any header it reaches, includes a file of the
# program's that lies outside FOLDERS and is not the platform interface, or
# reaches the state of a layer other than its own (FOLDER's): those are the
# copy's composition's and the orchestration's. Run by
# tests/core/CMakeLists.txt:
#   cmake -DCOMPILER=g++ -DFLAGS=a,b -DSOURCE=file -DROOT=src -DFOLDER=viewer
#         -DFOLDERS=core,helpdb,viewer [-DANY_STATE=ON] -P includes.cmake
string(REPLACE "," ";" flags "${FLAGS}")
string(REPLACE "," ";" folders "${FOLDERS}")

# The compiler's own list of the headers the file reaches, system headers left out.
execute_process(COMMAND ${COMPILER} ${flags} -MM ${SOURCE}
                OUTPUT_VARIABLE rule ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${errors}")
endif()
string(REPLACE "\\\n" " " rule "${rule}")
string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
separate_arguments(headers UNIX_COMMAND "${rule}")

set(outside)
foreach(header ${headers})
  get_filename_component(header ${header} ABSOLUTE)
  file(RELATIVE_PATH path ${ROOT} ${header})
  string(REGEX MATCH "^[^/]*" folder "${path}")
  list(FIND folders "${folder}" known)
  if(known EQUAL -1 AND NOT path STREQUAL "platform/platform.h")
    list(APPEND outside ${path})
  elseif(path MATCHES "^[^/]+/state\\.h$" AND NOT folder STREQUAL FOLDER AND NOT folder STREQUAL "core"
         AND NOT ANY_STATE)
    list(APPEND outside "${path} (another layer's variables)")
  endif()
endforeach()
if(outside)
  list(JOIN outside "\n  " list)
  message(FATAL_ERROR "src/${FOLDER} may use ${FOLDERS}; this reaches beyond:\n  ${list}")
endif()
