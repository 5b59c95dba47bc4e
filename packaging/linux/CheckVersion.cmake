# The entries that name the program's version name the version being built (VERSION): the
# AppStream entry's newest release and the manual pages' headers.
file(READ ${SOURCE}/org.tumbleload.Tumbleload.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" newest "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the AppStream entry's newest release is '${CMAKE_MATCH_1}', not ${VERSION}")
endif()
foreach(page tumbleload.1 tumbleload-cli.1)
  file(STRINGS ${SOURCE}/${page} header REGEX "^\\.TH ")
  if(NOT header MATCHES " \"Tumbleload ${VERSION}\" ")
    message(FATAL_ERROR "${page} names another version: ${header}")
  endif()
endforeach()
