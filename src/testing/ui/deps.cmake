find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_ui travia_testing_engine travia_testing_foundation travia_testing_rtmp Qt6::Widgets
  Qt6::Test)
