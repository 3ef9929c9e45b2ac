# Writes a module-definition file from the stdcall symbols of the library's
# objects and makes an import library that binds the decorated names callers
# compile against (zebX@N) to the plain names the DLL exports.
# Inputs: NM, DLLTOOL, STATIC_LIB, DLL_NAME, DEF_FILE, IMPORT_LIB.
execute_process(COMMAND ${NM} -g --defined-only ${STATIC_LIB} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[ \t]T _zeb[A-Za-z0-9_]+@[0-9]+" found "${symbols}")
set(def "LIBRARY ${DLL_NAME}\nEXPORTS\n")
set(names "")
foreach(s ${found})
  string(REGEX REPLACE "^[ \t]T _" "" s "${s}")
  list(APPEND names "${s}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
foreach(n ${names})
  string(APPEND def "  ${n}\n")
endforeach()
file(WRITE ${DEF_FILE} "${def}")
execute_process(COMMAND ${DLLTOOL} -k -d ${DEF_FILE} -D ${DLL_NAME} -l ${IMPORT_LIB} COMMAND_ERROR_IS_FATAL ANY)
