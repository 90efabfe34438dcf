# Fails when a source file includes a header of a layer above its own. Run as
#   cmake -DSOURCE_DIR=<src> -P IncludeLayers.cmake
# A file's layer is its first folder under src/; it may include its own layer and
# those listed for it here (the layers below it), nothing else. A header named
# without a folder must lie beside the including file (or be generated from a
# template there, X.h.in): a bare name would otherwise reach, through an include
# path shared for generated code, whatever folder holds one of that name.
cmake_minimum_required(VERSION 3.25)

set(allowed_platform platform)
set(allowed_embedding embedding platform)
set(allowed_net net platform)
set(allowed_store store net platform)
set(allowed_backend backend store net platform)
set(allowed_voice voice store net platform embedding)
set(allowed_telemetry telemetry voice store net platform)
set(allowed_reports reports store net platform)
set(allowed_ui ui reports telemetry voice backend store net platform embedding)
set(allowed_app app ui reports telemetry voice backend store net platform embedding)

# Inside a layer too, some arrows run one way: the classes a class leans on (named
# by a pattern of their files) never include that class's header.
set(parts_of_store/SyncOutbox.h "^store/Outbox[^/]*$")
set(parts_of_store/AppStore.h "^store/LiveTicker[^/]*$")
# The records' files: the store's own, and the operations that edit its lists.
set(records "AppStoreSaveScope|StoreOperation|TaskLifecycle|StoreProjects|StoredRows|Records")
# The reconciler feeds the records: the records' files and the merge never include it.
set(parts_of_store/StoreReconciler.h "^store/(${records}|StoreMerge|StoreHistory|PullMerge)[.]")
# The viewed days follow the records: the records' files never include them.
set(parts_of_store/ViewedDays.h "^store/(${records}|StoreMerge|SyncRollback|StoreHistory|PullMerge)[.]")
# The history reads the records into them: the records' files never include it
# (only the store itself, which owns it, the merge, which reads before it merges,
# and the sign-out reset, which forgets the server's earliest day).
set(parts_of_store/StoreHistory.h "^store/(${records}|PullMerge)[.]")
# The merge and the sign-out reset lean on the operations: these never include them.
set(parts_of_store/StoreMerge.h "^store/(${records})[.]")
set(parts_of_store/SyncRollback.h "^store/(${records})[.]")
# A task started joins the active project: the projects never include the lifecycle.
set(parts_of_store/TaskLifecycle.h "^store/(AppStoreSaveScope|StoreOperation|StoreProjects|StoredRows|Records)[.]")
set(owners store/SyncOutbox.h store/AppStore.h store/StoreReconciler.h store/ViewedDays.h store/StoreHistory.h
    store/StoreMerge.h store/SyncRollback.h store/TaskLifecycle.h)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(violations "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT DEFINED allowed_${layer})
    list(APPEND violations "${source}: the folder '${layer}' is in no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*" "\\1" target "${line}")
    if(NOT target IN_LIST allowed_${layer})
      string(STRIP "${line}" line)
      list(APPEND violations "${source}: ${line} reaches up from '${layer}' to '${target}'")
    endif()
  endforeach()
  foreach(owner IN LISTS owners)
    if(source MATCHES "${parts_of_${owner}}")
      file(STRINGS ${SOURCE_DIR}/${source} up REGEX "^[ \t]*#[ \t]*include[ \t]+\"${owner}\"")
      if(up)
        list(APPEND violations "${source}: includes ${owner}, the class it is a part of")
      endif()
    endif()
  endforeach()
  get_filename_component(folder ${SOURCE_DIR}/${source} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${source} bare REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^/\"]+\\.h\"")
  foreach(line IN LISTS bare)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    if(EXISTS ${folder}/${header} OR EXISTS ${folder}/${header}.in)
      continue()
    endif()
    set(holders ${sources})
    string(REPLACE "." "\\." pattern "${header}")
    list(FILTER holders INCLUDE REGEX "(^|/)${pattern}$")
    string(STRIP "${line}" line)
    if(holders)
      list(JOIN holders ", " holders)
      list(APPEND violations "${source}: ${line} is not beside it but in ${holders}: name its folder")
    else()
      list(APPEND violations "${source}: ${line} is not beside it")
    endif()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
