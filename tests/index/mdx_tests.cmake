# MDX index tests: layouts, keys and tags over the test table, the real file dBase wrote, damaged files, and the
# table handler with its production index and processes appending beside each other. Every file is re-read by the
# tests' own checker (mdx_verify.cpp), independent of the engine's page code.
add_library(velmora_mdx_test_support STATIC index/mdx_verify.cpp)
target_link_libraries(velmora_mdx_test_support PUBLIC velmora_index_test_support)
foreach(name mdx_tag_test mdx_fixtures_test)
  velmora_test(${name} index/${name}.cpp)
  target_link_libraries(${name} PRIVATE velmora_mdx_test_support)
endforeach()
velmora_test(mdx_handler_test index/mdx_handler_test.cpp)
target_link_libraries(mdx_handler_test PRIVATE velmora_mdx_test_support velmora_cursor_test_support)

# The tool over files of several tags, run as a process.
velmora_test(ordane_mdx_test ordane/ordane_mdx_test.cpp ordane/ordane_run.cpp)
target_link_libraries(ordane_mdx_test PRIVATE nlohmann_json::nlohmann_json velmora_handler)
target_compile_definitions(ordane_mdx_test PRIVATE ORDANE_PATH="$<TARGET_FILE:ordane>")
add_dependencies(ordane_mdx_test ordane)

# Through the data set, as the window's data set would name an MDX file and a tag.
velmora_test(mdx_dataset_test index/mdx_dataset_test.cpp)
target_link_libraries(mdx_dataset_test PRIVATE velmora_data_set_test_support)
