find_package(Qt6 REQUIRED COMPONENTS Core Gui)
target_link_libraries(${TRAVIA_OBJETIVO} PUBLIC travia_platform_web travia_platform_queues PRIVATE Qt6::Core Qt6::Gui)
