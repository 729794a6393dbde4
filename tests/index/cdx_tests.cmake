# CDX index tests: the real files of other programs, tags built and kept by the engine and re-read from disk by
# the tests' own checker, damaged files, and processes sharing one table through the handler.
add_library(velmora_cdx_test_support STATIC index/cdx_check.cpp)
target_link_libraries(velmora_cdx_test_support PUBLIC velmora_cursor_test_support)
foreach(name cdx_fixtures_test cdx_tag_test cdx_general_test cdx_robustness_test)
  velmora_test(${name} index/${name}.cpp)
  target_link_libraries(${name} PRIVATE velmora_cdx_test_support)
endforeach()

# The tool over CDX files, run as a process.
velmora_test(cdx_tool_test index/cdx_tool_test.cpp ordane/ordane_run.cpp)
target_link_libraries(cdx_tool_test PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(cdx_tool_test PRIVATE ORDANE_PATH="$<TARGET_FILE:ordane>")
add_dependencies(cdx_tool_test ordane)
