# Lays out DIST/extra: tallyrec copied from TALLYREC, node a symbolic link to NODE, and
# backend/ a copy of BACKEND without its tests, node_modules, package files and its build file
# CMakeLists.txt (when BACKEND exists); the package installs this copy. Run with cmake -P at every build; only what changed is copied. A .env.local put
# into the copy by hand is the user's own and stays.
cmake_policy(SET CMP0057 NEW)
set(extra ${DIST}/extra)
file(MAKE_DIRECTORY ${extra})
file(COPY_FILE ${TALLYREC} ${extra}/tallyrec ONLY_IF_DIFFERENT)
file(CREATE_LINK ${NODE} ${extra}/node SYMBOLIC)

if(EXISTS ${BACKEND})
  file(GLOB_RECURSE wanted RELATIVE ${BACKEND} LIST_DIRECTORIES false ${BACKEND}/*)
  list(FILTER wanted EXCLUDE REGEX "^(tests|node_modules)/|^package[^/]*\\.json$|^CMakeLists\\.txt$")
  set(kept "")
  foreach(file ${wanted})
    get_filename_component(folder ${extra}/backend/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${BACKEND}/${file} ${extra}/backend/${file} ONLY_IF_DIFFERENT)
    list(APPEND kept ${extra}/backend/${file})
  endforeach()
  # Files removed from the back-end leave the copy too.
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${extra}/backend/*)
  foreach(file ${present})
    if(NOT file IN_LIST kept AND NOT file STREQUAL ${extra}/backend/.env.local)
      file(REMOVE ${file})
    endif()
  endforeach()
endif()
