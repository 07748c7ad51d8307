target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_foundation)
