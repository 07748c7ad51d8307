target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_testing_media_sources)
