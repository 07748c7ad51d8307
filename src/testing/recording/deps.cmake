target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_output travia_testing_media)
