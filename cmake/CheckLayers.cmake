# Fails when a file of the core includes a header of a layer above its own. The layers, from the
# bottom: base (pure code), services (the platform), library (the library index), convert (the
# converter), settings,
# engine, then the front ends cli and windows. The linker catches only some calls upward (those into objects that nothing else
# pulled in), so the includes are checked here.
#   cmake -DSOURCE_DIR=<source> -P CheckLayers.cmake
set(layers base services library convert settings engine cli windows)
set(failures "")
foreach(layer IN ITEMS base services library convert settings engine)
  list(FIND layers ${layer} own)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
      list(FIND layers "${target}" level)
      if(level GREATER own)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND failures "${name} (${layer}) includes a layer above it: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "no file of the core includes a layer above its own")
